/*
 * Lays diarization turns over a transcript so that items carry speaker labels, cutting an item
 * where its words belong to different speakers. Turns are filtered and sorted once, each word is
 * labelled from the turns covering it, and neighbouring words with equal labels form one item.
 * Words are aligned to the text before labelling, because the cuts need byte offsets. Names
 * replace labels last, since the stored map is keyed by label, and the result goes into the
 * session's cache. A separate step hands names from a previous set of turns to a new one.
 */
#include "transcription/speaker_revision.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "base/json_fields.hpp"
#include "base/unicode.hpp"
#include "model/transcription_session.hpp"

namespace rizi::transcription {

namespace {

using model::TranscriptItem;
using model::WordTiming;

constexpr std::string_view kNotRequestedState = "notRequested";
constexpr std::string_view kDiarizedSegmentPrefix = "diarized-";

// The usable turns sorted by start, with the running maximum of their ends: the maximum is
// non-decreasing, so the first turn that can reach past a time is found by binary search even
// when an early long turn spans many short ones.
struct RevisionPreparedTurns {
    std::vector<DiarizationTurn> turns;
    std::vector<double> endsUpTo;
};

// Turns with a non-finite time or no length are dropped before sorting; a NaN start would break
// the ordering the sort relies on. The two arrays stay parallel: endsUpTo[i] is the largest end
// among turns 0 to i.
RevisionPreparedTurns revisionPrepareTurns(const std::vector<DiarizationTurn>& given) {
    RevisionPreparedTurns prepared;
    for (const auto& turn : given) {
        if (std::isfinite(turn.start) && std::isfinite(turn.end) && turn.start < turn.end) {
            prepared.turns.push_back(turn);
        }
    }
    std::stable_sort(prepared.turns.begin(), prepared.turns.end(),
                     [](const DiarizationTurn& a, const DiarizationTurn& b) { return a.start < b.start; });
    prepared.endsUpTo.reserve(prepared.turns.size());
    double largest = -std::numeric_limits<double>::infinity();
    for (const auto& turn : prepared.turns) {
        largest = std::max(largest, turn.end);
        prepared.endsUpTo.push_back(largest);
    }
    return prepared;
}

// The turns with start < wordEnd and end > wordStart.
std::vector<DiarizationTurn> revisionTurnsOverlapping(const RevisionPreparedTurns& prepared, double wordStart,
                                                      double wordEnd) {
    std::vector<DiarizationTurn> found;
    // Finds the first index whose running maximum is past wordStart; every turn before it ends at
    // or before the word. With turns 0–10, 1–2 and 3–4 the maxima are 10, 10, 10, so a word at 5
    // starts the scan at index 0 and still meets the long turn.
    const auto first = std::upper_bound(prepared.endsUpTo.begin(), prepared.endsUpTo.end(), wordStart);
    for (auto i = static_cast<std::size_t>(first - prepared.endsUpTo.begin()); i < prepared.turns.size(); ++i) {
        const auto& turn = prepared.turns[i];
        // Starts are sorted, so no later turn can begin before the word ends.
        if (turn.start >= wordEnd) break;
        // The running maximum may come from an earlier turn, so each turn's own end is still
        // tested: 1–2 and 3–4 above are skipped here.
        if (turn.end > wordStart) found.push_back(turn);
    }
    return found;
}

// Total length of the union of the intervals.
double revisionUnionLength(std::vector<std::pair<double, double>> pieces) {
    // In start order each piece adds only what lies past the part already covered: 0–2, 1–3 and
    // 5–6 give 2 + 1 + 1 = 4. Overlapping turns of one speaker are thus not counted twice.
    std::sort(pieces.begin(), pieces.end());
    double total = 0;
    double coveredTo = -std::numeric_limits<double>::infinity();
    for (const auto& [start, end] : pieces) {
        const double from = std::max(start, coveredTo);
        if (end > from) total += end - from;
        coveredTo = std::max(coveredTo, end);
    }
    return total;
}

// A speaker gets the word by covering more than half of it, and only if no other speaker does too.
// For a word at 1–2 s, a turn of speaker 0 at 0.5–1.75 covers 0.75 s, giving "Speaker 1"; exactly
// 0.5 s is not enough. If speaker 1 also covers 1.25–2, both qualify and the word is unknown.
std::string revisionWordLabel(const RevisionPreparedTurns& prepared, double wordStart, double wordEnd) {
    if (!std::isfinite(wordStart) || !std::isfinite(wordEnd) || !(wordStart < wordEnd)) {
        return std::string(kUnknownSpeaker);
    }
    std::map<std::int64_t, std::vector<std::pair<double, double>>> pieces;
    for (const auto& turn : revisionTurnsOverlapping(prepared, wordStart, wordEnd)) {
        const bool usable = std::isfinite(turn.start) && std::isfinite(turn.end) && turn.start < wordEnd &&
                            turn.start < turn.end && wordStart < turn.end && turn.speaker >= 0 &&
                            turn.speaker < std::numeric_limits<std::int64_t>::max();
        // Clipping to the word keeps a long turn from counting time outside it.
        if (usable) pieces[turn.speaker].emplace_back(std::max(wordStart, turn.start), std::min(wordEnd, turn.end));
    }
    const double half = (wordEnd - wordStart) / 2;
    std::optional<std::int64_t> qualifying;
    for (auto& [speaker, spans] : pieces) {
        if (revisionUnionLength(std::move(spans)) <= half) continue;
        if (qualifying) return std::string(kUnknownSpeaker);  // overlapping speech
        qualifying = speaker;
    }
    return qualifying ? speakerLabel(*qualifying) : std::string(kUnknownSpeaker);
}

bool revisionHasAlphanumeric(std::string_view text) {
    const auto scalars = unicode::scalars(text);
    return std::any_of(scalars.begin(), scalars.end(),
                       [](char32_t c) { return unicode::isLetter(c) || unicode::isMark(c) || unicode::isNumber(c); });
}

// Where each word starts in the text, when the words are the text's words in order: each found
// from the end of the previous one, ignoring case and diacritics, with nothing alphanumeric
// between two words or after the last.
std::optional<std::vector<std::size_t>> revisionAlignWords(std::string_view text, std::span<const WordTiming> words) {
    const unicode::FoldedText folded = unicode::foldForSearch(text);
    const std::string_view haystack = folded.text;
    std::vector<std::size_t> starts;
    starts.reserve(words.size());
    std::size_t cursor = 0;        // byte offset into the text
    std::size_t foldedCursor = 0;  // the same place in the folded text
    for (const auto& word : words) {
        const std::string pattern = unicode::foldForSearch(word.word).text;
        // An empty pattern would be found at any position, so a word that folds to nothing fails
        // the whole alignment.
        if (pattern.empty()) return std::nullopt;
        const std::size_t at = haystack.find(pattern, foldedCursor);
        if (at == std::string_view::npos) return std::nullopt;
        const std::size_t matchStart = folded.sourceStart[at];
        // Letters, marks or digits skipped before the match mean the words don't account for the
        // text: "Hello big world" with the words "hello" and "world" fails on "big". Punctuation
        // and spaces may be skipped.
        if (revisionHasAlphanumeric(text.substr(cursor, matchStart - cursor))) return std::nullopt;
        // The match ends after the rest of the scalar it ended inside and any combining marks
        // that follow, which fold to nothing.
        const std::size_t scalarEnd = folded.sourceEnd[at + pattern.size() - 1];
        foldedCursor = at + pattern.size();
        while (foldedCursor < haystack.size() && folded.sourceStart[foldedCursor] < scalarEnd) ++foldedCursor;
        // Resuming at the next folded character's source, or at the end of the text, steps over
        // marks that fold to nothing. Left behind, they would count as unmatched text in the
        // checks on the gaps.
        cursor = foldedCursor < haystack.size() ? folded.sourceStart[foldedCursor] : text.size();
        starts.push_back(matchStart);
    }
    if (revisionHasAlphanumeric(text.substr(cursor))) return std::nullopt;
    return starts;
}

TranscriptItem revisionLabelled(TranscriptItem item, std::string label) {
    item.speaker = std::move(label);
    return item;
}

void revisionAttributeItem(const TranscriptItem& item, const RevisionPreparedTurns& prepared,
                           std::vector<TranscriptItem>& out) {
    if (!item.wordTimings || item.wordTimings->empty()) {
        out.push_back(revisionLabelled(item, std::string(kUnknownSpeaker)));
        return;
    }
    const auto& words = *item.wordTimings;
    const auto starts = revisionAlignWords(item.text, words);
    // Without an alignment there is no sure place to cut, so the item stays whole and unknown even
    // if its words have usable times.
    if (!starts) {
        out.push_back(revisionLabelled(item, std::string(kUnknownSpeaker)));
        return;
    }
    std::vector<std::string> labels;
    labels.reserve(words.size());
    for (const auto& word : words) labels.push_back(revisionWordLabel(prepared, word.startTime, word.endTime));
    // One shared label needs no cut, so the item keeps its id, text, timestamp and other fields.
    // The timings are known to be non-empty here, which makes front() valid.
    if (std::all_of(labels.begin(), labels.end(), [&](const std::string& label) { return label == labels.front(); })) {
        out.push_back(revisionLabelled(item, labels.front()));
        return;
    }
    // One item per run of words with the same label; the pieces of text together are the
    // whole text, cut where each run's first word starts.
    for (std::size_t first = 0; first < words.size();) {
        std::size_t next = first + 1;
        while (next < words.size() && labels[next] == labels[first]) ++next;
        // The first run starts at byte 0 and the last ends at the text's end, so leading and
        // trailing punctuation is kept. "Hi there. Yes" with starts 0, 3, 10 and a speaker change
        // at the third word gives "Hi there." and "Yes".
        const std::size_t textFrom = first == 0 ? 0 : (*starts)[first];
        const std::size_t textTo = next == words.size() ? item.text.size() : (*starts)[next];
        TranscriptItem run;
        // The first run keeps the item's id and later runs take their first word's id, so the same
        // input gives the same ids on each call.
        run.id = first == 0 ? item.id : words[first].id;
        run.text =
            unicode::trimmingWhitespaceAndNewlines(std::string_view(item.text).substr(textFrom, textTo - textFrom));
        run.speaker = labels[first];
        run.timestamp = words[first].startTime;
        run.isPartial = item.isPartial;
        run.wordTimings = std::vector<WordTiming>(words.begin() + static_cast<std::ptrdiff_t>(first),
                                                  words.begin() + static_cast<std::ptrdiff_t>(next));
        run.segmentId = std::string(kDiarizedSegmentPrefix) + item.id.toString() + "-" + words[first].id.toString();
        out.push_back(std::move(run));
        first = next;
    }
}

}  // namespace

std::string speakerLabel(std::int64_t speaker) {
    // The largest index has no successor in 64 bits; its label is still well defined.
    if (speaker == std::numeric_limits<std::int64_t>::max()) return "Speaker 9223372036854775808";
    return "Speaker " + std::to_string(speaker + 1);
}

SpeakerRevision SpeakerRevision::decode(const std::optional<model::Bytes>& data) {
    if (!data) return {};
    const auto node = json::parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!node) return {};
    if (auto revision = json::decode<SpeakerRevision>(*node)) return std::move(*revision);
    // The revision form requires both fields, so a bare array of turns is tried only after it
    // fails.
    if (auto turns = json::decode<std::vector<DiarizationTurn>>(*node)) return SpeakerRevision{std::move(*turns), {}};
    return {};
}

