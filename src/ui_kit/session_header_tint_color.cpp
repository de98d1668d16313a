/*
 * Turns a header tint into a fixed, fully opaque colour, or into no colour for `clear`, so callers
 * must handle an empty result.
 */
#include "ui_kit/session_header_tint_color.hpp"

namespace rizi::ui_kit {

std::optional<Rgba> sessionHeaderTintColor(model::SessionHeaderTint tint) {
    switch (tint) {
        case model::SessionHeaderTint::clear:
            return std::nullopt;
        case model::SessionHeaderTint::red:
            return Rgba{0.78, 0.28, 0.27, 1.0};
        case model::SessionHeaderTint::orange:
            return Rgba{0.86, 0.49, 0.22, 1.0};
        case model::SessionHeaderTint::yellow:
            return Rgba{0.90, 0.72, 0.23, 1.0};
        case model::SessionHeaderTint::green:
            return Rgba{0.30, 0.59, 0.41, 1.0};
        case model::SessionHeaderTint::blue:
            return Rgba{0.32, 0.52, 0.76, 1.0};
        case model::SessionHeaderTint::purple:
            return Rgba{0.56, 0.40, 0.72, 1.0};
    }
    // Reached only when `tint` holds a value that has no case above; such a value gives no colour,
    // as `clear` does.
    return std::nullopt;
}

}  // namespace rizi::ui_kit
