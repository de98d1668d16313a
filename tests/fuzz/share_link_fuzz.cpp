// A share link as it arrives from the desktop. "@host@" in the input becomes the build's share
// host, so mutations reach past the host check. A link that reads must write back as a link
// that reads as the same route; a refused one is refused with one of the two link errors.

#include "fuzz_support.hpp"
#include "sharing/share_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto address = fuzz::replaced(fuzz::asText(data, size), "@host@", sharing::shareHost());
    const auto route = sharing::DedoShareRoute::parse(address);
    if (!route) {
        fuzz::require(route.error() == sharing::DedoShareLinkError::invalidLink ||
                          route.error() == sharing::DedoShareLinkError::unsupportedFormat,
                      "a refused link is invalid or of another version");
        return 0;
    }
    fuzz::require(route->version == 1 || route->version == 2, "a read link has a known version");
    const auto again = sharing::DedoShareRoute::parse(route->url());
    fuzz::require(again && *again == *route, "a written link reads back as the same route");
    return 0;
}
