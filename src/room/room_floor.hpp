#pragma once

// The plain pieces every room shares: the baseboard where wall meets floor, and a plain floor
// with a shadow along its back seam. Colours and treatments per colour scheme; painting lives in
// room/views/room_pieces.*.

#include <optional>
#include <vector>

#include "room/room_layout.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

using ui_kit::ColorScheme;
using ui_kit::Rgba;

// Multiplied into the baseboard and the plain floor.
[[nodiscard]] Rgba roomTint(ColorScheme scheme);

inline constexpr char kBaseboardArtwork[] = "SettingsGreenBaseboard";

// Grey-out, contrast and brightness applied to a picture, in that order (contrast pivots on
// mid-grey; brightness is added).
struct ColorControls {
    double saturation = 1;
    double contrast = 1;
    double brightness = 0;
};

struct DropShadow {
    Rgba color;
    double radius = 0;
    Point offset;
};

// How the baseboard's art is treated. Matching the wall, it is bleached and tinted to the wall's
// colour, with a fainter edge and shadow; otherwise it keeps its green under the room tint.
struct RoomBaseboardStyle {
    std::optional<ColorControls> controls;
    Rgba multiply;
    Rgba edgeColor;  // a line along the strip's bottom
    double edgeHeight = 0;
    DropShadow shadow;
};

[[nodiscard]] RoomBaseboardStyle baseboardStyle(bool matchesWall, ColorScheme scheme);

// The art is tiled along the strip: tiles three times as wide as the strip is tall, the last
// reaching past its end. No tile for an empty strip.
[[nodiscard]] std::vector<Rect> baseboardTiles(double width, double height);

// The plain floor: one flat colour under the room tint, darkened towards its back seam by a
// gradient from this colour to clear.
[[nodiscard]] Rgba solidFloorColor(ColorScheme scheme);
inline constexpr Rgba kSolidFloorSeamShadow{0, 0, 0, 0.2};

// The shaded floor of the client rooms, back to front: a shade from the wall seam down to a faint
// wood colour, a soft seam shadow, a hairline along the seam and a blurred pool of light; faded
// in from its leading edge over a given width (the whole floor when none is given).
struct ClientRoomFloorStyle {
    Rgba seamShade;  // the shade's top
    Rgba wood;       // the shade's bottom
    Rgba seamShadow;
    Rgba hairline;
    Rgba lightPool;
};
[[nodiscard]] ClientRoomFloorStyle clientRoomFloorStyle(ColorScheme scheme);
inline constexpr double kClientRoomFloorSeamShadowHeight = 3;
inline constexpr double kClientRoomFloorSeamShadowBlur = 2;
inline constexpr double kClientRoomFloorLightBlur = 22;
// The fade's opacities, evenly spaced from the leading edge to the fade's end.
inline constexpr double kClientRoomFloorFade[] = {0.15, 0.65, 1.0};

// The floor's depth: the given one, else 0.115 of the room's height, at least 68 and at most 104.
[[nodiscard]] double clientRoomFloorDepth(double roomHeight, std::optional<double> depthOverride);

}  // namespace rizi::room
