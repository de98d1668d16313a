#pragma once

// The settings screen's room as numbers: a 980-unit scene standing on the room's bottom edge —
// botanical wallpaper over a plain floor 104 units deep and the baseboard, a woven floor lamp with
// its light on the wall and the floor, an oval portrait, and a runner lying in perspective on the
// floor. Everything is in room units (view points over the room scale); x is measured from the
// room's leading edge, which lies `leadingOverflow` points left of the view.

#include <array>

#include "base/geometry.hpp"
#include "room/room_layout.hpp"

namespace rizi::room {

inline constexpr double kSettingsSceneHeight = 980;
inline constexpr double kSettingsFloorDepth = 104;
inline constexpr double kSettingsWallpaperTile = 420;

struct SettingsRoom {
    double width = 0;    // Wr
    double height = 0;   // Hr
    double originX = 0;  // ox: where the scene's furniture begins
    double overflow = 0;

    // `roomOriginX` and `leadingOverflow` in view points, as the settings screen measures them.
    [[nodiscard]] static SettingsRoom of(Size view, double roomScale, double roomOriginX, double leadingOverflow);

    [[nodiscard]] double sceneTop() const { return height - kSettingsSceneHeight; }  // v
    [[nodiscard]] double floorTop() const { return height - kSettingsFloorDepth; }   // F
    [[nodiscard]] Rect portrait() const;
    [[nodiscard]] Rect lamp() const;
    [[nodiscard]] Rect lampFloorShadow() const;
    // The three feet, left to right; the middle one stands higher, further back.
    [[nodiscard]] std::array<Rect, 3> lampFootShadows() const;
    [[nodiscard]] Rect baseboard() const;
    [[nodiscard]] Rect floor() const;
    [[nodiscard]] Point windowLightCenter() const;  // 40 below the room's top, not the scene's
    [[nodiscard]] Point lampGlowCenter() const;
    [[nodiscard]] Point floorPoolCenter() const;
};

// The wallpaper's 420-unit squares over a w × h area: rows and columns (none for an empty area).
struct TileGrid {
    int rows = 0;
    int columns = 0;
};
[[nodiscard]] TileGrid settingsWallpaperTiles(double width, double height);

// The runner: its artwork's rug columns (54 to 1994 of 2048) span a frame `length` wide and 400
// deep, laid on the floor by a projective map: x' = (x + m21·y + m31) / w, y' = (m22·y + 22) / w,
// w = 1 + m23·y. Its far edge lies at y' 22 from x' = origin + 320; its near edge at y' 92 from
// origin + 40, widened by 136/101.
struct SettingsRunner {
    double length = 0;
    double m21 = 0;
    double m22 = 0;
    double m23 = 0;
    double m31 = 0;
    double m32 = 0;

    [[nodiscard]] static SettingsRunner of(double viewportWidth, double originX);
    [[nodiscard]] Point project(Point runner) const;
};
inline constexpr double kSettingsRunnerDepth = 400;

}  // namespace rizi::room
