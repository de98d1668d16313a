// Stored snapshots and their row ids are pinned by files written once: a notebook saved by any
// earlier build must read back the same, and rows written now must be the same bytes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "model/snapshot.hpp"
#include "store/store_writer.hpp"

namespace rizi::model::snapshot_codec_test {
namespace {

// The path comes from a macro that the build must define. The directory holds one .json file for
// each name in goldenSnapshots(), and record_ids.txt with their row ids.
const std::filesystem::path kGoldenDirectory = RIZI_SNAPSHOT_GOLDEN_DIR;

// Meant for literals known to be well formed: the parse result is unwrapped without a check.
Uuid uuid(std::string_view text) {
    return Uuid::parse(text).value();
}

// One fixed store is used throughout, because a snapshot may refer only to records of its own
// store. RefusesWhatCannotBeWrittenAsTheTreeFormDid shows a reference to another store being
// refused.
PersistentIdentifier ref(std::string_view entity, std::string_view key) {
    return PersistentIdentifier{"6A3F0B52-3C1E-4E7A-9D11-0B2C3D4E5F60", std::string(entity), std::string(key)};
}

// Every attribute tag, with the values whose text is easiest to get wrong.
Snapshot valuesSnapshot() {
    Snapshot snapshot;
    snapshot.identifier = ref("TranscriptLine", "6F1C8C1E-58A1-4A3B-9B0E-3A0C1D2E3F40");
    // Strings that hold control bytes pass their length explicitly. The one that starts with a NUL
    // needs it: without the 4, construction from a C string would stop at once and give an empty
    // string, the same value as s_empty. The names are awkward too: one needs escapes, one is not
    // ASCII and one is empty.
    snapshot.attributes = {
        {"absent", std::monostate()},
        {"b_false", false},
        {"b_true", true},
        {"i_max", std::numeric_limits<std::int64_t>::max()},
        {"i_min", std::numeric_limits<std::int64_t>::min()},
        {"i_negative", std::int64_t{-7}},
        {"i_zero", std::int64_t{0}},
        {"s_backslash", std::string("C:\\notes\\")},
        {"s_controls", std::string("\b\f\n\r\t", 5)},
        {"s_empty", std::string()},
        {"s_low", std::string("\0\x01\x1f\x7f", 4)},
        {"s_quotes", std::string("she said \"enough\"")},
        {"s_slash", std::string("a/b</script>")},
        {"s_utf8", std::string("Résumé — 日本語 😀 \u2028 end")},
        {"x_empty", Bytes{}},
        {"x_bytes", Bytes{0, 255, 10, 43, 47, 61}},
        {"u", uuid("0b8e2c4a-1d3f-4a5b-8c7d-9e0f1a2b3c4d")},
        {"t_fraction", Date::fromReferenceSeconds(694224000.123456789)},
        {"t_negative", Date::fromReferenceSeconds(-1.5)},
        {"t_zero", Date::fromReferenceSeconds(0.0)},
        {"t_nan", Date::fromReferenceSeconds(std::nan(""))},
        {"t_inf", Date::fromReferenceSeconds(HUGE_VAL)},
        {"we\"ird\\key\n", true},
        {"ключ", std::int64_t{1}},
        {"", std::string("empty key")},
    };
    snapshot.toOne = {{"session", ref("TranscriptionSession", "11111111-2222-3333-4444-555555555555")}};
    return snapshot;
}

// These values sit at the edges of number formatting: both zeros, the smallest subnormal and
// smallest normal double, the largest finite one, and 0.30000000000000004, which needs all 17
// digits to read back. 9007199254740992 is 2^53, and 9007199254740994 is the next double after it,
// since the odd integer between them has no double of its own.
Snapshot doublesSnapshot() {
    Snapshot snapshot;
    snapshot.identifier = ref("Measure", "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    const std::vector<double> values = {0.1,
                                        1e300,
                                        -0.0,
                                        0.0,
                                        5e-324,
                                        3.0,
                                        -2.5,
                                        1e21,
                                        1e22,
                                        1e-7,
                                        123456789.125,
                                        9007199254740992.0,
                                        9007199254740994.0,
                                        1.7976931348623157e308,
                                        2.2250738585072014e-308,
                                        0.30000000000000004,
                                        1.0 / 3.0,
                                        std::nan(""),
                                        HUGE_VAL,
                                        -HUGE_VAL};
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Counting from 100 keeps the names three digits long, d100 to d119, so their order as
        // text is the order of the list. Counting from 0 would put d10 before d2.
        snapshot.attributes.emplace("d" + std::to_string(100 + i), values[i]);
    }
    return snapshot;
}

Snapshot referencesSnapshot() {
    Snapshot snapshot;
    snapshot.identifier = ref("TranscriptionSession", "11111111-2222-3333-4444-555555555555");
    snapshot.attributes = {{"title", std::string("Week 3")}};
    // A relationship without a target is still an entry, as is the empty list below. The maps are
    // compared whole after reading, so dropping either name would fail the test.
    snapshot.toOne = {{"client", ref("Client", "22222222-3333-4444-5555-666666666666")}, {"nobody", std::nullopt}};
    snapshot.toMany = {{"empty", {}},
                       {"lines",
                        {ref("TranscriptLine", "6F1C8C1E-58A1-4A3B-9B0E-3A0C1D2E3F40"),
                         ref("TranscriptLine", "7F1C8C1E-58A1-4A3B-9B0E-3A0C1D2E3F41"),
                         ref("TranscriptLine", "8F1C8C1E-58A1-4A3B-9B0E-3A0C1D2E3F42")}}};
    return snapshot;
}

Snapshot temporarySnapshot() {
    Snapshot snapshot;
    // A temporary identifier has no store name. The references below have none either, which keeps
    // them in the same store as their owner.
    snapshot.identifier = PersistentIdentifier{std::nullopt, "Session", "33333333-4444-5555-6666-777777777777"};
    snapshot.attributes = {{"count", std::int64_t{2}}};
    const PersistentIdentifier client{std::nullopt, "Client", "44444444-5555-6666-7777-888888888888"};
    snapshot.toOne = {{"client", client}};
    // The same client stands twice on purpose: a to-many list keeps its duplicates and must not be
    // treated as a set.
    snapshot.toMany = {{"clients", {client, client}}};
    return snapshot;
}

// The smallest snapshot: all three maps are empty, yet it has stored bytes and a row id to pin
// like the others.
Snapshot emptySnapshot() {
    Snapshot snapshot;
    snapshot.identifier = ref("Shelf", "55555555-6666-7777-8888-999999999999");
    return snapshot;
}

// Only its identifier is unusual: every part needs escaping in the row id's text.
Snapshot awkwardIdentifierSnapshot() {
    Snapshot snapshot;
    // The key is given its length, 5, for its three letters and two control bytes. The slash in
    // the entity name matters because references are written as entity/key, while an identifier
    // keeps its parts in separate members.
    snapshot.identifier = PersistentIdentifier{"Store \"β\"\\1\t", "Ent/ity é", std::string("key\x01\x7f", 5)};
    snapshot.attributes = {{"note", std::string("x")}};
    return snapshot;
}

// The map is built on the first call and then shared, so the reference stays valid for the whole
// run. Each key is both the stem of a .json file and a name in record_ids.txt, so a new entry here
// needs both.
const std::map<std::string, Snapshot>& goldenSnapshots() {
    static const std::map<std::string, Snapshot> snapshots = {
        {"values", valuesSnapshot()},         {"doubles", doublesSnapshot()},
        {"references", referencesSnapshot()}, {"temporary", temporarySnapshot()},
        {"empty", emptySnapshot()},           {"awkward_identifier", awkwardIdentifierSnapshot()},
    };
    return snapshots;
}

// The file is opened in binary because the contents are compared byte for byte, and newline
// translation would alter them on some platforms. A file that cannot be opened records a failure
// and reads as empty text; a fatal assertion is not possible in a function that returns a value.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads pairs of name and id separated by white space, so neither may contain a blank. If a name
// is repeated, emplace keeps the first id. A missing file gives an empty map, which the size check
// in the golden test then stops on.
std::map<std::string, std::string> goldenRecordIDs() {
    std::map<std::string, std::string> ids;
    std::istringstream lines(readFile(kGoldenDirectory / "record_ids.txt"));
    std::string name;
    std::string id;
    while (lines >> name >> id) ids.emplace(name, id);
    return ids;
}

// Compares two values by kind first and then by content. Doubles and dates go through their bits,
// because == would call -0.0 and 0.0 equal and a NaN different from itself. Two NaNs match
// whatever their payload.
bool sameValue(const AttributeValue& left, const AttributeValue& right) {
    // This must come first: the std::get calls below throw if the right side holds another
    // alternative than the left.
    if (left.index() != right.index()) return false;
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    if (const auto* number = std::get_if<double>(&left)) {
        const double other = std::get<double>(right);
        return (std::isnan(*number) && std::isnan(other)) || bits(*number) == bits(other);
    }
    if (const auto* date = std::get_if<Date>(&left)) {
        const double mine = date->secondsSinceReferenceDate();
        const double other = std::get<Date>(right).secondsSinceReferenceDate();
        return (std::isnan(mine) && std::isnan(other)) || bits(mine) == bits(other);
    }
    return left == right;
}

// Equality that holds NaN equal to itself and tells -0.0 from 0.0.
void expectSameSnapshot(const Snapshot& actual, const Snapshot& expected) {
    EXPECT_EQ(actual.identifier, expected.identifier);
    EXPECT_EQ(actual.toOne, expected.toOne);
    EXPECT_EQ(actual.toMany, expected.toMany);
    // Equal sizes, together with finding each expected name below, rule out an extra attribute in
    // the actual snapshot. A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_EQ(actual.attributes.size(), expected.attributes.size());
    for (const auto& [name, value] : expected.attributes) {
        const auto found = actual.attributes.find(name);
        ASSERT_NE(found, actual.attributes.end()) << name.str();
        EXPECT_TRUE(sameValue(found->second, value)) << name.str();
    }
}

TEST(SnapshotCodecTest, StoredBytesAndRowIDsMatchTheGoldenFiles) {
    const auto ids = goldenRecordIDs();
    // Catches a name missing from, or left over in, the id file. If the counts agree but a name
    // differs, ids.at() below throws and the test fails there.
    ASSERT_EQ(ids.size(), goldenSnapshots().size());
    for (const auto& [name, snapshot] : goldenSnapshots()) {
        SCOPED_TRACE(name);
        const std::string golden = readFile(kGoldenDirectory / (name + ".json"));
        auto encoded = encodeSnapshot(snapshot);
        ASSERT_TRUE(encoded) << encoded.error().description();
        EXPECT_EQ(*encoded, golden);
        // Reads the golden text rather than the text just encoded, so a change in writing cannot
        // hide a change in reading.
        auto decoded = decodeSnapshot(golden);
        ASSERT_TRUE(decoded) << decoded.error().description();
        expectSameSnapshot(*decoded, snapshot);
        auto id = store::recordID(snapshot.identifier);
        ASSERT_TRUE(id);
        EXPECT_EQ(*id, ids.at(name));
    }
}

// ---- The text form against the tree form it replaced ----------------------------------------

// What the notebook did before it read and wrote text directly; the archive still does.
Result<std::string, json::JsonError> treeEncode(const Snapshot& snapshot) {
    // The whole tree is built before any text is dumped, so an error found while building is
    // reported ahead of one found while dumping. The direct encoder has to keep that order of
    // errors.
    auto tree = snapshotToJson(snapshot);
    if (!tree) return fail(std::move(tree).error());
    return json::dumpCompact(*tree);
}

// The reference reading that expectSameReading holds decodeSnapshot to.
Result<Snapshot, json::JsonError> treeDecode(std::string_view text) {
    return json::decodeText<Snapshot>(text);
}

// Reads one text with both decoders and requires the same verdict. If it is accepted, the
// snapshots must match, and decodeSnapshotIdentifier must find the same identifier without reading
// the rest into a snapshot. If it is refused, path and message are compared only when sameError is
// set.
void expectSameReading(std::string_view text, bool sameError) {
    SCOPED_TRACE(std::string(text));
    const auto expected = treeDecode(text);
    const auto actual = decodeSnapshot(text);
    // The message is built only when the verdicts differ. Then exactly one side holds an error,
    // and the conditional picks that side.
    ASSERT_EQ(actual.hasValue(), expected.hasValue())
        << (expected ? actual.error().description() : expected.error().description());
    const auto identifier = decodeSnapshotIdentifier(text);
    if (expected) {
        expectSameSnapshot(*actual, *expected);
        ASSERT_TRUE(identifier) << identifier.error().description();
        EXPECT_EQ(*identifier, expected->identifier);
    } else if (sameError) {
        EXPECT_EQ(actual.error().path, expected.error().path);
        EXPECT_EQ(actual.error().message, expected.error().message);
    }
}

// A string's plain text is stepped over eight bytes at a time: a byte that ends the run (a quote,
// an escape, a control byte) or is beyond ASCII (well-formed or not) is seen at every position of
// a block, at the text's end or not.
TEST(SnapshotCodecTest, ReadsEveryStringByteWhereverItFallsInABlock) {
    const std::string id = R"("identifier":{"entityName":"Line","primaryKey":"K","storeIdentifier":"S"})";
    const std::vector<std::string> bytes = {
        "\"", "\\n", "\\u00e9", std::string(1, '\x01'), "\x1f", "\x7f", "\xC3\xA9", "\xC3\x28", "\x80", "\xff", " "};
    for (const auto& inserted : bytes) {
        // Seventeen letters make two blocks of eight and one left over. Inserting at 0 to 17 puts
        // the bytes at the start, at each place in both blocks, across their borders and right
        // before the closing quote: 11 insertions at 18 places, 198 texts.
        for (std::size_t at = 0; at <= 17; ++at) {
            std::string text = std::string(17, 'a');
            text.insert(at, inserted);
            // Many of these texts are malformed, for instance when a bare quote ends the string
            // early. Both decoders must then refuse with the same path and message.
            expectSameReading("{" + id + R"(,"attributes":{"s":["s",")" + text + R"("]},"toOne":{},"toMany":{}})",
                              true);
        }
    }
}

TEST(SnapshotCodecTest, ReadsAndRefusesExactlyAsTheTreeDecoder) {
    const std::string id = R"("identifier":{"entityName":"Line","primaryKey":"K","storeIdentifier":"S"})";
    // Builds a document around the fixed identifier, with empty objects for the members a case
    // leaves out. Cases that need another member at the end cut off the closing brace with substr
    // and write their own.
    const auto with = [&](std::string_view attributes, std::string_view toOne = "{}", std::string_view toMany = "{}") {
        return "{" + id + R"(,"attributes":)" + std::string(attributes) + R"(,"toOne":)" + std::string(toOne) +
               R"(,"toMany":)" + std::string(toMany) + "}";
    };
    // Neighbouring cases mark the limits. As an integer 9223372036854775807 is read, and one more
    // is refused; 3.0 and 1e3 count as integers, but 1.5 does not. As a double 9007199254740992 is
    // read, and 9007199254740993 is refused because no double equals it. The text of length 18
    // takes in a NUL after the closing brace, so the reader must notice bytes beyond the document.
    const std::vector<std::string> cases = {
        // accepted
        with("{}"),
        with(R"({"a":null,"b":["b",true],"c":["i",-3],"d":["d",1e2],"e":["d",7],"f":["d","-inf"]})"),
        with(R"({"i1":["i",3.0],"i2":["i",-9223372036854775808],"i3":["i",9223372036854775807],"i4":["i",1e3]})"),
        with(R"({"d1":["d",9007199254740992],"d2":["d",-0],"d3":["d",-0.0],"d4":["d",4.9e-324],"d5":["d",1E-2]})"),
        with(
            R"({"s":["s","a\"\\\/\b\f\n\r\t\u0000\u00e9\u20ac\ud83d\ude00 é"],"x":["x","AP8K"],"u":["u","0b8e2c4a-1d3f-4a5b-8c7d-9e0f1a2b3c4d"]})"),
        with(R"({"t":["t",694224000.5],"tn":["t","nan"]})"),
        with("{}", R"({"a":"E/K/with/slashes","b":null})", R"({"m":["E/1","F/2"],"n":[]})"),
        R"({"toMany":{"m":["E/1"]},"toOne":{"o":"E/2"},"attributes":{},"extra":[1,{"x":[]}],)" + id + "}",
        R"({"identifier":{"primaryKey":"K","entityName":"E","other":{"a":1}},"attributes":{},"toOne":{"o":"E/2"},"toMany":{}})",
        R"({"identifier":{"entityName":"E","primaryKey":"K","storeIdentifier":null},"attributes":{},"toOne":{},"toMany":{}})",
        " \n" + with(R"({"b":1,"a":2})") + "\t ",
        with(R"({"z":null,"a":null})"),
        with(R"({"big":["d",123456789012345678901234567890]})"),
        // refused: the text
        "",
        with("{}") + "x",
        with(R"({"a":["d",1e400]})"),
        with(R"({"a":["s","bad \x"]})"),
        with(R"({"a":["s",")"
             "\xC3\x28"
             R"("]})"),
        with(R"({"a":["s","\ud800"]})"),
        with(R"({"a":["i",01]})"),
        std::string("{\"identifier\":{}}\0", 18),
        // refused: the shape and the values
        "[]",
        "null",
        R"({"attributes":{},"toOne":{},"toMany":{}})",
        R"({"identifier":null,"attributes":{},"toOne":{},"toMany":{}})",
        R"({"identifier":"x","attributes":{},"toOne":{},"toMany":{}})",
        R"({"identifier":{"primaryKey":"K"},"attributes":{},"toOne":{},"toMany":{}})",
        R"({"identifier":{"entityName":"E","primaryKey":null},"attributes":{},"toOne":{},"toMany":{}})",
        R"({"identifier":{"entityName":"E","primaryKey":3},"attributes":{},"toOne":{},"toMany":{}})",
        R"({"identifier":{"entityName":"E","primaryKey":"K","storeIdentifier":[]},"attributes":{},"toOne":{},"toMany":{}})",
        with(R"({"a":true})"),
        with(R"({"a":{}})"),
        with(R"({"a":[]})"),
        with(R"({"a":["s"]})"),
        with(R"({"a":["s","x","y"]})"),
        with(R"({"a":[1,"x"]})"),
        with(R"({"we ird":["q","x"]})"),
        with(R"({"a":["b",1]})"),
        with(R"({"a":["i",1.5]})"),
        with(R"({"a":["i",9223372036854775808]})"),
        with(R"({"a":["i","1"]})"),
        with(R"({"a":["d",9007199254740993]})"),
        with(R"({"a":["d","NaN"]})"),
        with(R"({"a":["d",null]})"),
        with(R"({"a":["s",5]})"),
        with(R"({"a":["s",["x"]]})"),
        with(R"({"a":["x","not base64!"]})"),
        with(R"({"a":["u","0b8e2c4a"]})"),
        with(R"({"a":["t",true]})"),
        with("{}", R"({"o":3})"),
        with("{}", R"({"o":"NoSlash"})"),
        with("{}", R"({"o":"/K"})"),
        with("{}", R"({"o":"E/"})"),
        with("{}", "{}", R"({"m":null})"),
        with("{}", "{}", R"({"m":{}})"),
        with("{}", "{}", R"({"m":["E/1",2]})"),
        // refused: a key twice, in order and out of it, at every level
        with(R"({"a":null,"a":null})"),
        with(R"({"b":null,"a":null,"b":null})"),
        with("{}", R"({"o":null,"o":null})"),
        with("{}", "{}", R"({"m":[],"m":[]})"),
        "{" + id + "," + id + R"(,"attributes":{},"toOne":{},"toMany":{}})",
        R"({"identifier":{"entityName":"E","entityName":"E","primaryKey":"K"},"attributes":{},"toOne":{},"toMany":{}})",
        with("{}").substr(0, with("{}").size() - 1) + R"(,"x":{"q":1,"p":2,"q":3}})",
        with("{}").substr(0, with("{}").size() - 1) + R"(,"x":1,"y":2,"x":3})",
        // refused: nested too deeply where anything may stand
        with("{}").substr(0, with("{}").size() - 1) + R"(,"x":)" + std::string(300, '[') + std::string(300, ']') + "}",
    };
    // The headings above sort the cases for the reader; the check itself is that both decoders
    // agree, down to path and message.
    for (const auto& text : cases) expectSameReading(text, true);

    // A member that is not an object: the tree decoder named it twice ("$.attributes.attributes").
    const std::vector<std::pair<std::string, std::string>> members = {
        {"{" + id + R"(,"toOne":{},"toMany":{}})", "$.attributes"},
        {"{" + id + R"(,"attributes":[],"toOne":{},"toMany":{}})", "$.attributes"},
        {"{" + id + R"(,"attributes":{},"toOne":null,"toMany":{}})", "$.toOne"},
    };
    // The two decoders differ in the path here, so the errors are not compared with each other.
    // The direct decoder's path is pinned on its own instead.
    for (const auto& [text, path] : members) {
        expectSameReading(text, false);
        EXPECT_EQ(decodeSnapshot(text).error().path, path);
    }
}

