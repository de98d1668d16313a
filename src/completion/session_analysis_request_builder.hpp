#pragma once

// How a session's transcript becomes the request the language-model service receives: request
// rows from transcript items, the request of a whole session, the client's fact texts, and the
// preparation of a session's request off the main thread under the shared analysis limiter, with
// stamp checks so that a result is only ever returned for the transcript state it was made from.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/date.hpp"
#include "base/executor.hpp"
#include "base/task.hpp"
#include "base/work_limiter.hpp"
#include "completion/completion_types.hpp"
#include "completion/session_analysis_request.hpp"
#include "model/transcript_values.hpp"

namespace rizi::model {
class TranscriptionSession;
}

namespace rizi::completion {

// What a preparation runs on. `standard` gives the program's: the process's background pool,
// the shared analysis limiter and the computer's current zone.
struct AnalysisPreparationEnvironment {
    Executor* main = nullptr;        // where the session record lives; preparations start here
    Executor* worker = nullptr;      // reading a saved transcript, ordering, attribution, hashing
    Clock* clock = nullptr;          // the pauses of the main-thread reading, "now" for retention
    WorkLimiter* limiter = nullptr;  // in the program the shared analysis limiter
    // Asked when a preparation starts.
    std::function<std::string()> timeZoneIdentifier;

    [[nodiscard]] static AnalysisPreparationEnvironment standard(Executor& main, Clock& clock);
};

class SessionAnalysisRequestBuilder final {
public:
    SessionAnalysisRequestBuilder() = delete;

    // The request rows of `items`: partial items only with `includePartial`; ordered by
    // timestamp, equal timestamps by identifier text; trimmed texts, blank ones dropped; a blank
    // speaker becomes "Unknown speaker"; a start that is negative or not a finite number is 0.
    // Pure; any thread.
    [[nodiscard]] static std::vector<SessionAnalysisRequest::TranscriptSegment> transcriptRows(
        const std::vector<model::TranscriptItem>& items, bool includePartial);

    // The request of the session's speaker-attributed transcript, without client facts; nothing
    // while speaker identification is pending or running (unless a finished session needs
    // repair, whose partial lines then count) or when no row is left. Main thread.
    [[nodiscard]] static std::optional<SessionAnalysisRequest> request(
        model::TranscriptionSession& session, const std::string& timeZone = currentTimeZoneIdentifier());

    // The texts of the accepted facts of the session's client, as stored, when the client
    // belongs to the session's account (compared without regard to case); blank facts are left
    // out. Main thread.
    [[nodiscard]] static std::vector<std::string> clientFacts(const model::TranscriptionSession& session);

    // The whole stored transcript of a finished session as a request and its hash, prepared off
    // the main thread under `environment.limiter`. Nothing when the session is not ready for
    // analysis (recording, in post-session processing, waiting for speaker identification, not
    // retained) or has no rows. When it ran to the end, the session's eligibility cache and
    // prepared transcript are refreshed. A session that changed, was deleted or left its
    // notebook meanwhile ends as the error `cancelled` (try again later, never shown); a
    // cancelled task throws CancelledError. The limiter's slot is given back on every path.
    // Called on `environment.main`.
    [[nodiscard]] static Task<CompletionOutcome<std::optional<PreparedSessionAnalysis>>> prepare(
        std::shared_ptr<model::TranscriptionSession> session, AnalysisPreparationEnvironment environment);

    // The live transcript the session record holds, cut at `seconds` (lines that start before it
    // and whose last word ends by it), as a request without hash. Nothing when the record holds
    // no lines (then without waiting for the limiter), when no row is left, or when the session
    // was deleted or left its notebook meanwhile. Without stored speakers every row is
    // "Unknown speaker". Called on `environment.main`.
    [[nodiscard]] static Task<std::optional<SessionAnalysisRequest>> prepareWindow(
        std::shared_ptr<model::TranscriptionSession> session, double seconds,
        AnalysisPreparationEnvironment environment);
};

// An analysis time stamp: internet date-time with a fraction of a second, or without one.
[[nodiscard]] std::optional<Date> parseAnalysisTimestamp(std::string_view text);

}  // namespace rizi::completion
