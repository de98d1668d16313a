/*
 * Chooses the rug's picture and works out the perspective that lays it on the floor. The
 * constructor derives the edge positions once, projection() turns them into coefficients, and
 * project() applies those to one point. Tint and shadow depend on the colour scheme alone.
 */
#include "room/room_rug.hpp"

namespace rizi::room {

RugMaterial rugMaterial(const std::optional<std::string>& artwork, std::string_view rugStyle) {
    // Checked first, so a given artwork wins over the style.
    if (artwork) return {RugMaterial::Kind::turnedPicture, *artwork};
    if (rugStyle == kRugChoices[1].id) return {RugMaterial::Kind::wovenComposite, std::string(kRugChoices[1].image)};
    // The medallion is the default and what any unknown value draws.
    return {RugMaterial::Kind::turnedPicture, std::string(kRugChoices[0].image)};
}

// Fields are initialised in the order the class declares them, and nearLeft_ reads vanishingX_,
// farLeft_ and ratio_, so it must stay declared after them. The ratio is 280 / 185, about 1.51.
// The material's width, and in projection() its height, is a divisor and must not be zero.
ClientRoomRugGeometry::ClientRoomRugGeometry(const ClientListRoomLayout& layout, Size materialSize)
    : materialSize_(materialSize),
      depth_(layout.floorDepth()),
      ratio_((kNearEdgeY - kHorizonY) / (kFarEdgeY - kHorizonY)),
      vanishingX_(layout.chairCenterX()),
      farLeft_(layout.horizontalOffset + kFarEdgeOffset),
      farScale_(kFarEdgeSpan / materialSize.width),
      nearLeft_(vanishingX_ + (farLeft_ - vanishingX_) * ratio_) {}

RugProjection ClientRoomRugGeometry::projection() const {
    const double height = materialSize_.height;
    // The coefficients pin both edges: v = 0 gives w = 1 and y 5, and v = height gives w = 1 / r
    // and y 100, where u = 0 lands on nearLeft_.
    return {farScale_,
            (nearLeft_ / ratio_ - farLeft_) / height,
            (kNearEdgeY / ratio_ - kFarEdgeY) / height,
            (1 / ratio_ - 1) / height,
            farLeft_,
            kFarEdgeY};
}

Point ClientRoomRugGeometry::project(Point material) const {
    const auto m = projection();
    const double w = 1 + material.y * m.m24;
    return {(m.m11 * material.x + m.m21 * material.y + m.m41) / w, (m.m22 * material.y + m.m42) / w};
}

std::array<Point, 4> ClientRoomRugGeometry::projectedOutline() const {
    // The fixed box of the laid-out material, whatever the nominal material size.
    constexpr double kBoxWidth = kRugMaterialLayoutWidth;
    constexpr double kBoxHeight = 800;
    return {project({0, 0}), project({kBoxWidth, 0}), project({kBoxWidth, kBoxHeight}), project({0, kBoxHeight})};
}

ui_kit::Rgba rugTint(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::dark ? ui_kit::Rgba{0.76, 0.75, 0.73, 1} : ui_kit::Rgba{0.95, 0.94, 0.92, 1};
}

DropShadow rugShadow(ui_kit::ColorScheme scheme) {
    const double opacity = scheme == ui_kit::ColorScheme::dark ? 0.20 : 0.12;
    return {{0, 0, 0, opacity}, 1.2, {-0.7, 1.0}};
}

}  // namespace rizi::room