// Random snapshots of every kind of value, written both ways and read both ways.
class SnapshotMaker {
public:
    // The seed fixes the sequence of the generator, so a failing round can be repeated with the
    // same standard library. How a distribution maps that sequence to values is left to each
    // library.
    explicit SnapshotMaker(std::uint32_t seed) : random_(seed) {}

    // Joins 0 to 11 pieces, so the text may be empty. Every piece is well-formed UTF-8, which
    // keeps the encoder from refusing it; between them they cover quotes, backslashes, control
    // bytes, and characters of two to four bytes.
    std::string text() {
        static const std::vector<std::string> pieces = {"a",  "Z",      " ",    "\"",   "\\", "/", "\n",
                                                        "\t", "\x01",   "\x1f", "\x7f", "é",  "—", "日本",
                                                        "😀",  "\u2028", "0",    "{",    "]",  ":"};
        std::string out;
        for (auto n = pick(12); n > 0; --n) out += pieces[pick(pieces.size())];
        return out;
    }

    // Mixes several sources because no single one reaches all the hard cases: raw bits give every
    // exponent and odd NaNs, and integers and tenths give the short texts people write.
    double number() {
        switch (pick(6)) {
            case 0:
                return std::bit_cast<double>(std::uniform_int_distribution<std::uint64_t>()(random_));
            case 1:
                return static_cast<double>(
                    static_cast<std::int64_t>(std::uniform_int_distribution<std::uint64_t>()(random_)));
            case 2:
                return std::uniform_real_distribution<double>(-1e6, 1e6)(random_);
            case 3:
                return static_cast<double>(pick(1000)) / 10.0;
            case 4:
                // The exponent runs from -1075 to 1024, one step past the powers of two a double
                // can hold at either end. 2^-1075 rounds to 0 and 2^1024 becomes infinity, so both
                // limits are crossed as well as reached.
                return std::ldexp(1.0, static_cast<int>(pick(2100)) - 1075);
            default:
                return std::vector<double>{0.0, -0.0, HUGE_VAL, -HUGE_VAL, std::nan(""), 5e-324}[pick(6)];
        }
    }

