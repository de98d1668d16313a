#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

#include <vector>

#include "app/views/main_window.hpp"
#include "screen_window_fixture.hpp"

namespace rizi::app {
namespace {

using testing::describe;
using testing::Screen;
using testing::ScreenWindowRig;
using testing::shownPart;

// The window as its screen places it, then at 1280x697 (a 1280x800 screen), at the declared
// least size and at the least size its screen allows, as far as the screen allows each: every
// screen's main control is whole in sight, with nothing to scroll. CTest runs this on the
// standard offscreen screen, on a 1280x800 one and at scale 2 on a 1600x1024 one.
TEST(WindowLayoutTest, EachScreensMainControlIsInSightAtEverySize) {
    ScreenWindowRig rig;
    for (const Screen screen : ScreenWindowRig::kScreens) {
        SCOPED_TRACE(testing::nameOf(screen));
        rig.arrange(screen);
        MainWindow& window = rig.show(ui_kit::ColorScheme::light);
        const QScreen& shownOn = *window.windowHandle()->screen();
        const QRect available = shownOn.availableGeometry();
        SCOPED_TRACE("screen " + describe(available) + " at scale " + std::to_string(window.devicePixelRatioF()));
        EXPECT_TRUE(available.contains(window.frameGeometry())) << describe(window.frameGeometry());
        const QRect frame = window.frameGeometry();
        const QRect content = window.geometry();
        const QRect inside =
            available.marginsRemoved({content.left() - frame.left(), content.top() - frame.top(),
                                      frame.right() - content.right(), frame.bottom() - content.bottom()});
        EXPECT_EQ(window.minimumSize(), mainWindowMinimumSize(inside.size()));

        std::vector<QSize> sizes{
            window.size(), {1280, 697}, {kMainWindowMinimumWidth, kMainWindowMinimumHeight}, window.minimumSize()};
        for (const QSize size : sizes) {
            if (size.width() < window.minimumWidth() || size.height() < window.minimumHeight()) continue;
            rig.resize(size);
            SCOPED_TRACE("window " + describe(window.geometry()));
            ASSERT_EQ(window.size(), size);
            QWidget* control = rig.primaryControl(screen);
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(control->isVisible());
            const QRect whole(control->mapTo(&window, QPoint(0, 0)), control->size());
            EXPECT_EQ(shownPart(*control), whole) << describe(whole) << " shows only " << describe(shownPart(*control));
            EXPECT_LE(window.menuBar()->geometry().bottom(), whole.top()) << "below the menu bar";
            rig.keepPicture("layout-" + testing::nameOf(screen) + "-" + std::to_string(size.width()) + "x" +
                            std::to_string(size.height()) + "@" + std::to_string(qRound(window.devicePixelRatioF())));
        }
    }
}

}  // namespace
}  // namespace rizi::app
