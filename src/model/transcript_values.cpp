#include "model/transcript_values.hpp"

#include <algorithm>

#include "base/contracts.hpp"
#include "base/unicode.hpp"


#include <limits>
#include <utility>

namespace rizi::model {
namespace {

constexpr std::string_view kRetentionDefaultsKeyPrefix = "com.varnel.zudovadudod.transcript-retention.";
constexpr std::string_view kSignedOut = "signed-out";

bool keptInSearchText(char32_t c) {
    return c == U' ' || unicode::isLetter(c) || unicode::isMark(c) || unicode::isNumber(c);
}

Bytes toBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace

// --- Highlight colours -----------------------------------------------------------------

std::string_view rawValue(HighlightColor color) {
    switch (color) {
        case HighlightColor::green:
            return "498500";
        case HighlightColor::blue:
            return "2D00D0";
        case HighlightColor::purple:
            return "8100D0";
        case HighlightColor::red:
            return "A80000";
        case HighlightColor::gold:
            return "A86800";
        case HighlightColor::gray:
            return "5E5E5E";
    }
    RIZI_EXPECTS(false);
    return {};
}

template <>
std::optional<HighlightColor> fromRawValue<HighlightColor>(std::string_view text) {
    for (const HighlightColor color : kAllHighlightColors) {
        if (rawValue(color) == text) {
            return color;
        }
    }
    return std::nullopt;
}

HighlightColor colorOrGold(std::string_view text) {
    return fromRawValue<HighlightColor>(text).value_or(HighlightColor::gold);
}

// --- Retention policy ------------------------------------------------------------------

std::string_view rawValue(TranscriptRetentionPolicy policy) {
    switch (policy) {
        case TranscriptRetentionPolicy::thirtyDays:
            return "thirtyDays";
        case TranscriptRetentionPolicy::fourteenDays:
            return "fourteenDays";
        case TranscriptRetentionPolicy::sevenDays:
            return "sevenDays";
        case TranscriptRetentionPolicy::oneDay:
            return "oneDay";
        case TranscriptRetentionPolicy::oneHour:
            return "oneHour";
    }
    RIZI_EXPECTS(false);
    return {};
}

template <>
std::optional<TranscriptRetentionPolicy> fromRawValue<TranscriptRetentionPolicy>(std::string_view text) {
    for (const TranscriptRetentionPolicy policy : kAllTranscriptRetentionPolicies) {
        if (rawValue(policy) == text) {
            return policy;
        }
    }
    return std::nullopt;
}

TranscriptRetentionPolicy orThirtyDays(std::optional<std::string_view> text) {
    if (!text) {
        return TranscriptRetentionPolicy::thirtyDays;
    }
    return fromRawValue<TranscriptRetentionPolicy>(*text).value_or(TranscriptRetentionPolicy::thirtyDays);
}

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

std::string defaultsKey(std::optional<std::string_view> accountId) {
    std::string key(kRetentionDefaultsKeyPrefix);
    key += accountId ? unicode::lowercased(*accountId) : std::string(kSignedOut);
    return key;
}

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
    return unicode::nfc(a) == unicode::nfc(b);
}

namespace {

bool equivalentOptional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || canonicallyEquivalent(*a, *b);
}

}  // namespace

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
           a.wordIndexAtCreation == b.wordIndexAtCreation && canonicallyEquivalent(a.normalizedToken, b.normalizedToken) &&
           a.timeAtCreation == b.timeAtCreation;
}

bool operator==(const TranscriptMarker& a, const TranscriptMarker& b) {
    return a.id == b.id && a.startAnchor == b.startAnchor && a.endAnchor == b.endAnchor &&
           a.startTime == b.startTime && a.endTime == b.endTime && a.startTimecode == b.startTimecode &&
           a.endTimecode == b.endTimecode && canonicallyEquivalent(a.note, b.note) && a.color == b.color &&
           a.createdAt == b.createdAt && a.updatedAt == b.updatedAt;
}

// --- Helpers for the stored records ----------------------------------------------------

std::string normalizedSearchText(std::string_view text) {
    std::string out;
    std::string word;
    const auto flushWord = [&] {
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
    flushWord();
    return out;
}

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
    const std::vector<WordTiming>& words = item.wordTimings ? *item.wordTimings : kNoWords;
    WordTimingCandidates candidates{encodeWordTimings(words), std::nullopt};
    if (!words.empty()) {
        candidates.endTime = words.back().endTime;
    }
    return candidates;
}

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

Json Codec<model::HighlightColor>::encode(model::HighlightColor value) {
    return Json(std::string(model::rawValue(value)));
}

model::HighlightColor Codec<model::HighlightColor>::decode(const Json& node, DecodeContext& context) {
    const std::string text = Codec<std::string>::decode(node, context);
    const auto color = model::fromRawValue<model::HighlightColor>(text);
    if (!color) {
        context.fail("not a highlight colour");
    }
    return *color;
}

