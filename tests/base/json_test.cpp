/*
 * Tests the JSON layer from both ends: codecs that turn values into trees and text, and the parser
 * that reads text back. Segment and Recording are sample records whose codecs use ObjectWriter and
 * ObjectReader, and sampleJson gives the valid tree that the refusal tests then spoil in one
 * place. Failures come back as a JsonError, whose path leads from the root $ to the bad value and
 * is checked along with the message. Misuse by the calling code, such as writing a key twice, must
 * end the process instead.
 */
#include "base/json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace rizi::json {
namespace {

struct Segment {
    Date start;
    Date end;
    std::optional<std::string> label;
};

struct Recording {
    Uuid id;
    std::string title;
    std::int32_t channels = 0;
    std::vector<Segment> segments;
    std::optional<Uuid> parent;
    bool archived = false;
};

const Uuid kId = *Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");

}  // namespace

// Stands before Codec<Recording>, which reads and writes a vector of segments and so needs this
// codec for the elements.
template <>
struct Codec<Segment> {
    static Json encode(const Segment& segment) {
        return ObjectWriter()
            .write("start", segment.start)
            .write("end", segment.end)
            .writeIfPresent("label", segment.label)
            .finish();
    }
    static Segment decode(const Json& node, DecodeContext& context) {
        ObjectReader reader(node, context);
        // Braced initialisers are evaluated from left to right, so start is read before end and
        // end before label. With parentheses the order would be open, and with it which failure is
        // reported first.
        return Segment{reader.required<Date>("start"), reader.required<Date>("end"),
                       reader.optional<std::string>("label")};
    }
};

template <>
struct Codec<Recording> {
    // Deliberately not alphabetical: the written order must be this order.
    static Json encode(const Recording& recording) {
        return ObjectWriter()
            .write("title", recording.title)
            .write("id", recording.id)
            .write("channels", recording.channels)
            .write("segments", recording.segments)
            .writeIfPresent("parent", recording.parent)
            .write("archived", recording.archived)
            .finish();
    }
    static Recording decode(const Json& node, DecodeContext& context) {
        ObjectReader reader(node, context);
        Recording recording;
        // The reading order need not match the writing order, as keys are looked up by name. It
        // decides only which failure is met first when a record has several.
        recording.id = reader.required<Uuid>("id");
        recording.title = reader.required<std::string>("title");
        recording.channels = reader.required<std::int32_t>("channels");
        recording.segments = reader.required<std::vector<Segment>>("segments");
        recording.parent = reader.optional<Uuid>("parent");
        recording.archived = reader.required<bool>("archived");
        return recording;
    }
};

