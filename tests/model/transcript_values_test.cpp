/*
 * Checks the transcript value types from the outside: search text and word counts, JSON for items,
 * markers and time ranges, stored word-timing bytes, highlight colours and the retention policy.
 * Small builders make values whose dates sit at a fixed offset from their times, so the JSON
 * literals and the C++ values describe the same data. Most JSON tests decode a literal, compare
 * fields or whole values, and encode again to compare the bytes or look for keys. Tables hold one
 * input per row with its expected result, and failure messages usually print the input to identify
 * the row. Failure cases matter as much as successes: they fix which inputs give an error, an
 * empty result or a fallback value.
 */
#include "model/transcript_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rizi::model {
namespace {

// These ids are spelled the same way in the JSON literals below, so changing one means changing
// both. The text must parse, because the result is dereferenced without a check.
const Uuid kItemId = *Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
const Uuid kWordId = *Uuid::parse("AB12CD34-EF56-4A78-9B0C-D1E2F3A4B5C6");
const Uuid kOtherWordId = *Uuid::parse("11111111-2222-4333-8444-555555555555");

std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes asBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Both dates are the matching time plus 700,000,000 reference seconds, so a start of 12.5 gives
// the 700000012.5 found in kItemJson. A start or end that is not finite makes its date not finite
// as well.
WordTiming word(const Uuid& id, std::string text, double start, double end) {
    return WordTiming{id,
                      std::move(text),
                      start,
                      end,
                      Date::fromReferenceSeconds(700'000'000.0 + start),
                      Date::fromReferenceSeconds(700'000'000.0 + end)};
}

TranscriptWordAnchor anchor(const Uuid& wordId, std::int64_t index, std::string token, double time) {
    return TranscriptWordAnchor{kItemId, wordId, index, std::move(token), time};
}

// The colour is the one thing that varies, so a test can compare a whole decoded marker with a
// second call and notice a change in any other field.
TranscriptMarker sampleMarker(HighlightColor color) {
    TranscriptMarker marker;
    marker.id = kOtherWordId;
    marker.startAnchor = anchor(kWordId, 0, "hello", 12.5);
    marker.endAnchor = anchor(kOtherWordId, 3, "there", 14.25);
    marker.startTime = 12.5;
    marker.endTime = 14.25;
    marker.startTimecode = Date::fromReferenceSeconds(700'000'012.5);
    marker.endTimecode = Date::fromReferenceSeconds(700'000'014.25);
    marker.note = "Returns to the same worry";
    marker.color = color;
    marker.createdAt = Date::fromReferenceSeconds(700'000'100.0);
    marker.updatedAt = Date::fromReferenceSeconds(700'000'200.5);
    return marker;
}

// --- Search text and word counts -------------------------------------------------------

struct TextCase {
    std::string_view input;
    std::string_view expected;
};

// Only U+0020 separates words, and dropped characters leave no gap, so "self-care" becomes one
// word. Spaces collapse across what was removed: "ok", symbol, "fine", symbol leaves two inner
// spaces and a trailing one, which end up as "ok fine". Input made of punctuation and spaces alone
// gives an empty string.
TEST(TranscriptSearchTextTest, KeepsLowerCasedLettersMarksNumbersAndSingleSpaces) {
    const TextCase cases[] = {
        {"Hello,  World!", "hello world"},
        {"Don't stop", "dont stop"},
        {"self-care", "selfcare"},
        {"Caf\u00E9 2 x", "caf\u00E9 2 x"},
        {" ,.!? -- ", ""},
        {"", ""},
        {"one\ttwo", "onetwo"},  // other whitespace is dropped, not a separator
        {"one\ntwo\r\nthree", "onetwothree"},
        {"a\u00A0b", "ab"},  // no-break space too
        {"  Leading and trailing  ", "leading and trailing"},
        {"E\u0301TE\u0301", "e\u0301te\u0301"},            // combining marks kept, not recomposed
        {"\u216B \u00BD \u0661", "\u217B \u00BD \u0661"},  // letter-like, fraction and Arabic digits
        {"ISTANBUL \u0130", "istanbul i\u0307"},           // root locale: no Turkish dotless i
        {"ok \U0001F44D fine \u00A9", "ok fine"},          // symbols go
        {"a\xFF"
         "b",
         "ab"},  // ill-formed bytes read as U+FFFD, a symbol
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedSearchText(c.input), c.expected) << c.input;
    }
}

