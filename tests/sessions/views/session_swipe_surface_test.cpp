#include "sessions/views/session_swipe_surface.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>

#include <vector>

#include "support/widget_input.hpp"
#include "tile_board/views/session_swipe_exclusion.hpp"

namespace rizi::sessions {
namespace {

using rizi::testing::scroll;
using rizi::testing::touchpad;
using rizi::testing::wheelNotches;

// Content that would scroll: it counts the wheel events that reach it.
class SwipeSurfaceTestContent : public QWidget {
public:
    using QWidget::QWidget;
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override {
        ++wheels;
        event->accept();
    }
};

class SessionSwipeSurfaceTest : public ::testing::Test {
protected:
    SessionSwipeSurfaceTest() {
        window.resize(400, 600);
        page = new QWidget(&window);
        page->setGeometry(0, 0, 400, 600);
        inner = new SwipeSurfaceTestContent(page);
        inner->setGeometry(0, 0, 400, 300);
        board = new SwipeSurfaceTestContent(page);
        board->setGeometry(0, 300, 400, 300);
        surface = new SessionSwipeSurface(*page, [this](int direction) { steps.push_back(direction); });
        window.show();
    }

    QWidget window;
    QWidget* page = nullptr;
    SwipeSurfaceTestContent* inner = nullptr;
    SwipeSurfaceTestContent* board = nullptr;
    SessionSwipeSurface* surface = nullptr;
    std::vector<int> steps;
};

TEST_F(SessionSwipeSurfaceTest, FourWheelNotchesTowardsTheUserStepToTheOlderSession) {
    ASSERT_TRUE(surface->isWatching());
    EXPECT_EQ(surface->geometry(), page->rect());
    for (const unsigned long at : {1000UL, 1100UL, 1200UL}) scroll(*inner, wheelNotches(-1, at));
    EXPECT_TRUE(steps.empty());
    scroll(*inner, wheelNotches(-1, 1300));
    EXPECT_EQ(steps, std::vector<int>{1});
    // Every vertical event over the surface is taken, so the content under it never scrolled.
    EXPECT_EQ(inner->wheels, 0);

    // After a pause, three notches away from the user are not yet a step; the fourth steps back.
    for (const unsigned long at : {2000UL, 2100UL, 2200UL, 2300UL}) scroll(*board, wheelNotches(1, at));
    EXPECT_EQ(steps, (std::vector<int>{1, -1}));
}

TEST_F(SessionSwipeSurfaceTest, ATouchpadGestureStepsOnceAndSwallowsItsMomentum) {
    scroll(*inner, touchpad(Qt::ScrollBegin, 0, 1000));
    scroll(*inner, touchpad(Qt::ScrollUpdate, -30, 1010));
    EXPECT_TRUE(steps.empty());
    scroll(*inner, touchpad(Qt::ScrollUpdate, -20, 1020));
    scroll(*inner, touchpad(Qt::ScrollUpdate, -80, 1030));
    scroll(*inner, touchpad(Qt::ScrollEnd, 0, 1040));
    scroll(*inner, touchpad(Qt::ScrollMomentum, -40, 1050));
    EXPECT_EQ(steps, std::vector<int>{1});
    // Only the begin, which carries no movement, reached the content: the rest of the gesture,
    // its end and its momentum went nowhere.
    EXPECT_EQ(inner->wheels, 1);

    // Mainly horizontal movement passes to the content and never steps.
    scroll(*inner, touchpad(Qt::ScrollBegin, 0, 2000));
    scroll(*inner, touchpad(Qt::ScrollUpdate, -60, 2010, 70));
    EXPECT_EQ(steps, std::vector<int>{1});
    EXPECT_EQ(inner->wheels, 3);
}

TEST_F(SessionSwipeSurfaceTest, AnEnabledExclusionKeepsAGestureThatStartedOverIt) {
    auto* marker = new tile_board::SessionSwipeExclusion(page);
    marker->setGeometry(board->geometry());
    marker->lower();
    marker->show();

    // Disabled, the marker changes nothing.
    scroll(*board, touchpad(Qt::ScrollBegin, 0, 1000));
    scroll(*board, touchpad(Qt::ScrollUpdate, -50, 1010));
    EXPECT_EQ(steps, std::vector<int>{1});

    marker->setExclusionEnabled(true);
    const int before = board->wheels;
    scroll(*board, touchpad(Qt::ScrollBegin, 0, 2000));
    scroll(*board, touchpad(Qt::ScrollUpdate, -50, 2010));
    // The pointer leaves the marker; the gesture still belongs to the content below.
    scroll(*inner, touchpad(Qt::ScrollUpdate, -50, 2020));
    EXPECT_EQ(steps, std::vector<int>{1});
    EXPECT_EQ(board->wheels, before + 2);
    EXPECT_EQ(inner->wheels, 1);

    // Clicks reach the content behind the marker and the surface, even with both on top.
    marker->raise();
    surface->raise();
    EXPECT_EQ(window.childAt(200, 450), board);

    // A hidden marker, and a destroyed one, exclude nothing.
    marker->hide();
    EXPECT_FALSE(tile_board::SessionSwipeExclusion::excludes(window, QPointF(200, 450)));
    marker->show();
    EXPECT_TRUE(tile_board::SessionSwipeExclusion::excludes(window, QPointF(200, 450)));
    EXPECT_FALSE(tile_board::SessionSwipeExclusion::excludes(window, QPointF(200, 150)));
    delete marker;
    EXPECT_FALSE(tile_board::SessionSwipeExclusion::excludes(window, QPointF(200, 450)));
}

TEST_F(SessionSwipeSurfaceTest, AMarkerInAnotherWindowDoesNotExcludeThisOne) {
    QWidget other;
    other.resize(400, 600);
    auto* marker = new tile_board::SessionSwipeExclusion(&other);
    marker->setGeometry(other.rect());
    marker->setExclusionEnabled(true);
    other.show();
    EXPECT_TRUE(tile_board::SessionSwipeExclusion::excludes(other, QPointF(200, 450)));
    EXPECT_FALSE(tile_board::SessionSwipeExclusion::excludes(window, QPointF(200, 450)));
    scroll(*board, touchpad(Qt::ScrollBegin, -50, 1000));
    EXPECT_EQ(steps, std::vector<int>{1});
}

TEST_F(SessionSwipeSurfaceTest, EditingTextLetsEveryScrollThrough) {
    auto* field = new QLineEdit(page);
    field->setGeometry(0, 0, 100, 20);
    field->show();
    field->setFocus();
    ASSERT_EQ(window.focusWidget(), field);
    scroll(*board, wheelNotches(-4, 1000));
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(board->wheels, 1);

    field->setReadOnly(true);
    scroll(*board, wheelNotches(-4, 2000));
    EXPECT_EQ(steps, std::vector<int>{1});
}

TEST_F(SessionSwipeSurfaceTest, AHiddenSurfaceOrOneOutsideThePointerLetsEventsThrough) {
    page->setGeometry(0, 0, 400, 300);  // the board now lies outside the page's surface
    board->setParent(&window);
    board->setGeometry(0, 300, 400, 300);
    board->show();
    scroll(*board, wheelNotches(-4, 1000));
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(board->wheels, 1);

    surface->hide();
    scroll(*inner, wheelNotches(-4, 2000));
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(inner->wheels, 1);

    surface->show();
    scroll(*inner, wheelNotches(-4, 3000));
    EXPECT_EQ(steps, std::vector<int>{1});
}

TEST_F(SessionSwipeSurfaceTest, MovingToAnotherWindowWatchesThatWindowOnly) {
    QWidget other;
    other.resize(400, 600);
    other.show();
    page->setParent(&other);
    page->show();
    ASSERT_EQ(surface->window(), &other);
    EXPECT_TRUE(surface->isWatching());
    scroll(*inner, wheelNotches(-4, 1000));
    EXPECT_EQ(steps, std::vector<int>{1});

    page->setParent(nullptr);
    EXPECT_FALSE(surface->isWatching());
    delete page;
}

}  // namespace
}  // namespace rizi::sessions
