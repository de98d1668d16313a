/*
 * Makes the conditions the window shows and converts them to and from their cached JSON text. A
 * report goes through a lookup table into conditions; displayedConditions then decides by age
 * whether that observation or the clock's plain sky is shown. The text functions hand over to the
 * codecs, which rest on one table of names and one table of fields. Nothing is kept between calls:
 * the current time and the calendar are passed in.
 */
#include "room/window_conditions.hpp"

#include <algorithm>
#include <cmath>

#include "base/enum_table.hpp"
#include "base/json_fields.hpp"

namespace rizi::room {
namespace {

// The cache's names of what falls; any other text fails the read.
constexpr auto kWindowPrecipitations =
    enumTable<WindowConditions::Precipitation>({{WindowConditions::Precipitation::none, "none"},
                                                {WindowConditions::Precipitation::rain, "rain"},
                                                {WindowConditions::Precipitation::snow, "snow"}});

}  // namespace
}  // namespace rizi::room

namespace rizi::json {

// Stands ahead of the field table below, because a specialisation must be declared before the
// first use that would instantiate it.
template <>
struct Codec<room::WindowConditions::Precipitation> {
    static Json encode(room::WindowConditions::Precipitation value) {
        return encodeEnum(room::kWindowPrecipitations, value);
    }
    static room::WindowConditions::Precipitation decode(const Json& node, DecodeContext& context) {
        return decodeEnum(room::kWindowPrecipitations, node, context, "unknown precipitation");
    }
};

}  // namespace rizi::json

