/*
 * Turns a session's transcript into the two forms that leave this code: a SHA-256 fingerprint of
 * its rows and the JSON object of the request. The hash is built from its own separator-joined
 * text and not from the JSON, so changes to the JSON keys do not alter it.
 */
#include "completion/session_analysis_request.hpp"

#include <cstdio>

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/unicode.hpp"

namespace rizi::completion {

std::string SessionAnalysisRequest::transcriptHash(std::span<const TranscriptSegment> rows) {
    std::string joined;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TranscriptSegment& row = rows[i];
        // The separator goes between rows only, so no rows at all hash as the empty string.
        if (i > 0) joined += '\x1e';
        // snprintf with the C locale, which the program never changes: "." and no grouping.
        char seconds[64];
        // A start of 1.5 enters as "1.500"; starts that differ only beyond the rounded third
        // decimal give the same hash.
        std::snprintf(seconds, sizeof seconds, "%.3f", row.startSeconds);
        joined += row.segmentId;
        joined += '\x1f';
        joined += seconds;
        joined += '\x1f';
        // Trimming here makes rows that differ only in outer white space hash alike.
        joined += unicode::trimmingWhitespaceAndNewlines(row.speaker);
        joined += '\x1f';
        joined += unicode::trimmingWhitespaceAndNewlines(row.text);
    }
    const auto digest = crypto::sha256(joined);
    return encoding::hexEncode(digest);
}

}  // namespace rizi::completion

namespace rizi::json {

Json Codec<completion::SessionAnalysisRequest::TranscriptSegment>::encode(
    const completion::SessionAnalysisRequest::TranscriptSegment& value) {
    return ObjectWriter()
        .write("segmentId", value.segmentId)
        .write("startSeconds", value.startSeconds)
        .write("speaker", value.speaker)
        .write("text", value.text)
        .finish();
}

Json Codec<completion::SessionAnalysisRequest>::encode(const completion::SessionAnalysisRequest& value) {
    return ObjectWriter()
        .write("sessionId", value.sessionId)
        .write("sessionTitle", value.sessionTitle)
        .write("sessionStartedAt", value.sessionStartedAt)
        .write("timeZone", value.timeZone)
        .write("transcript", value.transcript)
        .writeIfPresent("clientFacts", value.clientFacts)
        .finish();
}

}  // namespace rizi::json
