/*
 * Lays out the settings room by arithmetic alone. SettingsRoom::of brings view points into room
 * units, and the placing methods work from the numbers it returns: furniture follows originX and
 * sceneTop(), while the baseboard and the floor span the full width from x 0. The wallpaper grid
 * and the runner's map are worked out apart from it.
 */
#include "room/settings_room.hpp"

#include <algorithm>
#include <cmath>

namespace rizi::room {
namespace {
constexpr double kLampWidth = 1360.0 / 3;
constexpr double kLampHeight = 680;
}  // namespace

SettingsRoom SettingsRoom::of(Size view, double roomScale, double roomOriginX, double leadingOverflow) {
    // A scale of zero or less counts as 1, so nothing below divides by zero. With a 1000-point
    // view, 200 points of overflow and scale 0.5, the room is (200 + 1000) / 0.5 = 2400 units
    // wide.
    const double s = roomScale > 0 ? roomScale : 1;
    const double overflow = std::max(leadingOverflow, 0.0);
    return {(overflow + view.width) / s, view.height / s, roomOriginX / s, overflow / s};
}

Rect SettingsRoom::portrait() const {
    return Rect::centered({originX + 875, sceneTop() + 460}, 230, 288);
}

Rect SettingsRoom::lamp() const {
    return Rect::centered({originX + 1170, sceneTop() + 625}, kLampWidth, kLampHeight);
}

Rect SettingsRoom::lampFloorShadow() const {
    return Rect::centered({originX + 1170, sceneTop() + 945}, 884.0 / 3, 14);
}

std::array<Rect, 3> SettingsRoom::lampFootShadows() const {
    const double spread = kLampWidth * 0.168;
    const double v = sceneTop();
    return {Rect::centered({originX + 1170 - spread, v + 947}, 24, 3),
            Rect::centered({originX + 1170, v + 948 - kLampHeight * 0.051}, 18, 3),
            Rect::centered({originX + 1170 + spread, v + 947}, 24, 3)};
}

Rect SettingsRoom::baseboard() const {
    return {0, floorTop() - 92, width, 92};
}

Rect SettingsRoom::floor() const {
    return {0, floorTop(), width, kSettingsFloorDepth};
}

Point SettingsRoom::windowLightCenter() const {
    return {originX + 1380, 40};
}

Point SettingsRoom::lampGlowCenter() const {
    return {originX + 1170, sceneTop() + 475};
}

Point SettingsRoom::floorPoolCenter() const {
    return {originX + 1170, sceneTop() + 917};
}

TileGrid settingsWallpaperTiles(double width, double height) {
    if (!(width > 0) || !(height > 0)) return {};
    // Part of a tile counts as a whole one: 1300 by 900 gives ceil(2.14) = 3 rows and ceil(3.1) =
    // 4 columns.
    return {static_cast<int>(std::ceil(height / kSettingsWallpaperTile)),
            static_cast<int>(std::ceil(width / kSettingsWallpaperTile))};
}

SettingsRunner SettingsRunner::of(double viewportWidth, double originX) {
    const double v = originX;
    // m21 is solved backwards from the near edge: at y 400, w = 1 - 2800 / 10880 = 101 / 136, and
    // x' must come out at v + 40. A change to m23 or to the depth has to change that 101 / 136 as
    // well.
    return {std::max(viewportWidth + 800, 2400.0),
            ((v + 40) * 101.0 / 136 - (v + 320)) / kSettingsRunnerDepth,
            63.0 / 544,
            -7.0 / 10880,
            v + 320,
            22};
}

Point SettingsRunner::project(Point runner) const {
    const double w = 1 + m23 * runner.y;
    return {(runner.x + m21 * runner.y + m31) / w, (m22 * runner.y + m32) / w};
}

}  // namespace rizi::room
