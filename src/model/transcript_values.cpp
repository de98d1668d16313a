/*
 * Gives transcript values their stored texts, equality, derived forms and JSON. Two enum tables
 * hold the text of each colour and retention policy, and conversions both ways go through them.
 * Equality treats canonically equivalent Unicode as the same text and builds up from word timings
 * to items and from anchors to markers. In the JSON half each record type has one field table that
 * its codec uses to encode and to decode, and the byte helpers for word timings and time ranges
 * rely on those codecs. These helpers report a failure only as an empty result.
 */
#include "model/transcript_values.hpp"

#include <algorithm>

#include "base/contracts.hpp"
#include "base/json_fields.hpp"
#include "base/unicode.hpp"

#include <limits>
#include <utility>

namespace rizi::model {
namespace {

constexpr std::string_view kRetentionDefaultsKeyPrefix = "com.varnel.zudovadudod.transcript-retention.";
constexpr std::string_view kSignedOut = "signed-out";

// Marks count as text because an accent can be a scalar of its own after the letter: e followed by
// U+0301 must not lose it. The space is kept only for normalizedSearchText to split on.
bool keptInSearchText(char32_t c) {
    return c == U' ' || unicode::isLetter(c) || unicode::isMark(c) || unicode::isNumber(c);
}

Bytes toBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// These texts are both the raw values and the JSON form, so altering one makes data stored under
// the old text unknown.
constexpr auto kHighlightColors = enumTable<HighlightColor>({
    {HighlightColor::green, "498500"},
    {HighlightColor::blue, "2D00D0"},
    {HighlightColor::purple, "8100D0"},
    {HighlightColor::red, "A80000"},
    {HighlightColor::gold, "A86800"},
    {HighlightColor::gray, "5E5E5E"},
});

constexpr auto kRetentionPolicies = enumTable<TranscriptRetentionPolicy>({
    {TranscriptRetentionPolicy::thirtyDays, "thirtyDays"},
    {TranscriptRetentionPolicy::fourteenDays, "fourteenDays"},
    {TranscriptRetentionPolicy::sevenDays, "sevenDays"},
    {TranscriptRetentionPolicy::oneDay, "oneDay"},
    {TranscriptRetentionPolicy::oneHour, "oneHour"},
});

}  // namespace

// --- Highlight colours -----------------------------------------------------------------

std::string_view rawValue(HighlightColor color) {
    return kHighlightColors.toRaw(color);
}

template <>
std::optional<HighlightColor> fromRawValue<HighlightColor>(std::string_view text) {
    return kHighlightColors.fromRaw(text);
}

HighlightColor colorOrGold(std::string_view text) {
    return fromRawValue<HighlightColor>(text).value_or(HighlightColor::gold);
}

// --- Retention policy ------------------------------------------------------------------

std::string_view rawValue(TranscriptRetentionPolicy policy) {
    return kRetentionPolicies.toRaw(policy);
}

// The empty result matters: the retention sweep takes it as the sign of a policy to repair, a
// difference that orThirtyDays hides.
template <>
std::optional<TranscriptRetentionPolicy> fromRawValue<TranscriptRetentionPolicy>(std::string_view text) {
    return kRetentionPolicies.fromRaw(text);
}

// Absent and unknown text both give the longest policy, so a value that cannot be read does not
// bring a deadline forward.
TranscriptRetentionPolicy orThirtyDays(std::optional<std::string_view> text) {
    if (!text) {
        return TranscriptRetentionPolicy::thirtyDays;
    }
    return fromRawValue<TranscriptRetentionPolicy>(*text).value_or(TranscriptRetentionPolicy::thirtyDays);
}

// Fourteen days, for example, gives 14 * 86,400 = 1,209,600 seconds.
double durationSeconds(TranscriptRetentionPolicy policy) {
    constexpr double kDay = 86'400.0;
    switch (policy) {
        case TranscriptRetentionPolicy::thirtyDays:
            return 30 * kDay;
        case TranscriptRetentionPolicy::fourteenDays:
            return 14 * kDay;
        case TranscriptRetentionPolicy::sevenDays:
            return 7 * kDay;
        case TranscriptRetentionPolicy::oneDay:
            return kDay;
        case TranscriptRetentionPolicy::oneHour:
            return 3'600.0;
    }
    // Reached only when the value is none of the enumerators. Leaving out a default case lets
    // compilers warn about a policy added without its duration.
    RIZI_EXPECTS(false);
    return 0.0;
}

std::string_view label(TranscriptRetentionPolicy policy) {
    switch (policy) {
        case TranscriptRetentionPolicy::thirtyDays:
            return "30 days";
        case TranscriptRetentionPolicy::fourteenDays:
            return "14 days";
        case TranscriptRetentionPolicy::sevenDays:
            return "7 days";
        case TranscriptRetentionPolicy::oneDay:
            return "1 day";
        case TranscriptRetentionPolicy::oneHour:
            return "1 hr";
    }
    RIZI_EXPECTS(false);
    return {};
}

// Lowercasing lets "AB-1" and "ab-1" share one entry. No account gives the "signed-out" key, while
// an empty identifier is not the same as none and leaves the bare prefix.
std::string defaultsKey(std::optional<std::string_view> accountId) {
    std::string key(kRetentionDefaultsKeyPrefix);
    key += accountId ? unicode::lowercased(*accountId) : std::string(kSignedOut);
    return key;
}

// accountDefault reads back through the same key and raw texts, so the two must change together.
// Nothing is returned, so a failed write has to be learned from the preferences themselves.
void storeAccountDefault(TranscriptRetentionPolicy policy, std::optional<std::string_view> accountId,
                         PreferencesStore& preferences) {
    preferences.setString(defaultsKey(accountId), std::string(rawValue(policy)));
}

TranscriptRetentionPolicy accountDefault(std::optional<std::string_view> accountId,
                                         const PreferencesStore& preferences) {
    const auto stored = preferences.stringForKey(defaultsKey(accountId));
    return orThirtyDays(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
}

// --- Equality --------------------------------------------------------------------------

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // ASCII is its own normal form; only non-ASCII text can differ by spelling alone
    // (U+212A KELVIN SIGN is canonically "K", so one ASCII side is not enough).
    const auto isAscii = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (isAscii(a) && isAscii(b)) return false;
    // NFC brings both spellings to one form: U+00E9 and e followed by U+0301 both become U+00E9.
    // Upper and lower case stay different.
    return unicode::nfc(a) == unicode::nfc(b);
}

namespace {

// An absent text equals only an absent one, not an empty one.
bool equivalentOptional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Both sides are present or both absent by now, so testing one guards both dereferences.
    return !a || canonicallyEquivalent(*a, *b);
}

}  // namespace

