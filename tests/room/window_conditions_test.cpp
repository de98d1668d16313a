/*
 * Checks how the window's conditions are chosen and cached. They come from the clock alone or from
 * a weather report, and displayedConditions decides between the two by the age of the observation.
 * The later tests write conditions as JSON and read them back, sorting text that must be refused
 * from numbers that are merely brought into range. Times are given with their offset and read in
 * the Berlin calendar, so the results do not depend on the machine's own zone.
 */
#include "room/window_conditions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace rizi::room {
namespace {

using Precipitation = WindowConditions::Precipitation;

// The result is used without a check, so the machine's time zone data must know this zone.
LocalCalendar berlin() {
    return *LocalCalendar::inZone("Europe/Berlin");
}

// A text that cannot be parsed fails the test but still returns a default date, so the empty
// optional is never read.
Date at(const char* text) {
    auto date = parseISO8601(text);
    EXPECT_TRUE(date.has_value()) << text;
    return date.value_or(Date());
}

TEST(WindowConditionsTest, TheClockGivesAFewCloudsByDayOrNight) {
    struct Case {
        const char* time;
        bool daylight;
    };
    // Day runs from 07:00 up to but not including 19:00 local time; each edge is tested with the
    // second before it. The offset is +02:00 in June and +01:00 in January.
    for (const Case& c : {Case{"2026-06-10T06:59:59+02:00", false}, Case{"2026-06-10T07:00:00+02:00", true},
                          Case{"2026-06-10T18:59:59+02:00", true}, Case{"2026-06-10T19:00:00+02:00", false},
                          Case{"2026-01-10T00:00:00+01:00", false}}) {
        SCOPED_TRACE(c.time);
        const WindowConditions clock = clockConditions(at(c.time), berlin());
        EXPECT_EQ(clock.daylight, c.daylight);
        EXPECT_EQ(clock.precipitation, Precipitation::none);
        EXPECT_EQ(clock.intensity, 0);
        EXPECT_EQ(clock.cloud, 0.18);
        EXPECT_EQ(clock.haze, 0);
        EXPECT_EQ(clock.date, at(c.time));
    }
}

TEST(WindowConditionsTest, AReportMapsToWhatFallsAndTheHaze) {
    struct Case {
        WeatherCondition condition;
        Precipitation precipitation;
        double intensity;
        double haze;
    };
    // Sleet counts as rain and a hurricane as the heaviest rain here. Smoke and fog bring haze and
    // nothing falling, while wind and cloud names leave all three values at rest.
    for (const Case& c : {Case{WeatherCondition::drizzle, Precipitation::rain, 0.25, 0},
                          Case{WeatherCondition::sleet, Precipitation::rain, 0.55, 0},
                          Case{WeatherCondition::hurricane, Precipitation::rain, 0.9, 0},
                          Case{WeatherCondition::blowingSnow, Precipitation::snow, 0.4, 0},
                          Case{WeatherCondition::heavySnow, Precipitation::snow, 0.9, 0},
                          Case{WeatherCondition::smoky, Precipitation::none, 0, 0.45},
                          Case{WeatherCondition::foggy, Precipitation::none, 0, 0.8},
                          Case{WeatherCondition::windy, Precipitation::none, 0, 0},
                          Case{WeatherCondition::mostlyCloudy, Precipitation::none, 0, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.condition));
        const CurrentWeather report{c.condition, 0.97, false, at("2026-02-01T22:00:00Z")};
        const WindowConditions mapped = windowConditions(report);
        // Cloud cover, daylight and date pass through unchanged: the 0.97 stays even for drizzle,
        // so the condition's name does not set the cloud.
        EXPECT_EQ(mapped, (WindowConditions{c.precipitation, c.intensity, 0.97, c.haze, false, report.date}));
    }
}

TEST(WindowConditionsTest, AnObservationIsShownWhileItIsRecent) {
    const Date now = at("2026-06-10T22:00:00+02:00");  // night on the clock
    // The report says daylight while the clock says night, so the daylight shown reveals which of
    // the two supplied it.
    const WindowConditions observed{Precipitation::rain, 0.55, 0.8, 0, true, now};
    struct Case {
        double age;  // seconds; negative: dated in the future
        bool shown;
        bool daylight;
    };
    // A date up to 300 s ahead is accepted, 301 s is not. At 59 minutes the report's own daylight
    // holds; at 61 the weather is kept but daylight comes from the clock. One second short of
    // three hours is still shown, three hours exactly is not.
    for (const Case& c :
         {Case{-299, true, true}, Case{-300, true, true}, Case{-301, false, false}, Case{59 * 60, true, true},
          Case{61 * 60, true, false}, Case{3 * 3600 - 1, true, false}, Case{3 * 3600, false, false}}) {
        SCOPED_TRACE(c.age);
        WindowConditions aged = observed;
        // The age is subtracted, so -299 dates the observation 299 s after now.
        aged.date = now.addingSeconds(-c.age);
        const WindowConditions shown = displayedConditions(aged, now, berlin());
        if (c.shown) {
            WindowConditions expected = aged;
            expected.daylight = c.daylight;
            EXPECT_EQ(shown, expected);
        } else {
            EXPECT_EQ(shown, clockConditions(now, berlin()));
        }
    }
    // With no observation at all the clock decides.
    EXPECT_EQ(displayedConditions(std::nullopt, now, berlin()), clockConditions(now, berlin()));
}

TEST(WindowConditionsTest, TheCacheWritesEveryFieldAndReadsItBack) {
    const WindowConditions snowing{
        Precipitation::snow, 0.9, 0.97, 0.25, false, Date::fromReferenceSeconds(812345678.25)};
    const auto text = encodeWindowConditions(snowing);
    ASSERT_TRUE(text.hasValue());
    // The exact text is compared, so renaming a key, reordering them or changing how numbers are
    // written fails here, even though reading tolerates another order.
    EXPECT_EQ(
        *text,
        R"({"precipitation":"snow","intensity":0.9,"cloud":0.97,"haze":0.25,"daylight":false,"date":812345678.25})");
    const auto read = decodeWindowConditions(*text);
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(*read, snowing);

    // Key order does not matter and unknown keys are passed over.
    const auto shuffled = decodeWindowConditions(
        R"({"date":0,"daylight":true,"haze":0,"cloud":0.5,"intensity":0.25,"precipitation":"rain","wind":3})");
    ASSERT_TRUE(shuffled.hasValue());
    EXPECT_EQ(*shuffled, (WindowConditions{Precipitation::rain, 0.25, 0.5, 0, true, Date()}));
}

TEST(WindowConditionsTest, ACacheThatIsNotOursFailsToRead) {
    // Each text has one flaw: an unknown name, a capital letter, no haze, a number as text, 1 for
    // a boolean, a null date, an array, and nothing at all. A single bad field fails the whole
    // read, with no default put in its place.
    for (const char* text : {
             R"({"precipitation":"hail","intensity":0.5,"cloud":0.5,"haze":0,"daylight":true,"date":0})",
             R"({"precipitation":"Rain","intensity":0.5,"cloud":0.5,"haze":0,"daylight":true,"date":0})",
             R"({"precipitation":"rain","intensity":0.5,"cloud":0.5,"daylight":true,"date":0})",
             R"({"precipitation":"rain","intensity":"0.5","cloud":0.5,"haze":0,"daylight":true,"date":0})",
             R"({"precipitation":"rain","intensity":0.5,"cloud":0.5,"haze":0,"daylight":1,"date":0})",
             R"({"precipitation":"rain","intensity":0.5,"cloud":0.5,"haze":0,"daylight":true,"date":null})",
             R"(["rain",0.5,0.5,0,true,0])",
             "",
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decodeWindowConditions(text).hasValue());
    }
}

TEST(WindowConditionsTest, ACacheEditedOutOfRangeIsBroughtIntoRange) {
    // The types are right, so the cache is read and the values are cut to 0 to 1: -4 becomes 0,
    // 7.5 and 1e300 become 1.
    const auto read = decodeWindowConditions(
        R"({"precipitation":"rain","intensity":-4,"cloud":7.5,"haze":1e300,"daylight":true,"date":10})");
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(read->intensity, 0);
    EXPECT_EQ(read->cloud, 1);
    EXPECT_EQ(read->haze, 1);
}

TEST(WindowConditionsTest, ANumberThatIsNotFiniteIsNeverCached) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    WindowConditions conditions;
    // Pointers to members let one loop break each field in turn, three fields by three values.
    // Each round starts from a fresh copy, so exactly one field is bad. JSON has no way to write
    // these numbers, hence the error.
    for (double WindowConditions::*field :
         {&WindowConditions::intensity, &WindowConditions::cloud, &WindowConditions::haze}) {
        for (const double value : {nan, infinity, -infinity}) {
            WindowConditions broken = conditions;
            broken.*field = value;
            EXPECT_FALSE(encodeWindowConditions(broken).hasValue());
        }
    }
    // The date is no plain double member, so it needs its own check.
    conditions.date = Date::fromReferenceSeconds(nan);
    EXPECT_FALSE(encodeWindowConditions(conditions).hasValue());
}

}  // namespace
}  // namespace rizi::room