std::vector<model::TranscriptItem> SpeakerRevision::apply(const std::vector<model::TranscriptItem>& items,
                                                          const std::vector<DiarizationTurn>& turns) {
    const auto prepared = revisionPrepareTurns(turns);
    std::vector<TranscriptItem> attributed;
    attributed.reserve(items.size());
    for (const auto& item : items) revisionAttributeItem(item, prepared, attributed);
    return attributed;
}

// Speaker indices may differ between two diarizations, so speakers are matched by when they talk.
// With speaker 0 previously at 0–10 s and new speaker 1 at 0–9.5 and 12–20, only the first 9.5 s
// count; they reach 0.85 of both 9.5 and 10, so the name of "Speaker 1" passes to "Speaker 2".
SpeakerNames SpeakerRevision::carryOver(const std::vector<DiarizationTurn>& turns,
                                        const std::vector<DiarizationTurn>& previousTurns,
                                        const SpeakerNames& previousNames) {
    double coverageEnd = 0;
    if (!previousTurns.empty()) {
        coverageEnd = -std::numeric_limits<double>::infinity();
        for (const auto& turn : previousTurns) coverageEnd = std::max(coverageEnd, turn.end);
    }
    std::map<std::int64_t, std::vector<DiarizationTurn>> previousBySpeaker;
    for (const auto& turn : previousTurns) previousBySpeaker[turn.speaker].push_back(turn);
    std::set<std::int64_t> speakers;
    for (const auto& turn : turns) speakers.insert(turn.speaker);

    constexpr double kShare = 0.85;
    SpeakerNames names;
    for (const std::int64_t speaker : speakers) {
        std::vector<DiarizationTurn> early;
        double earlyTime = 0;
        for (const auto& turn : turns) {
            // Speech starting after the previous turns end has nothing to be compared with, so it
            // must not lower the share.
            if (turn.speaker != speaker || !(turn.start < coverageEnd)) continue;
            early.push_back(turn);
            earlyTime += std::max(0.0, std::min(turn.end, coverageEnd) - turn.start);
        }
        std::optional<std::int64_t> match;
        int matches = 0;
        for (const auto& [previous, previousSpeakerTurns] : previousBySpeaker) {
            double total = 0;
            double overlap = 0;
            for (const auto& old : previousSpeakerTurns) {
                total += old.end - old.start;
                for (const auto& turn : early) {
                    overlap += std::max(0.0, std::min(turn.end, old.end) - std::max(turn.start, old.start));
                }
            }
            // Both shares are required: a short new speaker inside a long previous one passes the
            // first test but not the second. The tests for positive times stop 0 >= 0 from
            // counting as a match.
            if (earlyTime > 0 && total > 0 && overlap >= kShare * earlyTime && overlap >= kShare * total) {
                match = previous;
                ++matches;
            }
        }
        // Two previous speakers who talked over the same stretch can both match; no name is
        // carried then.
        if (matches != 1) continue;
        if (const auto name = previousNames.find(speakerLabel(*match)); name != previousNames.end()) {
            names[speakerLabel(speaker)] = name->second;
        }
    }
    return names;
}

