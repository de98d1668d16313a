// A reply's header lines, one at a time as the HTTPS client is handed them. What a line gives
// must be a lower-case token name and a trimmed value without line ends or controls, and must
// come back the same when written out as a line again.

#include <algorithm>

#include "base/http_header_line.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    for (auto line : fuzz::split(fuzz::asText(data, size), "\n")) {
        const std::string withEnd = std::string(line) + "\n";
        static_cast<void>(http::isStatusLine(line));
        const auto header = http::parseHeaderLine(withEnd);
        if (!header) continue;
        fuzz::require(!header->name.empty() && header->name == http::lowercaseASCII(header->name),
                      "a header name is lower case and not empty");
        fuzz::require(std::none_of(header->value.begin(), header->value.end(),
                                   [](char c) { return c == '\r' || c == '\n' || c == '\0'; }),
                      "a header value holds no line end or NUL");
        fuzz::require(http::parseHeaderLine(header->name + ": " + header->value + "\r\n") == header,
                      "a header written out as a line reads back the same");
    }
    return 0;
}
