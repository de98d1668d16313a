#pragma once

// The measures, colours and timings of the notebook's lock card: the one card in the middle of
// the window while the notebook is locked, which the vault screen, the closing doors and the
// unlock reveal all draw at the same size and place. Points are the views' logical pixels.

#include "ui_kit/color.hpp"

namespace rizi::vault {

struct CardSize {
    double width = 0;
    double height = 0;
    friend constexpr bool operator==(const CardSize&, const CardSize&) = default;
};

struct VaultCardStyle {
    static constexpr double width = 440;  // margins included
    static constexpr double margin = 36;  // between the surface's edge and the content
    static constexpr double contentWidth = width - 2 * margin;
    static constexpr double cornerRadius = 28;  // surface, checkmark ring and reveal hole
    static constexpr double spacing = 24;       // between the content's rows
    static constexpr double titleSpacing = 8;   // between a title and its message
    // What the screen assumes until it has laid its card out once.
    static constexpr CardSize defaultSize{440, 360};

    // Type sizes: title, body, callout (errors) and caption.
    static constexpr double titleSize = 17;
    static constexpr double bodySize = 13;
    static constexpr double calloutSize = 12;
    static constexpr double captionSize = 10;

    // The lock (and the standard card's icon) drawn like a 38-point light glyph.
    static constexpr double iconPointSize = 38;

    // The prominent button: a capsule of the large control size, its label 13-point semibold
    // white with 6 points beside it inside the button's own padding.
    static constexpr double buttonHeight = 36;
    static constexpr double buttonLabelSize = 13;
    static constexpr double buttonPadding = 14 + 6;

    static constexpr double progressSide = 16;  // the small progress indicator

    // The lock's scale follows a spring; the plate under the steel cross-fades into glass.
    static constexpr double lockScaleResponse = 0.32;
    static constexpr double lockScaleDamping = 0.6;
    static constexpr double steelCrossFadeSeconds = 0.7;

    // The screen's backdrop: the window colour as a gradient, this much lighter at the top.
    static constexpr double backdropTopLift = 0.06;

    // The unlock confirmation: a ring along the card's edge and a 64-point check.
    static constexpr double checkmarkRingWidth = 2;
    static constexpr double checkmarkPointSize = 64;
    static constexpr double checkmarkEntryScale = 0.65;
};

// The system's blue (the lock, the unlock confirmation) and red (error lines).
[[nodiscard]] constexpr ui_kit::Rgba vaultBlue(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::light ? ui_kit::Rgba::fromBytes(0, 122, 255)
                                                : ui_kit::Rgba::fromBytes(10, 132, 255);
}
[[nodiscard]] constexpr ui_kit::Rgba vaultRed(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::light ? ui_kit::Rgba::fromBytes(255, 59, 48)
                                                : ui_kit::Rgba::fromBytes(255, 69, 58);
}

}  // namespace rizi::vault
