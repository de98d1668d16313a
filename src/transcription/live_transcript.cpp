/*
 * Turns speech results into a time-ordered list of transcript lines, in which a newer result
 * replaces the partial lines it overlaps. applyResult finds those lines by the time range
 * remembered for each line id, removes them and puts one line in their place that inherits the
 * first one's identifiers. reconcileWordTimings carries word identifiers over in the same way,
 * matching words by a normalized token. Accepted changes raise the text revision and keep the
 * lowest changed index.
 */
#include "transcription/live_transcript.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>

#include "base/unicode.hpp"
#include "transcription/speaker_revision.hpp"

namespace rizi::transcription {

namespace {

using model::TranscriptItem;
using model::WordTiming;

constexpr std::string_view kLiveSegmentPrefix = "live-";
// Middles with more cells than this are matched greedily instead of by a full table.
constexpr std::size_t kLiveMaxTableCells = 65536;

// Maps each new middle index to the old middle index of a longest common subsequence.
void liveMatchByTable(const std::vector<std::string>& oldTokens, const std::vector<std::string>& newTokens,
                      std::size_t from, std::size_t m, std::size_t k,
                      std::vector<std::optional<std::size_t>>& matched) {
    const std::size_t width = k + 1;
    // Cell (i, j) holds the longest common length of the old middle from i and the new middle from
    // j. The extra row and column stay zero as the base, so the table is filled from the end.
    std::vector<std::int32_t> table((m + 1) * width, 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::int32_t& { return table[i * width + j]; };
    for (std::size_t i = m; i-- > 0;) {
        for (std::size_t j = k; j-- > 0;) {
            at(i, j) = oldTokens[from + i] == newTokens[from + j] ? at(i + 1, j + 1) + 1
                                                                  : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    // Walks forward along a longest match. For old "a b" and new "b a" both skips are worth 1, so
    // old "a" is skipped and "b" is the word matched.
    while (i < m && j < k) {
        if (oldTokens[from + i] == newTokens[from + j]) {
            matched[from + j] = from + i;
            ++i;
            ++j;
        } else if (at(i + 1, j) < at(i, j + 1)) {
            ++j;
        } else {
            ++i;  // on a tie the old word is skipped
        }
    }
}

// Each new middle word takes the first old middle word with its token after the last one taken.
void liveMatchGreedily(const std::vector<std::string>& oldTokens, const std::vector<std::string>& newTokens,
                       std::size_t from, std::size_t oldLast, std::size_t newLast,
                       std::vector<std::optional<std::size_t>>& matched) {
    // The keys are views into oldTokens, which must outlive the map. Positions are added in
    // ascending order, as the binary search below requires.
    std::map<std::string_view, std::vector<std::size_t>> positions;
    for (std::size_t i = from; i <= oldLast; ++i) positions[oldTokens[i]].push_back(i);
    // Keeps matches in order and uses each old word once. For old "a b a" and new "b a a", "b"
    // takes 1, the first "a" takes 2 and the last "a" finds nothing.
    std::size_t next = from;
    for (std::size_t j = from; j <= newLast; ++j) {
        const auto found = positions.find(newTokens[j]);
        if (found == positions.end()) continue;
        const auto& list = found->second;
        const auto old = std::lower_bound(list.begin(), list.end(), next);
        if (old == list.end()) continue;
        matched[j] = *old;
        next = *old + 1;
    }
}

}  // namespace

LiveTranscript::LiveTranscript(std::vector<model::TranscriptItem> stored) : items_(std::move(stored)) {}

void LiveTranscript::markChanged(std::int64_t index) {
    changedFrom_ = changedFrom_ ? std::min(*changedFrom_, index) : index;
}

bool LiveTranscript::applyResult(const SessionSpeechResult& result, const WallClock& wallClock) {
    const double start = result.start;
    const double end = result.end;
    if (!std::isfinite(start) || !std::isfinite(end) || !(start < end)) return false;
    // Raised even when the result is refused further down for touching a final line.
    latestResultEnd_ = std::max(latestResultEnd_, end);

    // The binary search depends on items_ being ordered by timestamp.
    const auto firstAtOrAfter = static_cast<std::size_t>(
        std::partition_point(items_.begin(), items_.end(),
                             [&](const TranscriptItem& item) { return !(item.timestamp >= start); }) -
        items_.begin());
    // Only the line before the result's start and the lines up to its end can hold overlapping
    // results: the list is ordered by start and a result's line starts where the result does.
    std::vector<std::size_t> replaced;
    for (std::size_t i = firstAtOrAfter == 0 ? 0 : firstAtOrAfter - 1; i < items_.size(); ++i) {
        if (items_[i].timestamp >= end) break;
        const auto range = resultRanges_.find(items_[i].id);
        if (range == resultRanges_.end()) continue;  // stored before the run
        // Ranges that merely touch do not overlap: a line for 2 to 4 stays when a result for 4 to
        // 6 arrives.
        if (!(range->second.first < end && start < range->second.second)) continue;
        // Nothing has been removed yet, so the list is unchanged on this return, even if partial
        // lines were collected before.
        if (!items_[i].isPartial) return false;  // a final line is never revised
        replaced.push_back(i);
    }

    std::optional<TranscriptItem> previous;
    std::size_t insertAt = firstAtOrAfter;
    if (!replaced.empty()) {
        // Copied before the erasing, since the new line takes its identifiers from this first
        // replaced line.
        previous = items_[replaced.front()];
        insertAt = replaced.front();
        // Erasing from the back keeps the remaining collected indices valid.
        for (auto index = replaced.rbegin(); index != replaced.rend(); ++index) {
            resultRanges_.erase(items_[*index].id);
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(*index));
        }
    }

    std::string text = unicode::trimmingWhitespaceAndNewlines(result.text);
    // A result with only whitespace removes the partial lines it overlaps and adds none; the
    // revision still rises and the call returns true.
    if (!text.empty()) {
        std::vector<WordTiming> words;
        words.reserve(result.words.size());
        for (const auto& word : result.words) {
            words.push_back(WordTiming{Uuid::random(), word.text, word.start, word.end, wallClock(word.start),
                                       wallClock(word.end)});
        }
        const std::vector<WordTiming> none;
        // Every word starts with a random id, which is overwritten where the word matches one of
        // the replaced line.
        words =
            reconcileWordTimings(previous && previous->wordTimings ? *previous->wordTimings : none, std::move(words));
        TranscriptItem line;
        line.id = previous ? previous->id : Uuid::random();
        line.text = std::move(text);
        line.speaker = std::string(kUnknownSpeaker);
        line.timestamp = start;
        line.isPartial = !result.isFinal;
        if (!words.empty()) line.wordTimings = std::move(words);
        line.segmentId = previous && previous->segmentId ? *previous->segmentId
                                                         : std::string(kLiveSegmentPrefix) + line.id.toString();
        // Kept for final lines too: this is how a later overlapping result is recognised and
        // refused.
        resultRanges_[line.id] = {start, end};
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
    }

    ++textRevision_;
    markChanged(static_cast<std::int64_t>(insertAt));
    return true;
}

// Once finalized, a line from this run blocks later results that overlap it. The revision rises
// once for each line changed, not once per call.
bool LiveTranscript::finalizePartialItems() {
    bool changed = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].isPartial) continue;
        items_[i].isPartial = false;
        ++textRevision_;
        markChanged(static_cast<std::int64_t>(i));
        changed = true;
    }
    return changed;
}

