#pragma once

// The layout of one tile board: which tiles sit where on the grid of 3 columns by 2 rows, the
// ids the user removed, the titles and header tints chosen per tile, and whether the transcript
// shows as a detached pill. Layouts are values; every edit returns a new layout, or nothing when
// the edit is not allowed (the caller then keeps and stores nothing). Layouts are kept in the
// encrypted preferences as compact JSON text; `decode` reads any stored bytes into a usable
// layout, upgrading the older shapes.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"
#include "model/session_header_tint.hpp"

namespace rizi::model {

class PreferencesStore;

struct SessionTileLayout {
    // One rectangle of whole cells: (column, row) is its top-left cell.
    struct Tile {
        std::string id;
        std::int64_t column = 0;
        std::int64_t row = 0;
        std::int64_t columnSpan = 1;
        std::int64_t rowSpan = 1;

        bool operator==(const Tile&) const = default;
    };

    // The edge or corner grabbed to resize a tile (a move grabs none).
    enum class Edge { top, right, bottom, left, topLeft, topRight, bottomLeft, bottomRight };
    static constexpr std::array<Edge, 8> allEdges = {Edge::top,        Edge::right,      Edge::bottom,
                                                     Edge::left,       Edge::topLeft,    Edge::topRight,
                                                     Edge::bottomLeft, Edge::bottomRight};

    static constexpr std::int64_t columnCount = 3;
    static constexpr std::int64_t rowCount = 2;
    static constexpr std::int64_t cellCount = columnCount * rowCount;
    static constexpr std::int64_t currentVersion = 4;

    static constexpr std::string_view transcriptID = "transcript";
    static constexpr std::string_view clinicalNoteID = "clinicalNote";
    static constexpr std::string_view summaryID = "summary";
    static constexpr std::string_view actionItemsID = "actionItems";
    // Every decoded layout mentions each of these: as a tile, as deleted, or (the transcript) detached.
    static constexpr std::array<std::string_view, 4> standardTileIDs = {clinicalNoteID, summaryID, actionItemsID,
                                                                        transcriptID};

    std::map<std::string, std::string> labels;
    bool transcriptIsDetached = false;
    std::int64_t version = currentVersion;
    std::vector<Tile> tiles;
    std::set<std::string> deletedTileIDs;
    std::map<std::string, SessionHeaderTint> headerTints;

    bool operator==(const SessionTileLayout&) const = default;

    // clinicalNote blue, summary green, actionItems orange.
    [[nodiscard]] static const std::map<std::string, SessionHeaderTint>& defaultHeaderTints();
    // The decoder's fallback and the account default after a reset.
    [[nodiscard]] static const SessionTileLayout& defaultLayout();
    // The three cards side by side over the transcript, with the given tints.
    [[nodiscard]] static SessionTileLayout standardLayout(std::map<std::string, SessionHeaderTint> headerTints);
    // What a session's board shows while it records: the transcript over the whole grid.
    [[nodiscard]] static const SessionTileLayout& recordingLayout();

    // Validity of a tile list: at most 6 tiles, unique ids none of which is deleted, each tile in
    // range and on cells no earlier tile covers.
    [[nodiscard]] static bool isValid(const std::vector<Tile>& tiles, const std::set<std::string>& deletedTileIDs);
    [[nodiscard]] bool isValid() const { return isValid(tiles, deletedTileIDs); }
    // The cells (row × 3 + column) a tile covers as bits 0…5; none for a tile out of range.
    [[nodiscard]] static std::uint8_t cellMask(const Tile& tile);
    // The cell indices no tile covers, ascending.
    [[nodiscard]] static std::vector<int> freeCells(const std::vector<Tile>& tiles);

    // Every tile with this id leaves the grid and the id is recorded as deleted; an id not on
    // the grid (other than a detached transcript) leaves the layout as it is.
    [[nodiscard]] SessionTileLayout removingTile(std::string_view id) const;
    // A 1×1 tile in a free cell, appended; nothing when the cell is taken or the id is on the grid.
    [[nodiscard]] std::optional<SessionTileLayout> addingTile(std::string_view id, std::int64_t cell) const;
    // Moves or resizes the tile of the proposal's id to the proposal, pushing the other tiles to
    // the nearest places that still let all fit; the tile keeps its place in the list. Nothing
    // when the layout is invalid, the proposal out of range or unknown, or nothing fits.
    [[nodiscard]] std::optional<SessionTileLayout> placingTile(const Tile& proposal) const;
    // The transcript leaves the grid and shows as the pill.
    [[nodiscard]] SessionTileLayout detachingTranscript() const;
    // The older boards of a summary and a transcript, given the cards that came later.
    [[nodiscard]] static SessionTileLayout upgradingTwoTileLayout(std::map<std::string, std::string> labels,
                                                                  bool transcriptIsDetached, std::vector<Tile> tiles,
                                                                  std::set<std::string> deletedTileIDs,
                                                                  std::map<std::string, SessionHeaderTint> headerTints);

    // Any stored bytes, never an error: unreadable, foreign, future or invalid data gives
    // defaultLayout. Card ids written as UUIDs come back in upper case.
    [[nodiscard]] static SessionTileLayout decode(std::string_view data);
    // The compact JSON text; fails for text that cannot be written (not UTF-8).
    [[nodiscard]] Result<std::string, json::JsonError> encode() const;

    // "com.varnel.zudovadudod.session-tiles.<owner lower-cased, or local>.<SESSION-UUID>".
    [[nodiscard]] static std::string sessionStorageKey(const Uuid& sessionID, std::optional<std::string_view> owner);
    // "com.varnel.zudovadudod.session-tile-defaults.<account lower-cased, or local>".
    [[nodiscard]] static std::string defaultStorageKey(std::optional<std::string_view> account);
    // Stores the encoded layout under `key`. A layout that cannot be encoded is not stored: the
    // text already under the key stays.
    [[nodiscard]] Result<void, json::JsonError> store(PreferencesStore& preferences, std::string_view key) const;
    // When nothing is stored for the session yet, stores the account default with the
    // transcript detached.
    static void seedSessionLayout(const Uuid& sessionID, std::optional<std::string_view> owner,
                                  PreferencesStore& preferences);
};

// One board's reading of its layout, decoded again only when an input changes.
class SessionLayoutCache {
public:
    // `sessionData` and `defaultData` are the texts under the session's and the default key
    // (empty when nothing is stored). While recording: the recording layout with the stored
    // tints; otherwise the stored layout (the session's own, else the default) with the
    // transcript detached.
    [[nodiscard]] const SessionTileLayout& layout(std::string_view sessionData, std::string_view defaultData,
                                                  bool recording);

private:
    std::optional<std::string> sessionData_;
    std::optional<std::string> defaultData_;
    std::optional<bool> recording_;
    std::optional<SessionTileLayout> value_;
};

}  // namespace rizi::model
