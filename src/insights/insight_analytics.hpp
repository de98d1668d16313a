#pragma once

// The analytics properties of templates, cards and sessions, and the short category of a
// generation failure. Prompts, texts and titles never become properties: only identifiers,
// kinds, states and counts do.

#include <string_view>

#include "completion/completion_types.hpp"
#include "model/insight_envelope.hpp"
#include "platform/analytics.hpp"

namespace rizi::model {
class TranscriptionSession;
}

namespace rizi::insights {

// "template_id", "card_type", "output_format", "color", "runs_by_default",
// "prompt_character_count".
[[nodiscard]] platform::AnalyticsProperties templateProperties(const model::InsightTemplate& insightTemplate);
// The snapshot's template properties with the card's own "template_id" (none when detached),
// "card_id", "is_detached", "card_state", "item_count" and "item_type".
[[nodiscard]] platform::AnalyticsProperties cardProperties(const model::SessionInsightCard& card);
// "session_id" and "session_state" ("active" or "completed").
[[nodiscard]] platform::AnalyticsProperties sessionProperties(const model::TranscriptionSession& session);
// "server", "network", "configuration", "invalid_response", "invalid_output",
// "live_facts_budget", "rate_limit", or "analysis" for anything else.
[[nodiscard]] std::string_view errorCategory(const completion::CompletionServiceError& error);

}  // namespace rizi::insights