std::vector<model::WordTiming> reconcileWordTimings(std::span<const model::WordTiming> old,
                                                    std::vector<model::WordTiming> fresh) {
    if (old.empty() || fresh.empty()) return fresh;
    std::vector<std::string> oldTokens;
    oldTokens.reserve(old.size());
    for (const auto& word : old) oldTokens.push_back(wordToken(word.word));
    std::vector<std::string> newTokens;
    newTokens.reserve(fresh.size());
    for (const auto& word : fresh) newTokens.push_back(wordToken(word.word));

    // The old index each new word takes its identifier from.
    std::vector<std::optional<std::size_t>> matched(fresh.size());
    // Matching both ends first leaves only the differing middle to search: "we met on monday"
    // against "we met last monday" leaves one word on each side.
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < fresh.size() && oldTokens[prefix] == newTokens[prefix]) {
        matched[prefix] = prefix;
        ++prefix;
    }
    // Past-the-end indices of the middles, lowered as the common suffix is taken.
    std::size_t oldEnd = old.size();
    std::size_t newEnd = fresh.size();
    // Stopping at the prefix keeps a word from being matched twice: with old "a a" and new "a",
    // the prefix takes the only new word.
    while (oldEnd > prefix && newEnd > prefix && oldTokens[oldEnd - 1] == newTokens[newEnd - 1]) {
        matched[newEnd - 1] = oldEnd - 1;
        --oldEnd;
        --newEnd;
    }
    const std::size_t m = oldEnd - prefix;
    const std::size_t k = newEnd - prefix;
    if (m >= 1 && k >= 1) {
        // Dividing avoids an overflow of m * k, and k is at least 1 here. 256 by 256 still uses
        // the table; 300 by 300 does not, as 65536 / 300 is 218.
        if (m <= kLiveMaxTableCells / k) {
            liveMatchByTable(oldTokens, newTokens, prefix, m, k, matched);
        } else {
            liveMatchGreedily(oldTokens, newTokens, prefix, oldEnd - 1, newEnd - 1, matched);
        }
    }
    for (std::size_t j = 0; j < fresh.size(); ++j) {
        // Only the identifier is carried over; text and times stay those of the fresh word.
        if (matched[j]) fresh[j].id = old[*matched[j]].id;
    }
    return fresh;
}

// Case and punctuation are dropped, so "Don't" and "dont," give the same token. A word of
// punctuation alone gives an empty token, which equals that of another such word.
std::string wordToken(std::string_view word) {
    std::string token;
    for (const char32_t c : unicode::scalars(unicode::lowercased(word))) {
        if (unicode::isLetter(c) || unicode::isMark(c) || unicode::isNumber(c)) unicode::appendUtf8(token, c);
    }
    return token;
}

}  // namespace rizi::transcription
