#pragma once

// How long after the process began a start-up moment came (the first painted frame, a finished
// picture), measured from the kernel's start time of the process, so the loading of libraries
// before main() counts too. The moments are logged only when RIZI_REPORT_STARTUP is set (the
// start-up benchmark sets it), one line each: event=<name> ms=<milliseconds>.

#include <cstdint>
#include <optional>
#include <string_view>

namespace rizi::startup {

inline constexpr const char* kReportVariable = "RIZI_REPORT_STARTUP";

// The start time (field 22, in clock ticks since boot) of a /proc/<pid>/stat line.
[[nodiscard]] std::optional<std::int64_t> startTicksOf(std::string_view statLine);

// Milliseconds from this process's start to now (the kernel keeps the start to a clock tick,
// usually 10 ms); nothing when /proc cannot be read.
[[nodiscard]] std::optional<double> millisecondsSinceProcessStart();

// Whether RIZI_REPORT_STARTUP asks for the moments.
[[nodiscard]] bool reportsMoments();

// Logs `event` with the time since the process started, the first time it is reported, when
// RIZI_REPORT_STARTUP asks for it. Any thread.
void reportMoment(std::string_view event);

}  // namespace rizi::startup
