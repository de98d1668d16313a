#pragma once

// The program's warm, paper-like look: a few fixed sRGB colours, the generated wall texture and
// the rules that pick colours by colour scheme. Light gets the warm palette; dark falls back to
// the desktop's plain window colour, so nothing warm ever shows in the dark scheme.

#include <array>
#include <cstdint>
#include <optional>

#include "ui_kit/color.hpp"

namespace rizi::ui_kit {

// The texture's bitmap: 160 by 160 pixels (and points), red, green, blue, alpha per pixel,
// rows top to bottom without padding.
struct WallTexture {
    static constexpr int width = 160;
    static constexpr int height = 160;
    static constexpr int bytesPerPixel = 4;
    static constexpr int bytesPerRow = width * bytesPerPixel;

    std::array<std::uint8_t, static_cast<std::size_t>(bytesPerRow) * height> rgba{};
};

struct WarmPalette {
    static constexpr Rgba wallColor = Rgba::fromBytes(231, 213, 202);     // E7D5CA
    static constexpr Rgba surfaceColor = Rgba::fromBytes(240, 226, 216);  // F0E2D8

    // The same on every launch and every machine: a linear congruential sequence seeded with
    // 73 gives each pixel an opaque grey between 150 and 255.
    [[nodiscard]] static WallTexture makeWallTexture();
    // Made once per process on first use (safe against concurrent first use) and kept in static
    // storage, so it cannot fail to allocate.
    [[nodiscard]] static const WallTexture& wallTexture();

    // The wall colour in the light scheme, the desktop's window colour otherwise.
    [[nodiscard]] static Rgba windowBackground(ColorScheme scheme);
};

// Colours the desktop would give on another platform. This program does not read them from the
// desktop theme: they are fixed values of our own, so a light Qt palette can never leak into
// the dark scheme and rendering is the same on every machine.
[[nodiscard]] Rgba systemWindowBackground(ColorScheme scheme);
[[nodiscard]] Rgba primaryForeground(ColorScheme scheme);
[[nodiscard]] Rgba secondaryForeground(ColorScheme scheme);
// The glass material, drawn as a translucent tinted fill with a faint edge; pressed glass (an
// interactive control held down) is a little denser.
[[nodiscard]] Rgba glassFill(ColorScheme scheme, bool pressed = false);
[[nodiscard]] Rgba glassEdge(ColorScheme scheme);
// The opaque fill of a control that stands in for glass under Reduce Transparency.
[[nodiscard]] Rgba controlBackground(ColorScheme scheme);

// The textured wall, back to front: the wall colour, a warm glow from the top-trailing corner,
// a brown shade from the bottom-leading corner (each fading to clear), then the texture tiled
// at its natural size, unsmoothed, multiplied in at a faint opacity.
struct RadialGlow {
    double centerX = 0;
    double centerY = 0;
    double endRadius = 0;
    Rgba color;  // at the centre; the gradient ends in the same colour fully transparent
};

struct WallMaterialLayout {
    RadialGlow highlight;  // top-trailing
    RadialGlow shade;      // bottom-leading
};

inline constexpr Rgba kWallHighlightColor{1.0, 0.96, 0.90, 0.14};
inline constexpr Rgba kWallShadeColor{0.43, 0.31, 0.24, 0.09};
inline constexpr double kWallHighlightReach = 0.85;  // of the longer side
inline constexpr double kWallShadeReach = 0.8;
inline constexpr double kWallTextureOpacity = 0.055;

[[nodiscard]] WallMaterialLayout wallMaterialLayout(double width, double height, bool rightToLeft = false);

// The backdrop behind the workspace screens: the textured wall in the light scheme (Reduce
// Transparency changes nothing there); otherwise the window colour with a faint accent wash
// from the top-leading to the bottom-trailing corner, left out under Reduce Transparency.
struct WorkspaceBackdrop {
    bool showsWallMaterial = false;
    Rgba base;
    std::optional<double> accentWashOpacity;
};

inline constexpr double kAccentWashOpacity = 0.055;

[[nodiscard]] WorkspaceBackdrop workspaceBackdrop(ColorScheme scheme, bool reduceTransparency);

// A card on the backdrop: the fallback fill behind it and the hairline drawn inside its edge.
inline constexpr double kContentSurfaceBorderWidth = 1;
inline constexpr double kDarkSurfaceOpacity = 0.45;
inline constexpr double kContentSurfaceBorderOpacity = 0.05;

[[nodiscard]] Rgba contentSurfaceFallback(ColorScheme scheme);
[[nodiscard]] Rgba contentSurfaceBorder(ColorScheme scheme);

}  // namespace rizi::ui_kit