Json Codec<model::WordTiming>::encode(const model::WordTiming& value) {
    return ObjectWriter()
        .write("id", value.id)
        .write("word", value.word)
        .write("startTime", value.startTime)
        .write("endTime", value.endTime)
        .write("startTimecode", value.startTimecode)
        .write("endTimecode", value.endTimecode)
        .finish();
}

model::WordTiming Codec<model::WordTiming>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    model::WordTiming value;
    value.id = reader.required<Uuid>("id");
    value.word = reader.required<std::string>("word");
    value.startTime = reader.required<double>("startTime");
    value.endTime = reader.required<double>("endTime");
    value.startTimecode = reader.required<Date>("startTimecode");
    value.endTimecode = reader.required<Date>("endTimecode");
    return value;
}

Json Codec<model::TranscriptItem>::encode(const model::TranscriptItem& value) {
    return ObjectWriter()
        .write("id", value.id)
        .write("text", value.text)
        .write("speaker", value.speaker)
        .write("timestamp", value.timestamp)
        .write("isPartial", value.isPartial)
        .writeIfPresent("wordTimings", value.wordTimings)
        .writeIfPresent("segmentId", value.segmentId)
        .finish();
}

model::TranscriptItem Codec<model::TranscriptItem>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    model::TranscriptItem value;
    value.id = reader.required<Uuid>("id");
    value.text = reader.required<std::string>("text");
    value.speaker = reader.required<std::string>("speaker");
    value.timestamp = reader.required<double>("timestamp");
    value.isPartial = reader.required<bool>("isPartial");
    value.wordTimings = reader.optional<std::vector<model::WordTiming>>("wordTimings");
    value.segmentId = reader.optional<std::string>("segmentId");
    if (!value.segmentId) {
        value.segmentId = reader.optional<std::string>("resultId");
    }
    return value;
}

Json Codec<model::TranscriptWordAnchor>::encode(const model::TranscriptWordAnchor& value) {
    return ObjectWriter()
        .write("transcriptItemID", value.transcriptItemID)
        .write("wordTimingID", value.wordTimingID)
        .write("wordIndexAtCreation", value.wordIndexAtCreation)
        .write("normalizedToken", value.normalizedToken)
        .write("timeAtCreation", value.timeAtCreation)
        .finish();
}

model::TranscriptWordAnchor Codec<model::TranscriptWordAnchor>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    model::TranscriptWordAnchor value;
    value.transcriptItemID = reader.required<Uuid>("transcriptItemID");
    value.wordTimingID = reader.required<Uuid>("wordTimingID");
    value.wordIndexAtCreation = reader.required<std::int64_t>("wordIndexAtCreation");
    value.normalizedToken = reader.required<std::string>("normalizedToken");
    value.timeAtCreation = reader.required<double>("timeAtCreation");
    return value;
}

Json Codec<model::TranscriptMarker>::encode(const model::TranscriptMarker& value) {
    return ObjectWriter()
        .write("id", value.id)
        .write("startAnchor", value.startAnchor)
        .write("endAnchor", value.endAnchor)
        .write("startTime", value.startTime)
        .write("endTime", value.endTime)
        .write("startTimecode", value.startTimecode)
        .write("endTimecode", value.endTimecode)
        .write("note", value.note)
        .write("color", value.color)
        .write("createdAt", value.createdAt)
        .write("updatedAt", value.updatedAt)
        .finish();
}

model::TranscriptMarker Codec<model::TranscriptMarker>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    model::TranscriptMarker value;
    value.id = reader.required<Uuid>("id");
    value.startAnchor = reader.required<model::TranscriptWordAnchor>("startAnchor");
    value.endAnchor = reader.required<model::TranscriptWordAnchor>("endAnchor");
    value.startTime = reader.required<double>("startTime");
    value.endTime = reader.required<double>("endTime");
    value.startTimecode = reader.required<Date>("startTimecode");
    value.endTimecode = reader.required<Date>("endTimecode");
    value.note = reader.required<std::string>("note");
    value.color = reader.required<model::HighlightColor>("color");
    value.createdAt = reader.required<Date>("createdAt");
    value.updatedAt = reader.required<Date>("updatedAt");
    return value;
}

Json Codec<model::TimeRangeSelection>::encode(const model::TimeRangeSelection& value) {
    return ObjectWriter()
        .write("id", value.id)
        .write("startTime", value.startTime)
        .write("endTime", value.endTime)
        .write("startTimecode", value.startTimecode)
        .write("endTimecode", value.endTimecode)
        .finish();
}

model::TimeRangeSelection Codec<model::TimeRangeSelection>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    model::TimeRangeSelection value;
    value.id = reader.required<Uuid>("id");
    value.startTime = reader.required<double>("startTime");
    value.endTime = reader.required<double>("endTime");
    value.startTimecode = reader.required<Date>("startTimecode");
    value.endTimecode = reader.required<Date>("endTimecode");
    return value;
}

}  // namespace rizi::json