// Empty pieces between spaces do not count, so two spaces in "hello  world" still give 2 and a
// lone space gives 0. A tab or line break stays inside a word: "a\tb c" is the two words "a\tb"
// and "c".
TEST(TranscriptWordCountTest, SplitsAtSpaceOnly) {
    const struct {
        std::string_view text;
        std::int64_t words;
    } cases[] = {
        {"hello  world", 2}, {" ", 0}, {"", 0}, {"a\nb", 1}, {"a\tb c", 2}, {" caf\u00E9 na\u00EFve ", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wordCount(c.text), c.words) << c.text;
    }
}

// --- Transcript items ------------------------------------------------------------------

// Keys in field order, upper-case UUIDs, dates as seconds since 2001.
constexpr std::string_view kItemJson =
    R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","text":"Hello there","speaker":"Speaker 1",)"
    R"("timestamp":12.5,"isPartial":false,"wordTimings":[{"id":"AB12CD34-EF56-4A78-9B0C-D1E2F3A4B5C6",)"
    R"("word":"Hello","startTime":12.5,"endTime":12.75,"startTimecode":700000012.5,)"
    R"("endTimecode":700000012.75}],"segmentId":"seg-7"})";

// Comparing the encoded text as a whole pins the key order, the number format and the absence of
// white space, none of which a field-by-field comparison would notice.
TEST(TranscriptItemJsonTest, RoundTripsTheFixtureByteForByte) {
    const auto item = json::decodeText<TranscriptItem>(kItemJson);
    ASSERT_TRUE(item) << item.error().description();
    EXPECT_EQ(item->id, kItemId);
    EXPECT_EQ(item->timestamp, 12.5);
    EXPECT_FALSE(item->isPartial);
    ASSERT_TRUE(item->wordTimings.has_value());
    ASSERT_EQ(item->wordTimings->size(), 1U);
    // The helper derives the dates 700000012.5 and 700000012.75 from the times, so this one
    // comparison also covers both timecodes in the literal.
    EXPECT_EQ(item->wordTimings->front(), word(kWordId, "Hello", 12.5, 12.75));
    EXPECT_EQ(item->segmentId, "seg-7");

    const auto encoded = json::encodeText(*item);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, kItemJson);

    // Lower-case identifiers are read, and written back upper-case.
    std::string lower(kItemJson);
    // The 36 is the length of a UUID in text form. Each id occurs once in the literal, so
    // replacing the first match is enough; if toString stopped giving upper case, find would miss
    // and replace would throw.
    for (const auto& id : {kItemId, kWordId}) {
        lower.replace(lower.find(id.toString()), 36, id.toLowerString());
    }
    const auto fromLower = json::decodeText<TranscriptItem>(lower);
    ASSERT_TRUE(fromLower);
    EXPECT_EQ(*fromLower, *item);
}

