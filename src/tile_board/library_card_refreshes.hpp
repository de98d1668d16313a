#pragma once

// When a session board asks again for the cards of its card tiles (the session kinds' and the
// account's own templates): once per tile for each distinct key of session,
// template and the session's analysis source. A redraw with nothing changed asks nothing; a new
// revision, speaker or processing state, shredding, title or creation date asks once more. The
// generation decides itself whether the card needs work; a stale or failed card waits for
// "Retry". The keys live only in memory, so the stamp's hash need only hold within one run.

#include <map>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "model/analysis_source_stamp.hpp"

namespace rizi::tile_board {

// "<SESSION-UUID>-<TEMPLATE-UUID>-<decimal hash of the stamp>".
[[nodiscard]] std::string libraryCardRefreshKey(const Uuid& sessionID, const Uuid& templateID,
                                                const model::AnalysisSourceStamp& stamp);

class LibraryCardRefreshes {
public:
    // True, and remembered, when `key` is not the tile's last one.
    [[nodiscard]] bool needsRequest(const std::string& tileID, const std::string& key);
    // Forgets the tiles not given, so a card put back on the board asks again.
    void keepOnly(const std::vector<std::string>& tileIDs);

private:
    std::map<std::string, std::string> keys_;
};

}  // namespace rizi::tile_board
