#include "app/views/main_window.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QPainter>

#include "app/views/qt_main_executor.hpp"
#include "base/task_handle.hpp"

namespace rizi::app {
namespace {

TEST(MainWindowTest, TitledAndNeverSmallerThanItsMinimum) {
    MainWindow window;
    window.placeOnScreen();
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Rizi Divirur"));
    EXPECT_EQ(window.minimumSize(), QSize(900, 640));
    EXPECT_GE(window.width(), 900);
    EXPECT_GE(window.height(), 640);
    window.resize(300, 200);
    EXPECT_GE(window.width(), 900);
    EXPECT_GE(window.height(), 640);

    QImage image(window.size(), QImage::Format_ARGB32);
    window.render(&image);
    EXPECT_FALSE(image.isNull());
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
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.value(), 42);
}

}  // namespace
}  // namespace rizi::app
