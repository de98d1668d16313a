/*
 * Checks a decoded document rule by rule and stops at the first failure, without changing the
 * document. Identifiers are proved unique by inserting them into a set or map and testing whether
 * the insertion took place. The pass over the words also records where each word sits, and the
 * markers are checked against that record, so the words must come first.
 */
#include "sharing/document_validation.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/unicode.hpp"
#include "model/insight_template.hpp"

namespace rizi::sharing {

namespace {

using Kind = DedoSessionImportError::Kind;
using Refusal = Result<void, DedoSessionImportError>;

// Finite and not negative; negative zero compares equal to zero and so passes.
bool isGoodTime(double seconds) {
    return std::isfinite(seconds) && seconds >= 0;
}
// Equal ends pass: 2.0 to 2.0 is accepted, 3.0 to 2.0 is not.
bool isGoodPair(double start, double end) {
    return isGoodTime(start) && isGoodTime(end) && start <= end;
}

// A text card must carry text and no items; a card of another format must carry items and no text.
// An empty item list passes, a missing one does not. A built-in card must also have the format of
// its template.
bool isGoodCard(const model::SharedInsightCard& card) {
    if (unicode::trimmingWhitespaceAndNewlines(card.title).empty()) return false;
    if (card.builtin && card.format != model::InsightTemplate::builtin(*card.builtin).format) return false;
    const auto& content = card.content;
    if (card.format == model::InsightFormat::text) return content.text.has_value() && !content.items.has_value();
    if (!content.items || content.text) return false;
    std::set<Uuid> itemIDs;
    for (const auto& item : *content.items) {
        if (!itemIDs.insert(item.id).second) return false;
        // A due date may be absent, but one that is present must parse.
        if (item.dueAt && !parseDateText(*item.dueAt)) return false;
    }
    return true;
}

// Duplicates are looked for across the whole list before the content of a card is examined. Each
// built-in kind may appear once, while cards without a kind are not limited.
bool areGoodCards(const std::vector<model::SharedInsightCard>& cards) {
    std::set<Uuid> ids;
    std::set<model::InsightBuiltin> kinds;
    for (const auto& card : cards) {
        if (!ids.insert(card.id).second) return false;
        if (card.builtin && !kinds.insert(*card.builtin).second) return false;
    }
    for (const auto& card : cards) {
        if (!isGoodCard(card)) return false;
    }
    return true;
}

// The segment that holds a word and the word's zero-based position in it.
struct WordPlace {
    Uuid segmentID;
    std::size_t index = 0;
};
using WordIndex = std::unordered_map<Uuid, WordPlace>;

// The anchor must name a known word and agree with the index on both segment and position: for the
// third word of a segment, only that segment with wordIndex 2 matches. The negative test comes
// before the cast, which would turn -1 into a huge number.
bool anchorMatches(const DedoSessionDocumentV1::Anchor& anchor, const WordIndex& words) {
    if (anchor.wordIndex < 0 || !isGoodTime(anchor.timeAtCreation)) return false;
    const auto place = words.find(anchor.wordID);
    return place != words.end() && place->second.segmentID == anchor.segmentID &&
           place->second.index == static_cast<std::size_t>(anchor.wordIndex);
}

}  // namespace

bool isHighlightColorCode(std::string_view code) {
    static constexpr std::array<std::string_view, 6> kCodes = {"498500", "2D00D0", "8100D0",
                                                               "A80000", "A86800", "5E5E5E"};
    for (const auto known : kCodes) {
        if (code == known) return true;
    }
    return false;
}

Refusal validateDocument(const DedoSessionDocumentV1& document) {
    if (document.version != 1) return fail(DedoSessionImportError::unsupportedVersion(document.version));
    if (document.insightCards && !areGoodCards(*document.insightCards)) {
        return fail(DedoSessionImportError::of(Kind::malformedDocument));
    }
    std::set<Uuid> segmentIDs;
    for (const auto& segment : document.transcript) {
        if (!segmentIDs.insert(segment.id).second) return fail(DedoSessionImportError::of(Kind::malformedDocument));
    }
    const auto timing = fail(DedoSessionImportError::of(Kind::invalidTimestamp));
    if (document.session.durationSeconds && !isGoodTime(*document.session.durationSeconds)) return timing;
    if (document.analysis && !parseDateText(document.analysis->generatedAt)) return timing;

    WordIndex words;
    for (const auto& segment : document.transcript) {
        if (!isGoodTime(segment.startSeconds)) return timing;
        if (segment.endSeconds && !isGoodPair(segment.startSeconds, *segment.endSeconds)) return timing;
        for (std::size_t index = 0; index < segment.words.size(); ++index) {
            const auto& word = segment.words[index];
            if (!isGoodPair(word.startSeconds, word.endSeconds)) return timing;
            // An anchor needs one place for each word, so an identifier used twice is refused even
            // across segments, and it is reported as a timing error.
            if (!words.emplace(word.id, WordPlace{segment.id, index}).second) return timing;
        }
    }
    for (const auto& marker : document.markers) {
        // A bad time range or an unknown colour in a marker is reported as a broken anchor too.
        if (!isGoodPair(marker.startSeconds, marker.endSeconds) || !isHighlightColorCode(marker.color) ||
            !anchorMatches(marker.startAnchor, words) || !anchorMatches(marker.endAnchor, words)) {
            return fail(DedoSessionImportError::of(Kind::brokenMarkerAnchor));
        }
    }
    for (const auto& range : document.timeRanges) {
        if (!isGoodPair(range.startSeconds, range.endSeconds)) return timing;
    }
    return {};
}

}  // namespace rizi::sharing
