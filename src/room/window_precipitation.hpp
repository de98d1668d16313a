#pragma once

// The rain streaks or snowflakes falling past the room window, and the still drops on its glass
// when it rains. Nothing is kept between frames: where a particle is, how large and how bright,
// is a function of its index, the glass's size and the time alone, built from fractional parts
// of the index times fixed multipliers (low-discrepancy sequences), never random numbers. Points
// have their origin at the glass's top-left corner, y downwards.

#include <cstddef>

#include "base/geometry.hpp"
#include "room/room_display_calibration.hpp"

namespace rizi::room {

// How many particles fall at `intensity`: 35 at 0 to 130 at 1. An intensity outside 0 to 1 (only
// an edited cache holds one) counts as the nearest end.
[[nodiscard]] std::size_t precipitationParticleCount(double intensity);

// One falling rain streak: a line from `head` up to `tail`, white at `opacity`.
struct RainStreak {
    Point head;
    Point tail;
    double opacity = 0;
    double lineWidth = 0;
};

// One snowflake: a soft disc in the square at `corner` with sides of 2 × `radius`, white at
// `opacity` in its middle, fading out at its rim.
struct Snowflake {
    Point corner;
    double radius = 0;
    double opacity = 0;
};

// Particle `index` on glass of `size` at `seconds` of the clock that drives the fall.
[[nodiscard]] RainStreak rainStreak(std::size_t index, Size size, double seconds);
[[nodiscard]] Snowflake snowflake(std::size_t index, Size size, double seconds);

// The drops that sit on the glass while it rains; they do not move.
inline constexpr std::size_t kGlassRaindropCount = 28;
inline constexpr double kGlassRaindropWidth = 1.4;
inline constexpr double kGlassRaindropHeight = 2.8;
// The top-left corner of drop `index`'s outline; its shadow lies 0.7 points lower.
[[nodiscard]] Point glassRaindrop(std::size_t index, Size size);

}  // namespace rizi::room
