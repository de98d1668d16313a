// The coordinator's own state: the commit time it shows, the loading of an account's state
// against the keyring's checkpoint, and the agreement receipt that backup rests on.

#include <gtest/gtest.h>

#include "backup_pass_fixture.hpp"

namespace rizi::backup {
namespace {

using testing::BackupPassTest;
using testing::kServiceAccount;

// The coordinator is shared by all the steps below, so each call to applyLastCommitted replaces
// what the one before it left, and the checks depend on their order.
TEST_F(BackupPassTest, ACommitTimeReadsWithOrWithoutAFractionOfASecond) {
    const auto base = *parseISO8601("2026-03-01T09:30:00Z");
    struct Case {
        std::optional<std::string> text;
        std::string_view status;
        std::optional<Date> date;
    };
    // A text that does not parse still counts as a backup, only without a date, while no text at
    // all means not backed up. The empty case stays last because the check after the loop relies
    // on the state it leaves.
    const Case cases[] = {
        {"2026-03-01T09:30:00.250Z", kBackedUpText, base.addingSeconds(0.25)},
        {"2026-03-01T09:30:00Z", kBackedUpText, base},
        {"yesterday", kBackedUpText, std::nullopt},
        {std::nullopt, kNotBackedUpText, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("none"));
        coordinator.applyLastCommitted(c.text);
        EXPECT_EQ(coordinator.status(), c.status);
        EXPECT_EQ(coordinator.lastBackupDate(), c.date);
    }
    EXPECT_EQ(coordinator.statusText(base), kNotBackedUpText);
    coordinator.applyLastCommitted("yesterday");
    EXPECT_EQ(coordinator.statusText(base), "Backed up");

    coordinator.applyLastCommitted("2026-03-01T09:30:00Z");
    // Seconds from the commit to the moment of asking. A commit ahead of the clock (-5) reads as
    // just now, 20 is the first value past that wording, and whole units are rounded down: 2 *
    // 3'600 + 59 is 7,259 seconds and still reads as 2 hours.
    const std::pair<double, std::string> lines[] = {
        {-5, "Backed up just now"},
        {19, "Backed up just now"},
        {20, "Backed up less than a minute ago"},
        {60, "Backed up 1 minute ago"},
        {2 * 3'600 + 59, "Backed up 2 hours ago"},
        {3 * 86'400, "Backed up 3 days ago"},
    };
    for (const auto& [later, line] : lines) EXPECT_EQ(coordinator.statusText(base.addingSeconds(later)), line);
}

TEST_F(BackupPassTest, AStateBehindTheKeyringsCheckpointIsNotLoaded) {
    load(setUpState());
    pass();
    ASSERT_EQ(stateOnDisk().revision, 1);
    EXPECT_EQ(coordinator.status(), kBackedUpText);

    // Written straight to the file, past the coordinator, so the keyring's checkpoint stays at
    // revision 1 while the file falls back to 0.
    auto behind = stateOnDisk();
    behind.revision = 0;
    behind.manifestID.reset();
    ASSERT_TRUE(writeLocalStateFile(root, behind));
    // A refused loading also drops the state loaded earlier: local() is empty and the status goes
    // back from backed up to not backed up.
    EXPECT_FALSE(finish(coordinator.loadLocalState(kServiceAccount, root)));
    EXPECT_FALSE(coordinator.local());
    EXPECT_EQ(coordinator.error(), std::string(kSetupUnreadableText));
    EXPECT_EQ(coordinator.status(), kNotBackedUpText);
}

TEST_F(BackupPassTest, BackupRestsOnAReceiptOfTheCurrentAgreementForThisAccountAndProfile) {
    const std::string agreement = testing::kAgreement;
    // The lambdas below hold these locals by reference, so the test can change them after the
    // dependencies are moved away. They are declared before the coordinator so that they outlive
    // it.
    model::InMemoryPreferencesStore preferences;
    std::optional<std::string> agreementText = agreement;
    std::optional<std::string> signedIn = kServiceAccount;
    auto parts = dependencies();
    parts.preferences = [&preferences] { return &preferences; };
    parts.legalResources = [&agreementText](std::string_view) { return agreementText; };
    parts.signedInAccount = [&signedIn] { return signedIn; };
    NotebookBackupCoordinator withReceipt{std::move(parts)};
    ASSERT_TRUE(writeLocalStateFile(root, setUpState()));
    ASSERT_TRUE(finish(withReceipt.loadLocalState(kServiceAccount, root)));

    testing::storeReceipt(preferences, testing::receiptFor(agreement));
    EXPECT_FALSE(withReceipt.hasAgreementReceipt()) << "no therapist profile yet";
    ASSERT_TRUE(model::TherapistProfile::store(preferences, {"Ana Ruiz", "Ruiz Therapy"}));
    EXPECT_TRUE(withReceipt.hasAgreementReceipt());

    // One condition is broken at a time and then put back, so each refusal has a single cause.
    agreementText = agreement + "Amended.\n";
    EXPECT_FALSE(withReceipt.hasAgreementReceipt()) << "the agreement changed since";
    agreementText = agreement;
    signedIn = "another-account";
    EXPECT_FALSE(withReceipt.hasAgreementReceipt()) << "another account is signed in";
    signedIn.reset();
    EXPECT_TRUE(withReceipt.hasAgreementReceipt()) << "signed out, the owner's receipt counts";
    ASSERT_TRUE(model::TherapistProfile::store(preferences, {"Ana Perez", "Ruiz Therapy"}));
    EXPECT_FALSE(withReceipt.hasAgreementReceipt()) << "made out to another signer";
    withReceipt.reset();
    EXPECT_FALSE(withReceipt.hasAgreementReceipt()) << "no account's state is loaded";
}

}  // namespace
}  // namespace rizi::backup
