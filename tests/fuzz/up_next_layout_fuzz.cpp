// A preparation board's stored layout (the client's, or the account's preparation default):
// the reader never fails, always gives a valid layout without a transcript tile, and what it
// read writes back and reads the same.

#include <algorithm>

#include "fuzz_support.hpp"
#include "model/up_next_default_layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    using Layout = model::SessionTileLayout;
    const auto text = fuzz::asText(data, size);

    const auto layout = model::upNextDefaultLayout(text);
    fuzz::require(layout.isValid(), "a read layout is valid");
    fuzz::require(std::none_of(layout.tiles.begin(), layout.tiles.end(),
                               [](const Layout::Tile& tile) { return tile.id == Layout::transcriptID; }),
                  "a read layout has no transcript tile");
    const auto encoded = layout.encode();
    fuzz::require(encoded.hasValue(), "a read layout can be written");
    fuzz::require(model::upNextDefaultLayout(*encoded) == layout, "a written layout reads back the same");
    return 0;
}
