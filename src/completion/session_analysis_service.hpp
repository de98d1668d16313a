#pragma once

// The session-insights request: a session's transcript in, a summary with key points, due dates
// and action items out. The remote service runs it as an insight job.

#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/task.hpp"
#include "completion/completion_api_client.hpp"
#include "completion/completion_types.hpp"
#include "completion/session_analysis_request.hpp"
#include "model/session_analysis_records.hpp"

namespace rizi::completion {

class SessionAnalysisServicing {
public:
    virtual ~SessionAnalysisServicing() = default;
    [[nodiscard]] virtual Task<CompletionOutcome<model::SessionAnalysisResponse>> analyze(
        SessionAnalysisRequest request) = 0;
};

class RemoteSessionAnalysisService final : public SessionAnalysisServicing {
public:
    // `clock` dates the response.
    RemoteSessionAnalysisService(CompletionAPIClient client, Clock& clock)
        : client_(std::move(client)), clock_(&clock) {}
    [[nodiscard]] Task<CompletionOutcome<model::SessionAnalysisResponse>> analyze(
        SessionAnalysisRequest request) override;

    // The job body: one user message holding the request's JSON, all with sorted keys so that
    // the same request always makes the same bytes (and so resumes the same job).
    [[nodiscard]] static CompletionOutcome<std::string> jobBody(const SessionAnalysisRequest& request);
    // The model's output as an analysis: fence removed, trimmed, decoded; decodingFailed otherwise.
    [[nodiscard]] static CompletionOutcome<model::SessionAnalysis> decodeOutput(std::string_view output);

private:
    CompletionAPIClient client_;
    Clock* clock_;
};

// The text inside a Markdown code fence (the first and last fence lines dropped), or the text
// trimmed when it does not open with one.
[[nodiscard]] std::string unwrapCodeFence(std::string_view text);

}  // namespace rizi::completion