namespace {

Recording sampleRecording() {
    Recording recording;
    recording.id = kId;
    recording.title = "Session";
    recording.channels = 2;
    // One segment has a label and the other has none, and parent stays empty, so the written text
    // shows both a present and a left-out optional. Other tests rely on these positions, for
    // instance on $.segments[1].end.
    recording.segments = {Segment{Date::fromReferenceSeconds(0), Date::fromReferenceSeconds(1.5), "intro"},
                          Segment{Date::fromReferenceSeconds(2), Date::fromReferenceSeconds(3), std::nullopt}};
    return recording;
}

// Gives a fresh tree at each call, so a test may change it freely. The dereference is unchecked
// and relies on the sample holding only finite numbers.
Json sampleJson() {
    return *encode(sampleRecording());
}

// Comparing bits tells -0.0 from 0.0, which the == of doubles takes as equal.
std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

TEST(JsonDate, ZeroIsTheReferenceDateAndTextRoundTripsBitExactly) {
    auto epoch = decodeText<Date>("0");  // written as an integer by some producers
    ASSERT_TRUE(epoch);
    EXPECT_EQ(epoch->unixSeconds(), 978307200.0);
    // The reference date is 2001-01-01T00:00:00Z, 978307200 seconds after the Unix epoch, so it is
    // written as zero. The .0 stays even for whole seconds.
    EXPECT_EQ(*encodeText(Date::fromUnixSeconds(978307200.0)), "0.0");

    // Values that a careless number format would lose: the sign of zero, a third, the double right
    // after 7.5e8, the smallest subnormal and the largest finite double.
    const double samples[] = {0.1,
                              -0.0,
                              -1.0 / 3.0,
                              7.123456789012345e8,
                              std::nextafter(7.5e8, 8e8),
                              5e-324,
                              std::numeric_limits<double>::max()};
    for (const double seconds : samples) {
        auto text = encodeText(Date::fromReferenceSeconds(seconds));
        ASSERT_TRUE(text) << seconds;
        auto back = decodeText<Date>(*text);
        ASSERT_TRUE(back) << *text;
        EXPECT_EQ(bitsOf(back->secondsSinceReferenceDate()), bitsOf(seconds)) << *text;
    }
}

TEST(JsonUuid, WritesUpperCaseAndReadsEitherCase) {
    EXPECT_EQ(*encodeText(kId), "\"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9\"");
    auto lower = decodeText<Uuid>("\"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9\"");
    ASSERT_TRUE(lower);
    EXPECT_EQ(*lower, kId);
    // The same digits without hyphens are refused; only the letter case is free.
    EXPECT_FALSE(decodeText<Uuid>("\"0f1e2d3c4b5a49788695a4b3c2d1e0f9\""));
}

TEST(JsonRecord, CompactOutputInWriteOrderAndRoundTrip) {
    auto text = encodeText(sampleRecording());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              R"({"title":"Session","id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","channels":2,)"
              R"("segments":[{"start":0.0,"end":1.5,"label":"intro"},{"start":2.0,"end":3.0}],"archived":false})");

    auto back = decodeText<Recording>(*text);
    ASSERT_TRUE(back) << back.error().description();
    EXPECT_EQ(back->id, kId);
    EXPECT_EQ(back->segments.size(), 2U);
    EXPECT_EQ(back->segments[0].label, "intro");
    EXPECT_EQ(back->segments[1].label, std::nullopt);
    EXPECT_EQ(back->segments[1].end, Date::fromReferenceSeconds(3));
    EXPECT_EQ(back->parent, std::nullopt);

    // A std::map iterates in key order, so a comes before b although it was given second.
    auto map = encodeText(std::map<std::string, std::vector<bool>>{{"b", {true}}, {"a", {}}});
    EXPECT_EQ(*map, R"({"a":[],"b":[true]})");
}

TEST(JsonRecord, OptionalKeyMissingOrNullIsAbsent) {
    for (const bool explicitNull : {false, true}) {
        Json node = sampleJson();
        // The encoder leaves out an empty parent, so the first pass covers a missing key and the
        // second an explicit null.
        ASSERT_FALSE(node.contains("parent"));
        if (explicitNull) {
            node["parent"] = nullptr;
        }
        // The label exists in the sample, so this replaces a real value by null in both passes.
        node["segments"][0]["label"] = nullptr;
        auto recording = decode<Recording>(node);
        ASSERT_TRUE(recording) << recording.error().description();
        EXPECT_EQ(recording->parent, std::nullopt);
        EXPECT_EQ(recording->segments[0].label, std::nullopt);
    }
    Json node = sampleJson();
    node["parent"] = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
    EXPECT_EQ(decode<Recording>(node)->parent, kId);
}

