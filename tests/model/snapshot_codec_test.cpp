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
#include <sstream>
#include <string>
#include <vector>

#include "model/snapshot.hpp"
#include "store/store_writer.hpp"

namespace rizi::model::snapshot_codec_test {
namespace {

const std::filesystem::path kGoldenDirectory = RIZI_SNAPSHOT_GOLDEN_DIR;

Uuid uuid(std::string_view text) {
    return Uuid::parse(text).value();
}

PersistentIdentifier ref(std::string_view entity, std::string_view key) {
    return PersistentIdentifier{"6A3F0B52-3C1E-4E7A-9D11-0B2C3D4E5F60", std::string(entity), std::string(key)};
}

// Every attribute tag, with the values whose text is easiest to get wrong.
Snapshot valuesSnapshot() {
    Snapshot snapshot;
    snapshot.identifier = ref("TranscriptLine", "6F1C8C1E-58A1-4A3B-9B0E-3A0C1D2E3F40");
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
        snapshot.attributes.emplace("d" + std::to_string(100 + i), values[i]);
    }
    return snapshot;
}

Snapshot referencesSnapshot() {
    Snapshot snapshot;
    snapshot.identifier = ref("TranscriptionSession", "11111111-2222-3333-4444-555555555555");
    snapshot.attributes = {{"title", std::string("Week 3")}};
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
    snapshot.identifier = PersistentIdentifier{std::nullopt, "Session", "33333333-4444-5555-6666-777777777777"};
    snapshot.attributes = {{"count", std::int64_t{2}}};
    const PersistentIdentifier client{std::nullopt, "Client", "44444444-5555-6666-7777-888888888888"};
    snapshot.toOne = {{"client", client}};
    snapshot.toMany = {{"clients", {client, client}}};
    return snapshot;
}

Snapshot emptySnapshot() {
    Snapshot snapshot;
    snapshot.identifier = ref("Shelf", "55555555-6666-7777-8888-999999999999");
    return snapshot;
}

// Only its identifier is unusual: every part needs escaping in the row id's text.
Snapshot awkwardIdentifierSnapshot() {
    Snapshot snapshot;
    snapshot.identifier = PersistentIdentifier{"Store \"β\"\\1\t", "Ent/ity é", std::string("key\x01\x7f", 5)};
    snapshot.attributes = {{"note", std::string("x")}};
    return snapshot;
}

const std::map<std::string, Snapshot>& goldenSnapshots() {
    static const std::map<std::string, Snapshot> snapshots = {
        {"values", valuesSnapshot()},         {"doubles", doublesSnapshot()},
        {"references", referencesSnapshot()}, {"temporary", temporarySnapshot()},
        {"empty", emptySnapshot()},           {"awkward_identifier", awkwardIdentifierSnapshot()},
    };
    return snapshots;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> goldenRecordIDs() {
    std::map<std::string, std::string> ids;
    std::istringstream lines(readFile(kGoldenDirectory / "record_ids.txt"));
    std::string name;
    std::string id;
    while (lines >> name >> id) ids.emplace(name, id);
    return ids;
}

bool sameValue(const AttributeValue& left, const AttributeValue& right) {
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
    ASSERT_EQ(actual.attributes.size(), expected.attributes.size());
    for (const auto& [name, value] : expected.attributes) {
        const auto found = actual.attributes.find(name);
        ASSERT_NE(found, actual.attributes.end()) << name;
        EXPECT_TRUE(sameValue(found->second, value)) << name;
    }
}

TEST(SnapshotCodecTest, StoredBytesAndRowIDsMatchTheGoldenFiles) {
    const auto ids = goldenRecordIDs();
    ASSERT_EQ(ids.size(), goldenSnapshots().size());
    for (const auto& [name, snapshot] : goldenSnapshots()) {
        SCOPED_TRACE(name);
        const std::string golden = readFile(kGoldenDirectory / (name + ".json"));
        auto encoded = encodeSnapshot(snapshot);
        ASSERT_TRUE(encoded) << encoded.error().description();
        EXPECT_EQ(*encoded, golden);
        auto decoded = decodeSnapshot(golden);
        ASSERT_TRUE(decoded) << decoded.error().description();
        expectSameSnapshot(*decoded, snapshot);
        auto id = store::recordID(snapshot.identifier);
        ASSERT_TRUE(id);
        EXPECT_EQ(*id, ids.at(name));
    }
}

}  // namespace
}  // namespace rizi::model::snapshot_codec_test
