#include "room/window_precipitation.hpp"

#include <algorithm>
#include <cmath>

namespace rizi::room {
namespace {

constexpr double kLeastParticles = 35;
constexpr double kParticlesPerIntensity = 95;

// Particles fall from this far above the glass to as far below it, then wrap round to the top;
// across, they spread over the glass and 20 points left and 40 right of it, since the rain
// drifts left as it falls.
constexpr double kFallMargin = 25;
constexpr double kSpreadWidthExtra = 60;
constexpr double kSpreadLeft = 20;

// Each particle's multipliers: its look, where it starts in the fall, where across.
constexpr double kLookStep = 0.6180339887;
constexpr double kLookOffset = 0.21;
constexpr double kFallStep = 0.754877666;
constexpr double kAcrossStep = 0.569840296;

constexpr double kSnowBaseSpeed = 12;
constexpr double kSnowSpeedRange = 28;
constexpr double kRainBaseSpeed = 280;
constexpr double kRainSpeedRange = 330;
constexpr double kRainDrift = -0.065;  // points left per point of fall

double precipitationFraction(double value) {
    return value - std::floor(value);
}

struct FallingPrecipitation {
    double look;  // 0 to 1: speed, size and brightness
    double y;
};

FallingPrecipitation fallingPrecipitation(std::size_t index, Size size, double seconds, double baseSpeed,
                                          double speedRange) {
    const double i = static_cast<double>(index);
    const double look = precipitationFraction(i * kLookStep + kLookOffset);
    const double speed = look * speedRange + baseSpeed;
    const double fall = size.height + 2 * kFallMargin;
    const double y = std::fmod(precipitationFraction(i * kFallStep) * fall + seconds * speed, fall) - kFallMargin;
    return {look, y};
}

double particleAcross(std::size_t index, Size size, double drift) {
    return precipitationFraction(static_cast<double>(index) * kAcrossStep) * (size.width + kSpreadWidthExtra) -
           kSpreadLeft + drift;
}

}  // namespace

std::size_t precipitationParticleCount(double intensity) {
    const double clamped = std::isfinite(intensity) ? std::clamp(intensity, 0.0, 1.0) : 0.0;
    return static_cast<std::size_t>(clamped * kParticlesPerIntensity + kLeastParticles);
}

RainStreak rainStreak(std::size_t index, Size size, double seconds) {
    const auto [look, y] = fallingPrecipitation(index, size, seconds, kRainBaseSpeed, kRainSpeedRange);
    const double x = particleAcross(index, size, y * kRainDrift);
    return RainStreak{Point{x, y}, Point{x + 1, y - 10 - 12 * look}, 0.1 + 0.2 * look, 0.45 + 0.55 * look};
}

Snowflake snowflake(std::size_t index, Size size, double seconds) {
    const auto [look, y] = fallingPrecipitation(index, size, seconds, kSnowBaseSpeed, kSnowSpeedRange);
    const double sway = std::sin(seconds * 0.45 + static_cast<double>(index) * 2.3) * (look * 10 + 6);
    return Snowflake{Point{particleAcross(index, size, sway), y}, 0.8 + 1.7 * look, 0.3 + 0.5 * look};
}

Point glassRaindrop(std::size_t index, Size size) {
    const double i = static_cast<double>(index);
    return Point{size.width * precipitationFraction(i * 0.618 + 0.1),
                 size.height * precipitationFraction(i * 0.414 + 0.2)};
}

}  // namespace rizi::room
