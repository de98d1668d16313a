/*
 * Turns what the preferences hold for a session and an account into tile ids and card templates.
 * An absent owner is passed on as absent, down to the storage key. Nothing is cached here, so each
 * call goes to the preferences again.
 */
#include "tile_board/stored_session_boards.hpp"

#include "card_library/card_library.hpp"
#include "model/preferences_store.hpp"
#include "model/session_tile_layout.hpp"
#include "model/transcription_session.hpp"

namespace rizi::tile_board {

std::vector<std::string> StoredSessionBoards::seedBoardTiles(const model::TranscriptionSession& session) {
    const auto& owner = session.ownerUserID();
    const auto ownerView = owner ? std::optional<std::string_view>(*owner) : std::nullopt;
    // Seeding has to precede the read below, or a session without a board of its own would yield
    // no stored text.
    model::SessionTileLayout::seedSessionLayout(session.id(), ownerView, preferences_);
    const auto stored = preferences_.stringForKey(model::SessionTileLayout::sessionStorageKey(session.id(), ownerView));
    const auto layout = model::SessionTileLayout::decode(stored.value_or(std::string()));
    std::vector<std::string> tiles;
    tiles.reserve(layout.tiles.size());
    for (const auto& tile : layout.tiles) tiles.push_back(tile.id);
    return tiles;
}

std::vector<model::InsightTemplate> StoredSessionBoards::libraryTemplates(const std::optional<std::string>& owner) {
    return card_library::loadTemplates(owner, std::nullopt, preferences_);
}

}  // namespace rizi::tile_board
