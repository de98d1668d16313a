/*
 * Checks the main window's size limits and placement, and the executor that carries work onto Qt's
 * event loop. The placement cases pass plain rectangles to free functions, so their numbers don't
 * depend on the machine's screen, while the first test uses a live window and compares its size
 * with the minimum it reads back. No event loop runs inside a test body: the executor tests queue
 * work first, then pump Qt's events themselves, and only then look at the results.
 */
#include "app/views/main_window.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <thread>

#include "app/views/qt_main_executor.hpp"
#include "base/task_handle.hpp"
#include "screen_window_fixture.hpp"

namespace rizi::app {
namespace {

using testing::describe;

TEST(MainWindowTest, TitledAndNeverSmallerThanItsMinimum) {
    MainWindow window;
    EXPECT_EQ(window.minimumSize(), QSize(900, 640)) << "before it knows its screen";
    window.placeOnScreen();
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Rizi Divirur"));
    // The test's screen is lower than 900 by 640 plus the frame: its area is the least size.
    const QSize least = window.minimumSize();
    EXPECT_LE(least.width(), 900);
    EXPECT_EQ(least.height(), 640);
    window.resize(300, 200);
    EXPECT_GE(window.width(), least.width());
    EXPECT_GE(window.height(), least.height());

    QImage image(window.size(), QImage::Format_ARGB32);
    window.render(&image);
    EXPECT_FALSE(image.isNull());
}

TEST(MainWindowPlacementTest, TheWindowStaysInsideTheAvailableAreaAndItsMinimumShrinksWithIt) {
    struct Case {
        const char* what;
        QRect available;
        QMargins frame;
        QSize wanted;
        QRect placed;
        QSize least;
    };
    // Sizes follow from the area left inside the frame: the wanted size is raised to the least
    // size, cut to what fits, and centred with halves rounded down. For 1280x800 the top is (800 -
    // 697) / 2 = 51; with a top margin of 30, 769 rows remain, so it is 30 + (769 - 697) / 2 = 66.
    const Case cases[] = {
        {"a 1280x800 screen", {0, 0, 1280, 800}, {}, {1280, 697}, {0, 51, 1280, 697}, {900, 640}},
        {"a panel above", {0, 32, 1280, 768}, {}, {1280, 697}, {0, 67, 1280, 697}, {900, 640}},
        {"a frame around", {0, 0, 1280, 800}, {1, 30, 1, 1}, {1280, 697}, {1, 66, 1278, 697}, {900, 640}},
        {"wanted smaller than the least size", {0, 0, 1440, 900}, {}, {700, 400}, {270, 130, 900, 640}, {900, 640}},
        // Scale 2 on 1600x1024: the logical screen is lower and narrower than the declared least size.
        {"scale 2 on 1600x1024", {0, 0, 800, 512}, {}, {800, 379}, {0, 0, 800, 512}, {800, 512}},
        {"scale 2 with a frame", {0, 0, 800, 512}, {2, 28, 2, 2}, {800, 379}, {2, 28, 796, 482}, {796, 482}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = mainWindowPlacement(c.available, c.frame, c.wanted);
        EXPECT_EQ(placed, c.placed) << describe(placed);
        EXPECT_EQ(mainWindowMinimumSize(c.available.marginsRemoved(c.frame).size()), c.least);
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(c.frame))) << "never outside the area";
    }
}

Task<int> doubled(int value) {
    co_await checkCancellation();
    co_return value * 2;
}

TEST(QtMainExecutorTest, RunsPostedWorkAndTasksOnTheEventLoopInOrder) {
    QtMainExecutor executor;
    std::vector<int> order;
    executor.post([&] { order.push_back(1); });
    executor.post([&] {
        order.push_back(2);
        EXPECT_TRUE(executor.runsOnCurrentThread());
        EXPECT_EQ(currentExecutor(), &executor);
    });
    auto handle = spawn(executor, doubled(21));
    // Posting only queues: had post() run its work inline, 1 and 2 would already be here.
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.value(), 42);
}

// Threads the program no longer owns may hand back a resumption while it ends: once closed, the
// executor runs neither what was queued nor what comes later, from any thread.
TEST(QtMainExecutorTest, AClosedExecutorDropsQueuedAndLaterWork) {
    QtMainExecutor executor;
    std::vector<const char*> ran;
    executor.post([&] { ran.push_back("queued before closing"); });
    executor.close();
    executor.post([&] { ran.push_back("posted after closing"); });
    // Joining makes sure the other thread's post has happened before the events are pumped;
    // otherwise the check could pass merely because that post came late.
    std::thread([&] { executor.post([&] { ran.push_back("posted from another thread"); }); }).join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(ran.empty()) << ran.front();
}

}  // namespace
}  // namespace rizi::app
