/*
 * Keeps one limiter in a function-local static, which C++ initialises once even under concurrent
 * calls.
 */
#include "completion/analysis_work_limiter.hpp"

namespace rizi::completion {

WorkLimiter& analysisWorkLimiter() {
    static auto* const shared = new WorkLimiter(kAnalysisWorkSlots);
    return *shared;
}

}  // namespace rizi::completion