// A segmentId that holds a value wins over resultId wherever the two keys stand in the object. A
// null segmentId counts as absent, so it still lets resultId through.
TEST(TranscriptItemJsonTest, SegmentIdFallsBackToResultIdAndIsWrittenAsSegmentId) {
    // The object is left open on purpose: each tail adds its own keys and the closing brace, so a
    // tail has to start with a comma or be the brace alone.
    constexpr std::string_view kHead = R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","text":"t","speaker":"s",)"
                                       R"("timestamp":1,"isPartial":true)";
    const struct {
        std::string_view tail;
        std::optional<std::string> segmentId;
    } cases[] = {
        {R"(,"resultId":"r1"})", "r1"},
        {R"(,"segmentId":"s1","resultId":"r1"})", "s1"},
        {R"(,"resultId":"r1","segmentId":"s1"})", "s1"},
        {R"(,"segmentId":null,"resultId":"r1"})", "r1"},
        {R"(,"segmentId":null,"resultId":null})", std::nullopt},
        {R"(})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto item = json::decodeText<TranscriptItem>(std::string(kHead) + std::string(c.tail));
        ASSERT_TRUE(item) << c.tail << ": " << item.error().description();
        EXPECT_EQ(item->segmentId, c.segmentId) << c.tail;

        const auto encoded = json::encodeText(*item);
        ASSERT_TRUE(encoded);
        // The older spelling is read but not written, so an item decoded from resultId changes its
        // key on the next save. Without a segment the key is left out altogether, not written as
        // null.
        EXPECT_EQ(encoded->find("resultId"), std::string::npos) << *encoded;
        EXPECT_EQ(encoded->find("segmentId") != std::string::npos, c.segmentId.has_value()) << *encoded;
    }
}

// A missing, null or wrongly typed isPartial fails the whole item. An optional key may be missing
// or null, but a wrong type in it still fails, as does a word timing that lacks its own required
// keys. Unknown keys such as "extra" are ignored.
TEST(TranscriptItemJsonTest, RequiredKeysFailAndOptionalListDistinguishesAbsentFromEmpty) {
    constexpr std::string_view kHead =
        R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","text":"t","speaker":"s","timestamp":1)";
    const struct {
        std::string_view tail;
        bool decodes;
        // No value means the decoded item has no list at all, and 0 means it has an empty one.
        // Rows that fail to decode do not use this column.
        std::optional<std::size_t> wordCount;
    } cases[] = {
        {R"(})", false, std::nullopt},  // no isPartial
        {R"(,"isPartial":null})", false, std::nullopt},
        {R"(,"isPartial":"false"})", false, std::nullopt},
        {R"(,"isPartial":false,"segmentId":7})", false, std::nullopt},  // wrong type, even optional
        {R"(,"isPartial":false,"wordTimings":[{"id":"AB12CD34-EF56-4A78-9B0C-D1E2F3A4B5C6"}]})", false, std::nullopt},
        {R"(,"isPartial":false})", true, std::nullopt},
        {R"(,"isPartial":false,"wordTimings":null,"extra":{"x":1}})", true, std::nullopt},
        {R"(,"isPartial":false,"wordTimings":[]})", true, 0U},
    };
    for (const auto& c : cases) {
        const auto item = json::decodeText<TranscriptItem>(std::string(kHead) + std::string(c.tail));
        ASSERT_EQ(item.hasValue(), c.decodes) << c.tail;
        if (item) {
            // Presence is asserted before the size is read, because the size check dereferences
            // the optional list.
            ASSERT_EQ(item->wordTimings.has_value(), c.wordCount.has_value()) << c.tail;
            if (c.wordCount) {
                EXPECT_EQ(item->wordTimings->size(), *c.wordCount);
            }
        }
    }
}

// Two spellings of the same accented text compare equal although their bytes differ, so equal
// items may still encode to different JSON. For the optional fields, having a value and having
// none are different states.
TEST(TranscriptItemEqualityTest, ComparesTextsByCanonicalEquivalenceAndListsByPresence) {
    TranscriptItem a{kItemId, "Caf\u00E9", "Speaker 1", 3.0, false, std::nullopt, "s1"};
    TranscriptItem b = a;
    b.text = "Cafe\u0301";  // decomposed form of the same text
    EXPECT_EQ(a, b);

    b.wordTimings = std::vector<WordTiming>{};
    EXPECT_NE(a, b);  // an empty list is not an absent one
    a.wordTimings = std::vector<WordTiming>{};
    EXPECT_EQ(a, b);

    b.segmentId.reset();
    EXPECT_NE(a, b);

    WordTiming nan = word(kWordId, "x", 0.0, std::nan(""));
    EXPECT_NE(nan, nan);  // numeric equality
    // Negative zero equals zero as a number, and adding either to the date offset gives the same
    // date, so the two words are equal in every field.
    EXPECT_EQ(word(kWordId, "x", 0.0, 1.0), word(kWordId, "x", -0.0, 1.0));
}

// --- Word timing candidates and stored bytes -------------------------------------------

TEST(WordTimingCandidatesTest, EndTimeIsTheLastWordByPosition) {
    // The first word ends at 4.0, later than the second at 3.5. An expected end of 3.5 therefore
    // tells the last position apart from the greatest end time.
    const std::vector<WordTiming> words = {word(kWordId, "first", 3.0, 4.0), word(kOtherWordId, "second", 3.2, 3.5)};
    const TranscriptItem item{kItemId, "first second", "s", 3.0, false, words, std::nullopt};

    const auto candidates = wordTimingCandidates(item);
    EXPECT_EQ(candidates.endTime, 3.5);
    EXPECT_EQ(decodeWordTimings(candidates.bytes), words);
    // Calling rfind with position 0 tests for a prefix, since a match can start only at the
    // beginning. It pins id and word as the first keys of the stored form.
    EXPECT_EQ(asText(candidates.bytes).rfind(R"([{"id":"AB12CD34-EF56-4A78-9B0C-D1E2F3A4B5C6","word":"first",)", 0),
              0U);
}

// An absent list and an empty one are stored alike, so the difference that item equality keeps is
// lost once the words are turned into bytes.
TEST(WordTimingCandidatesTest, NoWordsGiveAnEmptyArrayAndNoEndTime) {
    TranscriptItem item{kItemId, "text", "s", 0.0, true, std::nullopt, std::nullopt};
    for (const auto& words : {std::optional<std::vector<WordTiming>>{}, std::optional(std::vector<WordTiming>{})}) {
        item.wordTimings = words;
        const auto candidates = wordTimingCandidates(item);
        EXPECT_EQ(asText(candidates.bytes), "[]");
        EXPECT_FALSE(candidates.endTime.has_value());
    }
}

// JSON has no form for NaN or infinity, so encoding yields no bytes at all, not the "[]" of an
// empty list. The end time is still 1.0, so it does not depend on the encoding having worked. Both
// byte forms read back as no words.
TEST(WordTimingCandidatesTest, NonFiniteTimeGivesEmptyBytes) {
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        const TranscriptItem item{kItemId,     "x", "s", 0.0, false, std::vector{word(kWordId, "x", bad, 1.0)},
                                  std::nullopt};
        const auto candidates = wordTimingCandidates(item);
        EXPECT_TRUE(candidates.bytes.empty());
        EXPECT_EQ(candidates.endTime, 1.0);
        EXPECT_TRUE(decodeWordTimings(candidates.bytes).empty());
    }
}

