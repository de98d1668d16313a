#pragma once

// A session's board as the layer that draws boards keeps it (`tile_board::StoredSessionBoards`
// implements this): card generation asks which tiles lie on a finished session's board.

#include <optional>
#include <string>
#include <vector>

#include "model/insight_template.hpp"

namespace rizi::model {
class TranscriptionSession;
}

namespace rizi::insights {

class SessionBoardTiles {
public:
    virtual ~SessionBoardTiles() = default;
    // The tile identifiers of the session's board in its order; a session without a board of its
    // own gets the account's default stored as its board first.
    [[nodiscard]] virtual std::vector<std::string> seedBoardTiles(const model::TranscriptionSession& session) = 0;
    // The account's card library (its stored templates and the session kinds').
    [[nodiscard]] virtual std::vector<model::InsightTemplate> libraryTemplates(
        const std::optional<std::string>& owner) = 0;
};

}  // namespace rizi::insights
