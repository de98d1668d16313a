#include "completion/insight_card_service.hpp"

#include <vector>

#include "base/uuid.hpp"
#include "completion/insight_output_decoder.hpp"

namespace rizi::completion {
namespace {

insights::InsightItem mockCardItem(std::string title) {
    return insights::InsightItem{Uuid::random(), std::move(title), std::nullopt, std::nullopt,
                                 std::nullopt,   std::nullopt,     false};
}

}  // namespace

Task<CompletionOutcome<std::pair<insights::InsightContent, CompletionAPIResult>>>
RemoteInsightCardService::generateInsight(insights::InsightTemplate insightTemplate, SessionAnalysisRequest session,
                                          InsightJobBinding binding) {
    if (auto message = insightTemplate.validationMessage()) {
        co_return fail(CompletionServiceError::serverError(std::move(*message)));
    }
    std::set<std::string> segmentIDs;
    for (const auto& row : session.transcript) segmentIDs.insert(row.segmentId);
    const auto format = insightTemplate.format;
    CustomInsightRequest request{
        .prompt = std::move(insightTemplate.prompt), .format = format, .session = std::move(session)};
    auto result = co_await client_.requestCustomInsight(std::move(request), std::move(binding));
    if (!result) co_return fail(result.error());
    auto content = InsightOutputDecoder::decode(result->output, format, segmentIDs);
    if (!content) co_return fail(content.error());
    co_return std::pair{std::move(*content), std::move(*result)};
}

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
