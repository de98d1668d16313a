// The recovery-words reminder's start (".recovery-reminder-start"): a moment read from it is
// finite and written back reads as the very same double.

#include <cmath>

#include "backup/local_state.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto start = backup::parseReminderStart(fuzz::asText(data, size));
    if (!start) return 0;
    fuzz::require(std::isfinite(start->unixSeconds()), "a reminder start is a finite moment");
    const auto again = backup::parseReminderStart(backup::reminderStartText(*start));
    fuzz::require(again && again->unixSeconds() == start->unixSeconds(), "a reminder start writes back exactly");
    return 0;
}
