/*
 * Pins the behaviour of a session's tile board: a grid of three columns and two rows whose cells
 * are numbered row by row, 0 to 5. The tests go from the validity rules through removing, adding
 * and placing tiles to the upgrade of older boards, the JSON form, the storage keys and the cache.
 * Edits return a changed layout, or none if the request does not fit, and leave the original as it
 * was. Stored text is read by decode, which falls back to the default layout, and written by
 * encode; seeding and the account purge reach it through keys built from the owner.
 */
#include "model/session_tile_layout.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/preferences_store.hpp"
#include "store/account_storage_paths.hpp"
#include "store/user_defaults.hpp"

namespace rizi::model {
namespace {

using Layout = SessionTileLayout;
using Tile = SessionTileLayout::Tile;
using Tint = SessionHeaderTint;

// Stored integers can be this large, and a plain column plus span would overflow: kMax + 1 has no
// int64 value, and signed overflow is undefined in C++. The cases below use both ends of the
// range, so a range check has to work without forming that sum.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// One UUID in two spellings. Decoding turns a stored lower-case card id into the upper-case form,
// so the tests write kCardLower and expect kCard.
constexpr const char* kCard = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
constexpr const char* kCardLower = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Keeps only the ids, in tile order. The order is part of what the edits must preserve, so the
// result is a vector and not a set.
std::vector<std::string> idsOf(const Layout& layout) {
    std::vector<std::string> ids;
    for (const auto& tile : layout.tiles) ids.push_back(tile.id);
    return ids;
}

TEST(SessionTileLayoutTest, ValidityAppliesEveryRuleAndNeverOverflowsOnStoredExtremes) {
    // The deleted ids sit beside the tiles because validity spans both: an id may be on the grid
    // or in the deleted set, but not in both.
    struct Case {
        const char* name;
        std::vector<Tile> tiles;
        std::set<std::string> deleted;
        bool valid;
    };
    // A tile's column + columnSpan may reach 3 and its row + rowSpan may reach 2. Column 2 with
    // span 2 ends at 4 and fails, row 1 with span 2 ends at 3 and fails, and 3 by 2 from the
    // origin just fits. In the overlap case a covers cells 0 and 1 and b covers 1 and 4, so they
    // share cell 1. Seven tiles cannot be valid at all, since six cells cannot hold them without
    // overlap.
    const std::vector<Case> cases{
        {"empty", {}, {}, true},
        {"six cells",
         {{"a", 0, 0, 1, 1},
          {"b", 1, 0, 1, 1},
          {"c", 2, 0, 1, 1},
          {"d", 0, 1, 1, 1},
          {"e", 1, 1, 1, 1},
          {"f", 2, 1, 1, 1}},
         {},
         true},
        {"seven tiles",
         {{"a", 0, 0, 1, 1},
          {"b", 1, 0, 1, 1},
          {"c", 2, 0, 1, 1},
          {"d", 0, 1, 1, 1},
          {"e", 1, 1, 1, 1},
          {"f", 2, 1, 1, 1},
          {"g", 0, 0, 1, 1}},
         {},
         false},
        {"repeated id", {{"a", 0, 0, 1, 1}, {"a", 1, 0, 1, 1}}, {}, false},
        {"tile also deleted", {{"a", 0, 0, 1, 1}}, {"a"}, false},
        {"overlap with an earlier tile", {{"a", 0, 0, 2, 1}, {"b", 1, 0, 1, 2}}, {}, false},
        {"whole grid", {{"a", 0, 0, 3, 2}}, {}, true},
        {"past the right edge", {{"a", 2, 0, 2, 1}}, {}, false},
        {"past the bottom", {{"a", 0, 1, 1, 2}}, {}, false},
        {"zero span", {{"a", 0, 0, 0, 1}}, {}, false},
        {"negative column", {{"a", -1, 0, 1, 1}}, {}, false},
        {"column at int64 max", {{"a", kMax, 0, 1, 1}}, {}, false},
        {"span at int64 max", {{"a", 0, 0, kMax, 1}}, {}, false},
        {"row at int64 min", {{"a", 0, kMin, 1, 1}}, {}, false},
        {"span at int64 min", {{"a", 0, 0, 1, kMin}}, {}, false},
        {"column and span summing past int64", {{"a", kMax, kMax, kMax, kMax}}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Layout::isValid(c.tiles, c.deleted), c.valid);
    }
    // Out-of-range tiles cover nothing.
    EXPECT_EQ(Layout::freeCells({{"a", kMax, 0, 2, 1}, {"b", 0, 0, kMin, 1}, {"c", 1, 1, 1, 1}}),
              (std::vector<int>{0, 1, 2, 3, 5}));
    // The default board gives one cell to clinicalNote, two to summary and three to the
    // transcript, which fills all six.
    EXPECT_EQ(Layout::freeCells(Layout::defaultLayout().tiles), std::vector<int>{});
    // Bit n stands for cell n, with n = row * 3 + column. Two columns and two rows from column 1,
    // row 0 cover cells 1, 2, 4 and 5, which gives 0b110110.
    EXPECT_EQ(Layout::cellMask({"a", 1, 0, 2, 2}), 0b110110);
    for (const auto* layout : {&Layout::defaultLayout(), &Layout::recordingLayout()}) EXPECT_TRUE(layout->isValid());
    EXPECT_TRUE(Layout::standardLayout({}).isValid());
}

TEST(SessionTileLayoutTest, RemovingAddingAndDetachingKeepOrderAndRecordDeletions) {
    const auto& base = Layout::defaultLayout();

    // Removing takes the tile out and adds its id to the deleted set, where actionItems already
    // is. The other tiles keep their order, and the tint entry of the removed tile stays in
    // headerTints.
    const auto withoutSummary = base.removingTile("summary");
    EXPECT_EQ(idsOf(withoutSummary), (std::vector<std::string>{"clinicalNote", "transcript"}));
    EXPECT_EQ(withoutSummary.deletedTileIDs, (std::set<std::string>{"actionItems", "summary"}));
    EXPECT_EQ(withoutSummary.headerTints, base.headerTints);
    // Both calls change nothing: actionItems is already deleted, and a card that is not on the
    // grid must not enter the deleted set.
    EXPECT_EQ(base.removingTile("actionItems"), base);
    EXPECT_EQ(base.removingTile(kCard), base);

    // Detaching is not deleting: the transcript leaves the grid and the flag is set, but its id
    // stays out of the deleted set. Doing it twice gives the same layout.
    const auto detached = base.detachingTranscript();
    EXPECT_TRUE(detached.transcriptIsDetached);
    EXPECT_EQ(idsOf(detached), (std::vector<std::string>{"clinicalNote", "summary"}));
    EXPECT_EQ(detached.detachingTranscript(), detached);
    // A detached transcript has no tile, yet removing it still records the deletion, unlike the
    // unknown card above. The flag stays set, so both marks can stand together.
    const auto shredded = detached.removingTile("transcript");
    EXPECT_TRUE(shredded.transcriptIsDetached);
    EXPECT_TRUE(shredded.deletedTileIDs.contains("transcript"));
    EXPECT_EQ(shredded.tiles, detached.tiles);

    // Adding: only into a free cell, only an id not on the grid.
    EXPECT_FALSE(base.addingTile("actionItems", 2));
    // With the transcript detached, cells 3 to 5 are free. 6 and -1 lie just outside the grid, and
    // summary is refused for the free cell 4 because it already has a tile.
    EXPECT_FALSE(detached.addingTile("actionItems", 6));
    EXPECT_FALSE(detached.addingTile("actionItems", -1));
    EXPECT_FALSE(detached.addingTile("actionItems", kMin));
    EXPECT_FALSE(detached.addingTile("summary", 4));
    // clinicalNote in cell 0 and the transcript in cell 3 leave 1, 2, 4 and 5 free. The copy still
    // lists actionItems as deleted, so adding it must also take it out of that set, or the result
    // would hold an id that is both shown and deleted.
    Layout sparse = base;
    sparse.tiles = {{"clinicalNote", 0, 0, 1, 1}, {"transcript", 0, 1, 1, 1}};
    const auto added = sparse.addingTile("actionItems", 5);
    ASSERT_TRUE(added);
    // Cell 5 becomes column 5 % 3 = 2 and row 5 / 3 = 1. A new tile is one cell in size and goes
    // to the end of the list.
    EXPECT_EQ(added->tiles.back(), (Tile{"actionItems", 2, 1, 1, 1}));
    EXPECT_FALSE(added->deletedTileIDs.contains("actionItems"));
    const auto card = added->addingTile(kCard, 1);
    ASSERT_TRUE(card);
    EXPECT_EQ(idsOf(*card), (std::vector<std::string>{"clinicalNote", "transcript", "actionItems", kCard}));
}

TEST(SessionTileLayoutTest, PlacingMovesAndResizesPushingOthersToTheNearestPlaceThatFits) {
    // The standard board has clinicalNote, summary and actionItems in cells 0, 1 and 2 and a
    // transcript three columns wide below them, listed in that order. The expected results below
    // depend on both the places and the order.
    const auto standard = Layout::standardLayout({{"summary", Tint::green}});
    struct Case {
        const char* name;
        Layout layout;
        Tile proposal;
        // No value means that the placement is refused.
        std::optional<std::vector<Tile>> tiles;
    };
    // The proposed tile gets its place and the others make room. In the tie case summary loses
    // cell 1; cells 0, 2 and 4 are each one step away, so it takes 0. In the backtracking case
    // actionItems loses cell 2; cell 5 is one step away, but a tile there leaves the wide
    // transcript no full row, so it goes to cell 0. The case with too much area needs 1 + 3 + 3 =
    // 7 cells out of 6.
    const std::vector<Case> cases{
        {"own geometry moves nothing", standard, {"summary", 1, 0, 1, 1}, standard.tiles},
        {"nearest free place, lowest cell on a tie",
         standard,
         {"clinicalNote", 1, 0, 1, 1},
         std::vector<Tile>{{"clinicalNote", 1, 0, 1, 1},
                           {"summary", 0, 0, 1, 1},
                           {"actionItems", 2, 0, 1, 1},
                           {"transcript", 0, 1, 3, 1}}},
        {"backtracks when the nearest place leaves no room",
         standard,
         {"clinicalNote", 2, 0, 1, 1},
         std::vector<Tile>{{"clinicalNote", 2, 0, 1, 1},
                           {"summary", 1, 0, 1, 1},
                           {"actionItems", 0, 0, 1, 1},
                           {"transcript", 0, 1, 3, 1}}},
        {"a wide transcript pushes the cards down",
         standard,
         {"transcript", 0, 0, 3, 1},
         std::vector<Tile>{{"clinicalNote", 0, 1, 1, 1},
                           {"summary", 1, 1, 1, 1},
                           {"actionItems", 2, 1, 1, 1},
                           {"transcript", 0, 0, 3, 1}}},
        {"shrinking leaves the others",
         standard,
         {"transcript", 0, 1, 2, 1},
         [&] {
             // Index 3 is the transcript, the last tile of the standard board. It keeps its corner
             // and gives up only cell 5, so no other tile has a reason to move.
             auto tiles = standard.tiles;
             tiles[3].columnSpan = 2;
             return tiles;
         }()},
        {"more area than the grid", Layout::defaultLayout(), {"summary", 0, 0, 3, 1}, std::nullopt},
        {"unknown id", standard, {kCard, 0, 0, 1, 1}, std::nullopt},
        {"out of range", standard, {"summary", 2, 0, 2, 1}, std::nullopt},
        {"column at int64 max", standard, {"summary", kMax, 0, 1, 1}, std::nullopt},
        {"span at int64 min", standard, {"summary", 0, 0, kMin, 1}, std::nullopt},
        {"invalid layout",
         [&] {
             // The proposal is the present geometry of summary and would fit; the refusal comes
             // from another tile, whose column is out of range.
             auto invalid = standard;
             invalid.tiles[0].column = kMax;
             return invalid;
         }(),
         {"summary", 1, 0, 1, 1},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = c.layout.placingTile(c.proposal);
        // Leaves the test if only one side has a value. Past the next line both optionals are
        // therefore filled and can be dereferenced.
        ASSERT_EQ(placed.has_value(), c.tiles.has_value());
        if (!placed) continue;
        EXPECT_EQ(placed->tiles, *c.tiles);
        // Puts the old tiles back into the result, so that one comparison covers tints, labels,
        // deletions and the detached flag together.
        auto rest = *placed;
        rest.tiles = c.layout.tiles;
        EXPECT_EQ(rest, c.layout) << "only the tiles change";
    }
}

TEST(SessionTileLayoutTest, TheTwoTileUpgradeAddsTheLaterCardsIntoFreeCellsOrRebuildsTheGrid) {
    const std::map<std::string, Tint> tints{{"summary", Tint::red}};
    // Two small tiles side by side in cells 0 and 1 give the whole standard board. Only the tints
    // carry over: standardLayout takes nothing else, so the label and the flag passed here do not
    // reach the result.
    EXPECT_EQ(Layout::upgradingTwoTileLayout({{"summary", "Mine"}}, true,
                                             {{"summary", 0, 0, 1, 1}, {"transcript", 1, 0, 1, 1}}, {}, tints),
              Layout::standardLayout(tints));

    // Two full-width rows leave no free cell for clinicalNote and actionItems, so the grid is
    // dealt anew: first the old tiles in their order, then the added cards, one cell each, in
    // cells 0, 1, 2 and 3.
    const auto rebuilt =
        Layout::upgradingTwoTileLayout({}, false, {{"summary", 0, 0, 3, 1}, {"transcript", 0, 1, 3, 1}}, {}, tints);
    EXPECT_EQ(rebuilt.tiles, (std::vector<Tile>{{"summary", 0, 0, 1, 1},
                                                {"transcript", 1, 0, 1, 1},
                                                {"clinicalNote", 2, 0, 1, 1},
                                                {"actionItems", 0, 1, 1, 1}}));
    EXPECT_EQ(rebuilt.headerTints, tints);

    // Here there is room. summary keeps cells 4 and 5, and the missing cards take the lowest free
    // cells, 0 and 1. The transcript is listed as deleted, so the upgrade does not bring it back.
    const auto kept =
        Layout::upgradingTwoTileLayout({{"summary", "Mine"}}, true, {{"summary", 1, 1, 2, 1}}, {"transcript"}, {});
    EXPECT_EQ(kept.tiles,
              (std::vector<Tile>{{"summary", 1, 1, 2, 1}, {"clinicalNote", 0, 0, 1, 1}, {"actionItems", 1, 0, 1, 1}}));
    EXPECT_EQ(kept.labels.at("summary"), "Mine");
    EXPECT_TRUE(kept.transcriptIsDetached);
    EXPECT_EQ(kept.deletedTileIDs, std::set<std::string>{"transcript"});
    // The result carries the current version, so once written back it is not taken for a two-tile
    // board again.
    EXPECT_EQ(kept.version, 4);
}

// The reader's ladder, one small stored text per form.
TEST(SessionTileLayoutTest, DecodingReadsEveryStoredFormAndFallsBackOnAnythingElse) {
    const auto& fallback = Layout::defaultLayout();
    // The text ends without a comma, so a case can append one more entry, and the case with a
    // missing id cuts off the transcript by searching for the last comma before a brace.
    const std::string standardTiles = R"({"id":"clinicalNote","column":0,"row":0,"columnSpan":1,"rowSpan":1},)"
                                      R"({"id":"summary","column":1,"row":1,"columnSpan":2,"rowSpan":1},)"
                                      R"({"id":"actionItems","column":1,"row":0,"columnSpan":1,"rowSpan":1},)"
                                      R"({"id":"transcript","column":2,"row":0,"columnSpan":1,"rowSpan":1})";
    // The same board as standardTiles. Its other fields stay as a new Layout has them, which is
    // what absent or null optional keys must read as.
    Layout arranged;
    arranged.tiles = {
        {"clinicalNote", 0, 0, 1, 1}, {"summary", 1, 1, 2, 1}, {"actionItems", 1, 0, 1, 1}, {"transcript", 2, 0, 1, 1}};
    const std::string cardTile =
        std::string(R"({"id":")") + kCardLower + R"(","column":0,"row":1,"columnSpan":1,"rowSpan":1})";
    // The card's id is turned to upper case wherever it occurs: as tile id, as label key and as
    // tint key. If one were missed, the label or tint would no longer belong to the tile.
    Layout withCard = arranged;
    withCard.tiles.push_back({kCard, 0, 1, 1, 1});
    withCard.labels = {{kCard, "Dreams"}};
    // Tint names are read leniently: the stored teal becomes green, and the unknown plaid becomes
    // clear instead of failing the board.
    withCard.headerTints = {{kCard, Tint::green}, {"summary", Tint::clear}};
    // This pair sits side by side and turns into the standard board, while the wide pair below it
    // fills the grid and has to be dealt anew.
    const std::string twoTiles = R"({"id":"summary","column":0,"row":0,"columnSpan":1,"rowSpan":1},)"
                                 R"({"id":"transcript","column":1,"row":0,"columnSpan":1,"rowSpan":1})";
    const std::string wideTwoTiles = R"({"id":"summary","column":0,"row":0,"columnSpan":3,"rowSpan":1},)"
                                     R"({"id":"transcript","column":0,"row":1,"columnSpan":3,"rowSpan":1})";

    struct Case {
        const char* name;
        std::string data;
        Layout expected;
    };
    // Apart from unknown tint names, a board that breaks a rule is dropped whole. The four-tile
    // form is read under versions 2 and 4, but not under 1 or 5. A pair is upgraded under version
    // 3; under 4 it fails, because clinicalNote and actionItems are unaccounted for. A standard id
    // is accounted for when it is on the grid or deleted, and the transcript also when detached.
    // Entries without geometry are read only if there is no version key, so even an unreadable
    // version rules them out.
    const std::vector<Case> cases{
        {"empty", "", fallback},
        {"not JSON", "\x01\xff{", fallback},
        {"a version and no tiles", R"({"version":4})", fallback},
        {"a future version", R"({"version":5,"tiles":[)" + standardTiles + "]}", fallback},
        {"version 1", R"({"version":1,"tiles":[)" + standardTiles + "]}", fallback},
        {"current, optional keys absent", R"({"version":4,"tiles":[)" + standardTiles + "]}", arranged},
        {"current, optional keys null, unknown keys, older version",
         R"({"extra":[1],"version":2,"tiles":[)" + standardTiles +
             R"(],"deletedTileIDs":null,"headerTints":null,"transcriptIsDetached":null,"labels":null})",
         arranged},
        {"a standard id missing",
         R"({"version":4,"tiles":[)" + standardTiles.substr(0, standardTiles.rfind(",{")) + "]}", fallback},
        {"a card as a lower-case UUID, upgraded to upper case",
         R"({"version":4,"tiles":[)" + standardTiles + "," + cardTile + R"(],"labels":{")" + kCardLower +
             R"(":"Dreams"},"headerTints":{")" + kCardLower + R"(":"teal","summary":"plaid"}})",
         withCard},
        {"a card id that is not a UUID",
         R"({"version":4,"tiles":[)" + standardTiles +
             R"(,{"id":"dreams","column":0,"row":1,"columnSpan":1,"rowSpan":1}]})",
         fallback},
        {"one card stored in both cases",
         R"({"version":4,"tiles":[)" + standardTiles + "," + cardTile + R"(],"deletedTileIDs":[")" + kCard + R"("]})",
         fallback},
        {"detached transcript counts as known",
         R"({"version":4,"tiles":[{"id":"summary","column":0,"row":0,"columnSpan":1,"rowSpan":1}],)"
         R"("deletedTileIDs":["clinicalNote","actionItems","clinicalNote"],"transcriptIsDetached":true})",
         [] {
             // The stored list names clinicalNote twice; the deleted ids are a set, so the repeat
             // collapses and is no error.
             Layout layout;
             layout.tiles = {{"summary", 0, 0, 1, 1}};
             layout.deletedTileIDs = {"clinicalNote", "actionItems"};
             layout.transcriptIsDetached = true;
             return layout;
         }()},
        {"version 3 two-tile board", R"({"version":3,"tiles":[)" + twoTiles + R"(],"headerTints":{"summary":"rose"}})",
         Layout::standardLayout({{"summary", Tint::red}})},
        {"version 3 wide pair", R"({"version":3,"tiles":[)" + wideTwoTiles + "]}",
         [] {
             Layout layout;
             layout.tiles = {{"summary", 0, 0, 1, 1},
                             {"transcript", 1, 0, 1, 1},
                             {"clinicalNote", 2, 0, 1, 1},
                             {"actionItems", 0, 1, 1, 1}};
             return layout;
         }()},
        {"version 4 pair", R"({"version":4,"tiles":[)" + wideTwoTiles + "]}", fallback},
        {"legacy pair", R"({"tiles":[{"id":"summary","size":"large"},{"id":"transcript"}]})",
         Layout::standardLayout({})},
        {"legacy pair reversed", R"({"tiles":[{"id":"transcript"},{"id":"summary"}]})",
         [] {
             // These entries carry no geometry, so the list order decides: the transcript comes
             // first and gets cell 0. With summary first, the same pair would give the standard
             // board.
             Layout layout;
             layout.tiles = {{"transcript", 0, 0, 1, 1},
                             {"summary", 1, 0, 1, 1},
                             {"clinicalNote", 2, 0, 1, 1},
                             {"actionItems", 0, 1, 1, 1}};
             return layout;
         }()},
        {"legacy pair under a version key", R"({"version":"old","tiles":[{"id":"summary"},{"id":"transcript"}]})",
         fallback},
        {"legacy with a repeated id", R"({"tiles":[{"id":"summary"},{"id":"summary"}]})", fallback},
        {"legacy with three entries", R"({"tiles":[{"id":"summary"},{"id":"transcript"},{"id":"clinicalNote"}]})",
         fallback},
        {"a JSON array", "[1,2]", fallback},
        {"a string column",
         R"({"version":4,"tiles":[{"id":"summary","column":"0","row":0,"columnSpan":1,"rowSpan":1}]})", fallback},
        {"a fractional row",
         R"({"version":4,"tiles":[{"id":"summary","column":0,"row":0.5,"columnSpan":1,"rowSpan":1}]})", fallback},
        {"a tint that is not text", R"({"version":4,"tiles":[)" + standardTiles + R"(],"headerTints":{"summary":3}})",
         fallback},
        {"a duplicate key", R"({"version":4,"version":4,"tiles":[)" + standardTiles + "]}", fallback},
        {"int64 extremes",
         R"({"version":4,"tiles":[{"id":"summary","column":9223372036854775807,"row":-9223372036854775808,)"
         R"("columnSpan":9223372036854775807,"rowSpan":-9223372036854775808}],)"
         R"("deletedTileIDs":["clinicalNote","actionItems","transcript"]})",
         fallback},
        {"beyond int64",
         R"({"version":4,"tiles":[{"id":"summary","column":1e300,"row":0,"columnSpan":1,"rowSpan":1}]})", fallback},
        {"version beyond int64", R"({"version":18446744073709551615,"tiles":[]})", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = Layout::decode(c.data);
        EXPECT_EQ(decoded, c.expected);
        // What was read writes back and reads the same.
        const auto encoded = decoded.encode();
        // This holds for the fallback too: a board that could not be read yields a layout that can
        // be stored and read again.
        ASSERT_TRUE(encoded);
        EXPECT_EQ(Layout::decode(*encoded), decoded);
    }
}

TEST(SessionTileLayoutTest, EncodingWritesEveryKeyInOrderAndALayoutThatCannotBeWrittenIsNotStored) {
    auto layout = Layout::defaultLayout().detachingTranscript();
    layout.labels = {{"summary", "Überblick"}};
    // The text is compared byte for byte, so the key order is fixed, tint keys come out sorted and
    // the umlaut is written as UTF-8, not as an escape. The transcript is neither among the tiles
    // nor among the deleted ids; the detached flag alone accounts for it when the text is read
    // back.
    EXPECT_EQ(layout.encode().value(),
              R"({"version":4,"tiles":[{"id":"clinicalNote","column":0,"row":0,"columnSpan":1,"rowSpan":1},)"
              R"({"id":"summary","column":1,"row":0,"columnSpan":2,"rowSpan":1}],"deletedTileIDs":["actionItems"],)"
              R"("headerTints":{"actionItems":"orange","clinicalNote":"blue","summary":"green"},)"
              R"("transcriptIsDetached":true,"labels":{"summary":"Überblick"}})");

    model::InMemoryPreferencesStore preferences;
    ASSERT_TRUE(layout.store(preferences, "k"));
    // Taken before the failing write, to show below that a refused store leaves the earlier text
    // in place.
    const auto stored = preferences.stringForKey("k");
    auto broken = layout;
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the label is
    // not valid text and the layout has no encoded form.
    broken.labels["summary"] = "\xc3\x28";
    EXPECT_FALSE(broken.encode());
    EXPECT_FALSE(broken.store(preferences, "k"));
    EXPECT_EQ(preferences.stringForKey("k"), stored);
}

TEST(SessionTileLayoutTest, KeysCarryTheOwnerLowerCasedAndTheAccountPurgeFindsThem) {
    // The UUID is parsed from lower case and stands in the key in upper case, while the owner goes
    // the other way. Without an owner the key says local.
    const auto session = *Uuid::parse("e3b0c442-98fc-1c14-9afb-f4c8996fb924");
    EXPECT_EQ(Layout::sessionStorageKey(session, "ABC"),
              "com.varnel.zudovadudod.session-tiles.abc.E3B0C442-98FC-1C14-9AFB-F4C8996FB924");
    EXPECT_EQ(Layout::sessionStorageKey(session, std::nullopt),
              "com.varnel.zudovadudod.session-tiles.local.E3B0C442-98FC-1C14-9AFB-F4C8996FB924");
    EXPECT_EQ(Layout::sessionStorageKey(session, ""),
              "com.varnel.zudovadudod.session-tiles.local.E3B0C442-98FC-1C14-9AFB-F4C8996FB924");
    EXPECT_EQ(Layout::defaultStorageKey("Therapist-7"), "com.varnel.zudovadudod.session-tile-defaults.therapist-7");
    EXPECT_EQ(Layout::defaultStorageKey(std::nullopt), "com.varnel.zudovadudod.session-tile-defaults.local");

    store::InMemoryUserDefaults defaults;
    defaults.setString(Layout::sessionStorageKey(session, "Therapist-7"), "{}");
    defaults.setString(Layout::defaultStorageKey("Therapist-7"), "{}");
    defaults.setString(Layout::defaultStorageKey("someone-else"), "{}");
    // The owner is passed in mixed case although the keys hold it in lower case, so the purge must
    // fold it as the key builders do. It has to take both the session key and the default key of
    // this owner, and nothing of the other one.
    store::AccountStoragePaths::removeAccountDefaults("Therapist-7", defaults);
    EXPECT_EQ(defaults.keys(), std::vector<std::string>{Layout::defaultStorageKey("someone-else")});
}

TEST(SessionTileLayoutTest, SeedingStoresTheAccountDefaultWithTheTranscriptDetachedOnlyOnce) {
    const auto session = Uuid::random();
    model::InMemoryPreferencesStore preferences;
    const auto key = Layout::sessionStorageKey(session, "acc");

    Layout::seedSessionLayout(session, "acc", preferences);
    // The account has no default of its own yet, so the built-in one is the source, less its
    // transcript tile: summary keeps its two columns and the bottom row stays empty.
    Layout expected;
    expected.tiles = {{"clinicalNote", 0, 0, 1, 1}, {"summary", 1, 0, 2, 1}};
    expected.deletedTileIDs = {"actionItems"};
    expected.headerTints = Layout::defaultHeaderTints();
    expected.transcriptIsDetached = true;
    EXPECT_EQ(Layout::decode(preferences.stringForKey(key).value()), expected);

    // This is not even layout text: seeding leaves what it finds, without replacing it by a
    // fallback. Otherwise a second seeding would reset a board the user had arranged.
    preferences.setString(key, "kept");
    Layout::seedSessionLayout(session, "acc", preferences);
    EXPECT_EQ(preferences.stringForKey(key), "kept");

    // An empty text is nothing stored; the account's own default is the source.
    preferences.setString(key, "");
    auto accountDefault = Layout::standardLayout({});
    // Saved under ACC and looked up for acc: both lead to the same key, because the owner is
    // lower-cased.
    ASSERT_TRUE(accountDefault.store(preferences, Layout::defaultStorageKey("ACC")));
    Layout::seedSessionLayout(session, "acc", preferences);
    EXPECT_EQ(Layout::decode(preferences.stringForKey(key).value()), accountDefault.detachingTranscript());
}

TEST(SessionTileLayoutTest, TheCacheDecodesOnlyWhenAnInputChanges) {
    SessionLayoutCache cache;
    // The purple tint marks the session's own layout, so the recording check below can tell where
    // the tints came from.
    auto stored = Layout::standardLayout({{"summary", Tint::purple}});
    const auto sessionData = stored.encode().value();
    const auto defaultData = Layout::recordingLayout().encode().value();

    EXPECT_EQ(cache.layout(sessionData, defaultData, false), stored.detachingTranscript());
    // The same text in another buffer: equal content must give an equal layout, whichever string
    // object holds it.
    EXPECT_EQ(cache.layout(std::string(sessionData), defaultData, false), stored.detachingTranscript());

    // While recording, the tiles come from the recording board, but the tints still come from the
    // session's own layout.
    const auto& recording = cache.layout(sessionData, defaultData, true);
    EXPECT_EQ(recording.tiles, Layout::recordingLayout().tiles);
    EXPECT_EQ(recording.headerTints, stored.headerTints);

    // Without the session's own text the default is read.
    EXPECT_EQ(cache.layout("", defaultData, false), Layout::decode(defaultData).detachingTranscript());
    EXPECT_EQ(cache.layout("", "", false), Layout::defaultLayout().detachingTranscript());
}

}  // namespace
}  // namespace rizi::model