// The reader reports no error, so a caller cannot tell damaged bytes from an empty list. The last
// row is well-formed JSON whose element lacks required keys, and it reads as no words too.
TEST(WordTimingCandidatesTest, UndecodableBytesReadAsNoWords) {
    for (const std::string_view bytes : {"", "[", "{}", "null", R"([{"id":"AB12CD34-EF56-4A78-9B0C-D1E2F3A4B5C6"}])"}) {
        EXPECT_TRUE(decodeWordTimings(asBytes(bytes)).empty()) << bytes;
    }
}

// --- Markers and colours ---------------------------------------------------------------

TEST(TranscriptMarkerJsonTest, ColourIsItsRawValueString) {
    const auto encoded = json::encode(sampleMarker(HighlightColor::green));
    ASSERT_TRUE(encoded);
    EXPECT_EQ((*encoded)["color"], "498500");
    // Walking the encoded object must give the keys in field order. A JSON type that sorted its
    // keys would fail here, as "color" would come first.
    std::vector<std::string> keys;
    for (const auto& [key, value] : encoded->items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "startAnchor", "endAnchor", "startTime", "endTime", "startTimecode",
                                              "endTimecode", "note", "color", "createdAt", "updatedAt"}));

    const struct {
        const char* color;
        std::optional<HighlightColor> decoded;
    } cases[] = {
        {"498500", HighlightColor::green},
        {"8100D0", HighlightColor::purple},
        {"green", std::nullopt},   // a case name, not a raw value
        {"2d00d0", std::nullopt},  // raw values are case-sensitive
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each row starts from a fresh copy of the encoded marker, so the colour is the sole
        // difference and a failure can come from nothing else.
        json::Json node = *encoded;
        node["color"] = c.color;
        const auto marker = json::decode<TranscriptMarker>(node);
        ASSERT_EQ(marker.hasValue(), c.decoded.has_value()) << c.color;
        if (marker) {
            EXPECT_EQ(marker->color, *c.decoded);
            EXPECT_EQ(*marker, sampleMarker(*c.decoded));
        } else {
            // The error has to name the key that failed. A marker with an unknown colour is
            // refused here; the gold fallback belongs to colorOrGold and plays no part in JSON
            // decoding.
            EXPECT_EQ(marker.error().path, "$.color");
        }
    }

    json::Json numeric = *encoded;
    // The digits are those of the green raw value, but as a JSON number, so this shows that
    // numbers are not converted to strings.
    numeric["color"] = 498500;
    EXPECT_FALSE(json::decode<TranscriptMarker>(numeric));
}

