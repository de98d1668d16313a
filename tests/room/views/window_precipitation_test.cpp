#include "room/views/window_precipitation.hpp"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "room/window_precipitation.hpp"

namespace rizi::room {
namespace {

using Precipitation = WindowConditions::Precipitation;

const QSize kGlass(344, 219);

WindowConditions falling(Precipitation precipitation, double intensity) {
    WindowConditions conditions;
    conditions.precipitation = precipitation;
    conditions.intensity = intensity;
    return conditions;
}

// The layer painted over black, so every particle shows as light.
QImage painted(const WindowConditions& conditions, double seconds) {
    QImage image(kGlass, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    paintWindowPrecipitation(painter, QSizeF(kGlass), conditions, seconds);
    return image;
}

// The brightest pixel within `reach` of `at`.
int brightestNear(const QImage& image, QPointF at, int reach = 1) {
    int brightest = 0;
    for (int dx = -reach; dx <= reach; ++dx) {
        for (int dy = -reach; dy <= reach; ++dy) {
            const QPoint pixel(static_cast<int>(std::floor(at.x())) + dx, static_cast<int>(std::floor(at.y())) + dy);
            if (image.rect().contains(pixel)) brightest = std::max(brightest, qGray(image.pixel(pixel)));
        }
    }
    return brightest;
}

TEST(WindowPrecipitationPaintingTest, APictureDependsOnTheTimeAlone) {
    for (const auto& conditions : {falling(Precipitation::rain, 0.55), falling(Precipitation::snow, 0.9)}) {
        const QImage first = painted(conditions, 12.5);
        const QImage between = painted(conditions, 13.5);
        EXPECT_NE(first, between) << "the particles move";
        EXPECT_EQ(painted(conditions, 12.5), first) << "and come back for the same time";
    }
    QImage clear = painted(falling(Precipitation::none, 0.9), 12.5);
    QImage black(kGlass, QImage::Format_ARGB32_Premultiplied);
    black.fill(Qt::black);
    EXPECT_EQ(clear, black) << "nothing falls, nothing is drawn";
}

TEST(WindowPrecipitationPaintingTest, RainStreaksAndDropsAreWhereTheirFormulasPutThem) {
    const Size glass{static_cast<double>(kGlass.width()), static_cast<double>(kGlass.height())};
    const QImage rain = painted(falling(Precipitation::rain, 0.55), 2);
    const QImage snow = painted(falling(Precipitation::snow, 0.9), 2);
    // Kept for review beside the other tests' pictures.
    QDir folder(QStringLiteral(RIZI_TEST_PICTURES_DIR "/room"));
    EXPECT_TRUE(folder.mkpath(QStringLiteral(".")));
    EXPECT_TRUE(rain.save(folder.filePath(QStringLiteral("window-rain.png")), "PNG"));
    EXPECT_TRUE(snow.save(folder.filePath(QStringLiteral("window-snow.png")), "PNG"));
    int streaksSeen = 0;
    for (std::size_t i = 0; i < 87; ++i) {
        const RainStreak streak = rainStreak(i, glass, 2);
        const QPointF middle((streak.head.x + streak.tail.x) / 2, (streak.head.y + streak.tail.y) / 2);
        if (!QRectF(2, 2, glass.width - 4, glass.height - 4).contains(middle)) continue;
        ++streaksSeen;
        EXPECT_GT(brightestNear(rain, middle), 2) << "streak " << i;
    }
    EXPECT_GT(streaksSeen, 40);
    for (std::size_t i = 0; i < kGlassRaindropCount; ++i) {
        const Point drop = glassRaindrop(i, glass);
        // The outline's left edge, halfway down.
        const QPointF edge(drop.x, drop.y + kGlassRaindropHeight / 2);
        EXPECT_GT(brightestNear(rain, edge), 8) << "drop " << i;
    }
    // Flakes glow round their middles; snow leaves no drops on the glass.
    for (std::size_t i = 0; i < 120; ++i) {
        const Snowflake flake = snowflake(i, glass, 2);
        const QPointF middle(flake.corner.x + flake.radius, flake.corner.y + flake.radius);
        if (!QRectF(2, 2, glass.width - 4, glass.height - 4).contains(middle)) continue;
        EXPECT_GT(brightestNear(snow, middle), 20) << "flake " << i;
    }
    const QImage fewFlakes = painted(falling(Precipitation::snow, 0), 2);  // flakes 35 and up are gone
    for (std::size_t i = 35; i < 120; ++i) {
        const Snowflake flake = snowflake(i, glass, 2);
        const QPointF middle(flake.corner.x + flake.radius, flake.corner.y + flake.radius);
        if (!QRectF(4, 4, glass.width - 8, glass.height - 8).contains(middle)) continue;
        bool nearAnother = false;
        for (std::size_t j = 0; j < 35; ++j) {
            const Snowflake other = snowflake(j, glass, 2);
            nearAnother |= std::hypot(other.corner.x - flake.corner.x, other.corner.y - flake.corner.y) < 8;
        }
        if (!nearAnother) EXPECT_EQ(brightestNear(fewFlakes, middle), 0) << "flake " << i;
    }
}

// The layer as a widget on the fake clock, whose continuous time starts an hour after boot.
class WindowPrecipitationTest : public ::testing::Test {
protected:
    WindowPrecipitationTest() {
        clock.drive(main);
        layer.resize(kGlass);
        layer.show();
    }
    [[nodiscard]] QImage shot() {
        QImage image(kGlass, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        layer.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    [[nodiscard]] double uptime() const {
        return std::chrono::duration<double>(clock.continuousNow().time_since_epoch()).count();
    }

    ManualExecutor main;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, main};
    WindowPrecipitation layer{animations};
};

TEST_F(WindowPrecipitationTest, FallsOnTheUptimeClockOnlyWhileSomethingFallsAndItIsNotPaused) {
    EXPECT_FALSE(layer.isRunning());
    EXPECT_FALSE(animations.isTicking()) << "a clear sky asks for no frames";

    layer.setConditions(falling(Precipitation::rain, 0.55));
    EXPECT_TRUE(layer.isRunning());
    EXPECT_TRUE(animations.isTicking());
    EXPECT_EQ(layer.shownSeconds(), uptime());
    const QImage now = shot();
    EXPECT_EQ(now, painted(falling(Precipitation::rain, 0.55), uptime()));
    EXPECT_EQ(shot(), now) << "no frame came, the picture stays";

    // Frames fall on the clock's 1/60 s grid: the picture is the last frame's.
    const double started = layer.shownSeconds();
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_GT(layer.shownSeconds(), started + 0.05);
    EXPECT_LE(layer.shownSeconds(), uptime());
    EXPECT_EQ(shot(), painted(falling(Precipitation::rain, 0.55), layer.shownSeconds()));
    EXPECT_NE(shot(), now);

    layer.setConditions(falling(Precipitation::none, 0));
    EXPECT_FALSE(layer.isRunning());
    EXPECT_FALSE(animations.isTicking());
}

TEST_F(WindowPrecipitationTest, APausedLayerShowsTheStartingPictureWheneverItIsPaused) {
    const auto rain = falling(Precipitation::rain, 0.9);
    layer.setConditions(rain);
    const QImage start = painted(rain, 0);
    for (const int wait : {0, 250, 4000}) {
        clock.advance(std::chrono::milliseconds(wait));
        layer.setPaused(true);
        EXPECT_FALSE(animations.isTicking());
        EXPECT_EQ(layer.shownSeconds(), 0);
        EXPECT_EQ(shot(), start) << "after " << wait << " ms";
        clock.advance(std::chrono::seconds(3));
        EXPECT_EQ(shot(), start);
        layer.setPaused(false);
        EXPECT_TRUE(animations.isTicking());
    }
}

}  // namespace
}  // namespace rizi::room
