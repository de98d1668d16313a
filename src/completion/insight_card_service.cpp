/*
 * Makes a card in one pass: the template is checked, the request runs as an insight job, and the
 * output is decoded against the format and the transcript's segment identifiers; the first failure
 * ends the pass.
 */
#include "completion/insight_card_service.hpp"

#include <vector>

#include "completion/insight_output_decoder.hpp"

namespace rizi::completion {

Task<CompletionOutcome<std::pair<model::InsightContent, CompletionAPIResult>>>
RemoteInsightCardService::generateInsight(model::InsightTemplate insightTemplate, SessionAnalysisRequest session,
                                          InsightJobBinding binding) {
    // An invalid template ends here, before any request is sent.
    if (auto message = insightTemplate.validationMessage()) {
        co_return fail(CompletionServiceError::serverError(std::move(*message)));
    }
    // Collected before `session` is moved into the request below; afterwards its transcript could
    // no longer be relied on.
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

}  // namespace rizi::completion
