/*
 * Stores, repairs and edits the arrangement of tiles on a session's board, a grid of three columns
 * and two rows. Stored JSON goes through a decoder that tries the current form, then an older form
 * holding only ids, and otherwise falls back to the built-in default, so reading yields a usable
 * layout even from damaged text. Edits leave the layout they start from unchanged and return a new
 * one, or nothing when the change cannot fit. Overlap tests share one representation, a byte with
 * one bit per cell. The text is kept in the preferences under a key for one session or for a whole
 * account, and a small cache turns both texts into the layout to show.
 */
#include "model/session_tile_layout.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/unicode.hpp"
#include "model/preferences_store.hpp"

namespace rizi::model {
namespace {

using Layout = SessionTileLayout;
using Tile = SessionTileLayout::Tile;
using Json = json::Json;

// Both prefixes are part of keys already written to the preferences; with a changed prefix,
// layouts stored earlier would no longer be found.
constexpr std::string_view kSessionTilesPrefix = "com.varnel.zudovadudod.session-tiles.";
constexpr std::string_view kSessionTileDefaultsPrefix = "com.varnel.zudovadudod.session-tile-defaults.";

// What the current format holds before the decoder judges it.
struct TileLayoutStoredForm {
    // Kept as read, so that tileLayoutFromCurrentForm can refuse versions outside the range it
    // understands.
    std::int64_t version = 0;
    std::vector<Tile> tiles;
    std::set<std::string> deletedTileIDs;
    // Tint names stay plain text here; they become SessionHeaderTint values only after their keys
    // have been normalised.
    std::map<std::string, std::string> headerTints;
    bool transcriptIsDetached = false;
    std::map<std::string, std::string> labels;
};

// The older form: only the tiles' ids, in order.
struct TileLayoutLegacyForm {
    std::vector<std::string> tileIDs;
};

}  // namespace
}  // namespace rizi::model

namespace rizi::json {

// The codecs sit between two halves of the unnamed namespace because a specialisation must be
// declared in the namespace of its template, and before the first use that would instantiate it.
// This one comes first since the stored form below decodes a vector of tiles.
template <>
struct Codec<model::SessionTileLayout::Tile> {
    static Json encode(const model::SessionTileLayout::Tile& tile) {
        return ObjectWriter()
            .write("id", tile.id)
            .write("column", tile.column)
            .write("row", tile.row)
            .write("columnSpan", tile.columnSpan)
            .write("rowSpan", tile.rowSpan)
            .finish();
    }
    // Takes the numbers as they are, including negative or huge ones; position and span are judged
    // later by the isValid check, once the whole layout is built.
    static model::SessionTileLayout::Tile decode(const Json& node, DecodeContext& context) {
        ObjectReader reader(node, context);
        model::SessionTileLayout::Tile tile;
        tile.id = reader.required<std::string>("id");
        tile.column = reader.required<std::int64_t>("column");
        tile.row = reader.required<std::int64_t>("row");
        tile.columnSpan = reader.required<std::int64_t>("columnSpan");
        tile.rowSpan = reader.required<std::int64_t>("rowSpan");
        return tile;
    }
};

template <>
struct Codec<model::TileLayoutStoredForm> {
    static model::TileLayoutStoredForm decode(const Json& node, DecodeContext& context) {
        ObjectReader reader(node, context);
        model::TileLayoutStoredForm form;
        form.version = reader.required<std::int64_t>("version");
        form.tiles = reader.required<std::vector<model::SessionTileLayout::Tile>>("tiles");
        // The fields from here on may be absent and then count as empty or false; only the version
        // and the tiles are required.
        form.deletedTileIDs =
            reader.optional<std::set<std::string>>("deletedTileIDs").value_or(std::set<std::string>{});
        form.headerTints = reader.optional<std::map<std::string, std::string>>("headerTints")
                               .value_or(std::map<std::string, std::string>{});
        form.transcriptIsDetached = reader.optional<bool>("transcriptIsDetached").value_or(false);
        form.labels = reader.optional<std::map<std::string, std::string>>("labels").value_or(
            std::map<std::string, std::string>{});
        return form;
    }
};

template <>
struct Codec<model::TileLayoutLegacyForm> {
    static model::TileLayoutLegacyForm decode(const Json& node, DecodeContext& context) {
        ObjectReader reader(node, context);
        // Read as raw JSON instead of a vector of tiles, because the older entries are only asked
        // for an id and the Tile codec would demand a position and spans as well.
        const auto tiles = reader.required<Json>("tiles");
        if (!tiles.is_array()) {
            auto scope = context.key("tiles");
            context.fail("expected an array, found " + std::string(describeType(tiles)));
        }
        model::TileLayoutLegacyForm form;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            auto scope = context.index(i);
            ObjectReader entry(tiles[i], context);
            form.tileIDs.push_back(entry.required<std::string>("id"));
        }
        return form;
    }
};

}  // namespace rizi::json