// The id counts too, so the same word under a new id is a different value. Times are compared
// exactly, without tolerance.
bool operator==(const WordTiming& a, const WordTiming& b) {
    return a.id == b.id && canonicallyEquivalent(a.word, b.word) && a.startTime == b.startTime &&
           a.endTime == b.endTime && a.startTimecode == b.startTimecode && a.endTimecode == b.endTimecode;
}

bool operator==(const TranscriptItem& a, const TranscriptItem& b) {
    // std::optional<std::vector<WordTiming>>'s == compares element by element with the
    // operator above, and an absent list equals only an absent one.
    return a.id == b.id && canonicallyEquivalent(a.text, b.text) && canonicallyEquivalent(a.speaker, b.speaker) &&
           a.timestamp == b.timestamp && a.isPartial == b.isPartial && a.wordTimings == b.wordTimings &&
           equivalentOptional(a.segmentId, b.segmentId);
}

bool operator==(const TranscriptWordAnchor& a, const TranscriptWordAnchor& b) {
    return a.transcriptItemID == b.transcriptItemID && a.wordTimingID == b.wordTimingID &&
           a.wordIndexAtCreation == b.wordIndexAtCreation &&
           canonicallyEquivalent(a.normalizedToken, b.normalizedToken) && a.timeAtCreation == b.timeAtCreation;
}

