/*
 * Renders the weather window into images and samples their pixels, with two sources of progress
 * kept apart. Fades and falling rain or snow move only when a test advances the fake clock, which
 * drives the executor behind the animations. Whether the window counts as on screen arrives
 * through real Qt events, so tests wait for it or deliberately take a picture before it comes.
 */
#include "room/views/weather_window.hpp"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <chrono>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "support/event_wait.hpp"

namespace rizi::room {
namespace {

using Precipitation = WindowConditions::Precipitation;

// A plain wooden frame of our own, 400 by 300: a border 16 points wide and a cross bar.
void paintTestFrame(QPainter& painter) {
    // A painter path fills by the odd-even rule, so the inner rectangle becomes a hole from 16 to
    // 384 across and 16 to 284 down. The glass shows through it.
    QPainterPath frame;
    frame.addRect(0, 0, 400, 300);
    frame.addRect(16, 16, 368, 268);
    painter.fillPath(frame, QColor(150, 100, 60));
    painter.fillRect(QRectF(192, 16, 16, 268), QColor(150, 100, 60));
}

WindowConditions weather(Precipitation precipitation, double intensity, double cloud, bool daylight) {
    WindowConditions conditions;
    conditions.precipitation = precipitation;
    conditions.intensity = intensity;
    conditions.cloud = cloud;
    conditions.daylight = daylight;
    return conditions;
}

class WeatherWindowTest : public ::testing::Test {
protected:
    // The window matches the test frame's 400 by 300, so sampled points can be read straight from
    // the frame's coordinates. The application is marked active by hand, leaving visibility as the
    // remaining condition for movement.
    WeatherWindowTest() {
        clock.drive(main);
        window.resize(400, 300);
        window.setApplicationActive(true);
    }
    // Reduced motion is a setting outside the fixture, so it is put back here or later tests would
    // lose their fades.
    ~WeatherWindowTest() override { ui_kit::setReduceMotion(false); }