TEST(JsonRecord, StrictReadingRefusesWithPath) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        const char* path;
        const char* message;
    };
    // Each row makes one change to an otherwise valid tree, so the path reported must be that of
    // the change. For example, 2147483648 is one more than the largest int32, and 1.5 has no exact
    // integer.
    const Case cases[] = {
        {"missing", [](Json& j) { j.erase("title"); }, "$.title", "missing"},
        {"null", [](Json& j) { j["title"] = nullptr; }, "$.title", "null"},
        {"number as string", [](Json& j) { j["title"] = 5; }, "$.title", "expected a string, found an integer"},
        {"string as number", [](Json& j) { j["channels"] = "2"; }, "$.channels", "expected an integer, found a string"},
        {"bool as number", [](Json& j) { j["channels"] = true; }, "$.channels", "found a boolean"},
        {"fractional", [](Json& j) { j["channels"] = 1.5; }, "$.channels", "fractional"},
        {"out of range", [](Json& j) { j["channels"] = 2147483648LL; }, "$.channels", "out of range"},
        {"number as bool", [](Json& j) { j["archived"] = 1; }, "$.archived", "expected a boolean"},
        {"date as string", [](Json& j) { j["segments"][1]["start"] = "0"; }, "$.segments[1].start",
         "expected a number, found a string"},
        {"element not object", [](Json& j) { j["segments"][0] = Json::array(); }, "$.segments[0]",
         "expected an object, found an array"},
        {"not an array", [](Json& j) { j["segments"] = Json::object(); }, "$.segments", "expected an array"},
        {"bad uuid", [](Json& j) { j["id"] = "not-a-uuid"; }, "$.id", "UUID"},
        {"bad optional", [](Json& j) { j["parent"] = 7; }, "$.parent", "found an integer"},
        {"root not object", [](Json& j) { j = Json::array(); }, "$", "expected an object"},
    };
    for (const auto& c : cases) {
        Json node = sampleJson();
        c.change(node);
        auto result = decode<Recording>(node);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().path, c.path) << c.name;
        // The message is searched for a part, so a row may give just the words that matter; the
        // path above must match in full.
        EXPECT_NE(result.error().message.find(c.message), std::string::npos)
            << c.name << ": " << result.error().message;
    }

    Json exact = sampleJson();
    // What counts is the value and not the spelling: 2.0 is a whole number and passes, while 1.5
    // in the table above does not.
    exact["channels"] = 2.0;  // exact, so allowed
    EXPECT_EQ(decode<Recording>(exact)->channels, 2);
}

// Reads text as T and gives the value back as text, or "error", so that readers of different types
// share one function pointer type in the table below. The branches need if constexpr, since
// std::to_string would not compile for a std::string. A double goes through the JSON dump because
// std::to_string would cut it to six decimals.
template <class T>
std::string outcome(std::string_view text) {
    auto result = decodeText<T>(text);
    if (!result) {
        return "error";
    }
    if constexpr (std::is_same_v<T, bool>) {
        return *result ? "true" : "false";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return *result;
    } else if constexpr (std::is_same_v<T, double>) {
        return Json(*result).dump();
    } else {
        return std::to_string(*result);
    }
}

