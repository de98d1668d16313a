/*
 * Drives local-data deletion, the account's token provider and sign-out through a real workspace,
 * and checks what is left on disk, in the keychain and in the vault's phase. Calls that return
 * tasks are spawned on the test's main loop and pumped until done, and their results are read
 * after that. Within a test the steps build on each other: the deletion test goes from no account
 * to a deleted notebook, then to a refused and at last a completed account deletion.
 */
#include "app/account_maintenance.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// The account's sign-out and deletion inside a real workspace.
class AccountMaintenanceTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    void TearDown() override { stopRig(); }
};

TEST_F(AccountMaintenanceTest, DeletingTheLocalNotebookKeepsOrEndsTheAccountAsAsked) {
    // Runs one deletion to its end on the main loop and hands back its result, so the lines after
    // a call see the finished state.
    const auto deleteLocal = [&](bool signOut, bool deleteAccount) {
        auto handle = spawn(main, workspace->account().deleteLocalData(signOut, deleteAccount));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    };
    EXPECT_FALSE(workspace->account().canDeleteLocalData()) << "nobody signed in";
    EXPECT_EQ(deleteLocal(false, false).error(), "Updates wait until your session and saved work have finished.");

    signInAndOpen();
    const auto root = folder.path() / "support" / "ViviRudadavEzuzivir" / "account-1";
    // Without this check, the later one that the folder is gone would pass even if it had never
    // been made.
    ASSERT_TRUE(std::filesystem::exists(root));
    // Raised beforehand so that the deletion has something to lower.
    workspace->navigation().setShowsLockedSettings(true);
    ASSERT_TRUE(workspace->account().canDeleteLocalData());
    ASSERT_TRUE(deleteLocal(false, false));
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_FALSE(keychain->contains("root/account-1").value()) << "the notebook key went with it";
    EXPECT_EQ(account.userID, std::optional<std::string>("account-1")) << "still signed in";
    EXPECT_EQ(vault->phase(), Phase::setup) << "signed in with no notebook on this computer";
    EXPECT_FALSE(workspace->account().isDeletingNotebook());
    EXPECT_FALSE(workspace->navigation().showsLockedSettings());

    // A refused account deletion deletes nothing here.
    run(vault->createNotebook());
    ASSERT_TRUE(completeUnlock());
    account.eraseFailure = "The account deletion API returned an error.";
    EXPECT_EQ(deleteLocal(false, true).error(), "The account deletion API returned an error.");
    EXPECT_TRUE(std::filesystem::exists(root));
    EXPECT_FALSE(workspace->account().isDeletingNotebook());

    account.eraseFailure.reset();
    run(vault->unlock());
    ASSERT_TRUE(completeUnlock());
    ASSERT_TRUE(deleteLocal(false, true));
    // The refused attempt counts too: of the three deletions made while signed in, two asked for
    // the account to be erased.
    EXPECT_EQ(account.erasures, 2);
    EXPECT_FALSE(account.userID) << "deleting the account ends the sign-in";
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_EQ(vault->phase(), Phase::signedOut);
}

TEST_F(AccountMaintenanceTest, CompletionTokensAreOnlyForTheAccountTheyWereMadeFor) {
    signInAndOpen();
    auto provider = workspace->account().accountCheckedTokenProvider("account-1");
    const auto ask = [&] {
        auto handle = spawn(main, provider());
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    };
    EXPECT_EQ(ask().value(), "token-of-account-1");

    // The account changes while the token is being fetched: it is not handed out.
    account.onTokenRequest = [&] { account.userID = "account-2"; };
    EXPECT_EQ(ask().error(), "You are not authenticated. Please log in.");
    // The hook is gone but account-2 stays signed in, so this refusal comes with no change during
    // the fetch.
    account.onTokenRequest = nullptr;
    EXPECT_EQ(ask().error(), "You are not authenticated. Please log in.") << "another account is signed in";
}

TEST_F(AccountMaintenanceTest, SignOutSavesLocksThenSignsOutEvenWithCardWorkPending) {
    signInAndOpen();
    standIns.pendingCards = true;
    // Shows that the pending card work really holds back an ordinary flush, so the sign-out below
    // goes through in spite of it.
    auto refused = spawn(main, workspace->quitGuard().flushPendingSaves(false));
    EXPECT_TRUE(main.runUntil([&] { return refused.isDone(); }));
    EXPECT_EQ(refused.value().error(), "Updates wait until your session and saved work have finished.");

    run(workspace->account().signOut());
    EXPECT_FALSE(workspace->error()) << workspace->error().value_or("");
    EXPECT_EQ(account.signOuts, 1);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(vault->phase(), Phase::signedOut);
    EXPECT_TRUE(keychain->contains("root/account-1").value()) << "the notebook key stays for the next sign-in";
}

}  // namespace
}  // namespace rizi::app
