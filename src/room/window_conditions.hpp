#pragma once

// What the room window shows: whether it rains or snows and how hard, how cloudy and hazy it is,
// whether it is day, and the moment that describes. Made from the clock alone, from a weather
// report, or read back from the copy of the last observation the weather source keeps.

#include <optional>
#include <string>

#include "base/date.hpp"
#include "base/json.hpp"
#include "base/local_calendar.hpp"
#include "base/result.hpp"

namespace rizi::room {

struct WindowConditions {
    enum class Precipitation { none, rain, snow };

    Precipitation precipitation = Precipitation::none;
    double intensity = 0;  // 0 to 1; 0 when nothing falls
    double cloud = 0.18;   // cloud cover, a fraction of the sky
    double haze = 0;       // haze, fog, dust or smoke, 0 to 1
    bool daylight = true;
    Date date;  // the observation time, or the moment the value was computed

    // Every field, the dates compared exactly: an unchanged value notifies nobody.
    bool operator==(const WindowConditions&) const = default;
};

// The weather service's kinds of sky. Only those that change the window are told apart in the
// mapping; any other (clear or cloudy skies, wind, heat, cold) leaves the sky clear of rain, snow
// and haze.
enum class WeatherCondition {
    clear,
    mostlyClear,
    partlyCloudy,
    mostlyCloudy,
    cloudy,
    breezy,
    windy,
    hot,
    frigid,
    drizzle,
    freezingDrizzle,
    rain,
    freezingRain,
    sleet,
    sunShowers,
    wintryMix,
    heavyRain,
    hail,
    isolatedThunderstorms,
    scatteredThunderstorms,
    thunderstorms,
    strongStorms,
    tropicalStorm,
    hurricane,
    flurries,
    sunFlurries,
    snow,
    blowingSnow,
    heavySnow,
    blizzard,
    haze,
    smoky,
    blowingDust,
    foggy,
};

// One current-weather report of the weather service.
struct CurrentWeather {
    WeatherCondition condition = WeatherCondition::clear;
    double cloudCover = 0;  // a fraction, 0 to 1
    bool isDaylight = true;
    Date date;
};

// Day from 07:00 to 18:59 on the local wall clock.
[[nodiscard]] bool isClockDaylight(Date at, const LocalCalendar& calendar);

// The conditions of the clock alone at `at`: a clear sky with a few clouds, day or night.
[[nodiscard]] WindowConditions clockConditions(Date at, const LocalCalendar& calendar);

// A weather report as the window shows it.
[[nodiscard]] WindowConditions windowConditions(const CurrentWeather& report);

// What the window shows at `now`: an observation from five minutes ahead to three hours old
// (with the clock's day or night once it is an hour old), otherwise the clock's conditions.
[[nodiscard]] WindowConditions displayedConditions(const std::optional<WindowConditions>& observed, Date now,
                                                   const LocalCalendar& calendar);

// The cached copy of an observation, as JSON text. Encoding fails for a value holding a number
// that is not finite, so nothing unreadable is stored. Decoding fails on a missing key, a wrong
// type or an unknown precipitation; intensity, cloud and haze written by another program are
// brought into 0 to 1.
[[nodiscard]] Result<std::string, json::JsonError> encodeWindowConditions(const WindowConditions& conditions);
[[nodiscard]] Result<WindowConditions, json::JsonError> decodeWindowConditions(std::string_view text);

}  // namespace rizi::room

namespace rizi::json {
template <>
struct Codec<room::WindowConditions> {
    static Json encode(const room::WindowConditions& conditions);
    static room::WindowConditions decode(const Json& node, DecodeContext& context);
};
}  // namespace rizi::json
