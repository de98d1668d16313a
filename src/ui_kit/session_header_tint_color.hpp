#pragma once

// The colours of a tile's header band, from the product's palette.

#include <optional>

#include "model/session_header_tint.hpp"
#include "ui_kit/color.hpp"

namespace rizi::ui_kit {

// The band's colour at full opacity; none for clear.
[[nodiscard]] std::optional<Rgba> sessionHeaderTintColor(model::SessionHeaderTint tint);

}  // namespace rizi::ui_kit
