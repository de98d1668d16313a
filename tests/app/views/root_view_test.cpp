/*
 * Runs a RootView in a real QMainWindow over the test workspace and checks the alerts, toolbar
 * item, sizes and closing behaviour a user would meet. The fixture starts the rig, builds a
 * RootState on it, and each test then builds the window on top; teardown goes the opposite way.
 * Tests change the workspace, the vault or the state, let queued work and Qt events run, and only
 * then read the widgets. Time moves only when a test advances the rig's clock, so a step such as
 * the closing doors can be stopped halfway and examined.
 */
#include "app/views/root_view.hpp"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>

#include <memory>

#include "app/root_state.hpp"
#include "app/views/main_window.hpp"
#include "app/workspace_fixture.hpp"
#include "ui_kit/animation.hpp"
#include "vault/closing_doors.hpp"

namespace rizi::app {
namespace {

using testing::WorkspaceRig;

// A screen that hands something back to the window on its way out, as the notebook screen
// does with the reveal it holds.
class HandingBackScreen final : public QWidget {
public:
    HandingBackScreen(RootView*& root, int& handedBack, QWidget* parent)
        : QWidget(parent), root_(root), handedBack_(handedBack) {}
    ~HandingBackScreen() override {
        ++handedBack_;
        // The pointer is read here, not at construction, so it must have been assigned by the time
        // a screen is destroyed.
        root_->setUnlockReveal(std::nullopt);
    }

private:
    // A reference to the test's own pointer, so a screen can be built before the RootView's
    // address has been stored in it.
    RootView*& root_;
    int& handedBack_;
};

class RootViewTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override {
        startRig();
        // The state takes references to the rig's objects, so the rig has to be started first.
        state = std::make_unique<RootState>(*workspace, *vault, *storage, clock, main);
    }
    void TearDown() override {
        // The root view in the window refers to the state, and the state to the rig, so each goes
        // before what it uses.
        window.reset();
        state.reset();
        stopRig();
    }

    // The root view alone in a main window, with plain screens.
    RootView& makeWindow() {
        window = std::make_unique<QMainWindow>();
        auto* toolbar = window->addToolBar(QStringLiteral("Toolbar"));
        auto* root = new RootView(*workspace, *state, {}, *toolbar, animation);
        // The window takes ownership here; resetting the window later also deletes the root view.
        window->setCentralWidget(root);
        window->show();
        QApplication::processEvents();
        return *root;
    }
    // The error alert on screen, if any.
    QMessageBox* alert() {
        QApplication::processEvents();
        for (auto* box : window->findChildren<QMessageBox*>(QStringLiteral("errorAlert"))) {
            // A dismissed box can remain a child of the window for a while, so only a visible one
            // counts as the current alert.
            if (box->isVisible()) return box;
        }
        return nullptr;
    }
    void dismiss(QMessageBox& box) {
        box.reject();
        QApplication::processEvents();
    }

    // Declared before the window, which uses it through the root view, and so destroyed after it.
    ui_kit::AnimationClock animation{clock, main};
    std::unique_ptr<RootState> state;
    std::unique_ptr<QMainWindow> window;
};

TEST_F(RootViewTest, ErrorsAreShownOneAfterAnotherAndThoseRaisedWhileAwayOnReturn) {
    makeWindow();
    workspace->setError(std::string("First."));
    auto* first = alert();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), "First.");
    // Raised while the first alert is still open: dismissing "First." must clear only that text,
    // leaving "Second." in the workspace to be shown next.
    workspace->setError(std::string("Second."));
    dismiss(*first);
    EXPECT_EQ(workspace->error(), std::optional<std::string>("Second.")) << "only what was read goes";
    auto* second = alert();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text(), "Second.");
    dismiss(*second);
    EXPECT_FALSE(workspace->error());

    // With the window hidden the error has to wait in the workspace; showing the window again
    // brings up its alert.
    window->hide();
    workspace->setError(std::string("Raised while the window was closed."));
    EXPECT_FALSE(alert());
    window->show();
    auto* third = alert();
    ASSERT_TRUE(third) << "shown when the window comes back";
    EXPECT_EQ(third->text(), "Raised while the window was closed.");
    dismiss(*third);
}

TEST_F(RootViewTest, ACaptureAccessIssueIsExplainedAndTryAgainStartsTheShownClientOnceMore) {
    signInAndOpen();
    auto client = addClient(0).client;
    ASSERT_TRUE(storage->mainContext()->save());
    // Try Again starts a recording for the client on screen, so one is selected before the window
    // is built.
    workspace->navigation().setSelectedClassID(client->id());
    makeWindow();
    const auto accessAlert = [&]() -> QMessageBox* {
        QApplication::processEvents();
        for (auto* box : window->findChildren<QMessageBox*>(QStringLiteral("captureAccessAlert"))) {
            if (box->isVisible()) return box;
        }
        return nullptr;
    };
    auto& road = workspace->recordingRoad();
    // The issue is set directly, so the alert can be tested without a capture having failed.
    road.setCaptureAccessIssue(audio::CaptureAccessIssue::systemAudio);
    auto* cancelled = accessAlert();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->windowTitle(), "Check System Audio Access");
    cancelled->reject();
    QApplication::processEvents();
    EXPECT_FALSE(road.captureAccessIssue());
    EXPECT_EQ(road.state().phase, RecordingPhase::idle) << "Cancel starts nothing";

    road.setCaptureAccessIssue(audio::CaptureAccessIssue::microphone);
    auto* retried = accessAlert();
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->windowTitle(), "Allow Microphone Access");
    EXPECT_EQ(retried->text().toStdString(), audio::description(audio::CaptureAccessIssue::microphone));
    for (auto* button : retried->buttons()) {
        if (button->text() == "Try Again") button->click();
    }
    QApplication::processEvents();
    EXPECT_FALSE(road.captureAccessIssue());
    EXPECT_EQ(road.state().phase, RecordingPhase::starting) << "a new start for the client shown";
    // The start needs both real waiting and clock time. The predicate is never true, so each round
    // runs for its 5 ms limit and then advances the clock by 0.05 s: at most about 1 s of waiting
    // and 10 s on the clock.
    for (int step = 0; step < 200 && road.state().phase == RecordingPhase::starting; ++step) {
        main.runUntil([&] { return false; }, std::chrono::milliseconds(5));
        clock.advance(seconds(0.05));
    }
    EXPECT_EQ(road.state().phase, RecordingPhase::recording);
}

