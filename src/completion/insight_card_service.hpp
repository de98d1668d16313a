#pragma once

// The card service behind InsightCardServicing: the template checked, the card asked for as an
// insight job, the answer decoded for the template's format.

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
    [[nodiscard]] Task<CompletionOutcome<std::pair<model::InsightContent, CompletionAPIResult>>> generateInsight(
        model::InsightTemplate insightTemplate, SessionAnalysisRequest session, InsightJobBinding binding) override;

private:
    CompletionAPIClient client_;
};

}  // namespace rizi::completion
