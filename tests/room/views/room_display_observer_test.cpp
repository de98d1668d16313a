/*
 * Moves a window between offscreen screens and counts the scale reports of an observer attached to
 * a child widget. A report arrives on a later turn of the event loop, so each step changes the
 * screen, lets events run, and then looks at `reports`. The last test deletes an observer before
 * its turn comes.
 */
#include "room/views/room_display_observer.hpp"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <vector>

#include "support/event_wait.hpp"

namespace rizi::room {
namespace {

// Runs with three offscreen screens (screens-three.json): "left" and "middle" of 1000 by 900
// points, "large" of 1708 by 1060.
class RoomDisplayObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::screens().size() < 3) GTEST_SKIP() << "needs the three-screen configuration";
        QObject::connect(&observer, &RoomDisplayObserver::scaleChanged,
                         [this](double scale) { reports.push_back(scale); });
    }

    [[nodiscard]] QScreen* screenNamed(const char* name) const {
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name() == QLatin1String(name)) return screen;
        ADD_FAILURE() << "no screen " << name;
        return QGuiApplication::primaryScreen();
    }
    // Lets every queued report arrive.
    void settle() {
        // Handling one event can post another, so a single pass might miss a late report.
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    }

    QWidget window;
    // `root` and `observer` follow their parents in the declaration order and so are destroyed
    // before them. The other way round, a parent would delete a member as its child.
    QWidget root{&window};
    RoomDisplayObserver observer{root};
    std::vector<double> reports;
};

TEST_F(RoomDisplayObserverTest, ScalesTheRoomsToTheScreenThatShowsTheWindow) {
    EXPECT_EQ(observer.scale(), 1) << "until a screen is measured";
    window.setGeometry(100, 100, 400, 300);
    window.show();
    // The native window exists only once the widget has been shown.
    ASSERT_NE(window.windowHandle(), nullptr);
    window.windowHandle()->setScreen(screenNamed("left"));
    EXPECT_TRUE(reports.empty()) << "reported one turn later, not inside the measurement";
    ASSERT_TRUE(testing::waitUntil([this] { return !reports.empty(); }));
    settle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NEAR(observer.scale(), 772.0 / 1480.0, 1e-12);  // 0.5216...

    // The same screen at the same size: nothing new.
    observer.updateScale();
    settle();
    EXPECT_EQ(reports.size(), 1u);

    // Another screen of the same size is still a new measurement.
    window.windowHandle()->setScreen(screenNamed("middle"));
    settle();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NEAR(reports.back(), 772.0 / 1480.0, 1e-12);

    window.windowHandle()->setScreen(screenNamed("large"));
    settle();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(observer.scale(), 1.0);
}

TEST_F(RoomDisplayObserverTest, AReportStillQueuedWhenTheObserverGoesIsDropped) {
    auto* doomed = new QWidget(&window);
    auto* gone = new RoomDisplayObserver(*doomed);  // owned by `doomed`
    int heard = 0;
    QObject::connect(gone, &RoomDisplayObserver::scaleChanged, [&heard] { ++heard; });
    window.show();
    window.windowHandle()->setScreen(screenNamed("large"));
    doomed->show();
    // No event loop turn runs between showing `doomed` and deleting it, so a queued report is
    // still waiting here. The observer goes with its parent, and settle() then gives a stray
    // report the chance to arrive.
    delete doomed;
    settle();
    EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace rizi::room
