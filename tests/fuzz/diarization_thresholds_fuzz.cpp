// The speaker separation's thresholds file. A document is taken only when every value is there
// and in range, and then nothing is said against it; a refused one always says why.

#include <string>

#include "fuzz_support.hpp"
#include "thresholds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    std::string problem;
    const auto thresholds = tessaphon::parseThresholds(std::string(fuzz::asText(data, size)), &problem);
    if (thresholds) {
        fuzz::require(problem.empty(), "an accepted file has no problem");
        fuzz::require(thresholds->backgroundTopComponents <= thresholds->backgroundComponents,
                      "no more components kept than there are");
        fuzz::require(thresholds->changeStepSeconds <= thresholds->changeWindowSeconds, "a step fits its window");
    } else {
        fuzz::require(!problem.empty(), "a refused file says why");
    }
    return 0;
}
