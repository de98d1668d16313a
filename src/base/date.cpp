/*
 * Converts instants to and from calendar text. Formatting floors the instant to whole seconds and
 * splits it into a day number and a second of the day, from which integer arithmetic gets year,
 * month and day. Parsing goes the opposite way: fixed character positions are read and
 * range-checked, the date becomes a day number, and the zone offset is taken off. The ISO
 * functions do their own calendar arithmetic in UTC, while the long date and the zone name come
 * from ICU.
 */
#include "base/date.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace rizi {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's algorithms).
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so a leap day ends its year and shifts no later month. For
    // 1970-01-01 that gives year 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080; 4
    // * 146097 + 135080 - 719468 is 0.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are lowered first: year -1 lands in era -1
    // with yearOfEra 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr Civil civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Leap days are taken out before dividing by 365, or the last days of an era would run into a
    // later year. Day 0 has dayOfEra 135080, and (135080 - 92 + 3 - 0) / 365 is 369.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

// After a false result `value` may hold the digits read so far.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t index = at; index < at + count; ++index) {
        const char c = text[index];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

constexpr unsigned daysInMonth(std::int64_t year, unsigned month) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // `month` must be 1 to 12, or the index leaves the table.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::string iso8601(Date date) {
    const auto seconds = static_cast<std::int64_t>(std::floor(date.unixSeconds()));
    // Rounds down before 1970 too: second -1 gives day -1 and secondOfDay 86399, printed as
    // 1969-12-31T23:59:59Z.
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t secondOfDay = seconds - days * 86400;
    const auto civil = civilFromDays(days);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(civil.year),
                  civil.month, civil.day, static_cast<long long>(secondOfDay / 3600),
                  static_cast<long long>(secondOfDay / 60 % 60), static_cast<long long>(secondOfDay % 60));
    return text;
}

std::optional<Date> parseISO8601(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Twenty characters are the 19 of date and time plus at least one of zone, which keeps the
    // indexing and substr(19) in range.
    if (text.size() < 20 || !digits(text, 0, 4, year) || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || text[10] != 'T' || !digits(text, 11, 2, hour) ||
        text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    // The month is tested before daysInMonth indexes by it. A leap second written as 60 is
    // refused.
    if (month < 1 || month > 12 || day < 1 ||
        static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    const std::string_view zone = text.substr(19);
    if (zone != "Z") {
        int offsetHours = 0, offsetMinutes = 0;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, offsetHours) ||
            zone[3] != ':' || !digits(zone, 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes together. 11:30:00+02:00 has offset 7200, and
        // subtracting it below gives 09:30:00Z.
        offsetSeconds = (zone[0] == '+' ? 1 : -1) * (offsetHours * 3600 + offsetMinutes * 60);
    }
    const auto days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const double unix = static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds);
    return Date::fromUnixSeconds(unix);
}

std::string currentTimeZoneIdentifier() {
    // Detected afresh on each call (ICU's default zone is fixed once it has been asked for);
    // the detection is not thread-safe.
    static std::mutex detecting;
    std::unique_ptr<icu::TimeZone> zone;
    {
        std::lock_guard lock(detecting);
        // The detected zone is a new object owned here, so its name can be read after the lock is
        // released.
        zone.reset(icu::TimeZone::detectHostTimeZone());
    }
    if (!zone) return "GMT";
    icu::UnicodeString identifier;
    zone->getID(identifier);
    if (identifier.isEmpty() || identifier == icu::UnicodeString(u"Etc/Unknown")) return "GMT";
    std::string text;
    identifier.toUTF8String(text);
    return text;
}

std::string longDateText(Date date) {
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kLong));
    // Without a formatter the ISO date stands in; that is the UTC day, which can differ from the
    // local one.
    if (!format) return iso8601(date).substr(0, 10);
    icu::UnicodeString text;
    format->format(date.unixSeconds() * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace rizi
