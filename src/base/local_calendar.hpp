#pragma once

// Local days of the Gregorian calendar in one named time zone, over ICU. A day starts at local
// midnight (or at the first instant after it where midnight does not exist), so days around a
// daylight-saving change are 23 or 25 hours long: day arithmetic is done on the calendar's day
// component, never by adding 24 hours. One object is used by one thread at a time; copies are
// independent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.hpp"

namespace rizi {

// A local day as days since 1970-01-01 in the calendar's zone: equal keys, same local day;
// a greater key, a later day. Cheap to compare and hash, for grouping.
using DayKey = std::int64_t;

class LocalCalendar {
public:
    // The calendar of an IANA zone ("Europe/Berlin"); nothing for a name ICU does not know.
    [[nodiscard]] static std::optional<LocalCalendar> inZone(std::string_view timeZoneIdentifier);
    // The calendar of the computer's current zone (currentTimeZoneIdentifier(); GMT when
    // unknown).
    [[nodiscard]] static LocalCalendar current();

    LocalCalendar(const LocalCalendar& other);
    LocalCalendar& operator=(const LocalCalendar& other);
    LocalCalendar(LocalCalendar&&) noexcept;
    LocalCalendar& operator=(LocalCalendar&&) noexcept;
    ~LocalCalendar();

    [[nodiscard]] const std::string& timeZoneIdentifier() const;

    [[nodiscard]] DayKey dayKey(Date date) const;
    // The first instant of the local day `key`.
    [[nodiscard]] Date startOfDay(DayKey key) const;
    // The first instant of the local day that contains `date`.
    [[nodiscard]] Date startOfDay(Date date) const { return startOfDay(dayKey(date)); }
    [[nodiscard]] bool isSameDay(Date a, Date b) const { return dayKey(a) == dayKey(b); }
    // The first instant of the local day before the one that contains `date`.
    [[nodiscard]] Date startOfDayBefore(Date date) const { return startOfDay(dayKey(date) - 1); }

    // The hour of the local wall clock at `date`, 0 to 23 (0 for a date that is no number).
    [[nodiscard]] int hour(Date date) const;

    // `date` in this zone, in `localeName` (an ICU locale such as "en_US"; empty for the
    // process's default locale), with the fields of the date-format skeleton `skeleton` ("yMMMMd":
    // full month name, day and year) arranged as the locale arranges them. Empty when ICU cannot
    // format.
    [[nodiscard]] std::string format(Date date, std::string_view skeleton, std::string_view localeName = {}) const;

private:
    struct Zone;
    explicit LocalCalendar(std::unique_ptr<Zone> zone);
    std::unique_ptr<Zone> zone_;
};

}  // namespace rizi
