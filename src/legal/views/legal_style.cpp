/*
 * Picks a fixed blue or red by colour scheme; a scheme other than dark gets the light variant.
 */
#include "legal/views/legal_style.hpp"

namespace rizi::legal {

ui_kit::Rgba systemBlue(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::dark ? ui_kit::Rgba{0.04, 0.52, 1.0, 1} : ui_kit::Rgba{0.0, 0.48, 1.0, 1};
}

ui_kit::Rgba systemRed(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::dark ? ui_kit::Rgba{1.0, 0.27, 0.23, 1} : ui_kit::Rgba{1.0, 0.23, 0.19, 1};
}

}  // namespace rizi::legal