    // Nine draws cover eight kinds of value: cases 4 and 5 both give text, so strings come up
    // twice as often as any other kind.
    AttributeValue value() {
        switch (pick(9)) {
            case 0:
                return std::monostate();
            case 1:
                return pick(2) == 1;
            case 2:
                return static_cast<std::int64_t>(std::uniform_int_distribution<std::uint64_t>()(random_));
            case 3:
                return number();
            case 4:
            case 5:
                return text();
            case 6: {
                // Lengths from 0 to 19 cover the empty value and each remainder by three, on which
                // the padding of base64 depends.
                Bytes bytes(pick(20));
                for (auto& byte : bytes) byte = static_cast<std::uint8_t>(pick(256));
                return bytes;
            }
            case 7:
                // This value does not draw on random_, so the seed does not fix it.
                return Uuid::random();
            default:
                return Date::fromReferenceSeconds(number());
        }
    }

    // The added letters keep both parts from being empty, since a reference such as "/K" or "E/"
    // is refused on reading. The caller passes the store of the snapshot's own identifier, because
    // any other would be refused on writing.
    PersistentIdentifier reference(const OptionalName& store) {
        return PersistentIdentifier{store, "E" + text(), text() + "k"};
    }

    Snapshot snapshot() {
        Snapshot snapshot;
        OptionalName store;
        // One snapshot in four has no store and so a temporary identifier. Its references are
        // built with the same absent store.
        if (pick(4) != 0) store = text();
        snapshot.identifier = PersistentIdentifier{store, text(), text()};
        // A name may come up twice, in which case the later value replaces the earlier one; there
        // can be fewer attributes than were drawn.
        for (auto n = pick(8); n > 0; --n) snapshot.attributes[text()] = value();
        for (auto n = pick(4); n > 0; --n) {
            snapshot.toOne[text()] = pick(3) == 0 ? std::nullopt : std::optional(reference(store));
        }
        for (auto n = pick(3); n > 0; --n) {
            // Taking the entry before drawing its length lets an empty list stand under its name.
            // If the name comes up again, the new references are added to the list already there.
            auto& list = snapshot.toMany[text()];
            for (auto m = pick(5); m > 0; --m) list.push_back(reference(store));
        }
        return snapshot;
    }

