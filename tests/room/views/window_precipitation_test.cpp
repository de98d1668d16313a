/*
 * Checks the painted rain and snow against the formulas that place each particle. The layer is
 * painted over black at a chosen time, then the test asks the same formulas where a streak, drop
 * or flake should be and looks for light there. A picture is a function of conditions and seconds,
 * so the checks need no clock and no order between paints. The rain and snow pictures are also
 * written to disk.
 */
#include "room/views/window_precipitation.hpp"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "room/window_precipitation.hpp"

namespace rizi::room {
namespace {

using Precipitation = WindowConditions::Precipitation;

// The same glass size that weatherWindowGlass gives for a 400 by 300 window.
const QSize kGlass(344, 219);

// Cloud, haze, daylight and date keep their defaults, so a picture differs by what falls and how
// hard.
WindowConditions falling(Precipitation precipitation, double intensity) {
    WindowConditions conditions;
    conditions.precipitation = precipitation;
    conditions.intensity = intensity;
    return conditions;
}

// The layer painted over black, so every particle shows as light.
QImage painted(const WindowConditions& conditions, double seconds) {
    // A new QImage holds uninitialised pixels, so it must be filled before painting; the
    // comparisons of whole pictures depend on that.
    QImage image(kGlass, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    paintWindowPrecipitation(painter, QSizeF(kGlass), conditions, seconds);
    return image;
}

// The brightest pixel within `reach` of `at`.
int brightestNear(const QImage& image, QPointF at, int reach = 1) {
    // Stays 0 when the whole square lies outside the image, which reads the same as black. Callers
    // therefore skip positions near the edge first.
    int brightest = 0;
    for (int dx = -reach; dx <= reach; ++dx) {
        for (int dy = -reach; dy <= reach; ++dy) {
            // floor, not a bare cast: a cast turns -0.5 into 0, a pixel inside the image, while
            // floor gives -1, which the bounds check rejects.
            const QPoint pixel(static_cast<int>(std::floor(at.x())) + dx, static_cast<int>(std::floor(at.y())) + dy);
            if (image.rect().contains(pixel)) brightest = std::max(brightest, qGray(image.pixel(pixel)));
        }
    }
    return brightest;
}

TEST(WindowPrecipitationPaintingTest, APictureDependsOnTheTimeAlone) {
    for (const auto& conditions : {falling(Precipitation::rain, 0.55), falling(Precipitation::snow, 0.9)}) {
        const QImage first = painted(conditions, 12.5);
        // Painting another time in between shows that no state carries over: 12.5 must give the
        // first picture again.
        const QImage between = painted(conditions, 13.5);
        EXPECT_NE(first, between) << "the particles move";
        EXPECT_EQ(painted(conditions, 12.5), first) << "and come back for the same time";
    }
    // The intensity is high on purpose, since the kind of precipitation alone must be enough to
    // keep the glass empty.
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
    // QImage::save does not create directories, so the folder and its parents have to exist first.
    EXPECT_TRUE(folder.mkpath(QStringLiteral(".")));
    EXPECT_TRUE(rain.save(folder.filePath(QStringLiteral("window-rain.png")), "PNG"));
    EXPECT_TRUE(snow.save(folder.filePath(QStringLiteral("window-snow.png")), "PNG"));
    int streaksSeen = 0;
    // 87 is the particle count at intensity 0.55, so each streak asked about has been painted.
    for (std::size_t i = 0; i < 87; ++i) {
        const RainStreak streak = rainStreak(i, glass, 2);
        const QPointF middle((streak.head.x + streak.tail.x) / 2, (streak.head.y + streak.tail.y) / 2);
        if (!QRectF(2, 2, glass.width - 4, glass.height - 4).contains(middle)) continue;
        ++streaksSeen;
        EXPECT_GT(brightestNear(rain, middle), 2) << "streak " << i;
    }
    // Without this the loop could pass by skipping nearly every streak as too near the edge.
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
        // The corner is the top left of the flake's box, so the middle lies one radius further
        // both ways.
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
            // A flake this close could light the pixels being checked, so the dark test would fail
            // for a neighbour's sake.
            nearAnother |= std::hypot(other.corner.x - flake.corner.x, other.corner.y - flake.corner.y) < 8;
        }
        if (!nearAnother) {
            EXPECT_EQ(brightestNear(fewFlakes, middle), 0) << "flake " << i;
        }
    }
}

}  // namespace
}  // namespace rizi::room
