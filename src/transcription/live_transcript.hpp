#pragma once

// The working transcript of a live run: recognizer results merged into lines in time order. A
// new result replaces the volatile lines whose results covered overlapping audio, in their place
// and under the first one's identity; a final line is never replaced; lines stored before the run
// are never touched; a replaced line's words that stay the same keep their identifiers, so that
// what is anchored to a word survives the revision.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/date.hpp"
#include "base/uuid.hpp"
#include "model/transcript_values.hpp"
#include "transcription/speech_recognizer.hpp"

namespace rizi::transcription {

class LiveTranscript final {
public:
    // Wall-clock date of a second on the run's timeline (a word's timecode).
    using WallClock = std::function<Date(double seconds)>;

    // `stored`: the session's lines before the run; they have no result range.
    explicit LiveTranscript(std::vector<model::TranscriptItem> stored = {});

    // Merges one result. Returns false when nothing changed (a result with non-finite or empty
    // time range, or one that overlaps a final line).
    bool applyResult(const SessionSpeechResult& result, const WallClock& wallClock);
    // Every volatile line made final in place; false when there was none.
    bool finalizePartialItems();

    [[nodiscard]] const std::vector<model::TranscriptItem>& items() const { return items_; }
    [[nodiscard]] double latestResultEnd() const { return latestResultEnd_; }
    [[nodiscard]] std::int64_t textRevision() const { return textRevision_; }
    // The lowest index changed since the last take, and clears it.
    [[nodiscard]] std::optional<std::int64_t> takeChangedFrom() { return std::exchange(changedFrom_, std::nullopt); }
    [[nodiscard]] const std::optional<std::int64_t>& changedFrom() const { return changedFrom_; }

private:
    void markChanged(std::int64_t index);

    std::vector<model::TranscriptItem> items_;  // ordered by timestamp
    std::unordered_map<Uuid, std::pair<double, double>> resultRanges_;
    double latestResultEnd_ = 0;
    std::int64_t textRevision_ = 0;
    std::optional<std::int64_t> changedFrom_;
};

// The new words with identifiers taken over from matching old words (common prefix and suffix,
// then the middles by longest common subsequence or, when large, greedily).
[[nodiscard]] std::vector<model::WordTiming> reconcileWordTimings(std::span<const model::WordTiming> old,
                                                                  std::vector<model::WordTiming> fresh);
// A word's comparison key: lower-cased, then only its letters, marks and numbers.
[[nodiscard]] std::string wordToken(std::string_view word);

}  // namespace rizi::transcription