    // The distribution includes both ends, hence bound - 1. The bound must be at least 1: with 0
    // the subtraction wraps round to the largest size_t.
    std::size_t pick(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

private:
    std::mt19937 random_;
};

// The opening reads a row's identifier in place and hashes its text as the row id; it must take
// only text whose identifier the decoder reads the same and whose bytes are the identifier's own
// encoding, and leave every other text to the decoder.
TEST(SnapshotCodecTest, TheInPlaceIdentifierReaderTakesOnlyTheIdentifiersOwnEncoding) {
    const std::string rest = R"(,"attributes":{},"toOne":{},"toMany":{}})";
    // False does not mean bad JSON. An escaped slash, a blank after a colon, members in another
    // order or a null store are left to the full decoder, since their bytes could differ from what
    // the encoder writes, and so would their hash. The last two texts break off inside the
    // identifier or hold nothing at all.
    const struct {
        std::string text;
        bool readInPlace;
    } cases[] = {
        {R"({"identifier":{"entityName":"Line","primaryKey":"6F1C8C1E-58A1-4A3B-9B0E-3A0C1D2E3F40","storeIdentifier":"S-1"})" +
             rest,
         true},
        {R"({"identifier":{"entityName":"Line","primaryKey":"a <b> & 'c' ~","storeIdentifier":""})" + rest, true},
        {R"({"identifier":{"entityName":"Line","primaryKey":"K\/1","storeIdentifier":"S"})" + rest, false},
        {R"({"identifier":{"entityName":"Line","primaryKey":"K\u0041","storeIdentifier":"S"})" + rest, false},
        {R"({"identifier":{"entityName":"Line","primaryKey":"é","storeIdentifier":"S"})" + rest, false},
        {"{\"identifier\":{\"entityName\":\"Line\",\"primaryKey\":\"K\x7f\",\"storeIdentifier\":\"S\"}" + rest, false},
        {R"({"identifier":{"primaryKey":"K","entityName":"Line","storeIdentifier":"S"})" + rest, false},
        {R"({"identifier": {"entityName":"Line","primaryKey":"K","storeIdentifier":"S"})" + rest, false},
        {R"({"identifier":{"entityName":"Line","primaryKey":"K","storeIdentifier":null})" + rest, false},
        {R"({"identifier":{"entityName":"Line","primaryKey":"K","storeIdentifier":"S","extra":1})" + rest, false},
        {R"({"attributes":{},"identifier":{"entityName":"Line","primaryKey":"K","storeIdentifier":"S"},"toOne":{},"toMany":{}})",
         false},
        {R"({"identifier":{"entityName":"Line","primaryKey":"K","storeIdentifier":"S)", false},
        {"", false},
    };
    for (const auto& [text, readInPlace] : cases) {
        SCOPED_TRACE(text);
        const auto plain = readPlainIdentifier(text);
        ASSERT_EQ(plain.has_value(), readInPlace);
        if (!plain) continue;
        const auto decoded = decodeSnapshotIdentifier(text);
        ASSERT_TRUE(decoded) << decoded.error().description();
        EXPECT_EQ(plain->identifier, *decoded);
        // Encodes what the decoder read, not what the in-place reader returned, so the text is
        // checked against a separate route.
        const auto encoded = encodeIdentifier(*decoded);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(plain->text, *encoded);
    }
}

// A key is kept in the identifier up to a length and by reference past it: on either side, and
// across the boundary, it must read, compare and order as its text.
TEST(SnapshotCodecTest, KeysOfEveryLengthReadCompareAndOrderAsTheirText) {
    std::vector<std::string> keys;
    // The lengths crowd around 39 and 40 so that keys on both sides of a change in how they are
    // kept meet each other. Each length above 0 also gets a twin that differs in its last letter
    // alone, which a comparison finds only if it reaches the end.
    for (const std::size_t length : {0, 1, 36, 38, 39, 40, 41, 200}) {
        keys.push_back(std::string(length, 'K'));
        if (length > 0) keys.push_back(std::string(length - 1, 'K') + 'A');
    }
    for (const auto& key : keys) {
        SCOPED_TRACE(key.size());
        const RecordKey kept(key);
        // The copy must show the same text as its source, whichever way the key is kept.
        const RecordKey copy = kept;
        EXPECT_EQ(copy.view(), key);
        // The hash must be that of the plain text, so the way a key is kept cannot influence it.
        EXPECT_EQ(kept.hashValue(), std::hash<std::string_view>()(key));
        const PersistentIdentifier identifier{"S-1", "Line", key};
        const auto encoded = encodeIdentifier(identifier);
        ASSERT_TRUE(encoded);
        const auto plain =
            readPlainIdentifier(R"({"identifier":)" + *encoded + R"(,"attributes":{},"toOne":{},"toMany":{}})");
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->identifier, identifier);
        // Every key meets every other, itself included, so short keys are compared with long ones
        // in both directions. Many are prefixes of others: 38 K's must order before 39.
        for (const auto& other : keys) {
            EXPECT_EQ(kept == RecordKey(other), key == other);
            EXPECT_EQ(kept <=> RecordKey(other), key <=> other);
        }
    }
}

