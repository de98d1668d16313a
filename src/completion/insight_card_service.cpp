#include "completion/insight_card_service.hpp"

#include <vector>

#include "base/uuid.hpp"

namespace rizi::completion {
namespace {

insights::InsightItem mockCardItem(std::string title) {
    return insights::InsightItem{Uuid::random(), std::move(title), std::nullopt, std::nullopt,
                                 std::nullopt,   std::nullopt,     false};
}

}  // namespace

Task<CompletionOutcome<std::pair<insights::InsightContent, CompletionAPIResult>>>
MockInsightCardService::generateInsight(insights::InsightTemplate insightTemplate, SessionAnalysisRequest /*session*/,
                                        InsightJobBinding /*binding*/) {
    insights::InsightContent content;
    if (insightTemplate.format == insights::InsightFormat::text) {
        content.text = "Example one\n\n\u2022 Example two";
    } else {
        content.items = std::vector<insights::InsightItem>{mockCardItem("Example one"), mockCardItem("Example two")};
    }
    CompletionAPIResult result;
    result.requestID = Uuid::random().toString();
    result.model = "mock-session-insights-v1";
    result.completionType = "custom_insight_card";
    co_return std::pair{std::move(content), std::move(result)};
}

}  // namespace rizi::completion
