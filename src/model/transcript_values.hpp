#pragma once

// The values a recorded session's transcript is made of: lines, word timings, markers with
// their word anchors, highlight colours, highlighted time ranges and the retention policy,
// with their JSON forms and the helpers the stored segment and marker records build on.
//
// Texts are compared by canonical equivalence (NFC forms), numbers by numeric equality, so
// a NaN never equals itself and 0.0 equals -0.0.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "base/json.hpp"
#include "base/uuid.hpp"
#include "model/preferences_store.hpp"

namespace rizi::model {

using Bytes = std::vector<std::uint8_t>;

// --- Raw-value enumerations ------------------------------------------------------------

// Exact, case-sensitive match of a stored raw value; each enumeration below provides its own.
template <class E>
[[nodiscard]] std::optional<E> fromRawValue(std::string_view text);

// The six marker colours; the raw value is the colour as upper-case RRGGBB hex.
enum class HighlightColor { green, blue, purple, red, gold, gray };

inline constexpr std::array<HighlightColor, 6> kAllHighlightColors = {
    HighlightColor::green, HighlightColor::blue, HighlightColor::purple,
    HighlightColor::red,   HighlightColor::gold, HighlightColor::gray,
};

[[nodiscard]] std::string_view rawValue(HighlightColor color);
template <>
[[nodiscard]] std::optional<HighlightColor> fromRawValue<HighlightColor>(std::string_view text);
// A stored colour that matches no case reads back as gold.
[[nodiscard]] HighlightColor colorOrGold(std::string_view text);

// How long a finished session's transcript is kept; the raw value is the case name.
enum class TranscriptRetentionPolicy { thirtyDays, fourteenDays, sevenDays, oneDay, oneHour };

inline constexpr std::array<TranscriptRetentionPolicy, 5> kAllTranscriptRetentionPolicies = {
    TranscriptRetentionPolicy::thirtyDays, TranscriptRetentionPolicy::fourteenDays,
    TranscriptRetentionPolicy::sevenDays,  TranscriptRetentionPolicy::oneDay,
    TranscriptRetentionPolicy::oneHour,
};

[[nodiscard]] std::string_view rawValue(TranscriptRetentionPolicy policy);
template <>
[[nodiscard]] std::optional<TranscriptRetentionPolicy> fromRawValue<TranscriptRetentionPolicy>(std::string_view text);
// Every reader of a stored policy takes a missing or unknown raw value as thirty days.
[[nodiscard]] TranscriptRetentionPolicy orThirtyDays(std::optional<std::string_view> text);
[[nodiscard]] double durationSeconds(TranscriptRetentionPolicy policy);
[[nodiscard]] std::string_view label(TranscriptRetentionPolicy policy);  // "30 days", ..., "1 hr"
// Preferences key of an account's default policy; computed afresh on every call.
[[nodiscard]] std::string defaultsKey(std::optional<std::string_view> accountId);
// Stores the policy as the account's default (its raw value under the account's key).
void storeAccountDefault(TranscriptRetentionPolicy policy, std::optional<std::string_view> accountId,
                         PreferencesStore& preferences);
// The account's default: its stored raw value, thirty days when missing or unknown.
[[nodiscard]] TranscriptRetentionPolicy accountDefault(std::optional<std::string_view> accountId,
                                                       const PreferencesStore& preferences);

// --- Values ----------------------------------------------------------------------------

// One word of a transcript line. startTime/endTime share the line's timestamp scale; the
// timecodes are the same instants as wall-clock dates.
struct WordTiming {
    Uuid id;
    std::string word;
    double startTime = 0.0;
    double endTime = 0.0;
    Date startTimecode;
    Date endTimecode;

    friend bool operator==(const WordTiming& a, const WordTiming& b);
};

// One line of a transcript. segmentId is the producer's own identifier of the line.
struct TranscriptItem {
    Uuid id;
    std::string text;
    std::string speaker;
    double timestamp = 0.0;                              // start of the line, seconds
    bool isPartial = false;                              // provisional, may still change
    std::optional<std::vector<WordTiming>> wordTimings;  // absent differs from empty
    std::optional<std::string> segmentId;

