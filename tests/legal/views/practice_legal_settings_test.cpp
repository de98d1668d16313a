/*
 * Runs the practice's legal settings section against fake services, in-memory preferences and a
 * clock the test moves by hand, so asynchronous work advances when the test drives it. A test
 * builds a section, may open the reader from it and accept the agreement, then checks the reader,
 * the section, the stored receipt and the service's request log. Sections built in one test share
 * the same preferences and fake service, so dropping one and building another stands for a
 * restart. Waiting for a service reply has to come before checks that depend on it.
 */
#include "legal/views/practice_legal_settings.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>

#include "../practice_legal_fixture.hpp"
#include "legal/views/legal_document_paper.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/document_action_style.hpp"

namespace rizi::legal {
namespace {

using testing::kSubject;

// The fixture owns what the sections point to. Tests hold their sections as locals, so these are
// destroyed before the executor, preferences and services they were given by address.
class PracticeLegalSettingsTest : public ::testing::Test {
public:
    // Signing in and storing a profile come before any section exists, because a section refreshes
    // on its first showing and needs a name before it lets the agreement be accepted.
    PracticeLegalSettingsTest() {
        clock.drive(main);
        testing::signIn(fake, main, clock, account);
        EXPECT_TRUE(model::TherapistProfile::store(preferences, {"Ana Ruiz", "Ruiz Therapy"}));
    }

    // Without an argument the section belongs to the signed-in subject; std::nullopt builds it as
    // signed out. The section is shown and settled on return, but tests still wait for a log entry
    // or a receipt before relying on a reply from the service.
    std::unique_ptr<PracticeLegalSettings> section(std::optional<std::string> owner = kSubject) {
        PracticeLegalSettings::Parts parts;
        parts.main = &main;
        parts.animations = &animations;
        parts.preferences = &preferences;
        parts.resources = testing::shippedResource;
        parts.ownerID = std::move(owner);
        // The id is passed through, so a section for another owner talks to the same fake service
        // under that other id.
        parts.makeService = [this](const std::string& id) { return testing::serviceFor(account, id, fake); };
        parts.onExistingAcceptance = [this] { ++existingAcceptances; };
        auto shown = std::make_unique<PracticeLegalSettings>(std::move(parts));
        shown->show();  // the first showing refreshes
        settle();
        return shown;
    }
    void settle() { main.runUntilIdle(); }
    // A condition that is not met marks the test as failed but does not stop it.
    void waitFor(const std::function<bool()>& condition) { EXPECT_TRUE(main.runUntil(condition)); }
    // Opens the agreement's reader from "Review and Accept", ticks the box and accepts.
    PracticeLegalReader& reviewAndAccept(PracticeLegalSettings& shown) {
        auto* review = qobject_cast<QAbstractButton*>(shown.control(QStringLiteral("Review and Accept")));
        EXPECT_NE(review, nullptr);
        review->click();
        // The reader is fetched after the click, because the click is what opens it.
        auto& reader = *shown.reader();
        EXPECT_FALSE(reader.acceptButton()->isEnabled()) << "not before the box is ticked";
        reader.agreementBox()->setChecked(true);
        EXPECT_TRUE(reader.acceptButton()->isEnabled());
        reader.acceptButton()->click();
        // The click merely starts the acceptance. isAccepting() goes back to false after a refusal
        // as well as after a success, so callers look at error() to tell the two apart.
        waitFor([&] { return !reader.isAccepting(); });
        return reader;
    }

