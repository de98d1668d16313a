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

}  // namespace rizi::ui_kit