namespace rizi::model {
namespace {

// Range checks come before any sum, so no stored value can overflow.
bool tileLayoutTileInRange(const Tile& tile) {
    // The spans are checked first, so the subtractions at the end give small non-negative limits.
    // A column of the largest 64-bit value with a span of 1 is compared with 3 - 1 = 2 and
    // refused, where column + span would have overflowed.
    return tile.columnSpan >= 1 && tile.columnSpan <= Layout::columnCount && tile.rowSpan >= 1 &&
           tile.rowSpan <= Layout::rowCount && tile.column >= 0 && tile.row >= 0 &&
           tile.column <= Layout::columnCount - tile.columnSpan && tile.row <= Layout::rowCount - tile.rowSpan;
}

// Cells are numbered row by row, and cell n is bit n. A tile at column 1, row 0 with spans 2 by 1
// covers cells 1 and 2, giving 2 + 4 = 6; a full second row gives 8 + 16 + 32 = 56. The rectangle
// must lie on the grid: the loops and the shift are not bounded here, so callers check the range
// or generate only positions that fit.
std::uint8_t tileLayoutMaskAt(std::int64_t column, std::int64_t row, std::int64_t columnSpan, std::int64_t rowSpan) {
    std::uint8_t mask = 0;
    for (std::int64_t r = row; r < row + rowSpan; ++r) {
        for (std::int64_t c = column; c < column + columnSpan; ++c) {
            mask = static_cast<std::uint8_t>(mask | (1U << static_cast<unsigned>(r * Layout::columnCount + c)));
        }
    }
    return mask;
}

// Tiles out of range add nothing, since cellMask gives 0 for them.
std::uint8_t tileLayoutOccupied(const std::vector<Tile>& tiles) {
    std::uint8_t occupied = 0;
    for (const auto& tile : tiles) occupied = static_cast<std::uint8_t>(occupied | Layout::cellMask(tile));
    return occupied;
}

bool tileLayoutHasTile(const std::vector<Tile>& tiles, std::string_view id) {
    return std::any_of(tiles.begin(), tiles.end(), [&](const Tile& tile) { return tile.id == id; });
}

// The inverse of the cell numbering: cell 4 becomes column 1, row 1.
Tile tileLayoutUnitTileAt(std::string id, std::int64_t cell) {
    return Tile{std::move(id), cell % Layout::columnCount, cell / Layout::columnCount, 1, 1};
}

// Depth-first: each tile in list order, keeping its spans, at the nearest free position that
// still lets the tiles after it fit. `placed` receives the chosen cell of each tile in order.
bool tileLayoutPack(const std::vector<const Tile*>& tiles, std::size_t k, std::uint8_t occupied,
                    std::vector<std::int64_t>& placed) {
    // Every tile has a cell, and `placed` now holds one entry per tile in list order.
    if (k == tiles.size()) return true;
    const Tile& tile = *tiles[k];
    struct Candidate {
        std::int64_t distance;
        std::int64_t cell;
        std::uint8_t mask;
    };
    // Six slots are enough: a 1 by 1 tile has the most positions, one for each cell, and larger
    // spans have fewer.
    std::array<Candidate, Layout::cellCount> candidates{};
    std::size_t count = 0;
    for (std::int64_t row = 0; row <= Layout::rowCount - tile.rowSpan; ++row) {
        for (std::int64_t column = 0; column <= Layout::columnCount - tile.columnSpan; ++column) {
            const auto mask = tileLayoutMaskAt(column, row, tile.columnSpan, tile.rowSpan);
            if ((mask & occupied) != 0) continue;
            // Distance is counted in steps across plus steps down from where the tile stands now,
            // so a tile whose old place is still free tries that place first.
            candidates[count++] = Candidate{std::abs(column - tile.column) + std::abs(row - tile.row),
                                            row * Layout::columnCount + column, mask};
        }
    }
    // Nearest first, then the lowest cell; at most six candidates, so an insertion sort.
    for (std::size_t i = 1; i < count; ++i) {
        for (std::size_t j = i; j > 0; --j) {
            const auto& a = candidates[j - 1];
            const auto& b = candidates[j];
            if (a.distance < b.distance || (a.distance == b.distance && a.cell < b.cell)) break;
            std::swap(candidates[j - 1], candidates[j]);
        }
    }
    // Backtracking example: in the default layout the note tile is dropped on cell 3. The 2 by 1
    // summary can go to cell 1 (distance 0), 0 or 4 (both distance 1). With cell 1 or 0 taken, the
    // 3 by 1 transcript finds no free row, so those choices are undone; with cell 4 the second row
    // is full and the transcript fits at cell 0. `placed` ends as 4, 0.
    for (std::size_t i = 0; i < count; ++i) {
        const auto& candidate = candidates[i];
        placed.push_back(candidate.cell);
        // The occupied mask is passed by value, so a failed attempt needs only its entry in
        // `placed` removed.
        if (tileLayoutPack(tiles, k + 1, static_cast<std::uint8_t>(occupied | candidate.mask), placed)) return true;
        placed.pop_back();
    }
    return false;
}

// Card ids are UUID text; stored in either case, they are kept in upper case so one card has one id.
std::string tileLayoutNormalisedID(std::string id) {
    // Ids that are not UUID text, such as those of the standard tiles, pass through unchanged.
    if (const auto uuid = Uuid::parse(id)) return uuid->toString();
    return id;
}

// Keys normalised like ids; where two stored keys name one card, the one already in upper case wins.
template <class T>
std::map<std::string, T> tileLayoutNormalisedKeys(std::map<std::string, T> values) {
    std::map<std::string, T> result;
    // Entries whose key had to change wait here until all the unchanged ones are in. emplace keeps
    // the entry already present, so a late entry cannot replace an upper-case one; among several
    // changed keys for one card, the first in the map's order wins.
    std::vector<std::pair<std::string, T>> others;
    for (auto& [key, value] : values) {
        auto normalised = tileLayoutNormalisedID(key);
        if (normalised == key) {
            result.emplace(std::move(normalised), std::move(value));
        } else {
            others.emplace_back(std::move(normalised), std::move(value));
        }
    }
    for (auto& [key, value] : others) result.emplace(std::move(key), std::move(value));
    return result;
}

bool tileLayoutIsStandardID(std::string_view id) {
    return std::find(Layout::standardTileIDs.begin(), Layout::standardTileIDs.end(), id) !=
           Layout::standardTileIDs.end();
}

// The ids a layout mentions: on the grid, deleted, or the detached transcript.
std::set<std::string> tileLayoutKnownIDs(const Layout& layout) {
    std::set<std::string> known = layout.deletedTileIDs;
    for (const auto& tile : layout.tiles) known.insert(tile.id);
    // A detached transcript has no tile, so without this line a layout with the transcript taken
    // off the board would look as if it lacked a standard id and be refused.
    if (layout.transcriptIsDetached) known.insert(std::string(Layout::transcriptID));
    return known;
}

// Each standard id has to be accounted for somewhere, even if only as deleted. This is why
// removing a tile records its id instead of just dropping it.
bool tileLayoutMentionsEveryStandardID(const std::set<std::string>& known) {
    return std::all_of(Layout::standardTileIDs.begin(), Layout::standardTileIDs.end(),
                       [&](std::string_view id) { return known.contains(std::string(id)); });
}

// Gives nothing for text that does not decode, an unsupported version, a broken arrangement or an
// unexpected set of ids. An accepted layout comes back stamped with the current version.
std::optional<Layout> tileLayoutFromCurrentForm(std::string_view data) {
    auto decoded = json::decodeText<TileLayoutStoredForm>(data);
    if (!decoded) return std::nullopt;
    auto& form = *decoded;
    if (form.version < 2 || form.version > Layout::currentVersion) return std::nullopt;

    Layout layout;
    layout.version = form.version;
    layout.tiles = std::move(form.tiles);
    // Ids are normalised before the validity check, so two tiles naming one card in different case
    // count as duplicates and the layout is refused.
    for (auto& tile : layout.tiles) tile.id = tileLayoutNormalisedID(std::move(tile.id));
    for (const auto& id : form.deletedTileIDs) layout.deletedTileIDs.insert(tileLayoutNormalisedID(id));
    for (auto& [id, name] : tileLayoutNormalisedKeys(std::move(form.headerTints))) {
        layout.headerTints.emplace(id, readStoredSessionHeaderTint(name));
    }
    layout.transcriptIsDetached = form.transcriptIsDetached;
    layout.labels = tileLayoutNormalisedKeys(std::move(form.labels));
    if (!layout.isValid()) return std::nullopt;

    const auto known = tileLayoutKnownIDs(layout);
    const bool onlyStandard =
        known.size() == Layout::standardTileIDs.size() && tileLayoutMentionsEveryStandardID(known);
    // Beyond the standard ids only UUIDs are accepted, which are the ids of cards; one other
    // unknown id is enough to refuse the layout.
    const bool standardAndCards =
        tileLayoutMentionsEveryStandardID(known) && std::all_of(known.begin(), known.end(), [](const std::string& id) {
            return tileLayoutIsStandardID(id) || Uuid::parse(id).has_value();
        });
    if (onlyStandard || standardAndCards) {
        layout.version = Layout::currentVersion;
        return layout;
    }
    const std::set<std::string> twoTileIDs{std::string(Layout::summaryID), std::string(Layout::transcriptID)};
    // Layouts from before the note and action item tiles mention only the summary and the
    // transcript, whether on the grid, deleted or detached. They are upgraded only under an older
    // version number; the same two ids under the current version are refused.
    if (form.version != Layout::currentVersion && known == twoTileIDs) {
        return Layout::upgradingTwoTileLayout(std::move(layout.labels), layout.transcriptIsDetached,
                                              std::move(layout.tiles), std::move(layout.deletedTileIDs),
                                              std::move(layout.headerTints));
    }
    return std::nullopt;
}

// A JSON object with a "version" key in a shape this reader does not know.
bool tileLayoutIsForeignOrFuture(std::string_view data) {
    // Used once the current form has failed. Text that is not JSON gives false here and then fails
    // in the older reader too, so it still ends at the default layout.
    const auto parsed = json::parse(data);
    return parsed && parsed->is_object() && parsed->contains("version");
}

std::optional<Layout> tileLayoutFromLegacyForm(std::string_view data) {
    const auto decoded = json::decodeText<TileLayoutLegacyForm>(data);
    // The count and the set are both needed: the same id twice passes the count but makes a set of
    // one, which is refused below.
    if (!decoded || decoded->tileIDs.size() != 2) return std::nullopt;
    const std::set<std::string> ids(decoded->tileIDs.begin(), decoded->tileIDs.end());
    if (ids != std::set<std::string>{std::string(Layout::summaryID), std::string(Layout::transcriptID)}) {
        return std::nullopt;
    }
    std::vector<Tile> tiles;
    for (std::size_t i = 0; i < decoded->tileIDs.size(); ++i) {
        // The first id goes to cell 0 and the second to cell 1. With the summary first this is the
        // untouched two-tile board and becomes the standard layout; with the transcript first the
        // order is kept, and the upgrade puts the note in cell 2 and the action items in cell 3.
        tiles.push_back(Tile{decoded->tileIDs[i], static_cast<std::int64_t>(i), 0, 1, 1});
    }
    return Layout::upgradingTwoTileLayout({}, false, std::move(tiles), {}, {});
}

std::string tileLayoutOwnerPart(std::optional<std::string_view> owner) {
    // An empty identifier is no account; it would otherwise give a key of its own.
    if (!owner || owner->empty()) return "local";
    // Lower-cased so that an identifier written in different case leads to the same stored layout.
    return unicode::lowercased(*owner);
}

}  // namespace

// Built on first use and kept for the rest of the program, so the returned reference stays valid.
// The transcript has no entry.
const std::map<std::string, SessionHeaderTint>& SessionTileLayout::defaultHeaderTints() {
    static const std::map<std::string, SessionHeaderTint> tints{
        {std::string(clinicalNoteID), SessionHeaderTint::blue},
        {std::string(summaryID), SessionHeaderTint::green},
        {std::string(actionItemsID), SessionHeaderTint::orange},
    };
    return tints;
}

// Fills all six cells (masks 1, 6 and 56 add up to 63), so a tile can be added only after another
// has been removed. The action items are listed as deleted to keep every standard id accounted
// for.
const SessionTileLayout& SessionTileLayout::defaultLayout() {
    static const SessionTileLayout layout = [] {
        SessionTileLayout value;
        value.tiles = {Tile{std::string(clinicalNoteID), 0, 0, 1, 1}, Tile{std::string(summaryID), 1, 0, 2, 1},
                       Tile{std::string(transcriptID), 0, 1, 3, 1}};
        value.deletedTileIDs = {std::string(actionItemsID)};
        value.headerTints = defaultHeaderTints();
        return value;
    }();
    return layout;
}

SessionTileLayout SessionTileLayout::standardLayout(std::map<std::string, SessionHeaderTint> headerTints) {
    SessionTileLayout value;
    value.tiles = {Tile{std::string(clinicalNoteID), 0, 0, 1, 1}, Tile{std::string(summaryID), 1, 0, 1, 1},
                   Tile{std::string(actionItemsID), 2, 0, 1, 1}, Tile{std::string(transcriptID), 0, 1, 3, 1}};
    value.headerTints = std::move(headerTints);
    return value;
}

// For display while recording: the transcript covers the whole grid. The other standard ids are
// not mentioned, so this layout, once stored, would be refused by decode and replaced by the
// default.
const SessionTileLayout& SessionTileLayout::recordingLayout() {
    static const SessionTileLayout layout = [] {
        SessionTileLayout value;
        value.tiles = {Tile{std::string(transcriptID), 0, 0, 3, 2}};
        value.headerTints = defaultHeaderTints();
        return value;
    }();
    return layout;
}

// The rules for a grid: no more tiles than cells, no id twice, no id both shown and deleted, every
// tile in range and no two sharing a cell. Gaps are allowed, and an empty list is valid.
bool SessionTileLayout::isValid(const std::vector<Tile>& tiles, const std::set<std::string>& deletedTileIDs) {
    if (tiles.size() > static_cast<std::size_t>(cellCount)) return false;
    // At most six tiles: comparing pairs is cheaper than building a set on every drag update.
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (tiles[i].id == tiles[j].id) return false;
        }
    }
    for (const auto& tile : tiles) {
        if (deletedTileIDs.contains(tile.id)) return false;
    }
    std::uint8_t occupied = 0;
    for (const auto& tile : tiles) {
        // Must come before the mask: a tile out of range has mask 0, which overlaps nothing and
        // would pass the next test.
        if (!tileLayoutTileInRange(tile)) return false;
        const auto mask = cellMask(tile);
        if ((mask & occupied) != 0) return false;
        occupied = static_cast<std::uint8_t>(occupied | mask);
    }
    return true;
}

