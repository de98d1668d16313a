/*
 * Measures how long the process has been running and logs named moments on request. The start time
 * is read from /proc/self/stat once and kept, then subtracted from the current boot-time clock.
 * reportMoment() ties the parts together: it checks the environment switch, takes the time, drops
 * names already seen and logs the rest.
 */
#include "base/startup_moments.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "base/log.hpp"

namespace rizi::startup {

std::optional<std::int64_t> startTicksOf(std::string_view statLine) {
    // The command name (field 2) is in parentheses and may hold spaces and parentheses itself:
    // the fields are counted from the last closing one, which ends it.
    const auto close = statLine.rfind(')');
    // In "7 (a) b) S 1 ..." the last parenthesis ends the name "a) b", and the text after it
    // begins with field 3.
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = statLine.substr(close + 1);
    constexpr int kStartTimeField = 22;
    for (int field = 3; field <= kStartTimeField; ++field) {
        const auto begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(begin);
        // The last field may have no space after it; find() then gives npos and min() cuts it to
        // the remaining length.
        const auto end = std::min(rest.find(' '), rest.size());
        if (field == kStartTimeField) {
            std::int64_t ticks = 0;
            const auto [at, error] = std::from_chars(rest.data(), rest.data() + end, ticks);
            // The whole field must be a number: "12x" stops at the x and is rejected.
            if (error != std::errc() || at != rest.data() + end || ticks < 0) return std::nullopt;
            return ticks;
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

std::optional<double> millisecondsSinceProcessStart() {
    // Worked out on the first call only, and a failure is kept as well. With 100 ticks a second,
    // 12345 ticks become 123450 ms.
    static const std::optional<double> startMilliseconds = []() -> std::optional<double> {
        std::ifstream file("/proc/self/stat");
        std::string line;
        if (!std::getline(file, line)) return std::nullopt;
        const auto ticks = startTicksOf(line);
        const long perSecond = sysconf(_SC_CLK_TCK);
        if (!ticks || perSecond <= 0) return std::nullopt;
        return static_cast<double>(*ticks) * 1000.0 / static_cast<double>(perSecond);
    }();
    if (!startMilliseconds) return std::nullopt;
    // The kernel counts the start on the boot-time clock.
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 - *startMilliseconds;
}

bool reportsMoments() {
    // Unset, empty and "0" mean no; any other text means yes. The answer is fixed at the first
    // call.
    static const bool asked = [] {
        const char* value = std::getenv(kReportVariable);
        return value != nullptr && *value != '\0' && std::string_view(value) != "0";
    }();
    return asked;
}

void reportMoment(std::string_view event) {
    if (!reportsMoments()) return;
    // Taken before the lock, so waiting for another thread does not add to the time.
    const auto milliseconds = millisecondsSinceProcessStart();
    static std::mutex mutex;
    static std::set<std::string, std::less<>> reported;
    {
        const std::lock_guard lock(mutex);
        // emplace() reports false for a name already in the set, so only the first report of an
        // event goes on. The lock ends with this block and is not held while logging.
        if (!reported.emplace(event).second) return;
    }
    if (!milliseconds) return;
    // Adding 0.5 before the cast rounds to the nearest millisecond: 123.6 becomes 124.
    log::info("Startup", "Start-up moment",
              {log::field("event", event), log::field("ms", static_cast<std::int64_t>(*milliseconds + 0.5))});
}

}  // namespace rizi::startup