TEST(JsonScalars, IntegerRangesAndExactness) {
    struct Case {
        std::string (*read)(std::string_view);
        const char* text;
        const char* expected;
    };
    // The rows sit on both sides of the limits: 2147483647 is the largest int32 and the next
    // number is an error. An exponent or a zero fraction is fine for an integer as long as the
    // value is whole and in range, so 1e2 gives 100 but 1e19 is too large for int64. For double,
    // 9007199254740992 is 2 to the 53rd, and the next integer has no exact double.
    const Case cases[] = {
        {outcome<std::int32_t>, "2147483647", "2147483647"},
        {outcome<std::int32_t>, "2147483648", "error"},
        {outcome<std::int32_t>, "-2147483649", "error"},
        {outcome<std::uint32_t>, "-1", "error"},
        {outcome<std::uint32_t>, "4294967295", "4294967295"},
        {outcome<std::int64_t>, "9223372036854775807", "9223372036854775807"},
        {outcome<std::int64_t>, "9223372036854775808", "error"},
        {outcome<std::int64_t>, "-9223372036854775808", "-9223372036854775808"},
        {outcome<std::int64_t>, "1e19", "error"},
        {outcome<std::uint64_t>, "18446744073709551615", "18446744073709551615"},
        {outcome<std::uint64_t>, "18446744073709551616", "error"},
        {outcome<int>, "1.0", "1"},
        {outcome<int>, "1e2", "100"},
        {outcome<int>, "-0.0", "0"},
        {outcome<int>, "1.5", "error"},
        {outcome<int>, "\"1\"", "error"},
        {outcome<double>, "1", "1.0"},
        {outcome<double>, "9007199254740992", "9.007199254740992e+15"},
        {outcome<double>, "9007199254740993", "error"},  // no double holds it
        {outcome<double>, "\"1.5\"", "error"},
        {outcome<double>, "true", "error"},
        {outcome<bool>, "true", "true"},
        {outcome<bool>, "1", "error"},
        {outcome<std::string>, "\"1\"", "1"},
        {outcome<std::string>, "1", "error"},
        {outcome<std::string>, "null", "error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read(c.text), c.expected) << c.text;
    }
}

TEST(JsonScalars, MapKeysThatAreNotIdentifiersAreQuotedInPaths) {
    auto result = decodeText<std::map<std::string, std::int32_t>>(R"({"ok":1,"a \"b\"":"x"})");
    ASSERT_FALSE(result);
    // A key with spaces or quotes would make a dotted path ambiguous, so it appears in brackets,
    // quoted and escaped.
    EXPECT_EQ(result.error().path, R"($["a \"b\""])");
}

TEST(JsonEncode, NonFiniteNumbersAreRefusedNeverNull) {
    for (const double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        Recording recording = sampleRecording();
        // Placed deep in the record so that the path must name the array index as well as the
        // keys.
        recording.segments[1].end = Date::fromReferenceSeconds(bad);
        auto text = encodeText(recording);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().path, "$.segments[1].end");
        // Encoding to a tree has to refuse the number too, not just the step that writes text.
        auto tree = encode(recording);
        ASSERT_FALSE(tree);
        EXPECT_EQ(tree.error().path, "$.segments[1].end");

        // The library reads a braced list of pairs that start with a string as an object, and
        // other lists as an array. So this is an object whose a holds the array of 1 and bad, with
        // bad at index 1. It is built without a codec, so the dump functions must find the number
        // themselves.
        const Json node = {{"a", {1, bad}}};
        EXPECT_EQ(dumpCompact(node).error().path, "$.a[1]");
        EXPECT_EQ(dumpSortedKeys(node).error().path, "$.a[1]");
        EXPECT_FALSE(encodeText(bad));
    }
}

TEST(JsonEncode, SortedKeyDumpOrdersEveryObjectByBytes) {
    Json node = Json::object();
    node["b"] = 1;
    node["a"] = Json::object();
    node["a"]["z"] = Json::array({Json{{"y", 0.1}, {"x", "t"}}});
    node["a"]["\xC3\xA9"] = true;  // U+00E9 sorts after every ASCII key
    node["a"]["Z"] = nullptr;
    node["a"]["9"] = 0;
    node["a"]["10"] = -1.5;

    // The compact dump keeps the order of insertion, at the root as well as in the nested objects.
    EXPECT_EQ(*dumpCompact(node), R"({"b":1,"a":{"z":[{"y":0.1,"x":"t"}],"é":true,"Z":null,"9":0,"10":-1.5}})");
    // Keys compare as bytes and not as numbers: "10" precedes "9" because 1 sorts before 9, and Z
    // (0x5A) precedes z (0x7A). Array elements keep their places; only the keys inside them are
    // sorted.
    EXPECT_EQ(*dumpSortedKeys(node), R"({"a":{"10":-1.5,"9":0,"Z":null,"z":[{"x":"t","y":0.1}],"é":true},"b":1})");

    // The byte 0xC3 opens a two-byte sequence, but the parenthesis after it is no continuation
    // byte.
    const Json invalidUtf8 = {{"k", std::string("\xC3(")}};
    EXPECT_EQ(dumpSortedKeys(invalidUtf8).error().path, "$.k");
    EXPECT_EQ(dumpCompact(invalidUtf8).error().path, "$.k");
}