// The checked way to a mask. It gives 0 for a tile out of range instead of walking cells outside
// the grid.
std::uint8_t SessionTileLayout::cellMask(const Tile& tile) {
    if (!tileLayoutTileInRange(tile)) return 0;
    return tileLayoutMaskAt(tile.column, tile.row, tile.columnSpan, tile.rowSpan);
}

// Ascending order matters to upgradingTwoTileLayout, which takes the first entry as the lowest
// free cell.
std::vector<int> SessionTileLayout::freeCells(const std::vector<Tile>& tiles) {
    const auto occupied = tileLayoutOccupied(tiles);
    std::vector<int> cells;
    for (int cell = 0; cell < cellCount; ++cell) {
        if ((occupied & (1U << static_cast<unsigned>(cell))) == 0) cells.push_back(cell);
    }
    return cells;
}

SessionTileLayout SessionTileLayout::removingTile(std::string_view id) const {
    // A detached transcript has no tile to erase but can still be removed; its id is then only
    // recorded as deleted. An id that is neither on the grid nor the detached transcript gives
    // back an equal copy.
    const bool detachedTranscript = id == transcriptID && transcriptIsDetached;
    if (!tileLayoutHasTile(tiles, id) && !detachedTranscript) return *this;
    SessionTileLayout result = *this;
    std::erase_if(result.tiles, [&](const Tile& tile) { return tile.id == id; });
    result.deletedTileIDs.insert(std::string(id));
    return result;
}