std::vector<model::TranscriptItem> speakerAttributedTranscriptItems(model::TranscriptionSession& session) {
    const auto& data = session.speakerDiarizationData();
    if (session.diarizationStateRawValue() == kNotRequestedState && !data) return session.transcriptItems();
    auto source = session.transcriptItems();
    // Both the stored data and the source items must equal the cached ones, so a change to either
    // leads to a recomputation.
    if (const auto& cache = session.speakerAttributedTranscriptCache;
        cache && cache->speakerData == data && cache->source == source) {
        return cache->items;
    }
    const auto revision = SpeakerRevision::decode(data);
    auto attributed = SpeakerRevision::apply(source, revision.turns);
    for (auto& item : attributed) {
        // Each item is looked up once, so a display name that looks like another label is not
        // replaced again.
        if (const auto name = revision.names.find(item.speaker); name != revision.names.end()) {
            item.speaker = name->second;
        }
    }
    session.speakerAttributedTranscriptCache =
        model::SpeakerAttributedTranscriptCache{std::move(source), data, attributed};
    return attributed;
}

}  // namespace rizi::transcription

namespace rizi::json {

namespace {

using transcription::SpeakerRevision;

// These names are part of the stored form: after renaming one, earlier revisions would read back
// as empty.
constexpr auto kSpeakerRevisionFields =
    fields<SpeakerRevision>(required("turns", &SpeakerRevision::turns), required("names", &SpeakerRevision::names));

}  // namespace

Json Codec<SpeakerRevision>::encode(const SpeakerRevision& revision) {
    return kSpeakerRevisionFields.encode(revision);
}

SpeakerRevision Codec<SpeakerRevision>::decode(const Json& node, DecodeContext& context) {
    return kSpeakerRevisionFields.decode(node, context);
}

}  // namespace rizi::json
