#pragma once

// The rug on a room's floor: a flat picture (the material) laid on the floor in one-point
// perspective, its far edge narrower than its near edge, both receding towards a vanishing point
// above the floor. Coordinates are the floor strip's own (origin where wall meets floor, at the
// room's leading edge, y downwards). Painting lives in room/views/room_pieces.*.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "room/room_floor.hpp"
#include "room/room_layout.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

inline constexpr char kRugStyleKey[] = "clientRoomRugStyle";
inline constexpr char kDefaultRugStyle[] = "redMedallion";
inline constexpr Size kRugMaterialSize{1200, 800};

struct RugChoice {
    std::string_view id;
    std::string_view name;
    std::string_view image;
};
inline constexpr RugChoice kRugChoices[] = {
    {"redMedallion", "Red Medallion", "ClientRedMedallionRug"},
    {"woven", "Natural Weave", "ClientWovenRug"},
};

// What the flat material shows: a picture stored upright and turned a quarter turn clockwise to
// lie across the floor, or the woven picture stretched with its two stitched borders.
struct RugMaterial {
    enum class Kind { turnedPicture, wovenComposite };
    Kind kind;
    std::string picture;
};
[[nodiscard]] RugMaterial rugMaterial(const std::optional<std::string>& artwork, std::string_view rugStyle);

// The material is always laid out this wide (and the material size's height tall).
inline constexpr double kRugMaterialLayoutWidth = 1000;

// The floor projection: a material point (u across, v down) maps to the floor as
//   w = 1 + v·m24,  x = (m11·u + m21·v + m41) / w,  y = (m22·v + m42) / w.
struct RugProjection {
    double m11;
    double m21;
    double m22;
    double m24;
    double m41;
    double m42;
};

class ClientRoomRugGeometry final {
public:
    static constexpr double kHorizonY = -180;
    static constexpr double kFarEdgeY = 5;
    static constexpr double kNearEdgeY = 100;
    static constexpr double kFarEdgeOffset = 740;  // from the scene's left edge
    static constexpr double kFarEdgeSpan = 1140;   // over the material's nominal width

    ClientRoomRugGeometry(const ClientListRoomLayout& layout, Size materialSize);

    [[nodiscard]] double depth() const { return depth_; }            // the rug view's height
    [[nodiscard]] double nearToFarRatio() const { return ratio_; }   // r
    [[nodiscard]] double vanishingX() const { return vanishingX_; }  // cx
    [[nodiscard]] double farLeft() const { return farLeft_; }        // xF
    [[nodiscard]] double farScale() const { return farScale_; }      // s
    [[nodiscard]] double nearLeft() const { return nearLeft_; }      // xN
    [[nodiscard]] RugProjection projection() const;
    [[nodiscard]] Point project(Point material) const;
    // The projected corners of the material box (0, 0) to (1000, 800), clockwise from the far
    // left corner.
    [[nodiscard]] std::array<Point, 4> projectedOutline() const;

private:
    Size materialSize_;
    double depth_;
    double ratio_;
    double vanishingX_;
    double farLeft_;
    double farScale_;
    double nearLeft_;
};

// Multiplied into the material.
[[nodiscard]] ui_kit::Rgba rugTint(ui_kit::ColorScheme scheme);
[[nodiscard]] DropShadow rugShadow(ui_kit::ColorScheme scheme);
inline constexpr double kRugCornerRadius = 4;

}  // namespace rizi::room
