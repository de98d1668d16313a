/*
 * Draws a few random particles once, then computes each frame's dots from those particles and the
 * elapsed time alone. Nothing advances between frames, so they can be skipped or repeated without
 * changing the motion.
 */
#include "facts_board/fact_emoji_sparkles.hpp"

#include <algorithm>
#include <cmath>

namespace rizi::facts_board {
namespace {

constexpr double kSparkleGoldenAngle = 2.399;
constexpr double kSparkleAngleJitter = 0.3;
constexpr double kSparkleLeastSpeed = 34;
constexpr double kSparkleMostSpeed = 49;
constexpr double kSparkleLeastDiameter = 2;
constexpr double kSparkleMostDiameter = 3.5;
constexpr double kSparkleDecay = 4;           // the outward ease: 1 − e^(−4t)
constexpr double kSparkleReach = 0.25 * 2.2;  // of the speed
constexpr double kSparkleInnerRadius = 9;     // the dots start just outside the glyph
constexpr double kSparkleShrink = 0.75;       // of the diameter per second
constexpr double kSparkleFall = 24;           // points per second squared
constexpr double kSparkleFadeExponent = 1.4;

}  // namespace

std::vector<SparkleParticle> seedSparkles(const std::function<double(double, double)>& uniform) {
    // 3 + an integer from 0 to 2.
    const int count = 3 + std::clamp(static_cast<int>(std::floor(uniform(0, 3))), 0, 2);
    std::vector<SparkleParticle> particles;
    particles.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        // Braced initialisers evaluate left to right, so each particle draws its angle, speed and
        // diameter in that order, and a repeatable `uniform` gives a repeatable burst.
        // Neighbouring spokes lie about 137 degrees apart, give or take the jitter.
        particles.push_back({index * kSparkleGoldenAngle + uniform(-kSparkleAngleJitter, kSparkleAngleJitter),
                             uniform(kSparkleLeastSpeed, kSparkleMostSpeed),
                             uniform(kSparkleLeastDiameter, kSparkleMostDiameter)});
    }
    return particles;
}

std::vector<SparkleDot> sparkleDots(const std::vector<SparkleParticle>& particles, double elapsed, double width,
                                    double height) {
    const double t = std::max(0.0, elapsed);
    if (t >= SparkleTiming::kDuration) return {};
    const double eased = 1 - std::exp(-kSparkleDecay * t);
    const double fade = std::pow(std::max(0.0, 1 - t / SparkleTiming::kDuration), kSparkleFadeExponent);
    // Multiplied with `fade`, which reaches zero at the full duration, so the dots neither pop in
    // nor vanish abruptly.
    const double fadeIn = std::min(t / SparkleTiming::kFadeInDuration, 1.0);
    std::vector<SparkleDot> dots;
    dots.reserve(particles.size());
    for (const auto& particle : particles) {
        // At 0.6 s the ease has reached about 0.91, so a particle of speed 40 ends near 29 points
        // from the centre.
        const double radius = eased * kSparkleReach * particle.speed + kSparkleInnerRadius;
        // The fall grows with the square of time to about 8.6 points at the end, when the diameter
        // is still 0.55 of its first value and so never turns negative.
        dots.push_back({width / 2 + std::cos(particle.angle) * radius,
                        height / 2 + std::sin(particle.angle) * radius + kSparkleFall * t * t,
                        particle.diameter * (1 - kSparkleShrink * t), fadeIn * fade * SparkleTiming::kPeakOpacity});
    }
    return dots;
}

}  // namespace rizi::facts_board
