/*
 * Picks colours by scheme and works out the geometry and bitmap of the textured wall. The scheme
 * functions build on one another: edges, borders and secondary text are the primary foreground at
 * some opacity, and the dark window, backdrop and card colours come from systemWindowBackground,
 * so a change to one of those bases reaches them all. The functions hold no state apart from the
 * wall bitmap, which is generated once and then shared.
 */
#include "ui_kit/warm_palette.hpp"

#include <algorithm>

namespace rizi::ui_kit {
namespace {
// These three numbers fix the whole pattern; changing any of them gives a different wall.
constexpr std::uint32_t kTextureSeed = 73;
constexpr std::uint32_t kTextureMultiplier = 1664525;
constexpr std::uint32_t kTextureIncrement = 1013904223;
constexpr std::uint32_t kDarkestGrey = 150;
// The largest remainder is 105, and 150 + 105 = 255 is the most a byte holds, so a larger spread
// would wrap to dark pixels.
constexpr std::uint32_t kGreySpread = 106;  // greys 150 ... 255

// Our own stand-ins for the desktop's colours (see the header).
constexpr Rgba kLightWindow = Rgba::fromBytes(236, 236, 236);
constexpr Rgba kDarkWindow = Rgba::fromBytes(45, 45, 45);
constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kWhite{1, 1, 1, 1};
// Secondary text in the light keeps 4.5:1 on the warm surfaces too (at 0.55 it read 4.4:1 on the
// palest of them), with room for antialiasing.
constexpr double kSecondaryOpacity = 0.58;
// Secondary text in the dark is a little brighter, so it keeps 4.5:1 on the dark glass of cards
// and sheets, not only on the window.
constexpr double kDarkSecondaryOpacity = 0.7;
constexpr Rgba kLightGlass{1, 1, 1, 0.55};
constexpr Rgba kDarkGlass{1, 1, 1, 0.12};
constexpr double kPressedGlassDensity = 1.5;
constexpr double kGlassEdgeOpacity = 0.1;
constexpr Rgba kDarkControl = Rgba::fromBytes(30, 30, 30);
}  // namespace

WallTexture WarmPalette::makeWallTexture() {
    WallTexture texture;
    std::uint32_t state = kTextureSeed;
    for (std::size_t offset = 0; offset < texture.rgba.size(); offset += WallTexture::bytesPerPixel) {
        // The first step gives 73 * 1664525 + 1013904223 = 1135414548, whose top byte is 67, so
        // the first pixel is grey 150 + 67 = 217.
        state = state * kTextureMultiplier + kTextureIncrement;  // modulo 2^32 by unsigned wrap-around
        // Takes the top byte because the low bits of a sequence modulo a power of two repeat after
        // short periods.
        const auto grey = static_cast<std::uint8_t>(kDarkestGrey + ((state >> 24) % kGreySpread));
        texture.rgba[offset] = grey;
        texture.rgba[offset + 1] = grey;
        texture.rgba[offset + 2] = grey;
        texture.rgba[offset + 3] = 255;
    }
    return texture;
}

const WallTexture& WarmPalette::wallTexture() {
    static const WallTexture texture = makeWallTexture();
    return texture;
}

Rgba WarmPalette::windowBackground(ColorScheme scheme) {
    return scheme == ColorScheme::light ? wallColor : systemWindowBackground(scheme);
}

Rgba systemWindowBackground(ColorScheme scheme) {
    return scheme == ColorScheme::light ? kLightWindow : kDarkWindow;
}

Rgba primaryForeground(ColorScheme scheme) {
    return scheme == ColorScheme::light ? kBlack : kWhite;
}

Rgba secondaryForeground(ColorScheme scheme) {
    // The opacity lets the surface behind show through, so the contrast depends on that surface as
    // well as on this value.
    return primaryForeground(scheme).withOpacity(scheme == ColorScheme::dark ? kDarkSecondaryOpacity
                                                                             : kSecondaryOpacity);
}

Rgba glassFill(ColorScheme scheme, bool pressed) {
    const Rgba glass = scheme == ColorScheme::light ? kLightGlass : kDarkGlass;
    return pressed ? glass.withOpacity(kPressedGlassDensity) : glass;
}

Rgba glassEdge(ColorScheme scheme) {
    return primaryForeground(scheme).withOpacity(kGlassEdgeOpacity);
}

Rgba controlBackground(ColorScheme scheme) {
    return scheme == ColorScheme::light ? kWhite : kDarkControl;
}

// Radii follow the longer side, and right-to-left swaps only the x positions. For 800 by 600 left
// to right, the highlight sits at (800, 0) with radius 0.85 * 800 = 680 and the shade at (0, 600)
// with radius 640.
WallMaterialLayout wallMaterialLayout(double width, double height, bool rightToLeft) {
    const double longer = std::max(width, height);
    const double trailingX = rightToLeft ? 0 : width;
    const double leadingX = rightToLeft ? width : 0;
    return WallMaterialLayout{
        .highlight = RadialGlow{trailingX, 0, kWallHighlightReach * longer, kWallHighlightColor},
        .shade = RadialGlow{leadingX, height, kWallShadeReach * longer, kWallShadeColor},
    };
}

WorkspaceBackdrop workspaceBackdrop(ColorScheme scheme, bool reduceTransparency) {
    if (scheme == ColorScheme::light) return WorkspaceBackdrop{true, WarmPalette::wallColor, std::nullopt};
    return WorkspaceBackdrop{false, systemWindowBackground(scheme),
                             reduceTransparency ? std::nullopt : std::optional<double>(kAccentWashOpacity)};
}

Rgba contentSurfaceFallback(ColorScheme scheme) {
    // In the dark the window colour is laid on at 0.45, so a card still lets the backdrop through.
    return scheme == ColorScheme::light ? WarmPalette::surfaceColor
                                        : systemWindowBackground(scheme).withOpacity(kDarkSurfaceOpacity);
}

Rgba contentSurfaceBorder(ColorScheme scheme) {
    // Black in the light scheme and white in the dark, so the hairline stands out from the card in
    // both.
    return primaryForeground(scheme).withOpacity(kContentSurfaceBorderOpacity);
}

}  // namespace rizi::ui_kit