TEST_F(RootViewTest, TheContentFillsTheWindowAtItsLeastSizeAndTheWindowComesBackAsItWas) {
    auto& root = makeWindow();
    window->setMinimumSize(kMainWindowMinimumWidth, kMainWindowMinimumHeight);
    // Qt raises a request below the minimum to the minimum, so 300 by 300 must come out as exactly
    // the two constants.
    window->resize(300, 300);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(kMainWindowMinimumWidth, kMainWindowMinimumHeight));
    // The least size holds for the whole window: the content takes what the bars leave and ends
    // at the window's edge.
    EXPECT_EQ(root.mapTo(window.get(), QPoint(0, root.height())).y(), window->height());

    // A maximized window that was then minimized carries both flags; bringing it forward must drop
    // only the minimized one.
    window->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    bringForward(*window);
    EXPECT_EQ(window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowMaximized);
}

TEST_F(RootViewTest, TheWayBackFromTheLockedSettingsNamesTheNotebookOnlyWhenThereIsOne) {
    makeWindow();
    auto* toolbar = window->findChild<QToolBar*>();
    const auto item = [&]() -> std::string {
        const auto actions = toolbar->actions();
        // Gives a readable mismatch when the toolbar is empty, where last() would have nothing to
        // return.
        if (actions.isEmpty()) return "(none)";
        EXPECT_EQ(actions.last()->toolTip(), actions.last()->text());
        return actions.last()->text().toStdString();
    };
    // The same toolbar item leads in and out, so one press opens the settings and the next leaves
    // them. The trace tells which of the three calls failed.
    const auto openSettingsAndBack = [&](const std::string& way) {
        SCOPED_TRACE(way);
        EXPECT_EQ(item(), "Settings");
        state->pressToolbarItem();
        QApplication::processEvents();
        EXPECT_EQ(state->content(), RootState::Content::lockedSettings);
        EXPECT_EQ(item(), way);
        state->pressToolbarItem();
        QApplication::processEvents();
        EXPECT_NE(state->content(), RootState::Content::lockedSettings);
    };
    openSettingsAndBack("Back");  // from the sign-in screen
    account.signIn("account-1");
    main.runUntilIdle();
    ASSERT_EQ(vault->phase(), Phase::setup);
    openSettingsAndBack("Back");  // the notebook is still to be set up
    run(vault->createNotebook());
    ASSERT_TRUE(completeUnlock());
    workspace->notebook().lockNotebook();
    // Locking carries on after the call returns, so the label is read only once the phase is
    // native and no lock is under way.
    ASSERT_TRUE(main.runUntil([&] { return vault->phase() == Phase::native && !isLocking(); }));
    openSettingsAndBack("Back to locked notebook");
}

TEST_F(RootViewTest, AScreenCallingBackWhileTheWindowCloses) {
    window = std::make_unique<QMainWindow>();
    auto* toolbar = window->addToolBar(QStringLiteral("Toolbar"));
    RootView* root = nullptr;
    int handedBack = 0;
    RootView::Screens screens;
    screens.vault = [&](QWidget* parent) -> QWidget* { return new HandingBackScreen(root, handedBack, parent); };
    root = new RootView(*workspace, *state, std::move(screens), *toolbar, animation);
    window->setCentralWidget(root);
    window->show();
    account.signIn("account-1");
    main.runUntilIdle();
    ASSERT_EQ(state->content(), RootState::Content::vault);
    // Still zero here, so the count of one after the reset comes from closing the window and not
    // from an earlier change of screen.
    ASSERT_EQ(handedBack, 0);

    // The screen goes first and its call finds the view still whole (and changes nothing).
    window.reset();
    EXPECT_EQ(handedBack, 1);
}

TEST_F(RootViewTest, TheWindowClosesWhileTheDoorsAreClosingOverIt) {
    makeWindow();
    account.signIn("account-1");
    main.runUntilIdle();
    run(vault->createNotebook());
    ASSERT_TRUE(completeUnlock());
    QApplication::processEvents();
    // The clinician locks: the doors close over the window before the notebook itself locks.
    workspace->notebook().beginManualLock();
    main.runUntilIdle();
    // Moves the clock just far enough for the doors to close while the vault is still unlocked,
    // the moment at which the window is to be destroyed.
    clock.advance(vault::kClosingTimings.beforeDoors);
    main.runUntilIdle();
    QApplication::processEvents();
    ASSERT_TRUE(state->doorsClosed());
    ASSERT_EQ(vault->phase(), Phase::unlocked);

    // Hiding the window tells the state the window went, which takes the doors down: they
    // must go without pulling a child out from under the window's own closing.
    window.reset();
    QApplication::processEvents();
    // The lock begun by hand must still finish with its window gone.
    EXPECT_TRUE(main.runUntil([&] { return vault->phase() == Phase::native && !isLocking(); }));
}

}  // namespace
}  // namespace rizi::app
