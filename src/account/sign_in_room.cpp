/*
 * Works out where everything in the sign-in room stands, by plain arithmetic on the window's size,
 * the colour scheme and the couch's width, keeping no state. One builder fills the wall's layout
 * and the other the floor's; they meet in the lamp's x, which both take from the same function so
 * the pool of light stays below the lamp. Furniture and cast shadows share their centres and
 * sizes, so a change to one of those values moves a piece and its shadow together.
 */
#include "account/sign_in_room.hpp"

#include <algorithm>

namespace rizi::account {
namespace {

constexpr double kLampRightOfCenter = 305;
constexpr double kLampInsetFromTrailingEdge = 110;
constexpr double kLampRiseAboveBottom = 510;
constexpr double kLampLowestTop = 80;  // the lamp's centre never rises above this
constexpr double kGlowDrop = 19;
constexpr double kCordWidth = 2;
constexpr double kCordHighlightWidth = 0.5;
constexpr double kCordReachIntoLamp = 0.05;  // of the lamp's size

constexpr double kTreeInsetFromCenter = 370;
constexpr double kTreeLeastX = 90;
constexpr double kTreeCenterY = -156;
constexpr double kBaseboardShare = 0.04;  // of the couch's width
constexpr double kRugOffsetFromCenter = 1245;
constexpr double kRugRoomHeight = 980;
constexpr double kPoolDepthShare = 0.56;
// Half the art's height less the front feet's row: 835 / 2 - 710 = -292.5.
constexpr double kCouchCenterRow = -292.5;  // the couch picture's centre, in art rows from the front feet
constexpr double kFrontFeetY = 45;

}  // namespace

double loginLampX(double windowWidth) {
    // The two limits meet at a width of 830: a 1280 window gives min(945, 1170) = 945, a 700 one
    // min(655, 590) = 590.
    return std::min(0.5 * windowWidth + kLampRightOfCenter, windowWidth - kLampInsetFromTrailingEdge);
}

LoginBackgroundLayout LoginBackgroundLayout::make(room::Size window, ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    const double width = window.width;
    const double height = window.height;
    const double lampX = loginLampX(width);
    // At height 800 the centre is at 290 and the cord 210 long; at 590 or less the centre stays at
    // 80, half the lamp's size, so the lamp touches the top edge and the cord's length is 0.
    const double lampY = std::max(height - kLampRiseAboveBottom, kLampLowestTop);
    const double cordLength = lampY - kLampLowestTop;
    const double cordHeight = cordLength + kCordReachIntoLamp * kLampSize;
    const double washOpacity = dark ? 0.055 : 0.1;

    LoginBackgroundLayout layout{};
    layout.washRadius = std::min(0.75 * height, 0.55 * width);
    layout.wash = {{{0, washOpacity}, {0.35, washOpacity * 0.5}, {0.7, washOpacity * 0.15}, {1.0, 0}}};
    layout.lampCenter = {lampX, lampY};
    layout.cordLength = cordLength;
    layout.glow = Rect::centered({lampX, lampY + kGlowDrop}, kGlowSize, kGlowSize);
    layout.glowStops = {{{0, dark ? 0.075 : 0.09}, {0.3, dark ? 0.035 : 0.042}, {0.6, 0.009}, {0.88, 0}, {1.0, 0}}};
    layout.cord = {lampX - kCordWidth / 2, 0, kCordWidth, cordHeight};
    layout.cordHighlight = {lampX - kCordWidth / 2, 0, kCordHighlightWidth, cordHeight};
    layout.lamp = Rect::centered({lampX, lampY}, kLampSize, kLampSize);
    layout.lampShadow = {dark ? 0.14 : 0.1, 0.075 * kLampSize, {-0.1 * kLampSize, 0.12 * kLampSize}};
    return layout;
}

CastShadow::Affine CastShadow::transform() const {
    // At y = footRow the shear and squash terms cancel, leaving y' = baseY. For the tree, with
    // foot row 414, squash 0.029 and base 48, row 0 lands at about 48 + 12 = 60 and 132 to the
    // left.
    return {1, 0, shear, -squash, centerX - 0.5 * width - shear * footRow, baseY + squash * footRow};
}

LoginRoomFloorLayout LoginRoomFloorLayout::make(double width, ColorScheme scheme, double couchWidth,
                                                double surfaceDepth) {
    const bool dark = scheme == ColorScheme::dark;
    const double c = couchWidth;
    const double treeX = std::max(0.5 * width - kTreeInsetFromCenter, kTreeLeastX);
    const double couchX = 0.5 * width;
    // Rows 710 (the front feet, at y 45) to 759 (the back feet) of the couch art, at its drawn scale.
    const double couchFeet = c * 49 / kCouchArtWidth + kFrontFeetY;
    const double couchHeight = kCouchArtHeight * c / kCouchArtWidth;

    LoginRoomFloorLayout layout{};
    layout.width = width;
    layout.surfaceDepth = surfaceDepth;
    layout.treeCenterX = treeX;
    layout.couchCenterX = couchX;
    layout.couchFeetY = couchFeet;
    layout.band = {0, 0, width, surfaceDepth};
    layout.baseboard = {0, -kBaseboardShare * c, width, kBaseboardShare * c};
    layout.rugLayout = {{width, kRugRoomHeight}, 0.5 * width - kRugOffsetFromCenter, room::kRoomSceneSize};
    layout.pool =
        Rect::centered({loginLampX(width), kPoolDepthShare * surfaceDepth}, 2 * kPoolEndRadius, 2 * kPoolEndRadius);
    layout.poolStops = {{{0, dark ? 0.14 : 0.18}, {0.4, dark ? 0.055 : 0.07}, {1.0, 0}}};
    layout.tree = Rect::centered({treeX, kTreeCenterY}, kTreeBoxWidth, kTreeBoxHeight);
    // For a 600 wide couch the centre is -93.2 + 45 = -48.2, which puts art row 710 at y 45.
    layout.couch = Rect::centered({couchX, c * kCouchCenterRow / kCouchArtWidth + kFrontFeetY}, c, couchHeight);
    layout.treeShadow = {kLoginOliveTreeArtwork, 0.3, 0.32, 0.029, treeX, kTreeBoxWidth, kTreeBoxHeight, 414, 48};
    layout.couchShadow = {
        kLoginCouchArtwork, 0.26, 0.28, 0.015, couchX, c, couchHeight, kCouchArtFootRow * c / kCouchArtWidth,
        couchFeet};

    layout.ellipses = {
        {0.1, Rect::centered({treeX - 20, 53}, 118, 12), 3},
        {0.24, Rect::centered({treeX - 2, 46}, 80, 6), 2},
        {0.2, Rect::centered({couchX - 16, 55}, 0.91 * c, 12), 5},
    };
    for (const double side : {-1.0, 1.0}) {
        const double backFootX = couchX + 0.43 * side * c;
        layout.ellipses.push_back({0.24, Rect::centered({couchX + 0.388 * side * c, kFrontFeetY}, 0.035 * c, 3), 1});
        // The shift of 10 isn't multiplied by `side`, so this softer shade falls to the left of
        // both back feet, the way the cast shadows lean.
        layout.ellipses.push_back({0.16, Rect::centered({backFootX - 10, couchFeet + 3}, 0.085 * c, 6), 2.5});
        layout.ellipses.push_back({0.3, Rect::centered({backFootX, couchFeet}, 0.05 * c, 4), 1.2});
    }
    return layout;
}

}  // namespace rizi::account
