#pragma once

// Colours as the interface kit keeps them: sRGB components from 0 to 1 with an opacity, so the
// palette's exact values (231/255 and so on) survive until a view turns them into QColors.

namespace rizi::ui_kit {

enum class ColorScheme { light, dark };

struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    [[nodiscard]] static constexpr Rgba fromBytes(int red, int green, int blue) {
        return Rgba{red / 255.0, green / 255.0, blue / 255.0, 1.0};
    }
    // The same colour drawn at `opacity` (multiplies the opacity it already has).
    [[nodiscard]] constexpr Rgba withOpacity(double opacity) const { return Rgba{red, green, blue, alpha * opacity}; }

    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// `top` drawn over the opaque `bottom`: the opaque colour that shows.
[[nodiscard]] Rgba composited(const Rgba& top, const Rgba& bottom);
// The relative luminance of an opaque sRGB colour, 0 for black to 1 for white (WCAG 2).
[[nodiscard]] double relativeLuminance(const Rgba& color);
// The contrast ratio of two opaque colours, from 1 (the same) to 21 (black and white); text
// needs at least 4.5 to its background (WCAG 2, level AA).
[[nodiscard]] double contrastRatio(const Rgba& first, const Rgba& second);
inline constexpr double kTextContrastMinimum = 4.5;

}  // namespace rizi::ui_kit
