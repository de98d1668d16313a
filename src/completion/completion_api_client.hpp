#pragma once

// The one gateway to the maker's language-model service. A caller hands it an encoded request
// body; the client adds the bearer token and the headers, sends it through the notebook's
// transport and turns statuses and the service's error envelope into CompletionServiceError.
//
// Two paths: `postCompletion`, one POST to "/v1/completion" answered in the same exchange, and
// `runInsightJob`, a job under an identifier the client makes ("/v1/insight-jobs/<id>"),
// submitted with POST, polled with GET and back-off, and resumed after a relaunch through
// InsightJobHandles. The typed operations build the body of each completion type.
//
// A cancelled task ends with CancelledError on both paths; a transfer the transport reports as
// cancelled ends as `cancelled`, never as a network error. Nothing here logs a token, a body or
// an answer.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/date.hpp"
#include "base/http_client.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "base/task.hpp"
#include "completion/completion_types.hpp"
#include "completion/insight_job_handles.hpp"
#include "transcription/speaker_decision.hpp"
#include "transcription/speaker_revision.hpp"
#include "vault/clinical_transport.hpp"

namespace rizi::completion {

// Limits and clock of the job path.
struct InsightPollingPolicy {
    double maximumDuration = 3600.0;  // seconds from the first attempt
    int maximumAttempts = 90;         // not negative; 0 gives the time-out failure at once
    // Suspends the calling task; throws CancelledError when the task is cancelled.
    std::function<Task<void>(double seconds)> sleep;
    std::function<Date()> now;
    std::function<double()> jitter;  // a factor for each wait

    // The workspace's policy: 3600 s, 90 attempts, sleeps on `clock`'s continuous time, its wall
    // clock, and a jitter drawn uniformly from 0.8 to 1.2 inclusive. `clock` outlives the policy.
    [[nodiscard]] static InsightPollingPolicy standard(Clock& clock);
};

// One emoji the facts board offers.
struct FactEmojiCatalogEntry {
    std::string id;
    std::string emoji;
    std::string name;
    friend bool operator==(const FactEmojiCatalogEntry&, const FactEmojiCatalogEntry&) = default;
};

inline constexpr std::size_t kCompletionBodyLimit = 1'048'576;     // 1 MiB
inline constexpr std::size_t kSpeakerDecisionBodyLimit = 262'144;  // 256 KiB
inline constexpr std::size_t kFactEmojiOutputLimit = 1'024;        // bytes of "output"
inline constexpr std::size_t kFactEmojiTextScalarLimit = 8'000;

struct CompletionAPIClient {
    using TokenProvider = std::function<Task<Result<std::string, std::string>>()>;
    using Transport = std::function<Task<Result<http::Response, vault::ClinicalTransportError>>(http::Request)>;

    // Gives the bearer token for the next request; its failure's sentence becomes
    // `notAuthenticated`.
    TokenProvider tokenProvider;
    Transport transport;
    std::string baseURL;  // an https origin without a trailing "/"
    std::shared_ptr<InsightJobHandles> insightJobs;
    InsightPollingPolicy polling;

    // The notebook's transport: `transport.data`. `transport` outlives every client using it.
    [[nodiscard]] static Transport clinicalTransport(vault::ClinicalTransport& transport);

    // One POST to "/v1/completion" (time-out 60 s), never retried. `sessionID` goes in
    // "X-Rerurud-Session-ID" when given.
    [[nodiscard]] Task<CompletionOutcome<CompletionAPIResult>> postCompletion(
        std::string body, std::optional<std::string> sessionID = std::nullopt) const;

    // The job path: the body is submitted under the job's identifier and polled until the
    // service answers, a final failure, the time-out failure or cancellation. Equal requests
    // (same origin, account, session, scope and body bytes) resume the same job.
    [[nodiscard]] Task<CompletionOutcome<CompletionAPIResult>> runInsightJob(
        std::string body, std::optional<std::string> sessionID = std::nullopt, InsightJobBinding binding = {}) const;

    // The "emoji" of the catalogue entry the service chose for a fact.
    [[nodiscard]] Task<CompletionOutcome<std::string>> chooseFactEmoji(
        std::string text, std::vector<FactEmojiCatalogEntry> catalog) const;

    // A fact analysis; `facts` is the encoded request object, sent under "facts".
    [[nodiscard]] Task<CompletionOutcome<CompletionAPIResult>> analyzeClientFacts(json::Json facts) const;

    // A custom card, as a job with sorted keys.
    [[nodiscard]] Task<CompletionOutcome<CompletionAPIResult>> requestCustomInsight(
        CustomInsightRequest request, InsightJobBinding binding = {}) const;

    // Which speaker label is the therapist and which the client; labels without a confident
    // answer are absent.
    [[nodiscard]] Task<CompletionOutcome<transcription::SpeakerNames>> requestSpeakerDecision(
        transcription::SpeakerDecisionRequest request) const;
};

// The sentences of the client's own failures.
inline constexpr std::string_view kInsightJobTimedOut =
    "This insight is taking longer than expected. Retry to check its progress.";
inline constexpr std::string_view kFactEmojiInputRefused =
    "Enter a fact of up to 8,000 characters, or choose an emoji manually.";
inline constexpr std::string_view kClientFactsTooLarge = "The transcript and facts exceed the analysis size limit.";
inline constexpr std::string_view kCustomInsightTooLarge = "This session exceeds the insight request size limit.";

// The body of a successful answer: "request_id", "model", "completion_type" and "output" as
// text, "usage" optional. Nothing when a required key is missing or of another type, or the
// usage fails its own checks.
[[nodiscard]] std::optional<CompletionAPIResult> decodeCompletionAPIResponse(std::string_view body);

// The glyph an emoji choice's output names: at most 1,024 bytes, {"emojiID": text}, looked up in
// `catalog` by exact id (the first entry wins); `decodingFailed` otherwise.
[[nodiscard]] CompletionOutcome<std::string> decodeChosenFactEmoji(const std::string& output,
                                                                   const std::vector<FactEmojiCatalogEntry>& catalog);

// Token counts in either spelling ("input_tokens" or "prompt_tokens", "output_tokens" or
// "completion_tokens", "emoji_cost_micros"), each within its range; nothing otherwise.
[[nodiscard]] std::optional<CompletionTokenUsage> decodeCompletionTokenUsage(const json::Json& usage);

// The hex SHA-256 of `baseURL` + identity + session + scope, then the body bytes.
[[nodiscard]] std::string insightJobKey(std::string_view baseURL, std::string_view accountIdentity,
                                        const std::optional<std::string>& sessionID,
                                        const std::optional<std::string>& scope, std::string_view body);

// The body of a custom card request, keys sorted at every level.
[[nodiscard]] Result<std::string, json::JsonError> encodeCustomInsightBody(const CustomInsightRequest& request);

// The body of a speaker decision, keys in the record's order ("therapistName", "clientName",
// "speakers", "transcript"); the session identifier travels in a header instead.
[[nodiscard]] Result<std::string, json::JsonError> encodeSpeakerDecisionBody(
    const transcription::SpeakerDecisionRequest& request);

}  // namespace rizi::completion
