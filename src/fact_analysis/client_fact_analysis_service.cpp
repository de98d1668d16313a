/*
 * Sends a fact analysis request through the completion client and hands back an answer already
 * held against that same request. The path is encode, send, decode, validate, and the first
 * failure ends it; the emoji choice goes straight through.
 */
#include "fact_analysis/client_fact_analysis_service.hpp"

namespace rizi::fact_analysis {

Task<completion::CompletionOutcome<ClientFactAnalysisOutput>> RemoteClientFactAnalysisService::analyze(
    ClientFactAnalysisRequest request) {
    auto body = encodeFactAnalysisRequest(request);
    auto answer = co_await client_.analyzeClientFacts(std::move(body));
    if (!answer) co_return fail(std::move(answer).error());
    auto output = ClientFactAnalysisOutput::decode(answer->output);
    if (!output) co_return output;
    // Checked here too, so that no caller ever sees an answer that breaks a limit.
    auto checked = output->validated(request);
    if (!checked) co_return fail(std::move(checked).error());
    // The suggestions built by the check are dropped; the caller gets the decoded answer itself.
    co_return output;
}

Task<completion::CompletionOutcome<std::string>> RemoteClientFactAnalysisService::selectEmoji(
    std::string text, std::vector<FactEmojiCatalogEntry> catalog) {
    co_return co_await client_.chooseFactEmoji(std::move(text), std::move(catalog));
}

}  // namespace rizi::fact_analysis
