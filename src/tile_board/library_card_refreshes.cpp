/*
 * Remembers the last refresh key of each tile and compares the next one with it, so an unchanged
 * key makes no second request.
 */
#include "tile_board/library_card_refreshes.hpp"

#include <algorithm>
#include <functional>

namespace rizi::tile_board {

std::string libraryCardRefreshKey(const Uuid& sessionID, const Uuid& templateID,
                                  const model::AnalysisSourceStamp& stamp) {
    return sessionID.toString() + "-" + templateID.toString() + "-" +
           std::to_string(std::hash<model::AnalysisSourceStamp>{}(stamp));
}

bool LibraryCardRefreshes::needsRequest(const std::string& tileID, const std::string& key) {
    // A tile seen for the first time gets an empty string here; keys from `libraryCardRefreshKey`
    // contain hyphens, so they differ from it and the first request goes through.
    auto& last = keys_[tileID];
    if (last == key) return false;
    last = key;
    return true;
}

void LibraryCardRefreshes::keepOnly(const std::vector<std::string>& tileIDs) {
    std::erase_if(keys_, [&](const auto& entry) {
        return std::find(tileIDs.begin(), tileIDs.end(), entry.first) == tileIDs.end();
    });
}

}  // namespace rizi::tile_board
