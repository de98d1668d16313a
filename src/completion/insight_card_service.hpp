#pragma once

// The card services behind InsightCardServicing. The mock answers at once with fixed sample
// content and sends nothing; the card generation holds it until a notebook opens and the
// remote service takes its place.

#include <utility>

#include "completion/completion_api_client.hpp"
#include "completion/completion_types.hpp"

namespace rizi::completion {

// Checks the template, sends a custom card job and decodes the model's output into the
// template's format. A decoding failure comes after the job delivered, so the same request in
// the same generation is answered from that job again.
class RemoteInsightCardService final : public InsightCardServicing {
public:
    explicit RemoteInsightCardService(CompletionAPIClient client) : client_(std::move(client)) {}
    [[nodiscard]] Task<CompletionOutcome<std::pair<insights::InsightContent, CompletionAPIResult>>> generateInsight(
        insights::InsightTemplate insightTemplate, SessionAnalysisRequest session, InsightJobBinding binding) override;

private:
    CompletionAPIClient client_;
};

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
