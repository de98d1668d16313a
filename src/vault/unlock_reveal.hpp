#pragma once

// The hand-over from the vault screen to the window's reveal once an unlock has opened the
// notebook: the card's size (where the card-shaped hole starts), whether the hole is growing
// now, and how it should be drawn. The vault screen makes, updates and clears it; the window's
// cover follows it.

#include <algorithm>

#include "ui_kit/color.hpp"
#include "vault/vault_card_style.hpp"

namespace rizi::vault {

struct UnlockRevealState {
    CardSize cardSize;
    bool revealing = false;     // false: the hole has the card's size; true: it has grown past the window
    bool reduceMotion = false;  // as it was when the state was made
    ui_kit::ColorScheme colorScheme = ui_kit::ColorScheme::light;
    friend constexpr bool operator==(const UnlockRevealState&, const UnlockRevealState&) = default;
};

// The reveal's motion: the hole (and the vault screen's card) grows along the curve (0.4, 0)
// (0.2, 1) over 0.8 s, or with reduced motion everything fades out over an ease-out of 0.3 s.
struct UnlockRevealTiming {
    static constexpr double curveX1 = 0.4;
    static constexpr double curveY1 = 0.0;
    static constexpr double curveX2 = 0.2;
    static constexpr double curveY2 = 1.0;
    static constexpr double seconds = 0.8;
    static constexpr double reducedSeconds = 0.3;
};

// How far the card (and the hole) is scaled at the end of the reveal: 1.15 times what it takes
// for the card to cover the window in both directions, so the hole's corners pass the window's.
[[nodiscard]] constexpr double unlockRevealScale(CardSize window, CardSize card) {
    return 1.15 * std::max(window.width / std::max(card.width, 1.0), window.height / std::max(card.height, 1.0));
}

}  // namespace rizi::vault