TEST(JsonParse, AWideObjectKeepsItsOrderAndARepeatedKeyFarOnIsStillFound) {
    // Keys are checked by hashing, so a reply with many keys reads in time linear in them; the
    // benchmark (runtime_bench, parseWideObject) shows a million.
    std::string text = "{";
    // The closing brace is left off here so that the same text can be finished in two ways, once
    // as it is and once with k7 repeated at the end.
    for (int i = 0; i < 20'000; ++i) text += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":" + std::to_string(i);
    const auto wide = parse(text + "}");
    ASSERT_TRUE(wide) << wide.error().description();
    ASSERT_EQ(wide->size(), 20'000U);
    EXPECT_EQ(wide->begin().key(), "k0");
    // The underlying container has a back(), which is the pair read last.
    EXPECT_EQ(wide->get_ref<const Json::object_t&>().back().first, "k19999");
    // The object is const, so operator[] cannot insert and the key must be there.
    EXPECT_EQ((*wide)["k12345"], 12345);

    const auto repeated = parse(text + ",\"k7\":0}");
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().path, "$.k7");
    EXPECT_EQ(repeated.error().message, "duplicate key");
}

TEST(JsonParse, AnArrayIsHandedOverItemByItemWithPathsUnderTheItem) {
    std::vector<std::pair<std::size_t, std::string>> seen;
    // The callback owns the item it is given and answers with a Result; returning an error is how
    // it refuses an item.
    auto keep = [&](Json item, std::size_t index) -> Result<void, JsonError> {
        seen.emplace_back(index, *dumpCompact(item));
        return {};
    };
    ASSERT_TRUE(parseArrayItems(R"([{"a":[1,{"b":null}]},2,"x",[],{}])", keep));
    EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, std::string>>{
                        {0, R"({"a":[1,{"b":null}]})"}, {1, "2"}, {2, R"("x")"}, {3, "[]"}, {4, "{}"}}));

    struct Case {
        std::string text;
        const char* path;
        const char* message;
    };
    // Paths are rooted at the whole array: a duplicate in the second item is at $[1].a. The
    // callback's own error starts at the item, so its $.stop comes back as $[0].stop. Text that
    // breaks off in the middle has no item to name and is reported at the root.
    const Case cases[] = {
        {R"([{"a":1},{"a":1,"a":2}])", "$[1].a", "duplicate key"},
        {R"([1,[2,[3,{"c":1,"c":2}]]])", "$[1][1][1].c", "duplicate key"},
        {R"({"a":[]})", "$", "expected an array"},
        {"7", "$", "expected an array"},
        {R"([1,2)", "$", "not valid JSON"},
        {R"([{"stop":true}])", "$[0].stop", "refused by the reader"},
    };
    for (const auto& c : cases) {
        const auto read = parseArrayItems(c.text, [](Json item, std::size_t) -> Result<void, JsonError> {
            if (item.is_object() && item.contains("stop")) return fail(JsonError{"$.stop", "refused by the reader"});
            return {};
        });
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error().path, c.path) << c.text;
        EXPECT_NE(read.error().message.find(c.message), std::string::npos) << c.text << ": " << read.error().message;
    }
}

