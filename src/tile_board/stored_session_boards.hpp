#pragma once

// The boards of sessions as the notebook's preferences keep them, for card generation below
// (`insights::SessionBoardTiles`): a finished session's board, seeded from the account's default
// when it has none yet, and the account's card library.

#include "insights/session_board_tiles.hpp"

namespace rizi::model {
class PreferencesStore;
}

namespace rizi::tile_board {

class StoredSessionBoards final : public insights::SessionBoardTiles {
public:
    // The preferences outlive this (the account's encrypted preferences in the program).
    explicit StoredSessionBoards(model::PreferencesStore& preferences) : preferences_(preferences) {}

    [[nodiscard]] std::vector<std::string> seedBoardTiles(const model::TranscriptionSession& session) override;
    [[nodiscard]] std::vector<model::InsightTemplate> libraryTemplates(
        const std::optional<std::string>& owner) override;

private:
    model::PreferencesStore& preferences_;
};

}  // namespace rizi::tile_board