    ManualExecutor main;
    FakeClock clock;
    // Built from clock and main, so both must stay declared above it.
    ui_kit::AnimationClock animations{clock, main};
    rizi::testing::FakeServices fake;
    testing::TestAccount account;
    model::InMemoryPreferencesStore preferences;
    // Counts reports of an acceptance that was already there; a fresh one leaves it at 0.
    int existingAcceptances = 0;
};

TEST_F(PracticeLegalSettingsTest, AReviewedAcceptanceIsKeptAndShownAgainAfterARestart) {
    auto shown = section();
    waitFor([&] { return fake.log().size() == 1u; });  // the status of the first showing
    EXPECT_EQ(existingAcceptances, 0);
    auto& reader = reviewAndAccept(*shown);
    ASSERT_FALSE(reader.error()) << *reader.error();
    EXPECT_EQ(reader.displayedDocument().kind, PracticeLegalDocument::Kind::baa);
    // The record is appended to the text of the agreement. The leading newline in the search makes
    // sure that its heading starts a line of its own.
    EXPECT_NE(reader.displayedDocument().text.find("\nElectronic acceptance record\nPractice: Ruiz Therapy"),
              std::string::npos);
    EXPECT_TRUE(reader.acceptedLabel()->isVisibleTo(&reader));
    EXPECT_FALSE(reader.acceptButton()->isVisibleTo(&reader));
    EXPECT_FALSE(shown->error());
    EXPECT_EQ(existingAcceptances, 0) << "a fresh acceptance is not an existing one";
    EXPECT_NE(shown->control(QStringLiteral("Accepted by Ana Ruiz \u00B7 ")), nullptr);
    EXPECT_EQ(shown->control(QStringLiteral("Review and Accept")), nullptr);

    // A new section over the same notebook (the program started again) reads the kept receipt.
    const auto kept = shown->receipt();
    // The first view goes before the second is built, so the receipt can reach the new one through
    // the preferences but not through the old object. The copy in kept outlives the view for the
    // comparison.
    shown.reset();
    fake.setState({{"baa", {{"forget", true}}}});  // the service lost it: the local copy stands
    auto again = section();
    waitFor([&] { return existingAcceptances == 1; });
    EXPECT_EQ(again->receipt(), kept);
    EXPECT_NE(again->control(QStringLiteral("Accepted by Ana Ruiz")), nullptr);

    // Another name in the profile: the receipt no longer fits.
    ASSERT_TRUE(model::TherapistProfile::store(preferences, {"Ana Ruiz-Lopez", "Ruiz Therapy"}));
    // Nothing is settled or shown again after the profile is stored: the section has to follow the
    // change by itself.
    EXPECT_NE(again->control(QStringLiteral("Review and Accept")), nullptr);
    EXPECT_NE(again->control(QStringLiteral("View previously accepted agreement")), nullptr);
}

TEST_F(PracticeLegalSettingsTest, TheServicesReceiptIsRestoredButOneOfAnotherAccountIsNot) {
    {
        // The block ends the first section's life before its stored receipt is taken away below.
        auto first = section();
        reviewAndAccept(*first);
    }
    const auto stored = preferences.dataForKey(kReceiptKey);
    ASSERT_TRUE(stored);
    // Lost here: the service's receipt comes back and is written again.
    preferences.setData(kReceiptKey, {});
    auto restored = section();
    waitFor([&] { return restored->receipt().has_value(); });
    // Comparing the stored bytes shows that a receipt restored from the service is written exactly
    // as the one from the original acceptance.
    EXPECT_EQ(preferences.dataForKey(kReceiptKey), stored);

    // Kept for another account: ignored, and that account's service holds nothing.
    preferences.setData(kReceiptKey, *stored);
    auto other = section("5e1c0b7a-2d3f-4a6b-8c9d-0e1f2a3b4c5d");
    waitFor([&] { return fake.log().size() >= 3u; });
    settle();
    EXPECT_FALSE(other->receipt());
    EXPECT_NE(other->control(QStringLiteral("Review and Accept")), nullptr);
}

TEST_F(PracticeLegalSettingsTest, RefusalsShowInTheReaderAndRetriesKeepTheirRequest) {
    auto shown = section();
    // The service now holds another text than the one the reader shows, so the acceptance is
    // refused. Putting the shipped text back below lets the same reader succeed.
    fake.setState({{"baa", {{"document_text", "Business Associate Agreement\nAmended\n"}}}});
    auto& reader = reviewAndAccept(*shown);
    ASSERT_TRUE(reader.error());
    EXPECT_EQ(*reader.error(), kAgreementChangedText);
    EXPECT_TRUE(reader.agreementBox()->isChecked()) << "the box stays ticked";
    fake.setState({{"baa", {{"document_text", testing::shippedResource("BusinessAssociateAgreement").value()}}}});
    reader.acceptButton()->click();
    waitFor([&] { return !reader.isAccepting(); });
    EXPECT_FALSE(reader.error());
    const auto log = fake.log();
    // A set folds equal ids together: two posts with one id leave one element, while a new id for
    // the retry would leave two. The logged body is itself JSON text, hence the second parse.
    std::set<std::string> requests;
    for (const auto& entry : log)
        if (entry["path"] == "/auth/legal/baa/accept")
            requests.insert(nlohmann::json::parse(entry["body"].get<std::string>())["request_id"].get<std::string>());
    EXPECT_EQ(requests, std::set<std::string>{reader.requestID().toLowerString()});
}

TEST_F(PracticeLegalSettingsTest, AFailedLocalCopyIsSaidWhileTheAcceptanceStands) {
    auto shown = section();
    // The failure is set after the section is up, so what it hits is the writing of the receipt.
    // The service has accepted by then, which is why the reader shows success and the section
    // carries the error.
    preferences.setStoredFailure("The preferences could not be written.");
    auto& reader = reviewAndAccept(*shown);
    EXPECT_FALSE(reader.error());
    EXPECT_TRUE(reader.acceptedLabel()->isVisibleTo(&reader));
    EXPECT_EQ(shown->error(), std::string(kLocalCopyFailedText));
    shown->show();
    // Emitted by hand to act as the program coming back to the front, a second occasion besides
    // show() on which the section could report an existing acceptance.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(existingAcceptances, 0) << "not while the preferences cannot keep it";
}

TEST_F(PracticeLegalSettingsTest, WithoutANameOrAnAccountNothingCanBeAccepted) {
    // A name of nothing but spaces counts as no name: the button is there but disabled.
    ASSERT_TRUE(model::TherapistProfile::store(preferences, {"   ", ""}));
    auto blank = section();
    EXPECT_FALSE(blank->control(QStringLiteral("Review and Accept"))->isEnabled());
    blank.reset();

    ASSERT_TRUE(model::TherapistProfile::store(preferences, {"Ana Ruiz", ""}));
    // The log is cleared once the signed-in section is gone, so the check for an empty log
    // concerns the signed-out one.
    fake.resetLog();
    auto signedOut = section(std::nullopt);
    EXPECT_NE(signedOut->control(QStringLiteral("Client Consent Form")), nullptr);
    EXPECT_TRUE(fake.log().empty()) << "nothing is asked";
    // Calls the acceptance directly, past the buttons, to show that the section itself refuses
    // without an account and returns the refusal as an error value.
    auto accepted = spawn(main, signedOut->acceptAgreement({"Ana Ruiz", ""}, Uuid::random()));
    waitFor([&] { return accepted.isDone(); });
    EXPECT_EQ(accepted.value().error().kind, PracticeLegalError::Kind::notAuthenticated);
}

TEST_F(PracticeLegalSettingsTest, TheConsentReaderOnlyReadsCopiesAndDownloads) {
    auto shown = section();
    const auto consent =
        PracticeLegalDocument::clientConsentForm(testing::shippedResource, "Ana Ruiz", "Ruiz Therapy").value();
    // Passing false opens the document for reading, without the box and the accept button.
    shown->openReader(consent, false);
    auto& reader = *shown->reader();
    EXPECT_EQ(reader.titleLabel()->text(), QStringLiteral("Client Consent Form"));
    EXPECT_NE(reader.copyButton(), nullptr);
    EXPECT_FALSE(reader.acceptButton()->isVisibleTo(&reader));
    EXPECT_FALSE(reader.agreementBox()->isVisibleTo(&reader));

    // The page comes in once: from hidden and 24 points low to its place, in about a third of
    // a second; with reduced motion it only fades.
    EXPECT_EQ(reader.revealProgress(), 0);
    EXPECT_EQ(reader.paperDrop(), 24);
    // 400 ms is past the end of the reveal, so both values must have reached their final state
    // exactly.
    clock.advance(std::chrono::milliseconds(400));
    settle();
    EXPECT_EQ(reader.revealProgress(), 1);
    EXPECT_EQ(reader.paperDrop(), 0);
    ui_kit::setReduceMotion(true);
    // Opening again restarts the reveal at 0, but the paper is already in place: 0 points low
    // instead of 24.
    shown->openReader(consent, false);
    EXPECT_EQ(shown->reader()->revealProgress(), 0);
    EXPECT_EQ(shown->reader()->paperDrop(), 0);
    // The setting is not tied to this fixture, so it is put back for the tests that follow.
    ui_kit::setReduceMotion(false);
}

}  // namespace
}  // namespace rizi::legal
