/*
 * Checks what the root view shows: which content and toolbar item follow from the account, the
 * vault and the unlock, and how the closing doors run when the notebook is locked. A RootState is
 * built over the rig's workspace, vault and storage and told that it has appeared. The closing is
 * a chain of timed stages, from the doors through the lock and the locked panel to the fade of the
 * artwork, so the tests step the clock through it. A lock from elsewhere or a switch of account
 * ends the chain early.
 */
#include "app/root_state.hpp"

#include <gtest/gtest.h>

#include "ui_kit/animation.hpp"
#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;
using Content = RootState::Content;
using ToolbarItem = RootState::ToolbarItem;

class RootStateTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override {
        startRig();
        root = std::make_unique<RootState>(*workspace, *vault, *storage, clock, main);
        root->appeared();
        main.runUntilIdle();
    }
    void TearDown() override {
        // The root was built on the workspace, vault and storage, so it has to go before
        // stopRig().
        root.reset();
        // The setting belongs to ui_kit and not to the rig, so it is put back here rather than
        // left on for the next test.
        ui_kit::setReduceMotion(false);
        stopRig();
    }
    // Steps the clock by `delay` and lets the posted work run.
    void step(Duration delay) {
        clock.advance(delay);
        main.runUntilIdle();
    }

    std::unique_ptr<RootState> root;
};

TEST_F(RootStateTest, TheContentFollowsTheAccountTheVaultAndTheUnlockHandOver) {
    EXPECT_EQ(root->content(), Content::signIn);
    EXPECT_EQ(root->toolbarItem(), ToolbarItem::settings);
    root->pressToolbarItem();
    EXPECT_EQ(root->content(), Content::lockedSettings) << "the locked settings open from the sign-in screen too";
    EXPECT_EQ(root->toolbarItem(), ToolbarItem::backToLockedNotebook);
    EXPECT_FALSE(root->hasNotebook()) << "signed out, the way back names no notebook";
    root->pressToolbarItem();
    EXPECT_EQ(root->content(), Content::signIn);

    account.signIn("account-1");
    main.runUntilIdle();
    EXPECT_EQ(root->content(), Content::vault);
    EXPECT_FALSE(root->hasNotebook()) << "still to be set up";
    run(vault->createNotebook());
    EXPECT_TRUE(root->hasNotebook());
    EXPECT_TRUE(root->hidesToolbarItems()) << "unlocked, but the notebook store is not open yet";
    // Set before the store opens, as the library would otherwise take over once completeUnlock()
    // succeeds and leave no time for the reveal.
    root->setCompletingUnlock(true);
    ASSERT_TRUE(completeUnlock());
    EXPECT_EQ(root->content(), Content::vault) << "the vault screen stays above the library until its reveal ends";
    root->setCompletingUnlock(false);
    EXPECT_EQ(root->content(), Content::library);
    EXPECT_EQ(root->toolbarItem(), ToolbarItem::none);
}

TEST_F(RootStateTest, AManualLockClosesTheDoorsThenLocksOnceOnTheStepsTimings) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        ui_kit::setReduceMotion(reduced);
        const auto& timings = reduced ? vault::kReducedClosingTimings : vault::kClosingTimings;
        // The first pass arrives signed out and goes through the whole sign-in; the second finds
        // the notebook locked by the first and just unlocks it.
        if (!isOpen()) {
            if (vault->phase() == Phase::signedOut) {
                signInAndOpen();
            } else {
                run(vault->unlock());
                ASSERT_TRUE(completeUnlock());
            }
        }
        // True on the second pass too: unlocking again lifts the bar that the first pass's manual
        // lock left.
        EXPECT_TRUE(root->automaticallyUnlock());
        workspace->notebook().beginManualLock();
        main.runUntilIdle();
        // Each of the first two delays is tried one millisecond early and then on time. With a
        // delay of 300 ms, the doors must be open at 299 and closed at 300.
        step(timings.beforeDoors - std::chrono::milliseconds(1));
        EXPECT_FALSE(root->doorsClosed());
        step(std::chrono::milliseconds(1));
        EXPECT_TRUE(root->doorsClosed());
        step(timings.doorsClosing - std::chrono::milliseconds(1));
        EXPECT_FALSE(isLocking()) << "nothing locks before the doors have closed";
        step(std::chrono::milliseconds(1));
        EXPECT_TRUE(root->showsClosingLock());
        // The lock finishes as main runs and not by the stepped clock, so it is pumped to its end
        // before the afterLock delay is stepped.
        EXPECT_TRUE(main.runUntil([&] { return !isLocking(); }));
        EXPECT_EQ(vault->phase(), Phase::native);
        EXPECT_TRUE(workspace->notebook().isClosingNotebook()) << "the phase change does not cut the sequence short";
        step(timings.afterLock);
        EXPECT_TRUE(root->showsLockedPanel());
        EXPECT_TRUE(root->fadingDoorArtwork());
        step(timings.artworkFade);
        EXPECT_FALSE(workspace->notebook().isClosingNotebook());
        EXPECT_FALSE(root->doorsClosed() || root->showsLockedPanel() || root->fadingDoorArtwork());
        EXPECT_FALSE(root->automaticallyUnlock()) << "locked in this window: no automatic unlock";
        EXPECT_EQ(root->content(), Content::vault);
    }
}

TEST_F(RootStateTest, ALockFromElsewhereOrAnAccountSwitchBeforeTheDoorsCloseResetsThem) {
    signInAndOpen();
    workspace->notebook().lockForSleep();  // the lock runs at once; the doors have not closed yet
    EXPECT_TRUE(root->isRunningClosingSequence());
    EXPECT_TRUE(main.runUntil([&] { return !isLocking(); }));
    // The clock has not moved, so the flags fall because the lock has ended and not because the
    // stages ran out.
    EXPECT_FALSE(workspace->notebook().isClosingNotebook());
    EXPECT_FALSE(root->isRunningClosingSequence());
    EXPECT_FALSE(root->doorsClosed());

    run(vault->unlock());
    ASSERT_TRUE(completeUnlock());
    workspace->notebook().beginManualLock();
    main.runUntilIdle();
    account.signIn("account-2");
    // The switch checkpoints the open notebook, then binds the new account.
    EXPECT_TRUE(main.runUntil([&] { return vault->phase() == Phase::setup; }));
    // Steps over the whole time in which the doors would have closed and the lock been called, had
    // the first account's sequence gone on.
    step(vault::kClosingTimings.beforeDoors + vault::kClosingTimings.doorsClosing);
    EXPECT_FALSE(root->doorsClosed());
    EXPECT_FALSE(root->showsClosingLock()) << "the lock of the sequence is never called for another account";
    EXPECT_FALSE(root->manuallyLocked());
}

}  // namespace
}  // namespace rizi::app
