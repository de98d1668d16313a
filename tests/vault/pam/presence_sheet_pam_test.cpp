// The presence sheet over the lock screen in the program's window, its password checked by real
// PAM code (wrapped, see pam_user_presence_test.cpp) and answered from the keyboard, as the person
// would on the day they make their notebook.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <memory>

#include "app/root_state.hpp"
#include "app/workspace_fixture.hpp"
#include "vault/pam_user_presence.hpp"
#include "vault/vault_texts.hpp"
#include "vault/views/presence_sheet.hpp"
#include "vault/views/rendering.hpp"
#include "vault/views/vault_view.hpp"

namespace rizi::vault {
namespace {

using Phase = VaultController::Phase;

const QString kRightPassword = QStringLiteral("correct horse");

// Joins the rig's vault and account to a visible window and a PAM prompt. Two loops are driven by
// hand: processEvents for Qt's layout and focus, and main for the vault's tasks.
class PresenceOverTheLockScreenTest : public ::testing::Test, public app::testing::WorkspaceRig {
public:
    void SetUp() override {
        // Set before the rig starts, so that the vault it brings up asks PAM.
        presence = &pam;
        startRig();
        window.resize(1100, 720);
        window.show();
        window.activateWindow();
        // Activation comes from the window system as an event, so it may take several turns.
        // Without an active window no widget has the keyboard and typed answers would go nowhere;
        // the loop gives up after 100 turns and the assertion reports it.
        for (int turn = 0; turn < 100 && !window.isActiveWindow(); ++turn) QApplication::processEvents();
        ASSERT_TRUE(window.isActiveWindow());
    }
    void TearDown() override {
        // takeCentralWidget gives up ownership, so the view is deleted here, before the root state
        // and the rig's objects it was built with.
        delete window.takeCentralWidget();
        root.reset();
        stopRig();
    }

    // The lock screen as the root view puts it in the window (a new one each time it comes back).
    void showLockScreen() {
        // Made on first use and then kept, so a lock screen shown later meets the state the
        // earlier one left.
        if (!root) root = std::make_unique<app::RootState>(*workspace, *vault, *storage, clock, main);
        delete window.takeCentralWidget();
        window.setCentralWidget(new VaultView(*workspace, *vault, *root, animation, main));
        QApplication::processEvents();  // the window's layout shows its new child
        main.runUntilIdle();
    }
    template <class T = QWidget>
    T* shown(const char* name) {
        // Several widgets can carry one name while some are hidden; the first visible one counts.
        for (T* candidate : window.findChildren<T*>(QString::fromLatin1(name))) {
            if (candidate->isVisible()) return candidate;
        }
        return nullptr;
    }
    std::string shownText(const char* name) {
        auto* label = shown<QLabel>(name);
        // A label that is not shown reads as "(none)", so a failed comparison prints that instead
        // of following a null pointer.
        return label != nullptr ? label->text().toStdString() : std::string("(none)");
    }
    PresenceSheet* sheet() const { return prompt.openSheet(); }
    // Waits until the sheet is up and takes a password.
    bool sheetUp() {
        return main.runUntil([&] { return sheet() != nullptr && !sheet()->isChecking(); });
    }
    // Types into the field, which has the keyboard, and presses Return; then waits for PAM.
    void answer(const QString& password) {
        // A failed assertion leaves this helper but not the test that called it, so callers check
        // the sheet again for themselves.
        ASSERT_NE(sheet(), nullptr);
        // Proves that the sheet took the keyboard by itself; this helper sets no focus.
        ASSERT_EQ(QApplication::focusWidget(), sheet()->passwordField());
        QTest::keyClicks(QApplication::focusWidget(), password);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The wait ends in two ways: the sheet is gone, or it is open and ready for another
        // attempt after a refusal.
        ASSERT_TRUE(main.runUntil([&] { return sheet() == nullptr || !sheet()->isChecking(); }));
    }
    // Leaves a notebook that exists and is locked. Creating it asks for the password first, then
    // the unlock is completed and the notebook locked; each step builds on the one before, so each
    // is asserted before the next.
    void makeLockedNotebook() {
        account.signIn("account-1");
        main.runUntilIdle();
        auto creating = spawn(main, vault->createNotebook());
        ASSERT_TRUE(sheetUp());
        answer(kRightPassword);
        ASSERT_TRUE(main.runUntil([&] { return creating.isDone(); }));
        ASSERT_EQ(vault->phase(), Phase::unlocked) << vault->error().value_or("");
        ASSERT_TRUE(completeUnlock());
        workspace->notebook().lockNotebook();
        // Both must hold: the locking work has ended and the phase is back at native.
        ASSERT_TRUE(main.runUntil([&] { return !isLocking() && vault->phase() == Phase::native; }));
    }

