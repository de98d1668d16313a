/*
 * Draws one frame of rain or snow from the particle count, the glass size and a time. Each
 * particle's place is worked out afresh from its index and the time, so nothing is kept between
 * frames and the same inputs give the same picture. The entry point picks the painter for the kind
 * of precipitation and restores the caller's painter state afterwards.
 */
#include "room/views/window_precipitation.hpp"

#include <QPainter>
#include <QRadialGradient>

#include "room/window_precipitation.hpp"

namespace rizi::room {
namespace {

constexpr double kRaindropShadowDrop = 0.7;
constexpr double kRaindropShadowOpacity = 0.12;
constexpr double kRaindropOutlineOpacity = 0.24;
constexpr double kRaindropOutlineWidth = 0.5;

QColor precipitationWhite(double opacity) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

void paintRain(QPainter& painter, Size glass, std::size_t count, double seconds) {
    for (std::size_t i = 0; i < count; ++i) {
        const RainStreak streak = rainStreak(i, glass, seconds);
        painter.setPen(QPen(precipitationWhite(streak.opacity), streak.lineWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(streak.head.x, streak.head.y), QPointF(streak.tail.x, streak.tail.y));
    }
    // The drops take no time, so they stay put while the streaks move. Each shadow is painted
    // before its outline, which then lies on top.
    for (std::size_t i = 0; i < kGlassRaindropCount; ++i) {
        const Point drop = glassRaindrop(i, glass);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, kRaindropShadowOpacity));
        painter.drawEllipse(QRectF(drop.x, drop.y + kRaindropShadowDrop, kGlassRaindropWidth, kGlassRaindropHeight));
        painter.setPen(QPen(precipitationWhite(kRaindropOutlineOpacity), kRaindropOutlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(drop.x, drop.y, kGlassRaindropWidth, kGlassRaindropHeight));
    }
}

void paintSnow(QPainter& painter, Size glass, std::size_t count, double seconds) {
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < count; ++i) {
        const Snowflake flake = snowflake(i, glass, seconds);
        // The flake's corner is the top left of its bounding square: radius 3 gives a 6 by 6
        // square with the glow centred 3 in from each side.
        const QRectF square(flake.corner.x, flake.corner.y, 2 * flake.radius, 2 * flake.radius);
        QRadialGradient glow(square.center(), flake.radius);
        glow.setColorAt(0, precipitationWhite(flake.opacity));
        // For a flake of opacity 0.5, the glow is 0.5 at the centre, 0.4 at two fifths of the
        // radius and 0 at the rim.
        glow.setColorAt(0.4, precipitationWhite(0.8 * flake.opacity));
        glow.setColorAt(1, precipitationWhite(0));
        painter.setBrush(glow);
        painter.drawEllipse(square);
    }
}

}  // namespace

void paintWindowPrecipitation(QPainter& painter, const QSizeF& size, const WindowConditions& conditions,
                              double seconds) {
    if (conditions.precipitation == WindowConditions::Precipitation::none || size.isEmpty()) return;
    const Size glass{size.width(), size.height()};
    const std::size_t count = precipitationParticleCount(conditions.intensity);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Whatever is neither none nor rain is painted as snow.
    if (conditions.precipitation == WindowConditions::Precipitation::rain) {
        paintRain(painter, glass, count, seconds);
    } else {
        paintSnow(painter, glass, count, seconds);
    }
    painter.restore();
}

}  // namespace rizi::room
