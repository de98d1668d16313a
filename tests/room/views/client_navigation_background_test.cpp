#include "room/views/client_navigation_background.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QImage>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "room/views/widget_shot.hpp"
#include "room/window_weather.hpp"
#include "room/window_weather_fakes.hpp"
#include "store/user_defaults.hpp"

namespace rizi::room {
namespace {

constexpr int kViewWidth = 400;
constexpr int kTravel = 300;

// The room at 400 by 300 points with a travel of 300, at room scale 1, on the fake clock.
class ClientNavigationBackgroundTest : public ::testing::Test {
protected:
    ClientNavigationBackgroundTest() {
        clock.drive(main);
        room.resize(kViewWidth, 300);
        room.setTravel(kTravel);
        room.setHorizontalOffset(-900);  // brings the lamp and the rug into the view
        room.show();
    }
    ~ClientNavigationBackgroundTest() override { ui_kit::setReduceMotion(false); }

    void advance(double s) { clock.advance(seconds(s)); }
    [[nodiscard]] QImage shot() { return shotOf(room); }

    ManualExecutor main;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, main};
    ClientNavigationBackground room{animations};
};

// Whether `right`'s columns from `at` on are `left`'s columns from `at + shift`.
bool showsShiftedBy(const QImage& left, const QImage& right, int shift) {
    for (int x = 0; x + shift < left.width(); x += 7) {
        for (int y = 0; y < left.height(); y += 5) {
            if (left.pixel(x + shift, y) != right.pixel(x, y)) return false;
        }
    }
    return true;
}

TEST_F(ClientNavigationBackgroundTest, OpeningARecordSlidesTheRoomLeftByTheTravel) {
    const QImage listRoom = shot();
    EXPECT_EQ(room.slideProgress(), 0);

    const auto clockRead = [&] { return !QAccessible::queryAccessibleInterface(room.wallClock())->state().invisible; };
    EXPECT_TRUE(clockRead());
    room.setShowsRecord(true);
    EXPECT_FALSE(clockRead()) << "the clock is passed over from the moment a record opens";
    advance(0.1);
    EXPECT_GT(room.slideProgress(), 0.1);
    EXPECT_LT(room.slideProgress(), 0.9);
    EXPECT_TRUE(room.isMoving());
    advance(0.1);
    const double later = room.slideProgress();
    EXPECT_GT(later, 0.5);
    EXPECT_LE(later, 1);  // critically damped: it never overshoots

    advance(1.0);
    EXPECT_EQ(room.slideProgress(), 1);
    EXPECT_EQ(room.roomShift(), kTravel);
    EXPECT_EQ(room.crossFadeProgress(), 1);  // it slid, it did not fade
    EXPECT_FALSE(animations.isTicking());
    // What stood `travel` to the right now stands at the view's leading edge.
    const QImage detailRoom = shot();
    EXPECT_NE(detailRoom, listRoom);
    EXPECT_TRUE(showsShiftedBy(listRoom, detailRoom, kTravel));

    room.setShowsRecord(false);  // and back
    EXPECT_TRUE(clockRead());
    advance(1.0);
    EXPECT_EQ(room.slideProgress(), 0);
    EXPECT_EQ(shot(), listRoom);
}

TEST_F(ClientNavigationBackgroundTest, WithReducedMotionTheTwoRoomsCrossFadeWithoutSliding) {
    ui_kit::setReduceMotion(true);
    const QImage listRoom = shot();

    room.setShowsRecord(true);
    EXPECT_EQ(room.slideProgress(), 1);  // the moved room at once, fading in
    EXPECT_EQ(room.crossFadeProgress(), 0);
    advance(0.05);
    const double fading = room.crossFadeProgress();
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 1);
    EXPECT_EQ(room.slideProgress(), 1);  // never an offset between the two

    advance(0.2);
    EXPECT_EQ(room.crossFadeProgress(), 1);
    EXPECT_FALSE(animations.isTicking());
    EXPECT_TRUE(showsShiftedBy(listRoom, shot(), kTravel));

    room.setShowsRecord(false);
    EXPECT_EQ(room.slideProgress(), 0);
    advance(0.2);
    EXPECT_EQ(shot(), listRoom);
}

TEST_F(ClientNavigationBackgroundTest, TheOverflowShowsOnlyWhatLiesPastTheLeadingEdge) {
    // Drawn 100 points wider on its leading side, the view's own room is unchanged beside it.
    const QImage plain = shot();
    room.resize(kViewWidth + 100, 300);
    room.setLeadingOverflow(100);
    const QImage wider = shot();
    EXPECT_TRUE(showsShiftedBy(wider, plain, 100));
    // With the list room in view only the baseboard reaches under the overflow.
    EXPECT_EQ(qAlpha(wider.pixel(50, 20)), 0);
    EXPECT_GT(qAlpha(wider.pixel(50, 300 - 104 - 40)), 0);
}

// The room keeps the weather fresh while it is shown in the active program: at once, then
// every minute on the monotonic clock, and not at all while hidden, minimised or in the
// background. A position that never came is asked for again at each refresh after its wait.
TEST_F(ClientNavigationBackgroundTest, ShownInTheActiveProgramTheRoomRefreshesTheWeatherEveryMinute) {
    store::InMemoryUserDefaults defaults;
    defaults.setBoolean(WindowWeather::kEnabledKey, true);
    weather_fakes::FakeLocation location;
    weather_fakes::FakeWeather service{clock};
    WindowWeather weather(
        {clock, main, defaults, location, service, *LocalCalendar::inZone("Europe/Berlin"), [] { return true; }});
    const auto refreshes = [&] {
        main.runUntilIdle();
        return location.locationRequests;
    };
    const auto settle = [&] {
        QApplication::processEvents();
        main.runUntilIdle();
    };

    room.hide();
    room.setWeather(&weather);
    EXPECT_FALSE(room.isRefreshingWeather());
    advance(120);
    EXPECT_EQ(refreshes(), 0) << "hidden: no refresh";

    room.show();
    room.activateWindow();
    settle();
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    EXPECT_TRUE(room.isRefreshingWeather());
    EXPECT_EQ(refreshes(), 1) << "at once";
    advance(59);
    EXPECT_EQ(refreshes(), 1);
    advance(1);
    EXPECT_EQ(refreshes(), 2) << "a minute later";
    advance(60);
    EXPECT_EQ(refreshes(), 3);

    // Another program in front: the loop stops, and starts again with a refresh on return.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(room.isRefreshingWeather());
    advance(180);
    EXPECT_EQ(refreshes(), 3);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(refreshes(), 4) << "at once on return";

    room.showMinimized();
    settle();
    EXPECT_FALSE(room.isRefreshingWeather());
    const int before = refreshes();
    advance(300);
    EXPECT_EQ(refreshes(), before) << "minimised";
    room.showNormal();
    settle();
    EXPECT_EQ(refreshes(), before + 1) << "at once when shown again";

    room.hide();
    advance(300);
    EXPECT_EQ(refreshes(), before + 1) << "hidden";
    room.setWeather(nullptr);
}

}  // namespace
}  // namespace rizi::room