std::optional<SessionTileLayout> SessionTileLayout::addingTile(std::string_view id, std::int64_t cell) const {
    const auto free = freeCells(tiles);
    // Cells below 0 or past the last one are not in the list either, so this also serves as the
    // range check.
    if (std::find(free.begin(), free.end(), cell) == free.end()) return std::nullopt;
    if (tileLayoutHasTile(tiles, id)) return std::nullopt;
    SessionTileLayout result = *this;
    // The id has to leave the deleted set before the check below, because an id both shown and
    // deleted is invalid.
    result.deletedTileIDs.erase(std::string(id));
    result.tiles.push_back(tileLayoutUnitTileAt(std::string(id), cell));
    if (!result.isValid()) return std::nullopt;
    return result;
}

// Moves or resizes one tile to exactly the proposed place and lets the others make room with their
// spans unchanged. Gives nothing when the layout is invalid, the proposal is out of range or names
// a tile not on the grid, or no arrangement fits.
std::optional<SessionTileLayout> SessionTileLayout::placingTile(const Tile& proposal) const {
    if (!isValid()) return std::nullopt;
    if (!tileLayoutTileInRange(proposal)) return std::nullopt;
    const auto position =
        std::find_if(tiles.begin(), tiles.end(), [&](const Tile& tile) { return tile.id == proposal.id; });
    if (position == tiles.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(position - tiles.begin());

    std::vector<const Tile*> others;
    others.reserve(tiles.size());
    // A quick refusal before the search. Enough area does not mean a fit: a 1 by 2 tile and a 3 by
    // 1 tile need only five cells, yet the first blocks both rows. The sum cannot overflow, since
    // all the tiles have passed the range check.
    std::int64_t area = proposal.columnSpan * proposal.rowSpan;
    for (const auto& tile : tiles) {
        if (tile.id == proposal.id) continue;
        others.push_back(&tile);
        area += tile.columnSpan * tile.rowSpan;
    }
    if (area > cellCount) return std::nullopt;

    std::vector<std::int64_t> cells;
    cells.reserve(others.size());
    if (!tileLayoutPack(others, 0, cellMask(proposal), cells)) return std::nullopt;

    SessionTileLayout result = *this;
    result.tiles.clear();
    // Rebuilds the list in its old order, with the proposal back at its own index. The order
    // matters because later placements pack the tiles in list order. `others` points into this
    // object's tiles, which clearing the copy does not touch.
    for (std::size_t k = 0; k < others.size(); ++k) {
        if (k == index) result.tiles.push_back(proposal);
        Tile moved = *others[k];
        moved.column = cells[k] % columnCount;
        moved.row = cells[k] / columnCount;
        result.tiles.push_back(std::move(moved));
    }
    // When the proposal was the last tile, the loop ends before reaching its index.
    if (index == others.size()) result.tiles.push_back(proposal);
    return result;
}

// The cells of the transcript become free and the other tiles stay where they are. Detaching twice
// gives the same result as once.
SessionTileLayout SessionTileLayout::detachingTranscript() const {
    SessionTileLayout result = *this;
    std::erase_if(result.tiles, [](const Tile& tile) { return tile.id == transcriptID; });
    result.transcriptIsDetached = true;
    return result;
}

SessionTileLayout SessionTileLayout::upgradingTwoTileLayout(std::map<std::string, std::string> labels,
                                                            bool transcriptIsDetached, std::vector<Tile> tiles,
                                                            std::set<std::string> deletedTileIDs,
                                                            std::map<std::string, SessionHeaderTint> headerTints) {
    const std::vector<Tile> twoTiles{Tile{std::string(summaryID), 0, 0, 1, 1},
                                     Tile{std::string(transcriptID), 1, 0, 1, 1}};
    if (deletedTileIDs.empty() && tiles == twoTiles) return standardLayout(std::move(headerTints));

    // Adds the two newer tiles one after the other, each in the lowest free cell of the grid as it
    // stands by then.
    for (const auto id : {clinicalNoteID, actionItemsID}) {
        const auto free = freeCells(tiles);
        if (!free.empty()) {
            tiles.push_back(tileLayoutUnitTileAt(std::string(id), free.front()));
            continue;
        }
        // With no free cell, all tiles shrink to one cell and line up in list order. Summary and
        // transcript, each a full row, go to cells 0 and 1 and the note to cell 2; the next round
        // then finds cell 3 free for the action items.
        std::vector<Tile> rebuilt;
        for (auto& tile : tiles) {
            const auto k = static_cast<std::int64_t>(rebuilt.size());
            rebuilt.push_back(tileLayoutUnitTileAt(std::move(tile.id), k));
        }
        rebuilt.push_back(tileLayoutUnitTileAt(std::string(id), static_cast<std::int64_t>(rebuilt.size())));
        tiles = std::move(rebuilt);
    }

    SessionTileLayout result;
    result.labels = std::move(labels);
    result.transcriptIsDetached = transcriptIsDetached;
    result.version = currentVersion;
    result.tiles = std::move(tiles);
    result.deletedTileIDs = std::move(deletedTileIDs);
    result.headerTints = std::move(headerTints);
    return result;
}

SessionTileLayout SessionTileLayout::decode(std::string_view data) {
    auto layout = tileLayoutFromCurrentForm(data);
    // Text with a version key is not offered to the older reader, so a layout in a newer format
    // gives the default instead of being misread as an ids-only one.
    if (!layout && !tileLayoutIsForeignOrFuture(data)) layout = tileLayoutFromLegacyForm(data);
    // Whatever a step built, the board gets a layout it can draw and edit.
    if (!layout || !layout->isValid() || !tileLayoutMentionsEveryStandardID(tileLayoutKnownIDs(*layout))) {
        return defaultLayout();
    }
    return std::move(*layout);
}

Result<std::string, json::JsonError> SessionTileLayout::encode() const {
    Json tints = Json::object();
    // Tints are written by their raw value, as text, because the stored form reads them back as
    // strings.
    for (const auto& [id, tint] : headerTints) tints.emplace(id, std::string(rawValue(tint)));
    auto node = json::ObjectWriter()
                    .write("version", version)
                    .write("tiles", tiles)
                    .write("deletedTileIDs", deletedTileIDs)
                    .write("headerTints", tints)
                    .write("transcriptIsDetached", transcriptIsDetached)
                    .write("labels", labels)
                    .finish();
    return json::dumpCompact(node);
}

// Made of the prefix, the owner part, a dot and the session id, so the same session has separate
// layouts under different owners.
std::string SessionTileLayout::sessionStorageKey(const Uuid& sessionID, std::optional<std::string_view> owner) {
    return std::string(kSessionTilesPrefix) + tileLayoutOwnerPart(owner) + "." + sessionID.toString();
}

std::string SessionTileLayout::defaultStorageKey(std::optional<std::string_view> account) {
    return std::string(kSessionTileDefaultsPrefix) + tileLayoutOwnerPart(account);
}

Result<void, json::JsonError> SessionTileLayout::store(PreferencesStore& preferences, std::string_view key) const {
    auto text = encode();
    // A failed encoding returns before the preferences are touched, so the text stored under the
    // key stays as it was.
    if (!text) return fail(std::move(text).error());
    preferences.setString(key, std::move(*text));
    return {};
}

// Gives a session its own copy of the account's default layout with the transcript detached. Later
// changes to the default therefore do not reach a session seeded earlier.
void SessionTileLayout::seedSessionLayout(const Uuid& sessionID, std::optional<std::string_view> owner,
                                          PreferencesStore& preferences) {
    const auto key = sessionStorageKey(sessionID, owner);
    // A stored layout is not overwritten, so calling this again is harmless. Empty text counts as
    // nothing stored, as it does in SessionLayoutCache.
    if (const auto stored = preferences.stringForKey(key); stored && !stored->empty()) return;
    const auto defaultText = preferences.stringForKey(defaultStorageKey(owner)).value_or(std::string());
    // A layout that cannot be written leaves the key empty, which reads as nothing stored.
    static_cast<void>(decode(defaultText).detachingTranscript().store(preferences, key));
}

// Remembers one result and decodes again only when a text or the recording flag differs. The
// returned reference points into the cache, and its content is replaced by the next call with
// other arguments, so copy the layout to keep it longer.
const SessionTileLayout& SessionLayoutCache::layout(std::string_view sessionData, std::string_view defaultData,
                                                    bool recording) {
    if (value_ && sessionData_ == sessionData && defaultData_ == defaultData && recording_ == recording) {
        return *value_;
    }
    // The default text is used only when the session has none. Session text that is present but
    // unreadable gives the built-in layout, not the account's default.
    const auto decoded = SessionTileLayout::decode(sessionData.empty() ? defaultData : sessionData);
    if (recording) {
        // While recording, only the header tints come from the stored layout; tiles and labels are
        // those of the recording layout.
        SessionTileLayout shown = SessionTileLayout::recordingLayout();
        shown.headerTints = decoded.headerTints;
        value_ = std::move(shown);
    } else {
        // Detached here as well, because the account's default or an older session text may still
        // have the transcript on the grid.
        value_ = decoded.detachingTranscript();
    }
    // The texts are copied, so the caller's views need not outlive the call.
    sessionData_ = std::string(sessionData);
    defaultData_ = std::string(defaultData);
    recording_ = recording;
    return *value_;
}

}  // namespace rizi::model
