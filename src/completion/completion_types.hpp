#pragma once

// What every language-model request shares: the error with its sentences, the answer handed to
// callers and the token counts the service reports; the request of a custom card and the card
// service that sends it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "base/task.hpp"
#include "completion/session_analysis_request.hpp"
#include "model/insight_envelope.hpp"
#include "model/insight_template.hpp"

namespace rizi::completion {

enum class CompletionErrorKind {
    serverError,   // the service's (or our own) sentence, in `text`
    networkError,  // "Network error: " + `text`
    invalidURL,
    invalidResponse,
    decodingFailed,
    liveFactsBudgetExhausted,
    liveFactsPeriodicBudgetExhausted,
    rateLimitExceeded,
    // The request was given up and nobody is waiting for an answer: the account changed under a
    // job, the transfer was stopped, the session changed meanwhile. Never shown. (A cancelled
    // task throws CancelledError instead, as everywhere in the runtime.)
    cancelled,
    // The token provider had no token for this account; its sentence in `text`.
    notAuthenticated,
};

struct CompletionServiceError {
    CompletionErrorKind kind = CompletionErrorKind::invalidResponse;
    std::string text;  // only for serverError, networkError and notAuthenticated

    [[nodiscard]] static CompletionServiceError serverError(std::string message) {
        return {CompletionErrorKind::serverError, std::move(message)};
    }
    [[nodiscard]] static CompletionServiceError networkError(std::string message) {
        return {CompletionErrorKind::networkError, std::move(message)};
    }
    [[nodiscard]] static CompletionServiceError of(CompletionErrorKind kind) { return {kind, {}}; }

    // The error an answer outside 200..299 stands for, from its body's error envelope
    // {"error": {"code", "message"}}: three codes have their own case (matched exactly), any
    // other code is a server error with the message; an unreadable body is
    // "The completion API returned an error.".
    [[nodiscard]] static CompletionServiceError fromErrorBody(std::string_view body);

    // The sentence a person reads.
    [[nodiscard]] std::string description() const;

    friend bool operator==(const CompletionServiceError&, const CompletionServiceError&) = default;
};

template <class T>
using CompletionOutcome = Result<T, CompletionServiceError>;

// Token counts of one answer (decoded only). Either spelling of the counts is accepted.
struct CompletionTokenUsage {
    std::int64_t input = 0;
    std::int64_t output = 0;
    bool outputReported = false;
    std::int64_t emojiCostMicros = 0;
    friend bool operator==(const CompletionTokenUsage&, const CompletionTokenUsage&) = default;
};

// One successful answer, as callers see it.
struct CompletionAPIResult {
    std::string requestID;
    std::string model;
    std::string completionType;
    std::string output;
    std::optional<CompletionTokenUsage> usage;
    friend bool operator==(const CompletionAPIResult&, const CompletionAPIResult&) = default;
};

// What a caller binds around an insight job. `scope` is folded into the job key (cards with
// otherwise equal requests get their own jobs); `generation` decides whether a job that already
// delivered may be answered again (only for the same generation).
struct InsightJobBinding {
    std::optional<std::string> scope;
    std::optional<std::string> generation;
};

// The request of one custom card; always sent with sorted keys ("format", "prompt", "session").
struct CustomInsightRequest {
    std::string prompt;
    model::InsightFormat format = model::InsightFormat::text;
    SessionAnalysisRequest session;
};

// Makes one card's content from a template and a session's transcript.
class InsightCardServicing {
public:
    virtual ~InsightCardServicing() = default;
    [[nodiscard]] virtual Task<CompletionOutcome<std::pair<model::InsightContent, CompletionAPIResult>>>
    generateInsight(model::InsightTemplate insightTemplate, SessionAnalysisRequest session,
                    InsightJobBinding binding) = 0;
};

}  // namespace rizi::completion
