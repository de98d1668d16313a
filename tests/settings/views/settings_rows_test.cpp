/*
 * Drives two settings widgets directly, without a settings window around them. The retention row
 * keeps its choice under one preference key per account, and its picker is checked against the
 * store in both directions. The deletion sheet asks the fixture through a callback whether
 * deletion is possible and reports the final click to a counter, so nothing is really deleted.
 * Choices reach the picker as a signal, while text reaches the sheet as key presses.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "model/preferences_store.hpp"
#include "settings/views/permanent_deletion_confirmation.hpp"
#include "settings/views/transcript_retention_setting.hpp"

namespace rizi::settings {
namespace {

constexpr char kKey[] = "com.varnel.zudovadudod.transcript-retention.account-a";

TEST(TranscriptRetentionSettingTest, ShowsTheAccountsDefaultAndStoresTheChoiceUnderItsKey) {
    model::InMemoryPreferencesStore preferences;
    // Upper-case letters in the identifier: the key is the lower-cased one.
    TranscriptRetentionSetting row(std::string("ACCOUNT-A"), preferences);
    auto& picker = row.picker();
    ASSERT_EQ(picker.count(), 5);
    EXPECT_EQ(picker.itemText(4), "1 hr");
    EXPECT_EQ(picker.currentText(), "30 days") << "nothing stored";

    // Stored names must match exactly: a capital first letter, a bare number or one trailing space
    // is enough to fall back to the 30 day default.
    for (const char* unusable : {"OneHour", "7", "sevenDays "}) {
        preferences.setString(kKey, unusable);
        EXPECT_EQ(picker.currentText(), "30 days") << unusable;
        EXPECT_EQ(preferences.stringForKey(kKey), unusable) << "nothing is rewritten until the user chooses";
    }

    // Setting the index alone does not emit activated, which Qt keeps for a choice by the user, so
    // the test emits it by hand.
    picker.setCurrentIndex(4);
    Q_EMIT picker.activated(4);
    EXPECT_EQ(preferences.stringForKey(kKey), "oneHour");
    // A choice made elsewhere (the sample board's menu) shows here.
    preferences.setString(kKey, "sevenDays");
    EXPECT_EQ(picker.currentText(), "7 days");

    // With no account the key ends in signed-out; index 3 of the picker is stored as oneDay.
    TranscriptRetentionSetting signedOut(std::nullopt, preferences);
    signedOut.picker().setCurrentIndex(3);
    Q_EMIT signedOut.picker().activated(3);
    EXPECT_EQ(preferences.stringForKey("com.varnel.zudovadudod.transcript-retention.signed-out"), "oneDay");
}

class PermanentDeletionConfirmationTest : public ::testing::Test {
protected:
    void SetUp() override {
        sheet = std::make_unique<PermanentDeletionConfirmation>(
            PermanentDeletionConfirmation::kRequiredPhrase, [this] { return canDelete; }, [this] { ++deletions; });
        sheet->show();
        QApplication::processEvents();
    }
    // Clears first because keyClicks inserts at the cursor, so each phrase would otherwise be
    // added to the last one.
    void type(const QString& text) {
        sheet->field().clear();
        QTest::keyClicks(&sheet->field(), text);
    }

    bool canDelete = true;
    int deletions = 0;
    // Declared last so it is destroyed first, while canDelete and deletions, which its callbacks
    // use, are still alive.
    std::unique_ptr<PermanentDeletionConfirmation> sheet;
};

TEST_F(PermanentDeletionConfirmationTest, OnlyTheExactPhraseWhileDeletionIsPossibleEnablesTheFinalButton) {
    EXPECT_EQ(QApplication::focusWidget(), &sheet->field()) << "the field has the keyboard when the sheet opens";
    struct Case {
        const char* typed;
        bool enables;
    };
    for (const Case& entry : {Case{"delete without recovery", false}, Case{" DELETE WITHOUT RECOVERY", false},
                              Case{"DELETE WITHOUT RECOVERY ", false}, Case{"DELETE  WITHOUT RECOVERY", false},
                              Case{"DELETE WITHOUT RECOVERY", true}}) {
        type(QString::fromUtf8(entry.typed));
        EXPECT_EQ(sheet->deleteButton().isEnabled(), entry.enables) << '"' << entry.typed << '"';
    }

    // Return in the field never deletes, even with the phrase typed.
    QTest::keyClick(&sheet->field(), Qt::Key_Return);
    EXPECT_EQ(deletions, 0);
    EXPECT_TRUE(sheet->isVisible());

    // Deletion stopped being possible (a recording started): the button goes off and does nothing.
    canDelete = false;
    sheet->refresh();
    EXPECT_FALSE(sheet->deleteButton().isEnabled());
    sheet->deleteButton().click();
    EXPECT_EQ(deletions, 0);

    // The exact phrase is still in the field from the last table row, so refresh() alone turns the
    // button back on.
    canDelete = true;
    sheet->refresh();
    sheet->deleteButton().click();
    EXPECT_EQ(deletions, 1);
    EXPECT_TRUE(sheet->field().text().isEmpty()) << "the phrase is emptied before the deletion";
}

TEST_F(PermanentDeletionConfirmationTest, EscapeCancelsAndReopeningStartsEmptyWithTheFocus) {
    type(QStringLiteral("DELETE WITHOUT"));
    QTest::keyClick(&sheet->field(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(deletions, 0);
    // Shows the same object again, so the empty field comes from the sheet's own handling and not
    // from a new widget.
    sheet->show();
    QApplication::processEvents();
    EXPECT_TRUE(sheet->field().text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), &sheet->field());
}

}  // namespace
}  // namespace rizi::settings
