/*
 * Runs a session analysis as a job of the completion client. The request is packed into a job
 * body, the job's output is stripped of a code fence and decoded, and the analysis is returned
 * with the hash of the rows it was made from. Each step stops at its first error, and the client's
 * own errors are passed on unchanged.
 */
#include "completion/session_analysis_service.hpp"

#include <vector>

#include "base/json.hpp"
#include "base/unicode.hpp"

namespace rizi::completion {

namespace {

// `substr` from position 0 accepts lines shorter than three characters, so an empty line simply
// compares unequal.
bool opensFence(std::string_view line) {
    return line.substr(0, 3) == "```";
}

model::SessionAnalysisResponse responseFor(const SessionAnalysisRequest& request, std::string generatedAt,
                                           std::string model, model::SessionAnalysis analysis) {
    return model::SessionAnalysisResponse{
        .schemaVersion = 1,
        .generatedAt = std::move(generatedAt),
        .model = std::move(model),
        .transcriptHash = SessionAnalysisRequest::transcriptHash(request.transcript),
        .analysis = std::move(analysis),
    };
}

}  // namespace

// Drops the whole first line when it opens a fence, language word included, and the last line when
// it starts with one. Text that does not begin with a fence is only trimmed. The line views point
// into `trimmed`, which must stay unchanged until they are joined.
std::string unwrapCodeFence(std::string_view text) {
    std::string trimmed = unicode::trimmingWhitespaceAndNewlines(text);
    if (!opensFence(trimmed)) return trimmed;
    std::vector<std::string_view> lines;
    std::string_view rest = trimmed;
    while (true) {
        const auto newline = rest.find('\n');
        lines.push_back(rest.substr(0, newline));
        if (newline == std::string_view::npos) break;
        rest.remove_prefix(newline + 1);
    }
    if (!lines.empty() && opensFence(lines.front())) lines.erase(lines.begin());
    // The list can be empty by now, when the fence was the only line, so `back()` needs the check.
    if (!lines.empty() && opensFence(lines.back())) lines.pop_back();
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

// The request travels as JSON text inside the message's "content" string, so it is encoded twice.
// Sorted keys give equal requests the same body text.
CompletionOutcome<std::string> RemoteSessionAnalysisService::jobBody(const SessionAnalysisRequest& request) {
    auto requestText = json::dumpSortedKeys(json::Codec<SessionAnalysisRequest>::encode(request));
    // Text that is not UTF-8 cannot be encoded at all; either way nothing is sent.
    if (!requestText || !unicode::isWellFormedUtf8(*requestText)) {
        return fail(CompletionServiceError::of(CompletionErrorKind::invalidResponse));
    }
    json::Json message = json::Json::object();
    message["role"] = "user";
    message["content"] = std::move(*requestText);
    json::Json body = json::Json::object();
    body["completion_type"] = "session_insights";
    body["json_mode"] = true;
    body["messages"] = json::Json::array({std::move(message)});
    auto encoded = json::dumpSortedKeys(body);
    if (!encoded) return fail(CompletionServiceError::of(CompletionErrorKind::invalidResponse));
    return std::move(*encoded);
}

CompletionOutcome<model::SessionAnalysis> RemoteSessionAnalysisService::decodeOutput(std::string_view output) {
    // Trimmed again because blank lines just inside the fence survive the unwrapping.
    const std::string text = unicode::trimmingWhitespaceAndNewlines(unwrapCodeFence(output));
    auto parsed = json::parse(text);
    if (!parsed) return fail(CompletionServiceError::of(CompletionErrorKind::decodingFailed));
    auto analysis = json::decode<model::SessionAnalysis>(*parsed);
    if (!analysis) return fail(CompletionServiceError::of(CompletionErrorKind::decodingFailed));
    return std::move(*analysis);
}

Task<CompletionOutcome<model::SessionAnalysisResponse>> RemoteSessionAnalysisService::analyze(
    SessionAnalysisRequest request) {
    auto body = jobBody(request);
    if (!body) co_return fail(body.error());
    // `request` itself is not moved away, since its transcript is hashed after the job has
    // finished.
    auto result = co_await client_.runInsightJob(std::move(*body), request.sessionId, InsightJobBinding{});
    if (!result) co_return fail(result.error());
    auto analysis = decodeOutput(result->output);
    if (!analysis) co_return fail(analysis.error());
    // The time stamp is taken once the output has been decoded, not when the job was submitted.
    co_return responseFor(request, iso8601(clock_->now()), result->model, std::move(*analysis));
}

}  // namespace rizi::completion
