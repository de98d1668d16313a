/*
 * Checks how swiping or stepping moves the selection between neighbouring sessions and how long
 * the arrow that confirms a step stays up. The fake workspace holds three fixed sessions and
 * selects the target of a step at once, so the next step counts from there. Animation time passes
 * only through the fixture's clock, which drives the executor behind the animations; wheel events
 * carry their own timestamps, independent of it.
 */
#include "sessions/views/session_swipe_navigation_view.hpp"

#include <gtest/gtest.h>
#include <QApplication>

#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "sessions/views/session_swipe_feedback.hpp"
#include "sessions/views/session_swipe_surface.hpp"
#include "support/widget_input.hpp"

namespace rizi::sessions {
namespace {

// Three sessions, newest first: the workspace's selection moves as the page steps.
class SwipeNavigationTestWorkspace final : public SessionSwipeWorkspace {
public:
    std::vector<SwipeSession> sessions = {
        {*Uuid::parse("00000000-0000-0000-0000-000000000003"), Date::fromReferenceSeconds(300)},
        {*Uuid::parse("00000000-0000-0000-0000-000000000002"), Date::fromReferenceSeconds(200)},
        {*Uuid::parse("00000000-0000-0000-0000-000000000001"), Date::fromReferenceSeconds(100)}};
    std::optional<Uuid> selected;
    std::vector<Uuid> steps;

    std::vector<SwipeSession> swipeCandidates() const override { return sessions; }
    std::optional<Uuid> selectedSessionID() const override { return selected; }
    std::optional<Uuid> pendingSessionID() const override { return std::nullopt; }
    void stepToSession(const Uuid& id) override {
        steps.push_back(id);
        selected = id;
    }
};

class SessionSwipeNavigationTest : public ::testing::Test {
protected:
    SessionSwipeNavigationTest() {
        clock.drive(executor);
        page.resize(400, 600);
        // The middle session has a neighbour on both sides, so a step of 1 reaches the older one
        // and a step of -1 the newer.
        workspace.selected = workspace.sessions[1].id;
        navigation = new SessionSwipeNavigation(animations, workspace, page);
        page.show();
    }
    ~SessionSwipeNavigationTest() override { ui_kit::setReduceMotion(false); }

    void advance(double s) { clock.advance(seconds(s)); }
    SessionSwipeFeedback& arrow() const { return navigation->feedback(); }

    // Order matters: animations is built from the clock and the executor, and page, declared
    // later, is destroyed before them and the workspace.
    ManualExecutor executor;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, executor};
    SwipeNavigationTestWorkspace workspace;
    QWidget page;
    SessionSwipeNavigation* navigation = nullptr;
};

TEST_F(SessionSwipeNavigationTest, AWheelSwipeStepsToTheOlderSessionAndShowsADownArrow) {
    // In the 400 by 600 page the arrow is centred, (400 - 100) / 2 = 150, and ends 24 pixels above
    // the bottom, 600 - 100 - 24 = 476.
    EXPECT_EQ(arrow().geometry(), QRect(150, 476, 100, 100));
    EXPECT_EQ(arrow().opacity(), 0);
    for (const unsigned long at : {1000UL, 1050UL, 1100UL, 1150UL})
        rizi::testing::scroll(page, rizi::testing::wheelNotches(-1, at));
    EXPECT_EQ(workspace.steps, std::vector<Uuid>{workspace.sessions[2].id});
    EXPECT_EQ(arrow().direction(), 1);
    EXPECT_TRUE(arrow().pointsDown());
    EXPECT_EQ(arrow().opacity(), 1);

    // At the oldest session a further swipe down changes nothing and shows no new arrow, but the
    // gesture is still taken.
    advance(1);
    for (const unsigned long at : {3000UL, 3050UL, 3100UL, 3150UL})
        rizi::testing::scroll(page, rizi::testing::wheelNotches(-1, at));
    EXPECT_EQ(workspace.steps.size(), 1U);
    EXPECT_EQ(arrow().direction(), std::nullopt);
    EXPECT_TRUE(navigation->surface().tracker().gesture().consumed);
}

TEST_F(SessionSwipeNavigationTest, QuickStepsKeepOneArrowUntilShortlyAfterTheLastAndThenFadeIt) {
    navigation->navigate(1);
    advance(0.3);
    navigation->navigate(-1);
    EXPECT_EQ(arrow().direction(), -1);
    EXPECT_FALSE(arrow().pointsDown());
    advance(0.3);  // 0.6 s after the first step, 0.3 s after the second
    EXPECT_EQ(arrow().direction(), -1);
    EXPECT_EQ(arrow().opacity(), 1);
    // Now 0.45 s after the second step: the direction is cleared but the opacity is still above 0,
    // so the arrow is fading. At 0.75 s after that step the fade is over.
    advance(0.15);
    EXPECT_EQ(arrow().direction(), std::nullopt);
    EXPECT_GT(arrow().opacity(), 0);
    advance(0.3);
    EXPECT_EQ(arrow().opacity(), 0);
    EXPECT_EQ(workspace.steps, (std::vector<Uuid>{workspace.sessions[2].id, workspace.sessions[1].id}));
}

TEST_F(SessionSwipeNavigationTest, WithMotionReducedTheArrowFadesInATenthOfASecond) {
    ui_kit::setReduceMotion(true);
    navigation->navigate(-1);
    // The direction is cleared by 0.45 s, as with full motion; another 0.1 s must finish the fade.
    advance(0.45);
    EXPECT_EQ(arrow().direction(), std::nullopt);
    EXPECT_GT(arrow().opacity(), 0);
    advance(0.1);
    EXPECT_EQ(arrow().opacity(), 0);
}

TEST_F(SessionSwipeNavigationTest, WithoutASelectionNothingMoves) {
    // Without a selection there is no session to step from, so navigate must leave both the
    // workspace and the arrow untouched.
    workspace.selected.reset();
    navigation->navigate(1);
    EXPECT_TRUE(workspace.steps.empty());
    EXPECT_EQ(arrow().direction(), std::nullopt);
    EXPECT_EQ(arrow().opacity(), 0);
}

}  // namespace
}  // namespace rizi::sessions