// A store name is absent from a temporary identifier; present or absent, it must compare and
// order as an optional name does, in identifiers too.
TEST(SnapshotCodecTest, StoreNamesCompareAndOrderAsOptionalNames) {
    // The absent name and the empty one are different values. As with std::optional, absent orders
    // before anything present, the empty name included.
    const std::optional<std::string> stores[] = {std::nullopt, "", "A", "B"};
    const auto name = [](const std::optional<std::string>& store) {
        return store ? OptionalName(*store) : OptionalName(std::nullopt);
    };
    for (const auto& a : stores) {
        for (const auto& b : stores) {
            EXPECT_EQ(name(a) == name(b), a == b);
            EXPECT_EQ(name(a) <=> name(b), a <=> b);
            // Also covers comparing with a plain string, without first making a name of it. An
            // absent name equals no string, not even the empty one.
            if (b) EXPECT_EQ(name(a) == *b, a == b);
            // Entity and key are the same on both sides, so the store alone decides the order.
            EXPECT_EQ(PersistentIdentifier({name(a), "E", "K"}) < PersistentIdentifier({name(b), "E", "K"}), a < b);
        }
    }
}

TEST(SnapshotCodecTest, GeneratedSnapshotsWriteAndReadAsTheTreeForm) {
    SnapshotMaker maker(20240611);
    for (int round = 0; round < 2000; ++round) {
        const Snapshot snapshot = maker.snapshot();
        const auto expected = treeEncode(snapshot);
        ASSERT_TRUE(expected) << expected.error().description();
        const auto actual = encodeSnapshot(snapshot);
        ASSERT_TRUE(actual) << actual.error().description();
        ASSERT_EQ(*actual, *expected);
        // The reading is compared with the tree decoder's reading of the same text, not with the
        // snapshot it was written from.
        expectSameReading(*actual, true);

        // The same text damaged: both readers accept the same and read the same.
        std::string damaged = *actual;
        // An encoded snapshot is never empty, which pick() relies on. The position is thus always
        // inside the text, and erase and insert cannot throw.
        const std::size_t at = maker.pick(damaged.size());
        switch (maker.pick(4)) {
            case 0:
                // The new byte may happen to equal the old one, or still give valid JSON, so a
                // damaged text is not always refused.
                damaged[at] = static_cast<char>(maker.pick(256));
                break;
            case 1:
                // Asks for one to four bytes; near the end erase takes only what is there.
                damaged.erase(at, 1 + maker.pick(4));
                break;
            case 2:
                damaged.insert(at, std::vector<std::string>{",", "\"", "\\u00e9", "1", "[", " "}[maker.pick(6)]);
                break;
            default:
                damaged.resize(at);
        }
        // For damaged text the verdict and an accepted reading must agree, but the error may be
        // worded or placed differently.
        expectSameReading(damaged, false);

        // The identifier alone has a reference form too: its tree written with sorted keys, which
        // encodeIdentifier must match byte for byte.
        const auto expectedID = json::dumpSortedKeys(json::Codec<PersistentIdentifier>::encode(snapshot.identifier));
        const auto actualID = encodeIdentifier(snapshot.identifier);
        ASSERT_TRUE(actualID);
        EXPECT_EQ(*actualID, *expectedID);
    }
}

