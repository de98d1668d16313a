/*
 * Picks the tile layout for a client's preparation board from stored JSON text.
 * upNextDefaultLayout passes the text to a strict reader that gives up at the first malformed
 * element, then applies isValid and refuses a transcript tile; if any step fails, the built-in
 * four-card layout is returned instead. The outcome is one layout or the other as a whole, with no
 * merging. Tiles, deletions, tints and labels are tied together by id, so the reader puts each id
 * through the same normaliser.
 */
#include "model/up_next_default_layout.hpp"

#include <limits>

#include "model/up_next_record.hpp"

namespace rizi::model {
namespace {

using Layout = SessionTileLayout;

constexpr std::string_view kUpNextDefaultsPrefix = "com.varnel.zudovadudod.up-next-defaults.";

// Card ids are UUID text; kept in upper case so one card has one id.
std::string upNextLayoutID(const std::string& id) {
    if (const auto uuid = Uuid::parse(id)) return uuid->toString();
    return id;
}

// The current stored form, read without the session board's standard tiles (a preparation board
// has none of them). Ranges are left to `isValid`, which checks them before any arithmetic.
std::optional<Layout> upNextLayoutFromCurrentForm(std::string_view data) {
    const auto parsed = json::parse(data);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto& node = *parsed;
    const auto version = node.find("version");
    const auto tiles = node.find("tiles");
    if (version == node.end() || !version->is_number_integer() || tiles == node.end() || !tiles->is_array()) {
        return std::nullopt;
    }
    Layout layout;
    const auto versionNumber = version->get<std::int64_t>();
    // The stored number is checked but not kept: a stored 2 leaves here as currentVersion, and 1
    // is refused.
    if (versionNumber < 2 || versionNumber > Layout::currentVersion) return std::nullopt;
    layout.version = Layout::currentVersion;
    for (const auto& entry : *tiles) {
        if (!entry.is_object()) return std::nullopt;
        Layout::Tile tile;
        const auto id = entry.find("id");
        if (id == entry.end() || !id->is_string()) return std::nullopt;
        tile.id = upNextLayoutID(id->get<std::string>());
        // All four numbers are required JSON integers, so a missing row or a 1.0 refuses the whole
        // layout. The pairs hold pointers into `tile`, so it may be moved into the list only after
        // this loop.
        for (auto [key, field] : {std::pair{"column", &tile.column}, std::pair{"row", &tile.row},
                                  std::pair{"columnSpan", &tile.columnSpan}, std::pair{"rowSpan", &tile.rowSpan}}) {
            const auto value = entry.find(key);
            if (value == entry.end() || !value->is_number_integer()) return std::nullopt;
            // Out of std::int64_t's range reads as a value isValid refuses.
            *field =
                value->is_number_unsigned() && value->get<std::uint64_t>() >
                                                   static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                    ? -1
                    : value->get<std::int64_t>();
        }
        layout.tiles.push_back(std::move(tile));
    }
    // From here on the sections are optional: a missing key and an explicit null both leave the
    // default, while a wrong type still refuses everything.
    if (const auto deleted = node.find("deletedTileIDs"); deleted != node.end() && !deleted->is_null()) {
        if (!deleted->is_array()) return std::nullopt;
        for (const auto& id : *deleted) {
            if (!id.is_string()) return std::nullopt;
            layout.deletedTileIDs.insert(upNextLayoutID(id.get<std::string>()));
        }
    }
    if (const auto tints = node.find("headerTints"); tints != node.end() && !tints->is_null()) {
        if (!tints->is_object()) return std::nullopt;
        for (const auto& [id, name] : tints->items()) {
            if (!name.is_string()) return std::nullopt;
            // emplace keeps the first entry for an id, so of two keys that normalise to the same
            // UUID the later tint is dropped; labels below behave the same way.
            layout.headerTints.emplace(upNextLayoutID(id), readStoredSessionHeaderTint(name.get<std::string>()));
        }
    }
    if (const auto labels = node.find("labels"); labels != node.end() && !labels->is_null()) {
        if (!labels->is_object()) return std::nullopt;
        for (const auto& [id, label] : labels->items()) {
            if (!label.is_string()) return std::nullopt;
            layout.labels.emplace(upNextLayoutID(id), label.get<std::string>());
        }
    }
    if (const auto detached = node.find("transcriptIsDetached"); detached != node.end() && !detached->is_null()) {
        if (!detached->is_boolean()) return std::nullopt;
        layout.transcriptIsDetached = detached->get<bool>();
    }
    return layout;
}

}  // namespace

std::string upNextDefaultsKey(std::optional<std::string_view> account) {
    // An empty identifier is no account, as in the other layout keys.
    return std::string(kUpNextDefaultsPrefix) + std::string(account && !account->empty() ? *account : "local");
}

// Built on the first call and shared afterwards; initialisation of a function-local static is
// thread-safe, and the reference stays valid while the program runs.
const SessionTileLayout& standardUpNextLayout() {
    static const SessionTileLayout layout = [] {
        using model::UpNextRecord;
        using model::UpNextTemplateKind;
        struct Place {
            UpNextTemplateKind kind;
            std::int64_t column, row, columnSpan, rowSpan;
            SessionHeaderTint tint;
        };
        // Together the places fill three columns by two rows with no overlap: row 0 is homework in
        // column 0 and whatsAhead in columns 1 and 2, row 1 is circleBack in columns 0 and 1 and
        // clientRequests in column 2.
        const Place places[] = {
            {UpNextTemplateKind::homework, 0, 0, 1, 1, SessionHeaderTint::purple},
            {UpNextTemplateKind::whatsAhead, 1, 0, 2, 1, SessionHeaderTint::clear},
            {UpNextTemplateKind::circleBack, 0, 1, 2, 1, SessionHeaderTint::green},
            {UpNextTemplateKind::clientRequests, 2, 1, 1, 1, SessionHeaderTint::yellow},
        };
        SessionTileLayout made;
        made.version = SessionTileLayout::currentVersion;
        made.transcriptIsDetached = false;
        for (const auto& place : places) {
            // Uuid::toString is also what upNextLayoutID yields for a UUID, so built-in and stored
            // layouts name a card with the same text.
            const auto id = UpNextRecord::templateID(place.kind).toString();
            made.tiles.push_back({id, place.column, place.row, place.columnSpan, place.rowSpan});
            made.headerTints.emplace(id, place.tint);
            made.labels.emplace(id, UpNextRecord::templateFor(place.kind).title);
        }
        return made;
    }();
    return layout;
}

SessionTileLayout upNextDefaultLayout(std::string_view data) {
    auto layout = upNextLayoutFromCurrentForm(data);
    if (!layout || !layout->isValid()) return standardUpNextLayout();
    for (const auto& tile : layout->tiles) {
        if (tile.id == SessionTileLayout::transcriptID) return standardUpNextLayout();
    }
    // `*layout` is not the name of a local object, so without the move the tiles and maps would be
    // copied.
    return std::move(*layout);
}

}  // namespace rizi::model