// The path starts at "$" for the root and gains one key per level, so a missing key inside a
// nested anchor is reported with the anchor's name in front.
TEST(TranscriptMarkerJsonTest, MissingAnchorFieldFailsWithItsPath) {
    auto node = *json::encode(sampleMarker(HighlightColor::red));
    node["endAnchor"].erase("normalizedToken");
    const auto marker = json::decode<TranscriptMarker>(node);
    ASSERT_FALSE(marker);
    EXPECT_EQ(marker.error().path, "$.endAnchor.normalizedToken");
}

// Two readers share the same exact match and differ on failure: fromRawValue gives no value,
// colorOrGold gives gold. Wrong case, surrounding spaces and a leading "#" all count as unknown,
// since nothing is trimmed or folded.
TEST(HighlightColorTest, RawValuesMatchExactlyAndUnknownReadsGold) {
    for (const HighlightColor color : kAllHighlightColors) {
        EXPECT_EQ(fromRawValue<HighlightColor>(rawValue(color)), color);
        EXPECT_EQ(colorOrGold(rawValue(color)), color);
    }
    for (const std::string_view text : {"2d00d0", "2D00D0 ", " 2D00D0", "#2D00D0", "blue", ""}) {
        EXPECT_EQ(fromRawValue<HighlightColor>(text), std::nullopt) << text;
        EXPECT_EQ(colorOrGold(text), HighlightColor::gold) << text;
    }
}

// --- Time ranges -----------------------------------------------------------------------

