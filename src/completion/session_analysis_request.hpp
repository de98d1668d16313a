#pragma once

// The transcript of one session as the language-model service receives it, and the transcript
// hash: the fingerprint every analysis result carries, so a result made from rows that have
// since changed is recognised as stale.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace rizi::completion {

struct SessionAnalysisRequest {
    struct TranscriptSegment {
        std::string segmentId;    // the transcript item's own identifier, upper-case UUID text
        double startSeconds = 0;  // from the start of the recording, never negative
        std::string speaker;      // never empty
        std::string text;         // never empty, trimmed
        friend bool operator==(const TranscriptSegment&, const TranscriptSegment&) = default;
    };

    std::string sessionId;         // upper-case UUID text
    std::string sessionTitle;      // the display title
    std::string sessionStartedAt;  // ISO 8601 in UTC without fraction, e.g. 2026-03-04T15:30:00Z
    std::string timeZone;          // IANA identifier of the computer's zone
    std::vector<TranscriptSegment> transcript;
    std::optional<std::vector<std::string>> clientFacts;  // left out when absent

    friend bool operator==(const SessionAnalysisRequest&, const SessionAnalysisRequest&) = default;

    // 64 lower-case hex digits of SHA-256 over the rows: per row the identifier, the start
    // with three decimals ("%.3f", POSIX), the trimmed speaker and the trimmed text joined by
    // U+001F; rows joined by U+001E. Nothing else of the session enters it.
    [[nodiscard]] static std::string transcriptHash(std::span<const TranscriptSegment> rows);
};

// A session's request with the hash of its rows.
struct PreparedSessionAnalysis {
    SessionAnalysisRequest request;
    std::string hash;
    friend bool operator==(const PreparedSessionAnalysis&, const PreparedSessionAnalysis&) = default;
};

}  // namespace rizi::completion

namespace rizi::json {

// Written only: keys are the field names in declaration order; absent client facts leave no key.
template <>
struct Codec<completion::SessionAnalysisRequest::TranscriptSegment> {
    static Json encode(const completion::SessionAnalysisRequest::TranscriptSegment& value);
};

template <>
struct Codec<completion::SessionAnalysisRequest> {
    static Json encode(const completion::SessionAnalysisRequest& value);
};

}  // namespace rizi::json
