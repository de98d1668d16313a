/*
 * Builds an analysis request from a session: transcript items are filtered, sorted and cleaned
 * into rows, and the rows are wrapped with the session's title, start and time zone. Client facts
 * are collected separately and are left unset in the request made here. The file also parses
 * analysis time stamps, taking the fraction of a second apart from the rest.
 */
#include "completion/session_analysis_request_builder.hpp"

#include <algorithm>
#include <cmath>

#include "base/background.hpp"
#include "base/unicode.hpp"
#include "completion/analysis_work_limiter.hpp"
#include "model/transcription_session.hpp"
#include "transcription/speaker_revision.hpp"

namespace rizi::completion {
namespace {

using Row = SessionAnalysisRequest::TranscriptSegment;

// The order key of a line: a NaN start would break the ordering itself, so it counts as 0, the
// start its row gets.
double builderOrderKey(double timestamp) {
    return std::isnan(timestamp) ? 0.0 : timestamp;
}

}  // namespace

// The environment keeps the addresses of `main` and `clock`, so both must outlive it. The zone
// function is stored uncalled, which lets a later preparation see the zone of that moment.
AnalysisPreparationEnvironment AnalysisPreparationEnvironment::standard(Executor& main, Clock& clock) {
    return AnalysisPreparationEnvironment{&main, &backgroundExecutor(), &clock, &analysisWorkLimiter(),
                                          currentTimeZoneIdentifier};
}

std::vector<Row> SessionAnalysisRequestBuilder::transcriptRows(const std::vector<model::TranscriptItem>& items,
                                                               bool includePartial) {
    // Points into the caller's items instead of copying them, and holds the identifier text so
    // that it is made once per item and not in every comparison.
    struct Kept {
        const model::TranscriptItem* item;
        double order;
        std::string identifier;
    };
    std::vector<Kept> kept;
    kept.reserve(items.size());
    for (const auto& item : items) {
        if (item.isPartial && !includePartial) continue;
        kept.push_back({&item, builderOrderKey(item.timestamp), item.id.toString()});
    }
    // Sorting uses the raw start, before negative ones become 0: starts of -2 and 0 keep that
    // order although both rows say 0. Items equal in start and identifier stay in input order.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.order != b.order) return a.order < b.order;
        return a.identifier < b.identifier;
    });

    std::vector<Row> rows;
    rows.reserve(kept.size());
    for (auto& each : kept) {
        auto text = unicode::trimmingWhitespaceAndNewlines(each.item->text);
        if (text.empty()) continue;
        auto speaker = unicode::trimmingWhitespaceAndNewlines(each.item->speaker);
        if (speaker.empty()) speaker = std::string(transcription::kUnknownSpeaker);
        const double start = each.item->timestamp;
        // An infinite start could not be written into the request at all, so it counts as 0
        // like a start that is not a number; -0 is written as 0.
        rows.push_back(Row{std::move(each.identifier), std::isfinite(start) && start > 0 ? start : 0.0,
                           std::move(speaker), std::move(text)});
    }
    return rows;
}

std::optional<SessionAnalysisRequest> SessionAnalysisRequestBuilder::request(model::TranscriptionSession& session,
                                                                             const std::string& timeZone) {
    bool includePartial = false;
    // A finished session marked "repairRequired" skips the speaker check below, so a pending
    // speaker state does not hold it back. An active session with the same mark still goes through
    // that check.
    if (!session.isActive() && session.transcriptionProcessingStateRawValue() == "repairRequired") {
        includePartial = true;
    } else {
        const auto& speakerState = session.diarizationStateRawValue();
        if (speakerState == "pending" || speakerState == "processing") return std::nullopt;
    }
    auto rows = transcriptRows(transcription::speakerAttributedTranscriptItems(session), includePartial);
    if (rows.empty()) return std::nullopt;
    return SessionAnalysisRequest{session.id().toString(),
                                  session.displayTitle(),
                                  iso8601(session.createdDate()),
                                  timeZone,
                                  std::move(rows),
                                  std::nullopt};
}

std::vector<std::string> SessionAnalysisRequestBuilder::clientFacts(const model::TranscriptionSession& session) {
    const auto client = session.folder();
    if (!client) return {};
    const auto& sessionOwner = session.ownerUserID();
    const auto& clientOwner = client->ownerUserID();
    // One owner set and the other missing counts as a mismatch, while two missing owners match.
    // After this line `clientOwner` is known to be set whenever `sessionOwner` is, which the next
    // line relies on.
    if (sessionOwner.has_value() != clientOwner.has_value()) return {};
    if (sessionOwner && unicode::lowercased(*sessionOwner) != unicode::lowercased(*clientOwner)) return {};
    std::vector<std::string> texts;
    for (const auto& fact : client->clientFactReview().facts) {
        // Trimming only decides whether the fact is blank; the stored text is passed on untouched.
        if (!unicode::trimmingWhitespaceAndNewlines(fact.text).empty()) texts.push_back(fact.text);
    }
    return texts;
}

std::optional<Date> parseAnalysisTimestamp(std::string_view text) {
    // "YYYY-MM-DDTHH:MM:SS" is 19 characters; a fraction follows as "." and at least one digit.
    constexpr std::size_t kWholeSeconds = 19;
    if (text.size() > kWholeSeconds && text[kWholeSeconds] == '.') {
        std::size_t end = kWholeSeconds + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == kWholeSeconds + 1) return std::nullopt;
        double fraction = 0;
        double scale = 0.1;
        // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01, giving
        // 0.25 seconds.
        for (std::size_t index = kWholeSeconds + 1; index < end; ++index, scale /= 10) {
            fraction += (text[index] - '0') * scale;
        }
        // The parser gets the text with the fraction cut out but the zone kept, and the fraction
        // is added to the parsed date afterwards.
        std::string whole(text.substr(0, kWholeSeconds));
        whole.append(text.substr(end));
        const auto date = parseISO8601(whole);
        if (!date) return std::nullopt;
        return date->addingSeconds(fraction);
    }
    return parseISO8601(text);
}

}  // namespace rizi::completion
