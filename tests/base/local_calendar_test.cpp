#include "base/local_calendar.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace rizi {
namespace {

Date at(const char* text) {
    auto date = parseISO8601(text);
    EXPECT_TRUE(date.has_value()) << text;
    return date.value_or(Date());
}

LocalCalendar calendarIn(const char* zone) {
    auto calendar = LocalCalendar::inZone(zone);
    EXPECT_TRUE(calendar.has_value()) << zone;
    return calendar ? *calendar : LocalCalendar::current();
}

struct DayCase {
    const char* zone;
    const char* instant;
    const char* dayStart;  // the first instant of the instant's local day
    double hours;          // the day's length
};

// Ordinary days and the daylight-saving days of 2026 on both sides of the Atlantic; Beirut moves
// its clocks at midnight itself, so one of its days starts at 01:00 local time.
class LocalCalendarDayTest : public testing::TestWithParam<DayCase> {};

TEST_P(LocalCalendarDayTest, startsAndEndsTheLocalDay) {
    const DayCase& c = GetParam();
    const LocalCalendar calendar = calendarIn(c.zone);
    const Date instant = at(c.instant);
    const Date start = at(c.dayStart);

    EXPECT_EQ(iso8601(calendar.startOfDay(instant)), iso8601(start));
    const Date next = start.addingSeconds(c.hours * 3600.0);
    EXPECT_EQ(calendar.dayKey(next), calendar.dayKey(instant) + 1);
    EXPECT_EQ(iso8601(calendar.startOfDay(next)), iso8601(next));
    EXPECT_EQ(iso8601(calendar.startOfDayBefore(next)), iso8601(start));

    EXPECT_TRUE(calendar.isSameDay(start, instant));
    EXPECT_TRUE(calendar.isSameDay(start, next.addingSeconds(-1)));
    EXPECT_FALSE(calendar.isSameDay(start, next));
    EXPECT_FALSE(calendar.isSameDay(start.addingSeconds(-1), start));
}

INSTANTIATE_TEST_SUITE_P(
    Days, LocalCalendarDayTest,
    testing::Values(DayCase{"Europe/Berlin", "2026-06-10T12:00:00Z", "2026-06-09T22:00:00Z", 24},
                    DayCase{"Europe/Berlin", "2026-01-01T00:00:00+01:00", "2025-12-31T23:00:00Z", 24},
                    // Spring forward at 02:00: 23 hours.
                    DayCase{"Europe/Berlin", "2026-03-29T12:00:00+02:00", "2026-03-28T23:00:00Z", 23},
                    DayCase{"Europe/Berlin", "2026-03-29T01:59:59+01:00", "2026-03-28T23:00:00Z", 23},
                    // Fall back at 03:00: 25 hours, the repeated hour included.
                    DayCase{"Europe/Berlin", "2026-10-25T02:30:00+01:00", "2026-10-24T22:00:00Z", 25},
                    DayCase{"Europe/Berlin", "2026-10-25T23:59:59+01:00", "2026-10-24T22:00:00Z", 25},
                    DayCase{"America/New_York", "2026-03-08T03:00:00-04:00", "2026-03-08T05:00:00Z", 23},
                    DayCase{"America/New_York", "2026-11-01T01:30:00-05:00", "2026-11-01T04:00:00Z", 25},
                    // Late evening in New York is already the next day in UTC.
                    DayCase{"America/New_York", "2026-07-04T23:30:00-04:00", "2026-07-04T04:00:00Z", 24},
                    DayCase{"Asia/Beirut", "2026-03-29T12:00:00+03:00", "2026-03-28T22:00:00Z", 23}));

TEST(LocalCalendarTest, hourIsTheLocalWallClocks) {
    struct HourCase {
        const char* zone;
        const char* instant;
        int hour;
    };
    // Around Berlin's daylight-saving changes the hour follows the clock on the wall, not the
    // time since midnight; a zone west of UTC counts the same way.
    for (const HourCase& c : {HourCase{"Europe/Berlin", "2026-06-10T06:59:59+02:00", 6},
                              HourCase{"Europe/Berlin", "2026-06-10T07:00:00+02:00", 7},
                              HourCase{"Europe/Berlin", "2026-03-29T03:00:00+02:00", 3},
                              HourCase{"Europe/Berlin", "2026-10-25T02:30:00+01:00", 2},
                              HourCase{"Europe/Berlin", "2026-12-31T23:59:59+01:00", 23},
                              HourCase{"America/New_York", "2026-01-15T00:30:00-05:00", 0}}) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.instant);
        EXPECT_EQ(calendarIn(c.zone).hour(at(c.instant)), c.hour);
    }
    EXPECT_EQ(calendarIn("GMT").hour(Date::fromReferenceSeconds(std::nan(""))), 0);
}

TEST(LocalCalendarTest, unknownZoneIsRefused) {
    EXPECT_FALSE(LocalCalendar::inZone("Mars/Olympus_Mons").has_value());
    EXPECT_FALSE(LocalCalendar::inZone("").has_value());
    ASSERT_TRUE(LocalCalendar::inZone("America/New_York").has_value());
    EXPECT_EQ(LocalCalendar::inZone("America/New_York")->timeZoneIdentifier(), "America/New_York");
}

TEST(LocalCalendarTest, copiesAreIndependent) {
    const LocalCalendar berlin = calendarIn("Europe/Berlin");
    LocalCalendar copy = berlin;
    copy = calendarIn("America/New_York");
    const Date instant = at("2026-06-10T03:00:00Z");
    EXPECT_EQ(iso8601(berlin.startOfDay(instant)), "2026-06-09T22:00:00Z");
    EXPECT_EQ(iso8601(copy.startOfDay(instant)), "2026-06-09T04:00:00Z");
}

TEST(LocalCalendarTest, formatsInTheZoneAndLocale) {
    const LocalCalendar newYork = calendarIn("America/New_York");
    const LocalCalendar berlin = calendarIn("Europe/Berlin");
    // 02:00 UTC on 29 March is still 28 March in New York.
    const Date instant = at("2026-03-29T02:00:00Z");
    EXPECT_EQ(newYork.format(instant, "yMMMMd", "en_US"), "March 28, 2026");
    EXPECT_EQ(berlin.format(instant, "yMMMMd", "en_US"), "March 29, 2026");
    EXPECT_EQ(berlin.format(instant, "yMMMMd", "de_DE"), "29. M\u00e4rz 2026");
    EXPECT_EQ(berlin.format(instant, "yMMMMd", "en_US"), "March 29, 2026");  // answered from the cache
}

}  // namespace
}  // namespace rizi
