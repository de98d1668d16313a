#pragma once

// The pieces of a snapshot's JSON that its tree form (snapshot.cpp) and its text form
// (snapshot_text.cpp) read alike, so both accept and refuse exactly the same values.

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "model/snapshot.hpp"

namespace rizi::model::detail {

// The value of a [tag, value] pair; an unknown tag fails.
[[nodiscard]] AttributeValue decodeTaggedValue(std::string_view tag, const json::Json& value,
                                               json::DecodeContext& context);

// "Entity/KEY" in the snapshot's own store.
[[nodiscard]] PersistentIdentifier decodeReference(std::string_view text, const OptionalName& store,
                                                   json::DecodeContext& context);

}  // namespace rizi::model::detail
