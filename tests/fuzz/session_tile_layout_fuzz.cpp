// A tile board's stored layout (the encrypted preferences' layout JSON, any stored form): the
// reader never fails, always gives a valid layout that names the four standard tiles, and what
// it read writes back and reads the same. The bytes are also offered as the session's text to
// the board's cache, recording and not.

#include <algorithm>

#include "fuzz_support.hpp"
#include "model/session_tile_layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    using Layout = model::SessionTileLayout;
    const auto text = fuzz::asText(data, size);

    const auto layout = Layout::decode(text);
    fuzz::require(layout.isValid(), "a read layout is valid");
    fuzz::require(layout.version == Layout::currentVersion, "a read layout has the current version");
    for (const auto id : Layout::standardTileIDs) {
        const bool onGrid = std::any_of(layout.tiles.begin(), layout.tiles.end(),
                                        [&](const Layout::Tile& tile) { return tile.id == id; });
        const bool mentioned = onGrid || layout.deletedTileIDs.contains(std::string(id)) ||
                               (id == Layout::transcriptID && layout.transcriptIsDetached);
        fuzz::require(mentioned, "a read layout names every standard tile");
    }
    const auto encoded = layout.encode();
    fuzz::require(encoded.hasValue(), "a read layout can be written");
    fuzz::require(Layout::decode(*encoded) == layout, "a written layout reads back the same");

    model::SessionLayoutCache cache;
    fuzz::require(cache.layout(text, "", false).isValid(), "the cache shows a valid layout");
    fuzz::require(cache.layout(text, "", true).isValid(), "the recording board is valid");
    return 0;
}