    [[nodiscard]] QImage shot() {
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Without the window background flag, whatever the window does not paint stays
        // transparent; the checks for alpha 0 outside the glass rely on this.
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // Handling one event can post another, hence several turns. The fake clock does not move here.
    void settle() {
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    }
    void keep(const QImage& image, const char* name) {
        QDir folder(QStringLiteral(RIZI_TEST_PICTURES_DIR "/room"));
        EXPECT_TRUE(folder.mkpath(QStringLiteral(".")));
        EXPECT_TRUE(image.save(folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png")), "PNG"));
    }

    ManualExecutor main;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, main};
    WeatherWindow window{animations};
};

TEST_F(WeatherWindowTest, TheGlassFillsItsRectangleAndTheFrameLiesOverIt) {
    window.setConditions(weather(Precipitation::none, 0, 0, true));
    // No frame is given, so the glass edges lie bare. They end at 28 + 344 = 372 and 37.5 + 219 =
    // 256.5, and the points sampled keep clear of the half-covered rows.
    window.setArtwork({std::nullopt, roomPicture("RoomWindowTree")});
    const QImage glass = shot();
    // A 400 by 300 window: glass of 344 by 219 from (28, 37.5).
    for (const QPoint inside : {QPoint(29, 39), QPoint(370, 39), QPoint(29, 255), QPoint(370, 255)})
        EXPECT_EQ(qAlpha(glass.pixel(inside)), 255) << inside.x() << "," << inside.y();
    for (const QPoint outside : {QPoint(26, 100), QPoint(373, 100), QPoint(200, 36), QPoint(200, 258)})
        EXPECT_EQ(qAlpha(glass.pixel(outside)), 0) << outside.x() << "," << outside.y();
    // A clear day: blue at the top of the sky, the tree's green low on the trailing side.
    const QColor top = glass.pixelColor(60, 45);
    EXPECT_GT(top.blue(), top.red());
    const QColor low = glass.pixelColor(330, 240);
    EXPECT_GT(low.green(), low.blue());
    EXPECT_GT(low.green(), low.red());

    window.setArtwork({RoomPicture({400, 300}, paintTestFrame), roomPicture("RoomWindowTree")});
    const QImage framed = shot();
    keep(framed, "weather-window-clear-day");
    // x 8 lies within the 16-point border. x 200 lies within the bar from 192 to 208, where the
    // glass would show if it were painted last.
    EXPECT_EQ(framed.pixelColor(8, 150).rgb(), QColor(150, 100, 60).rgb()) << "the frame's wood";
    EXPECT_EQ(framed.pixelColor(200, 150).rgb(), QColor(150, 100, 60).rgb()) << "the cross bar over the glass";
}

TEST_F(WeatherWindowTest, NightDarkensTheSkyAndTheDarkSchemeOnlyTheFrame) {
    window.setArtwork({RoomPicture({400, 300}, paintTestFrame), roomPicture("RoomWindowTree")});
    window.setConditions(weather(Precipitation::none, 0, 0.3, true));
    const QImage day = shot();
    // With reduced motion the change to night is not faded, so the next picture holds the finished
    // sky.
    ui_kit::setReduceMotion(true);
    window.setConditions(weather(Precipitation::none, 0, 0.3, false));
    const QImage night = shot();
    keep(night, "weather-window-night");
    EXPECT_LT(qGray(night.pixel(60, 45)), qGray(day.pixel(60, 45)) / 2);

    window.setColorScheme(ui_kit::ColorScheme::dark);
    const QImage dark = shot();
    // (100, 120) is in the left pane, between the glass edge at 28 and the bar at 192; (8, 150) is
    // on the wood.
    EXPECT_EQ(dark.pixel(100, 120), night.pixel(100, 120)) << "the glass is the same";
    EXPECT_LT(qGray(dark.pixel(8, 150)), qGray(night.pixel(8, 150))) << "the frame is darker";
}

TEST_F(WeatherWindowTest, AClearSkyOnScreenAsksForNoFramesAndRainFallsOnTheUptimeClock) {
    window.show();
    ASSERT_TRUE(testing::waitUntil([this] { return window.setting().windowVisible; }));
    // Four seconds outlast a three-second fade, so a clock still ticking here would be ticking for
    // a clear sky.
    clock.advance(std::chrono::seconds(4));
    EXPECT_FALSE(animations.isTicking());

    window.setConditions(weather(Precipitation::snow, 0.4, 0.9, true));
    EXPECT_TRUE(animations.isTicking());
    // The fake clock's continuous time starts an hour after boot.
    const auto uptime = [this] {
        return std::chrono::duration<double>(clock.continuousNow().time_since_epoch()).count();
    };
    // No time has passed since the snow was set, so the values can be compared exactly.
    EXPECT_EQ(window.precipitationSeconds(), uptime());
    const double started = window.precipitationSeconds();
    clock.advance(std::chrono::milliseconds(100));
    // Frames fall on the clock's 1/60 s grid: the picture is the last frame's.
    EXPECT_GT(window.precipitationSeconds(), started + 0.05);
    EXPECT_LE(window.precipitationSeconds(), uptime());

    window.setConditions(weather(Precipitation::none, 0, 0.9, true));
    clock.advance(std::chrono::seconds(4));  // the snow fades out, then its frames end
    settle();
    EXPECT_FALSE(window.isFading());
    EXPECT_FALSE(animations.isTicking());
    EXPECT_EQ(window.precipitationSeconds(), 0);
}

TEST_F(WeatherWindowTest, RainMovesOnlyWhileTheWindowIsOnScreenAndStandsAtItsStartWhenPaused) {
    window.setConditions(weather(Precipitation::rain, 0.9, 0.9, true));
    window.show();
    EXPECT_TRUE(window.isPrecipitationPaused()) << "until the window reports that it is on screen";
    // No events have been processed since show(), so the window still counts as off screen and the
    // rain keeps its starting picture. Later pauses are compared with this image.
    const QImage still = shot();
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(shot(), still);

    ASSERT_TRUE(testing::waitUntil([this] { return window.setting().windowVisible; }));
    EXPECT_FALSE(window.isPrecipitationPaused());
    clock.advance(std::chrono::milliseconds(250));
    const QImage falling = shot();
    EXPECT_NE(falling, still);
    // The clock has not moved between the two pictures, so painting must depend on the frame's
    // time alone.
    EXPECT_EQ(shot(), falling) << "the same frame twice, the same picture";

    window.setApplicationActive(false);
    EXPECT_TRUE(window.isPrecipitationPaused());
    EXPECT_EQ(shot(), still) << "paused rain goes back to its starting picture";
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(shot(), still);

    // The application is made active again first, so that hiding alone accounts for the pause.
    window.setApplicationActive(true);
    window.hide();
    ASSERT_TRUE(testing::waitUntil([this] { return !window.setting().windowVisible; }));
    EXPECT_TRUE(window.isPrecipitationPaused());
    EXPECT_FALSE(animations.isTicking()) << "a hidden window asks for no frames";
}

TEST_F(WeatherWindowTest, WithoutAnimationTheWindowIsNotWatched) {
    window.setAnimates(false);
    window.setConditions(weather(Precipitation::snow, 0.9, 0.5, true));
    window.show();
    // Gives a visibility report the chance to arrive; without it the flag could be false merely
    // because no event had been handled.
    settle();
    EXPECT_FALSE(window.setting().windowVisible);
    EXPECT_TRUE(window.isPrecipitationPaused());
    EXPECT_FALSE(animations.isTicking());
}

TEST_F(WeatherWindowTest, AChangeFadesOverThreeSecondsOrAtOnceWithReducedMotion) {
    window.setConditions(weather(Precipitation::rain, 0.55, 0.8, true));
    EXPECT_FALSE(window.isFading()) << "a window not yet shown changes at once";
    window.show();
    const QImage rain = shot();  // standing still: the window has not reported that it is on screen
    window.setConditions(weather(Precipitation::none, 0, 0, true));
    EXPECT_TRUE(window.isFading());
    // 1.5 s is halfway through the fade; the further 1.6 s makes 3.1 s, just past its end.
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_TRUE(window.isFading());
    const QImage halfway = shot();
    clock.advance(std::chrono::milliseconds(1600));
    EXPECT_FALSE(window.isFading());
    const QImage clear = shot();
    EXPECT_NE(halfway, clear);
    EXPECT_NE(halfway, rain);

    ui_kit::setReduceMotion(true);
    window.setConditions(weather(Precipitation::rain, 0.55, 0.8, true));
    EXPECT_FALSE(window.isFading());
    // Exact equality is possible because no events were processed, so the rain is still paused and
    // time spent on the clock leaves no trace in it.
    EXPECT_EQ(shot(), rain) << "switched at once, and the paused rain stands where it started";
}

}  // namespace
}  // namespace rizi::room
