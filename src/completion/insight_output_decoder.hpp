#pragma once

// Turns a card job's model output into card content: a text card's text, or a checklist's
// items, each checked against the card's format and the session's transcript segments.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "completion/completion_types.hpp"
#include "model/insight_envelope.hpp"
#include "model/insight_template.hpp"

namespace rizi::completion {

// The most items a checklist answer may hold.
inline constexpr std::size_t kMaxInsightOutputItems = 30;

struct InsightOutputDecoder {
    // The output is a JSON object with "text" (a text card) or "items" (a checklist), a null
    // member counting as absent and unknown members ignored. Texts and dates are kept as
    // received, untrimmed; every item gets a new identifier. Anything that does not fit the
    // format, or names a segment outside `segmentIDs`, fails with decodingFailed.
    [[nodiscard]] static CompletionOutcome<model::InsightContent> decode(std::string_view output,
                                                                         model::InsightFormat format,
                                                                         const std::set<std::string>& segmentIDs);
};

}  // namespace rizi::completion
