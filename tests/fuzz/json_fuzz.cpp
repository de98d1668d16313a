// The JSON reader every stored and received document goes through: whatever it accepts must
// write back out and read again as the same tree.

#include "base/json.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    auto parsed = json::parse(fuzz::asText(data, size));
    if (!parsed) return 0;
    auto written = json::dumpCompact(*parsed);
    fuzz::require(written.hasValue(), "an accepted document can be written");
    auto again = json::parse(*written);
    fuzz::require(again.hasValue() && *again == *parsed, "a written document reads back as the same tree");
    auto sorted = json::dumpSortedKeys(*parsed);
    fuzz::require(sorted.hasValue(), "an accepted document can be written with sorted keys");
    return 0;
}