namespace rizi::room {
namespace {

using Precipitation = WindowConditions::Precipitation;

constexpr int kFirstDaylightHour = 7;
constexpr int kLastDaylightHour = 18;

// An observation is shown from five minutes ahead of the clock until it is three hours old, with
// the clock's day or night from one hour on.
constexpr double kObservationLead = 300;
constexpr double kObservationDaylightAge = 3600;
constexpr double kObservationLifetime = 10800;

struct WindowConditionLook {
    WeatherCondition condition;
    Precipitation precipitation;
    double intensity;
    double haze;
};

// One row for each condition that changes the window. A condition without a row keeps the defaults
// of WindowConditions: nothing falls and there is no haze. Sleet, hail and the wintry mix are
// drawn as rain, and the rows with haze have no precipitation.
constexpr WindowConditionLook kWindowConditionLooks[] = {
    {WeatherCondition::drizzle, Precipitation::rain, 0.25, 0},
    {WeatherCondition::freezingDrizzle, Precipitation::rain, 0.25, 0},
    {WeatherCondition::rain, Precipitation::rain, 0.55, 0},
    {WeatherCondition::freezingRain, Precipitation::rain, 0.55, 0},
    {WeatherCondition::sleet, Precipitation::rain, 0.55, 0},
    {WeatherCondition::sunShowers, Precipitation::rain, 0.55, 0},
    {WeatherCondition::wintryMix, Precipitation::rain, 0.55, 0},
    {WeatherCondition::heavyRain, Precipitation::rain, 0.9, 0},
    {WeatherCondition::hail, Precipitation::rain, 0.9, 0},
    {WeatherCondition::isolatedThunderstorms, Precipitation::rain, 0.9, 0},
    {WeatherCondition::scatteredThunderstorms, Precipitation::rain, 0.9, 0},
    {WeatherCondition::thunderstorms, Precipitation::rain, 0.9, 0},
    {WeatherCondition::strongStorms, Precipitation::rain, 0.9, 0},
    {WeatherCondition::tropicalStorm, Precipitation::rain, 0.9, 0},
    {WeatherCondition::hurricane, Precipitation::rain, 0.9, 0},
    {WeatherCondition::flurries, Precipitation::snow, 0.4, 0},
    {WeatherCondition::sunFlurries, Precipitation::snow, 0.4, 0},
    {WeatherCondition::snow, Precipitation::snow, 0.4, 0},
    {WeatherCondition::blowingSnow, Precipitation::snow, 0.4, 0},
    {WeatherCondition::heavySnow, Precipitation::snow, 0.9, 0},
    {WeatherCondition::blizzard, Precipitation::snow, 0.9, 0},
    {WeatherCondition::haze, Precipitation::none, 0, 0.45},
    {WeatherCondition::smoky, Precipitation::none, 0, 0.45},
    {WeatherCondition::blowingDust, Precipitation::none, 0, 0.45},
    {WeatherCondition::foggy, Precipitation::none, 0, 0.8},
};

// These keys are the cache's format. All are required, so renaming or adding one makes texts
// stored earlier fail to decode.
constexpr auto kWindowConditionsFields = json::fields<WindowConditions>(
    json::required("precipitation", &WindowConditions::precipitation),
    json::required("intensity", &WindowConditions::intensity), json::required("cloud", &WindowConditions::cloud),
    json::required("haze", &WindowConditions::haze), json::required("daylight", &WindowConditions::daylight),
    json::required("date", &WindowConditions::date));

// A fraction as the window can draw it: a cache edited elsewhere may hold anything.
double windowUnitFraction(double value) {
    // For example 1.7 becomes 1 and -0.2 becomes 0.
    return std::clamp(value, 0.0, 1.0);
}

}  // namespace

bool isClockDaylight(Date at, const LocalCalendar& calendar) {
    const int hour = calendar.hour(at);
    // Compares whole hours with both ends included, so 18:59 is still day and 19:00 is night.
    return hour >= kFirstDaylightHour && hour <= kLastDaylightHour;
}

// Cloud, haze and precipitation keep their defaults. The date is the moment asked about, so
// results for two different moments compare unequal even when the sky is the same.
WindowConditions clockConditions(Date at, const LocalCalendar& calendar) {
    WindowConditions conditions;
    conditions.daylight = isClockDaylight(at, calendar);
    conditions.date = at;
    return conditions;
}

WindowConditions windowConditions(const CurrentWeather& report) {
    WindowConditions conditions;
    // Copied without a clamp; only the three fractions read back from JSON are clamped, in the
    // codec.
    conditions.cloud = report.cloudCover;
    conditions.daylight = report.isDaylight;
    conditions.date = report.date;
    for (const WindowConditionLook& look : kWindowConditionLooks) {
        if (look.condition != report.condition) continue;
        conditions.precipitation = look.precipitation;
        conditions.intensity = look.intensity;
        conditions.haze = look.haze;
        break;
    }
    return conditions;
}

WindowConditions displayedConditions(const std::optional<WindowConditions>& observed, Date now,
                                     const LocalCalendar& calendar) {
    if (observed) {
        // Negative when the observation is dated ahead of the clock. An age of -300 is still
        // accepted, while 10800 is already too old.
        const double age = now.secondsSince(observed->date);
        if (age >= -kObservationLead && age < kObservationLifetime) {
            // A copy, so the stored observation keeps its reported daylight. Its date stays that
            // of the observation, so repeated calls give equal values until day turns to night or
            // the observation expires.
            WindowConditions shown = *observed;
            // The sun may have set since the report: one made at 18:30 by day is shown as night at
            // 19:40, being 4200 seconds old, with its rain and clouds unchanged.
            if (age >= kObservationDaylightAge) shown.daylight = isClockDaylight(now, calendar);
            return shown;
        }
    }
    return clockConditions(now, calendar);
}

Result<std::string, json::JsonError> encodeWindowConditions(const WindowConditions& conditions) {
    return json::encodeText(conditions);
}

Result<WindowConditions, json::JsonError> decodeWindowConditions(std::string_view text) {
    return json::decodeText<WindowConditions>(text);
}

}  // namespace rizi::room

namespace rizi::json {

Json Codec<room::WindowConditions>::encode(const room::WindowConditions& conditions) {
    return room::kWindowConditionsFields.encode(conditions);
}

// Clamps after the fields are read, so a fraction out of range is corrected and does not cost the
// whole observation.
room::WindowConditions Codec<room::WindowConditions>::decode(const Json& node, DecodeContext& context) {
    room::WindowConditions conditions = room::kWindowConditionsFields.decode(node, context);
    conditions.intensity = room::windowUnitFraction(conditions.intensity);
    conditions.cloud = room::windowUnitFraction(conditions.cloud);
    conditions.haze = room::windowUnitFraction(conditions.haze);
    return conditions;
}

}  // namespace rizi::json