// The dates count as well: a marker that differs from its earlier copy only in updatedAt is not
// equal to it.
bool operator==(const TranscriptMarker& a, const TranscriptMarker& b) {
    return a.id == b.id && a.startAnchor == b.startAnchor && a.endAnchor == b.endAnchor && a.startTime == b.startTime &&
           a.endTime == b.endTime && a.startTimecode == b.startTimecode && a.endTimecode == b.endTimecode &&
           canonicallyEquivalent(a.note, b.note) && a.color == b.color && a.createdAt == b.createdAt &&
           a.updatedAt == b.updatedAt;
}

// --- Helpers for the stored records ----------------------------------------------------

std::string normalizedSearchText(std::string_view text) {
    // Collects words scalar by scalar and joins them with single spaces: "Self-care,  OK" gives
    // "selfcare ok". Only U+0020 ends a word.
    std::string out;
    std::string word;
    const auto flushWord = [&] {
        // The word is empty after leading or doubled spaces and after punctuation standing alone,
        // as in "a - b"; skipping it prevents double spaces.
        if (word.empty()) {
            return;
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += word;
        word.clear();
    };
    for (const char32_t c : unicode::scalars(unicode::lowercased(text))) {
        if (!keptInSearchText(c)) {
            continue;  // dropped without a trace: "self-care" becomes "selfcare"
        }
        if (c == U' ') {
            flushWord();
        } else {
            unicode::appendUtf8(word, c);
        }
    }
    // The last word may have no space after it to flush it; without this call "ok" in the example
    // would be lost.
    flushWord();
    return out;
}

// Counts the starts of runs of bytes other than the space, so " a  b " has two words. Punctuation
// standing alone counts: "a - b" has three here, but only two remain in normalizedSearchText.
std::int64_t wordCount(std::string_view text) {
    std::int64_t count = 0;
    bool inWord = false;
    for (const char byte : text) {
        // U+0020 is a single byte and never part of a multi-byte sequence.
        if (byte == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

WordTimingCandidates wordTimingCandidates(const TranscriptItem& item) {
    static const std::vector<WordTiming> kNoWords;
    // Both branches are const lvalues, so the reference binds without copying the list; a
    // temporary empty vector in place of kNoWords would force a copy.
    const std::vector<WordTiming>& words = item.wordTimings ? *item.wordTimings : kNoWords;
    WordTimingCandidates candidates{encodeWordTimings(words), std::nullopt};
    if (!words.empty()) {
        // Takes the last word by position, not the largest end time, so the result relies on the
        // list being in time order.
        candidates.endTime = words.back().endTime;
    }
    return candidates;
}

// Empty bytes and text that does not decode both give an empty list, so a caller cannot tell
// unreadable timings from none.
std::vector<WordTiming> decodeWordTimings(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return {};
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto decoded = json::decodeText<std::vector<WordTiming>>(text);
    if (!decoded) {
        return {};
    }
    return std::move(decoded).value();
}

// A failure gives empty bytes, which decodeWordTimings reads back as no words.
Bytes encodeWordTimings(const std::vector<WordTiming>& timings) {
    auto text = json::encodeText(timings);
    return text ? toBytes(*text) : Bytes{};
}

Bytes encodeTimeRangeSelections(const std::vector<TimeRangeSelection>& selections) {
    auto text = json::encodeText(selections);
    return text ? toBytes(*text) : Bytes{};
}

}  // namespace rizi::model

// --- JSON ------------------------------------------------------------------------------

namespace rizi::json {

namespace {

using model::TimeRangeSelection;
using model::TranscriptItem;
using model::TranscriptMarker;
using model::TranscriptWordAnchor;
using model::WordTiming;

// Renaming a key here makes word timings already stored fail to decode, and decodeWordTimings then
// returns an empty list.
constexpr auto kWordTimingFields = fields<WordTiming>(
    required("id", &WordTiming::id), required("word", &WordTiming::word), required("startTime", &WordTiming::startTime),
    required("endTime", &WordTiming::endTime), required("startTimecode", &WordTiming::startTimecode),
    required("endTimecode", &WordTiming::endTimecode));

constexpr auto kTranscriptItemFields = fields<TranscriptItem>(
    required("id", &TranscriptItem::id), required("text", &TranscriptItem::text),
    required("speaker", &TranscriptItem::speaker), required("timestamp", &TranscriptItem::timestamp),
    required("isPartial", &TranscriptItem::isPartial), optional("wordTimings", &TranscriptItem::wordTimings),
    optional("segmentId", &TranscriptItem::segmentId));

constexpr auto kAnchorFields =
    fields<TranscriptWordAnchor>(required("transcriptItemID", &TranscriptWordAnchor::transcriptItemID),
                                 required("wordTimingID", &TranscriptWordAnchor::wordTimingID),
                                 required("wordIndexAtCreation", &TranscriptWordAnchor::wordIndexAtCreation),
                                 required("normalizedToken", &TranscriptWordAnchor::normalizedToken),
                                 required("timeAtCreation", &TranscriptWordAnchor::timeAtCreation));

// No key is optional: a marker lacking an anchor or a date does not decode.
constexpr auto kMarkerFields = fields<TranscriptMarker>(
    required("id", &TranscriptMarker::id), required("startAnchor", &TranscriptMarker::startAnchor),
    required("endAnchor", &TranscriptMarker::endAnchor), required("startTime", &TranscriptMarker::startTime),
    required("endTime", &TranscriptMarker::endTime), required("startTimecode", &TranscriptMarker::startTimecode),
    required("endTimecode", &TranscriptMarker::endTimecode), required("note", &TranscriptMarker::note),
    required("color", &TranscriptMarker::color), required("createdAt", &TranscriptMarker::createdAt),
    required("updatedAt", &TranscriptMarker::updatedAt));

constexpr auto kTimeRangeFields = fields<TimeRangeSelection>(
    required("id", &TimeRangeSelection::id), required("startTime", &TimeRangeSelection::startTime),
    required("endTime", &TimeRangeSelection::endTime), required("startTimecode", &TimeRangeSelection::startTimecode),
    required("endTimecode", &TimeRangeSelection::endTimecode));

}  // namespace

Json Codec<model::HighlightColor>::encode(model::HighlightColor value) {
    return encodeEnum(model::kHighlightColors, value);
}

// Unlike colorOrGold, this has no fallback colour; text outside the table is refused with this
// message.
model::HighlightColor Codec<model::HighlightColor>::decode(const Json& node, DecodeContext& context) {
    return decodeEnum(model::kHighlightColors, node, context, "not a highlight colour");
}

Json Codec<WordTiming>::encode(const WordTiming& value) {
    return kWordTimingFields.encode(value);
}

WordTiming Codec<WordTiming>::decode(const Json& node, DecodeContext& context) {
    return kWordTimingFields.decode(node, context);
}

Json Codec<TranscriptItem>::encode(const TranscriptItem& value) {
    return kTranscriptItemFields.encode(value);
}

TranscriptItem Codec<TranscriptItem>::decode(const Json& node, DecodeContext& context) {
    auto value = kTranscriptItemFields.decode(node, context);
    // Without a segmentId, the id is looked up under "resultId". Encoding uses only the first key,
    // so an item read with "resultId": "r7" is written back with "segmentId": "r7".
    if (!value.segmentId) {
        value.segmentId = ObjectReader(node, context).optional<std::string>("resultId");
    }
    return value;
}

Json Codec<TranscriptWordAnchor>::encode(const TranscriptWordAnchor& value) {
    return kAnchorFields.encode(value);
}

TranscriptWordAnchor Codec<TranscriptWordAnchor>::decode(const Json& node, DecodeContext& context) {
    return kAnchorFields.decode(node, context);
}

Json Codec<TranscriptMarker>::encode(const TranscriptMarker& value) {
    return kMarkerFields.encode(value);
}

TranscriptMarker Codec<TranscriptMarker>::decode(const Json& node, DecodeContext& context) {
    return kMarkerFields.decode(node, context);
}

// encodeTimeRangeSelections depends on this codec for the elements of its list.
Json Codec<TimeRangeSelection>::encode(const TimeRangeSelection& value) {
    return kTimeRangeFields.encode(value);
}

TimeRangeSelection Codec<TimeRangeSelection>::decode(const Json& node, DecodeContext& context) {
    return kTimeRangeFields.decode(node, context);
}

}  // namespace rizi::json