TEST(TimeRangeSelectionJsonTest, EncodesInFieldOrderAndRequiresEveryKey) {
    const std::vector<TimeRangeSelection> ranges = {TimeRangeSelection{
        kItemId, 1.5, 2.25, Date::fromReferenceSeconds(700000001.5), Date::fromReferenceSeconds(700000002.25)}};
    constexpr std::string_view kJson =
        R"([{"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","startTime":1.5,"endTime":2.25,)"
        R"("startTimecode":700000001.5,"endTimecode":700000002.25}])";
    EXPECT_EQ(asText(encodeTimeRangeSelections(ranges)), kJson);
    // An empty list still writes two bytes, which keeps it distinct from the zero bytes that mean
    // encoding failed.
    EXPECT_EQ(asText(encodeTimeRangeSelections({})), "[]");

    auto broken = ranges;
    // One time that is not finite empties the output for the whole list, so a caller must look for
    // empty bytes before it replaces data already stored.
    broken[0].endTime = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(encodeTimeRangeSelections(broken).empty());

    EXPECT_TRUE(json::decodeText<std::vector<TimeRangeSelection>>(kJson));
    const auto missing = json::decodeText<TimeRangeSelection>(
        R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","startTime":1.5,"endTime":2.25,"startTimecode":7})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().path, "$.endTimecode");
}

// --- Retention policy ------------------------------------------------------------------

TEST(TranscriptRetentionPolicyTest, DefaultsKeyLowerCasesTheAccount) {
    // No account and an account with an empty name give different keys: the first ends in
    // "signed-out", the second is the bare prefix.
    constexpr std::string_view kPrefix = "com.varnel.zudovadudod.transcript-retention.";
    EXPECT_EQ(defaultsKey("ABC-12"), std::string(kPrefix) + "abc-12");
    EXPECT_EQ(defaultsKey(std::nullopt), std::string(kPrefix) + "signed-out");
    EXPECT_EQ(defaultsKey(""), std::string(kPrefix));
    EXPECT_EQ(defaultsKey("\u00C9LODIE.I"), std::string(kPrefix) + "\u00E9lodie.i");
}

// Reading a stored policy cannot fail: anything but an exact raw value, including no value, means
// thirty days. Durations count days of 86,400 seconds, so fourteen days are 14 * 86,400 =
// 1,209,600.
TEST(TranscriptRetentionPolicyTest, StoredRawValuesReadExactlyOrAsThirtyDays) {
    const struct {
        std::optional<std::string_view> stored;
        TranscriptRetentionPolicy policy;
        double seconds;
    } cases[] = {
        {"oneHour", TranscriptRetentionPolicy::oneHour, 3'600.0},
        {"oneDay", TranscriptRetentionPolicy::oneDay, 86'400.0},
        {"sevenDays", TranscriptRetentionPolicy::sevenDays, 604'800.0},
        {"fourteenDays", TranscriptRetentionPolicy::fourteenDays, 1'209'600.0},
        {"thirtyDays", TranscriptRetentionPolicy::thirtyDays, 2'592'000.0},
        {"1 hr", TranscriptRetentionPolicy::thirtyDays, 2'592'000.0},  // a label is not a raw value
        {"OneHour", TranscriptRetentionPolicy::thirtyDays, 2'592'000.0},
        {"twoWeeks", TranscriptRetentionPolicy::thirtyDays, 2'592'000.0},
        {std::nullopt, TranscriptRetentionPolicy::thirtyDays, 2'592'000.0},
    };
    for (const auto& c : cases) {
        const auto policy = orThirtyDays(c.stored);
        EXPECT_EQ(policy, c.policy) << c.stored.value_or("<none>");
        EXPECT_EQ(durationSeconds(policy), c.seconds);
    }
    // The strict reader reports the unknown text that orThirtyDays hides, so it is the one to use
    // when a caller must know whether the value was recognised.
    EXPECT_EQ(fromRawValue<TranscriptRetentionPolicy>("1 hr"), std::nullopt);

    // The labels are gathered in the order of the list of all policies, so this also pins that
    // order, from the longest period to the shortest.
    std::vector<std::string_view> labels;
    for (const auto policy : kAllTranscriptRetentionPolicies) {
        EXPECT_EQ(fromRawValue<TranscriptRetentionPolicy>(rawValue(policy)), policy);
        labels.push_back(label(policy));
    }
    EXPECT_EQ(labels, (std::vector<std::string_view>{"30 days", "14 days", "7 days", "1 day", "1 hr"}));
}

}  // namespace
}  // namespace rizi::model
