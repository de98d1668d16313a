// The room window's cached observation ("roomWeather.conditions"): what reads has intensity,
// cloud and haze within 0 to 1, writes back, and reads the same.

#include "fuzz_support.hpp"
#include "room/window_conditions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;

    const auto conditions = room::decodeWindowConditions(fuzz::asText(data, size));
    if (!conditions) return 0;
    for (const double fraction : {conditions->intensity, conditions->cloud, conditions->haze}) {
        fuzz::require(fraction >= 0 && fraction <= 1, "a read fraction lies within 0 to 1");
    }
    const auto written = room::encodeWindowConditions(*conditions);
    fuzz::require(written.hasValue(), "read conditions can be written");
    const auto again = room::decodeWindowConditions(*written);
    fuzz::require(again.hasValue() && *again == *conditions, "written conditions read back the same");
    return 0;
}
