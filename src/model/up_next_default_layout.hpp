#pragma once

// The layout of a client's preparation board when nothing usable is stored for it: the account's
// default preparation layout, else the four up-next cards in their standard places.

#include <optional>
#include <string>
#include <string_view>

#include "model/session_tile_layout.hpp"

namespace rizi::model {

// "com.varnel.zudovadudod.up-next-defaults.<account as stored, or local>".
[[nodiscard]] std::string upNextDefaultsKey(std::optional<std::string_view> account);

// Homework top left, what's ahead beside it over two columns, circle back below over two
// columns, client requests bottom right; tinted purple, clear, green and yellow; each labelled
// with its template's title.
[[nodiscard]] const SessionTileLayout& standardUpNextLayout();

// `data` when it reads as a layout in the current form that is valid and has no transcript
// tile; otherwise the standard preparation layout.
[[nodiscard]] SessionTileLayout upNextDefaultLayout(std::string_view data);

}  // namespace rizi::model
