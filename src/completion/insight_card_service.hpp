#pragma once

// The card services behind InsightCardServicing. The mock answers at once with fixed sample
// content and sends nothing; the card generation holds it until a notebook opens and the
// remote service takes its place.

#include <utility>

#include "completion/completion_types.hpp"

namespace rizi::completion {

class MockInsightCardService final : public InsightCardServicing {
public:
    // Ignores the session and does not check the template: a text card gets "Example one",
    // an empty line and "• Example two"; a checklist of either kind gets the items "Example one"
    // and "Example two". The result names the model "mock-session-insights-v1", the type
    // "custom_insight_card", a new upper-case request identifier, no output and no usage.
    [[nodiscard]] Task<CompletionOutcome<std::pair<insights::InsightContent, CompletionAPIResult>>> generateInsight(
        insights::InsightTemplate insightTemplate, SessionAnalysisRequest session, InsightJobBinding binding) override;
};

}  // namespace rizi::completion