    friend bool operator==(const TranscriptItem& a, const TranscriptItem& b);
};

// Pins one end of a marker to a word of a transcript line.
struct TranscriptWordAnchor {
    Uuid transcriptItemID;
    Uuid wordTimingID;
    std::int64_t wordIndexAtCreation = 0;
    std::string normalizedToken;  // supplied by whoever makes the anchor; stored as given
    double timeAtCreation = 0.0;

    friend bool operator==(const TranscriptWordAnchor& a, const TranscriptWordAnchor& b);
};

// A highlighted stretch of a transcript with a note.
struct TranscriptMarker {
    Uuid id;
    TranscriptWordAnchor startAnchor;
    TranscriptWordAnchor endAnchor;
    double startTime = 0.0;
    double endTime = 0.0;
    Date startTimecode;
    Date endTimecode;
    std::string note;
    HighlightColor color = HighlightColor::gold;
    Date createdAt;
    Date updatedAt;

    friend bool operator==(const TranscriptMarker& a, const TranscriptMarker& b);
};

// A highlighted time range, kept inside the session as a JSON list. No equality on purpose.
struct TimeRangeSelection {
    Uuid id;
    double startTime = 0.0;
    double endTime = 0.0;
    Date startTimecode;
    Date endTimecode;
};

// --- Helpers for the stored records ----------------------------------------------------

// Canonical equivalence: equal once both are in NFC.
[[nodiscard]] bool canonicallyEquivalent(std::string_view a, std::string_view b);

// The text a segment is searched by: lower-cased (locale-independent), only letters, marks,
// numbers and U+0020 kept, words joined by one space. Tabs and line breaks are dropped, not
// turned into spaces, so the words around them run together.
[[nodiscard]] std::string normalizedSearchText(std::string_view text);

// Words separated by U+0020 only; other whitespace does not separate words.
[[nodiscard]] std::int64_t wordCount(std::string_view text);

// What a segment stores for an item's word timings.
struct WordTimingCandidates {
    Bytes bytes;                    // compact JSON array, "[]" when none, empty if unencodable
    std::optional<double> endTime;  // endTime of the last word by position, not the largest
};

[[nodiscard]] WordTimingCandidates wordTimingCandidates(const TranscriptItem& item);

// Empty or undecodable bytes give an empty list.
[[nodiscard]] std::vector<WordTiming> decodeWordTimings(std::span<const std::uint8_t> bytes);
// Empty bytes when the list cannot be encoded (a non-finite number).
[[nodiscard]] Bytes encodeWordTimings(const std::vector<WordTiming>& timings);
[[nodiscard]] Bytes encodeTimeRangeSelections(const std::vector<TimeRangeSelection>& selections);

}  // namespace rizi::model

// --- JSON ------------------------------------------------------------------------------

namespace rizi::json {

template <>
struct Codec<model::HighlightColor> {
    static Json encode(model::HighlightColor value);
    static model::HighlightColor decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::WordTiming> {
    static Json encode(const model::WordTiming& value);
    static model::WordTiming decode(const Json& node, DecodeContext& context);
};

// "wordTimings" and "segmentId" are written only when present; "resultId" is read as the
// fallback of "segmentId" (older producers) and never written.
template <>
struct Codec<model::TranscriptItem> {
    static Json encode(const model::TranscriptItem& value);
    static model::TranscriptItem decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::TranscriptWordAnchor> {
    static Json encode(const model::TranscriptWordAnchor& value);
    static model::TranscriptWordAnchor decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::TranscriptMarker> {
    static Json encode(const model::TranscriptMarker& value);
    static model::TranscriptMarker decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::TimeRangeSelection> {
    static Json encode(const model::TimeRangeSelection& value);
    static model::TimeRangeSelection decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