TEST(JsonParse, RefusesMalformedTextWithoutQuotingIt) {
    struct Case {
        std::string text;
        const char* path;
        const char* message;
    };
    // One level more than allowed; the counterpart with exactly kMaxDepth levels is read
    // successfully at the end of this test.
    const std::string deep = std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']');
    // The texts with a NUL are joined from pieces, because a std::string made from a plain literal
    // would end at the NUL and the row would test something else. The number 1e400 is well-formed
    // but beyond the largest double, about 1.8e308, so it gets a message of its own.
    const Case cases[] = {
        {R"({"note": "private words" tru})", "$", "not valid JSON"},
        {R"({"a":1} {"b":2})", "$", "not valid JSON"},
        {R"({"a":{"b":1,"b":2}})", "$.a.b", "duplicate key"},
        {R"([{"x":1},{"y":1,"x":2,"x":3}])", "$[1].x", "duplicate key"},
        {"[1e400]", "$", "too large"},
        {deep, "$", "nested too deeply"},
        // Nothing but white space may follow the value; a NUL byte ends nothing.
        {std::string(R"({"a":1})") + '\0' + R"({"b":2})", "$", "not valid JSON"},
        {std::string(R"({"a":1})") + '\0', "$", "not valid JSON"},
        {std::string(R"({"a":)") + '\0' + "1}", "$", "not valid JSON"},
        {std::string(R"(["a)") + '\0' + R"(b"])", "$", "not valid JSON"},
        {R"({"a":1}x)", "$", "not valid JSON"},
        {"{\"a\":1}\n\u00a0", "$", "not valid JSON"},
        // Text must be well-formed UTF-8, in values and keys alike.
        {"\"\xC3(\"", "$", "not valid JSON"},
        {"{\"\xC3(\":1}", "$", "not valid JSON"},
        {"\"\xC0\xAF\"", "$", "not valid JSON"},          // overlong '/'
        {"\"\xED\xA0\x80\"", "$", "not valid JSON"},      // a surrogate, encoded
        {"\"\xF4\x90\x80\x80\"", "$", "not valid JSON"},  // past U+10FFFF
        {"\"\xE2\x82\"", "$", "not valid JSON"},          // cut short
        {"\"\x80\"", "$", "not valid JSON"},              // a lone continuation byte
        {R"("\ud800")", "$", "not valid JSON"},           // a lone surrogate, escaped
        {R"("\udc00\ud800")", "$", "not valid JSON"},
    };
    for (const auto& c : cases) {
        auto result = parse(c.text);
        // Failure output shows just the first 40 bytes, which keeps the deeply nested row
        // readable.
        ASSERT_FALSE(result) << c.text.substr(0, 40);
        // Only the start of the path is compared, so a row with $ accepts a longer path as well.
        EXPECT_EQ(result.error().path.substr(0, std::string(c.path).size()), c.path) << c.text.substr(0, 40);
        EXPECT_NE(result.error().message.find(c.message), std::string::npos) << result.error().message;
        // The first row holds the words "private words"; an error description must not carry text
        // from the input.
        EXPECT_EQ(result.error().description().find("private"), std::string::npos);
    }
    // What stays valid: trailing white space, escaped NUL and surrogate pairs.
    EXPECT_TRUE(parse("{\"a\":1} \t\r\n"));
    // A NUL is allowed when escaped, unlike the raw one refused above. The expected string is
    // built by count, since a plain "\0" literal would give an empty string.
    EXPECT_EQ(parse(R"(["\u0000"])")->at(0).get<std::string>(), std::string(1, '\0'));
    // The pair D83D DE00 joins to U+1F600, which takes four bytes in UTF-8.
    EXPECT_EQ(parse(R"(["\ud83d\ude00"])")->at(0).get<std::string>(), "\xF0\x9F\x98\x80");
    const std::string deepest = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
    ASSERT_TRUE(parse(deepest));
    // The writer must accept the same depth as the reader, or a tree that was read could not be
    // written back.
    EXPECT_TRUE(dumpCompact(*parse(deepest)));
}

TEST(JsonEncodeDeathTest, WritingAKeyTwiceIsACodingError) {
    // The parser reports a repeated key as an error because it comes from input; here the caller's
    // code repeats it, so the process must end. The death test runs the statement in a child
    // process, which leaves the other tests unharmed.
    EXPECT_DEATH((void)ObjectWriter().write("a", 1).write("a", 2).finish(), "precondition");
}

}  // namespace
}  // namespace rizi::json