TEST(SnapshotCodecTest, RefusesWhatCannotBeWrittenAsTheTreeFormDid) {
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so the text is
    // ill-formed.
    const std::string bad = "bad \xC3\x28";
    const PersistentIdentifier self{"S", "E", "K"};
    // Seven copies of a snapshot that could be written, each then given a fault in a different
    // place: entity, store, attribute name, string value, the key of a to-one reference, the
    // entity of the second to-many reference, and a foreign store.
    std::vector<Snapshot> cases(7, Snapshot{self, {}, {}, {}});
    cases[0].identifier.entityName = bad;
    cases[1].identifier.storeIdentifier = bad;
    cases[2].attributes = {{"ok", std::string("x")}, {bad, true}};
    cases[3].attributes = {{"a", std::string(bad)}};
    cases[4].toOne = {{"o", PersistentIdentifier{"S", "E", bad}}};
    cases[5].toMany = {{"m", {PersistentIdentifier{"S", "E", "1"}, PersistentIdentifier{"S", bad, "2"}}}};
    // Another store is refused first, even after text that is not UTF-8.
    cases[6].attributes = {{"a", std::string(bad)}};
    cases[6].toMany = {{"m", {PersistentIdentifier{"T", "E", "1"}}}};
    for (const auto& snapshot : cases) {
        const auto expected = treeEncode(snapshot);
        const auto actual = encodeSnapshot(snapshot);
        ASSERT_FALSE(expected);
        ASSERT_FALSE(actual);
        // Being refused is not enough: a caller must get the same path and message whichever
        // encoder ran.
        EXPECT_EQ(actual.error().path, expected.error().path);
        EXPECT_EQ(actual.error().message, expected.error().message);
    }
    const auto expectedID = json::dumpSortedKeys(json::Codec<PersistentIdentifier>::encode(cases[1].identifier));
    const auto actualID = encodeIdentifier(cases[1].identifier);
    ASSERT_FALSE(actualID);
    EXPECT_EQ(actualID.error().path, expectedID.error().path);
    // A row id is made from the identifier's text, so an identifier that cannot be written has no
    // row id either.
    EXPECT_FALSE(store::recordID(cases[0].identifier));
}

}  // namespace
}  // namespace rizi::model::snapshot_codec_test
