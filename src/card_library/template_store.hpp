#pragma once

// Storing a card template edited on a board: a built-in session kind keeps the account's
// prompt and title; any other template goes into the account's card-library list (the JSON
// array of templates stored under the library key in the encrypted preferences).

#include <optional>
#include <string>
#include <string_view>

#include "model/insight_template.hpp"
#include "model/preferences_store.hpp"

namespace rizi::card_library {

// False, storing nothing, when the template fails its validation, or when the stored library
// cannot be read: writing a new list over it would lose every template it holds. Otherwise the
// template replaces the library's entry with its id, or is appended, and true.
bool saveTemplate(const insights::InsightTemplate& edited, const std::optional<std::string>& owner,
                  std::string_view libraryKey, model::PreferencesStore& preferences);

}  // namespace rizi::card_library
