/*
 * Picks the colours of the baseboard and the floors for a colour scheme, and works out the
 * baseboard's tiles and the floor's depth. Results come from the arguments and constants alone, so
 * no order of calls is needed.
 */
#include "room/room_floor.hpp"

#include <algorithm>
#include <cmath>

#include "ui_kit/warm_palette.hpp"

namespace rizi::room {
namespace {

constexpr Rgba kDarkRoomTint{0.42, 0.43, 0.43, 1};
constexpr Rgba kLightRoomTint{0.94, 0.94, 0.92, 1};
constexpr Rgba kFloorColor{0.60, 0.57, 0.53, 1};
constexpr double kTileAspect = 3;

constexpr Rgba multiplied(const Rgba& a, const Rgba& b) {
    return {a.red * b.red, a.green * b.green, a.blue * b.blue, a.alpha * b.alpha};
}

}  // namespace

Rgba roomTint(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? kDarkRoomTint : kLightRoomTint;
}

RoomBaseboardStyle baseboardStyle(bool matchesWall, ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    if (!matchesWall) {
        return {std::nullopt, roomTint(scheme), Rgba{0, 0, 0, 0.25}, 1.0, DropShadow{{0, 0, 0, 0.2}, 1.5, {0, 1.0}}};
    }
    // Saturation 0 takes out the art's own green first, so the hue comes from the multiply colour
    // alone.
    const ColorControls controls{0, dark ? 1.15 : 0.55, dark ? 0.06 : 0.56};
    const Rgba multiply = dark ? Rgba{0.72, 0.72, 0.72, 1} : ui_kit::WarmPalette::surfaceColor;
    return {controls, multiply, Rgba{0, 0, 0, 0.12}, 0.5, DropShadow{{0, 0, 0, 0.1}, 0.35, {0, 0.25}}};
}

std::vector<Rect> baseboardTiles(double width, double height) {
    std::vector<Rect> tiles;
    if (!(width > 0)) return tiles;
    const double tileWidth = kTileAspect * height;
    // Rounds up so that the strip is covered: 100 by 10 gives tiles 30 wide and four of them,
    // ending at 120. The lower limit of 1 keeps the divisor above zero when the height is zero.
    const auto count = static_cast<int>(std::ceil(width / std::max(tileWidth, 1.0)));
    tiles.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) tiles.push_back({tileWidth * index, 0, tileWidth, height});
    return tiles;
}

Rgba solidFloorColor(ColorScheme scheme) {
    return multiplied(kFloorColor, roomTint(scheme));
}

ClientRoomFloorStyle clientRoomFloorStyle(ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    const Rgba wood{0.65, 0.57, 0.46, dark ? 0.1 : 0.055};
    return {Rgba{0, 0, 0, dark ? 0.22 : 0.07}, wood, Rgba{0, 0, 0, dark ? 0.24 : 0.08},
            ui_kit::primaryForeground(scheme).withOpacity(dark ? 0.09 : 0.065), Rgba{1, 1, 1, dark ? 0.035 : 0.14}};
}

// A given depth is used as it is, even outside 68 to 104. Otherwise a height of 980 gives 112.7,
// cut to 104, and 500 gives 57.5, raised to 68. ClientListRoomLayout::floorDepth uses the same
// three numbers, so change them together.
double clientRoomFloorDepth(double roomHeight, std::optional<double> depthOverride) {
    if (depthOverride) return *depthOverride;
    return std::min(std::max(0.115 * roomHeight, 68.0), 104.0);
}

}  // namespace rizi::room
