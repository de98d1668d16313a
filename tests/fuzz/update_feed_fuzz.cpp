// The update feed, as a server (or anyone between it and the program) may send it. Whatever
// decodes is a feed the updater may act on: its build is a plain folder name, its address https,
// its length within bounds; and it writes back to a feed that reads as the same item.

#include "fuzz_support.hpp"
#include "settings/update_feed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto text = fuzz::asText(data, size);
    const auto item = settings::decodeUpdateFeed(text);
    if (!item) return 0;
    fuzz::require(item->length > 0 && item->length <= settings::kLargestUpdateArchive, "the length is bounded");
    fuzz::require(item->build.find('/') == std::string::npos && item->build != "." && item->build != "..",
                  "the build names one folder");
    fuzz::require(settings::isUsableUpdateAddress(item->archiveURL), "the archive comes over https");
    const auto again = settings::decodeUpdateFeed(settings::encodeUpdateFeed(*item));
    fuzz::require(again && *again == *item, "a written feed reads as the same item");
    // The comparison is a total order on what feeds name.
    const auto order = settings::compareVersions(item->build, item->version);
    fuzz::require(settings::compareVersions(item->version, item->build) == 0 <=> order, "the order is antisymmetric");
    return 0;
}