    // The order of these members matters: the prompt is given the animation clock and PAM is given
    // the prompt, so each is built after what it uses and destroyed before it.
    ui_kit::AnimationClock animation{clock, main};
    QMainWindow window;
    QtPresencePrompt prompt{animation};
    PamUserPresence pam{prompt, "rizi-divirur-test", "clinician"};
    std::unique_ptr<app::RootState> root;
};

TEST_F(PresenceOverTheLockScreenTest, AWrongPasswordKeepsTheSheetOpenWithPamsWordsThenTheRightOneCreates) {
    account.signIn("account-1");
    // In place before the executor runs, so the work the sign-in sets off sees this answer and the
    // vault ends in setup.
    standIns.statusAnswer = NotebookRemoteStatus{false};
    main.runUntilIdle();
    showLockScreen();
    ASSERT_NE(shown<QAbstractButton>("vaultPrimaryButton"), nullptr);
    shown<QAbstractButton>("vaultPrimaryButton")->click();  // "Continue"
    ASSERT_TRUE(sheetUp());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->reasonText().toStdString(), texts::kCreatingReason);
    EXPECT_EQ(sheet()->accountText().toStdString(), "Enter the password of clinician on this computer.");
    EXPECT_EQ(sheet()->parentWidget()->parentWidget(), &window) << "a sheet of the program's window";
    // Integer geometry can put the two centres one pixel apart, hence the tolerance.
    EXPECT_LE((sheet()->geometry().center() - window.rect().center()).manhattanLength(), 1);

    answer(QStringLiteral("wrong"));
    ASSERT_NE(sheet(), nullptr) << "a wrong password keeps the sheet open";
    EXPECT_EQ(sheet()->refusalText().toStdString(), "Authentication failure");
    // If the old text stayed, the next answer would be typed onto it as "wrongcorrect horse".
    EXPECT_TRUE(sheet()->passwordField()->text().isEmpty());
    EXPECT_TRUE(vault->busy()) << "the vault still waits for the person";
    EXPECT_EQ(vault->phase(), Phase::setup);
    EXPECT_EQ(vault->error(), std::nullopt);
    testing::renderToPng(window, "window-presence-refused");

    answer(kRightPassword);
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_TRUE(main.runUntil([&] { return !vault->busy(); }));
    EXPECT_EQ(vault->phase(), Phase::unlocked) << vault->error().value_or("");
}

TEST_F(PresenceOverTheLockScreenTest, TooManyWrongPasswordsLeaveSetupWithTheKeychainsSentence) {
    account.signIn("account-1");
    standIns.statusAnswer = NotebookRemoteStatus{false};
    main.runUntilIdle();
    showLockScreen();
    shown<QAbstractButton>("vaultPrimaryButton")->click();
    ASSERT_TRUE(sheetUp());
    // The sheet must be open before each attempt, the last one included, so closing too early
    // fails here.
    for (int attempt = 1; attempt <= kPresenceAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_NE(sheet(), nullptr);
        answer(QStringLiteral("wrong"));
    }
    EXPECT_EQ(sheet(), nullptr) << "the third refusal ends the asking";
    ASSERT_TRUE(main.runUntil([&] { return !vault->busy(); }));
    main.runUntilIdle();
    EXPECT_EQ(vault->phase(), Phase::setup) << "setting up can start again";
    EXPECT_EQ(shownText("vaultError"), "Keychain error (-25293).");
    ASSERT_NE(shown<QAbstractButton>("vaultPrimaryButton"), nullptr);
    EXPECT_TRUE(shown<QAbstractButton>("vaultPrimaryButton")->isEnabled());
    EXPECT_FALSE(keychain->contains("root/account-1").value());
}

TEST_F(PresenceOverTheLockScreenTest, EscapeCancelsQuietlyAndNothingWaitsInSettingsThenTheUnlockButtonAsksAgain) {
    makeLockedNotebook();
    showLockScreen();  // unlocks by itself: the sheet comes up at once
    ASSERT_TRUE(sheetUp());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->reasonText().toStdString(), texts::kUnlockingReason);
    EXPECT_EQ(sheet()->confirmButton().text().toStdString(), texts::kUnlockConfirm);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(main.runUntil([&] { return !vault->busy(); }));
    main.runUntilIdle();
    EXPECT_EQ(sheet(), nullptr);
    // Cancelling is not an error: the notebook stays locked and no message is set.
    EXPECT_EQ(vault->phase(), Phase::native);
    EXPECT_EQ(vault->error(), std::nullopt);
    EXPECT_EQ(shown("vaultError"), nullptr) << "no red line for a cancelled sheet";

    root->pressToolbarItem();  // to the locked notebook's settings and back
    main.runUntilIdle();
    workspace->navigation().setShowsLockedSettings(false);
    showLockScreen();
    EXPECT_EQ(shown("vaultError"), nullptr);
    // showLockScreen has already run the executor until idle, so an unlock started by the new view
    // would have had its chance to open a sheet.
    EXPECT_EQ(sheet(), nullptr) << "a window locked by hand waits for the button";

    ASSERT_NE(shown<QAbstractButton>("vaultUnlockButton"), nullptr);
    shown<QAbstractButton>("vaultUnlockButton")->click();
    ASSERT_TRUE(sheetUp());
    answer(kRightPassword);
    ASSERT_TRUE(main.runUntil([&] { return !vault->busy(); }));
    EXPECT_EQ(vault->phase(), Phase::unlocked) << vault->error().value_or("");
}

}  // namespace
}  // namespace rizi::vault
