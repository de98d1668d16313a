// The weather service's answer (`room::decodeCurrentWeatherAnswer`): an answer that reads has its
// cloud cover within 0 to 1 and maps to conditions the window can draw.

#include "fuzz_support.hpp"
#include "room/weather_service_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;

    const auto answer = room::decodeCurrentWeatherAnswer(fuzz::asText(data, size));
    if (!answer) return 0;
    fuzz::require(answer->cloudCover >= 0 && answer->cloudCover <= 1, "a read cloud cover lies within 0 to 1");
    const room::WindowConditions conditions = room::windowConditions(*answer);
    for (const double fraction : {conditions.intensity, conditions.cloud, conditions.haze}) {
        fuzz::require(fraction >= 0 && fraction <= 1, "the window's fractions lie within 0 to 1");
    }
    fuzz::require(room::encodeWindowConditions(conditions).hasValue(), "what an answer shows can be cached");
    return 0;
}
