#pragma once

// A point in wall-clock time, stored the way the notebook's records store it: seconds since
// 2001-01-01 00:00:00 UTC as a double. Keeping the double itself (not a converted integer
// count) means a date read from a record writes back bit for bit.

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace rizi {

class Date {
public:
    // Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
    static constexpr double kReferenceDateUnixSeconds = 978307200.0;

    constexpr Date() = default;
    static constexpr Date fromReferenceSeconds(double seconds) { return Date(seconds); }
    static constexpr Date fromUnixSeconds(double seconds) { return Date(seconds - kReferenceDateUnixSeconds); }
    static Date fromSystemTime(std::chrono::system_clock::time_point time) {
        const auto since = std::chrono::duration<double>(time.time_since_epoch()).count();
        return fromUnixSeconds(since);
    }

    [[nodiscard]] constexpr double secondsSinceReferenceDate() const { return seconds_; }
    [[nodiscard]] constexpr double unixSeconds() const { return seconds_ + kReferenceDateUnixSeconds; }
    [[nodiscard]] std::chrono::system_clock::time_point systemTime() const {
        return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(unixSeconds())));
    }

    [[nodiscard]] constexpr Date addingSeconds(double seconds) const { return Date(seconds_ + seconds); }
    [[nodiscard]] constexpr double secondsSince(Date earlier) const { return seconds_ - earlier.seconds_; }

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double seconds) : seconds_(seconds) {}
    double seconds_ = 0.0;
};

// Internet date-time text in UTC with whole seconds ("2026-03-01T09:30:00Z"); a fraction of
// a second is dropped.
[[nodiscard]] std::string iso8601(Date date);
// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+hh:mm"/"-hh:mm" offset; nothing else.
[[nodiscard]] std::optional<Date> parseISO8601(std::string_view text);

// The IANA name of the computer's current time zone ("Europe/Berlin"): the TZ variable when set,
// otherwise the system's zone; "GMT" when neither names a zone.
[[nodiscard]] std::string currentTimeZoneIdentifier();

// The day of `date` in the current locale's long date style and the current time zone, without a
// time of day ("December 16, 2026" in US English).
[[nodiscard]] std::string longDateText(Date date);

}  // namespace rizi
