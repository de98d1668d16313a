/*
 * Works the profile form through its two fields and its save button, then loads the profile to see
 * what was saved. Saving trims the text, and the known business name loads back in its fixed
 * spelling, while the fields keep what was typed. The button is on only while there is a name and
 * the text differs from the last successful save.
 */
#include "settings/views/therapist_profile_settings.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

namespace rizi::settings {
namespace {

TEST(TherapistProfileSettingsTest, SaveStoresTheTrimmedProfileAndStaysOffUntilTheTextChanges) {
    model::InMemoryPreferencesStore preferences;
    TherapistProfileSettings section(preferences);
    auto* name = section.fields()->nameField();
    auto* business = section.fields()->businessField();
    EXPECT_EQ(name->placeholderText(), QStringLiteral("Name"));
    EXPECT_EQ(business->placeholderText(), QStringLiteral("Business name (optional)"));
    EXPECT_FALSE(section.saveButton()->isEnabled());

    name->setText(QStringLiteral("   "));
    // setText does not emit textEdited, which Qt sends for typing, so the test sends it itself.
    Q_EMIT name->textEdited(name->text());
    EXPECT_FALSE(section.saveButton()->isEnabled()) << "a blank name";

    name->setText(QStringLiteral(" Ana Ruiz "));
    business->setText(QStringLiteral("  VARNAL INC "));
    // One signal is enough for both fields: the name changed above is saved too.
    Q_EMIT business->textEdited(business->text());
    ASSERT_TRUE(section.saveButton()->isEnabled());
    section.saveButton()->click();
    EXPECT_EQ(model::TherapistProfile::load(preferences), (model::TherapistProfile{"Ana Ruiz", "Varnel Inc."}));
    EXPECT_FALSE(section.saveButton()->isEnabled()) << "what was typed is what was saved";
    EXPECT_EQ(name->text(), QStringLiteral(" Ana Ruiz ")) << "the form keeps the typing";

    name->setText(QStringLiteral("Ana"));
    Q_EMIT name->textEdited(name->text());
    // Makes the store report a failure, which must leave the button on. Once it is lifted, the
    // same click succeeds and clears the error.
    preferences.setStoredFailure("The preferences could not be written.");
    section.saveButton()->click();
    EXPECT_EQ(section.error(), std::string("The preferences could not be written."));
    EXPECT_TRUE(section.saveButton()->isEnabled()) << "nothing counts as saved";
    preferences.setStoredFailure(std::nullopt);
    section.saveButton()->click();
    EXPECT_FALSE(section.error());
}

}  // namespace
}  // namespace rizi::settings
