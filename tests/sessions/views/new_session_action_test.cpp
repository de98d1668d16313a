/*
 * Checks the button that starts a new session for a client, and the animation that accompanies the
 * start. A press sends a request to the fake workspace; the fixture then publishes the phases of
 * the start, and the tests advance the clock to look at trace, scale and opacity in between. The
 * animation belongs only to the action whose press was accepted, while a start by anyone disables
 * the button.
 */
#include "sessions/views/new_session_action.hpp"

#include <gtest/gtest.h>
#include <QApplication>

#include <memory>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "sessions/fake_sessions_workspace.hpp"
#include "support/widget_input.hpp"

namespace rizi::sessions {
namespace {

class NewSessionActionTest : public ::testing::Test, public sessions_testing::SessionsViewRig {
protected:
    // The body runs after the field initialisers, so client exists here although it is declared
    // further down.
    NewSessionActionTest() {
        action = std::make_unique<NewSessionAction>(workspace, animations, client->id());
        action->resize(200, 60);
        action->show();
    }
    // The action goes first, so that the work still queued runs without it. Reduced motion is set
    // outside the fixture and would otherwise carry over into later tests.
    ~NewSessionActionTest() override {
        action.reset();
        main.runUntilIdle();
        ui_kit::setReduceMotion(false);
    }
    void advance(double s) { clock.advance(seconds(s)); }
    // The workspace's start, phase by phase, as its start task publishes them.
    void sessionReady() {
        // The fields are set before changed() is raised, since listeners read them when they are
        // notified.
        workspace.traceFinishingAt = clock.now();
        workspace.changed();
    }
    void finishingStart() {
        workspace.finishingStart = true;
        workspace.changed();
    }
    void startEnds() {
        workspace.starting = false;
        workspace.finishingStart = false;
        workspace.traceFinishingAt.reset();
        workspace.changed();
    }

    std::shared_ptr<model::Folder> client = workspace.newClient("Avery");
    std::unique_ptr<NewSessionAction> action;
};

// Leaving takes 0.24 s: after 0.12 s the scale is between 1.0 and 0.86, and after another 0.12 s
// it rests at 0.86 with opacity 0.
TEST_F(NewSessionActionTest, APressRunsTheTraceUntilTheSessionIsReadyThenShrinksAndFades) {
    auto& button = action->button();
    EXPECT_EQ(button.toolTip(), QStringLiteral("Record a new session for this client"));
    EXPECT_EQ(button.sizeHint().width(), 116 + 32);
    rizi::testing::click(button);
    EXPECT_EQ(workspace.startRequests, std::vector<Uuid>{client->id()});
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(action->isLoading());
    EXPECT_TRUE(action->loadingBorder().isLoading());

    sessionReady();
    // A ready session alone doesn't make the button leave. The trace is still running 0.26 s
    // later, and leaving begins with finishingStart.
    advance(0.26);
    EXPECT_TRUE(action->loadingBorder().isLoading());
    EXPECT_FALSE(action->isLeaving());
    finishingStart();
    EXPECT_TRUE(action->isLeaving());
    advance(0.12);
    EXPECT_GT(action->scale(), 0.86);
    EXPECT_LT(action->scale(), 1.0);
    advance(0.12);
    EXPECT_DOUBLE_EQ(action->scale(), 0.86);
    EXPECT_DOUBLE_EQ(action->opacity(), 0.0);
    advance(0.05);  // the last frame
    EXPECT_DOUBLE_EQ(button.scale(), 0.86);

    // The start is over: idle again, growing back in over the same time.
    startEnds();
    EXPECT_FALSE(action->initiatedStart());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(action->loadingBorder().isLoading());
    advance(0.24);
    EXPECT_DOUBLE_EQ(action->scale(), 1.0);
    EXPECT_DOUBLE_EQ(action->opacity(), 1.0);
}

// The fade keeps its 0.24 s, while the scale stays at 1.0.
TEST_F(NewSessionActionTest, WithMotionReducedTheButtonFadesWithoutShrinking) {
    ui_kit::setReduceMotion(true);
    action->startNewSession();
    sessionReady();
    finishingStart();
    advance(0.24);
    EXPECT_DOUBLE_EQ(action->scale(), 1.0);
    EXPECT_DOUBLE_EQ(action->opacity(), 0.0);
    startEnds();
}

// The action tells its own start from another's by whether it was pressed itself, so here
// finishingStart must not make it fade.
TEST_F(NewSessionActionTest, AnotherStartDisablesTheButtonWithoutAnyPhase) {
    workspace.starting = true;  // another client's button asked
    workspace.changed();
    EXPECT_FALSE(action->button().isEnabled());
    EXPECT_FALSE(action->isLoading());
    EXPECT_FALSE(action->loadingBorder().isLoading());
    finishingStart();
    EXPECT_FALSE(action->isLeaving());
    EXPECT_DOUBLE_EQ(action->opacity(), 1.0);
    startEnds();
    EXPECT_TRUE(action->button().isEnabled());
}

// The request reaches the workspace but isn't accepted, so the action must forget the press. If it
// kept it, the next start by another client would set off the trace here.
TEST_F(NewSessionActionTest, ARefusedPressLeavesTheButtonIdleAlsoThroughALaterStartOfAnotherClient) {
    workspace.acceptsStart = false;
    rizi::testing::click(action->button());
    EXPECT_EQ(workspace.startRequests.size(), 1U);
    EXPECT_TRUE(action->button().isEnabled());
    EXPECT_FALSE(action->isLoading());
    EXPECT_FALSE(action->initiatedStart());

    workspace.starting = true;
    workspace.changed();
    EXPECT_FALSE(action->loadingBorder().isLoading()) << "the refused press asked for nothing";
    startEnds();
}

}  // namespace
}  // namespace rizi::sessions
