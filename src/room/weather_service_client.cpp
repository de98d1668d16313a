/*
 * Asks a weather service for the current conditions and turns its JSON into a CurrentWeather. The
 * request takes its address from the endpoint and the coordinate, goes out through the shared
 * transport, and the body of a 200 reply passes to the decoder. Decoding checks the fields, maps
 * the condition's name to the enum and limits the cloud cover. Failures come back as results with
 * fixed sentences, so neither transport nor parser details reach the caller.
 */
#include "room/weather_service_client.hpp"

#include <algorithm>
#include <charconv>

#include "base/enum_table.hpp"
#include "base/json_fields.hpp"

namespace rizi::room {
namespace {

// These strings are matched against the service's answer, so a changed spelling here would make
// that condition read as clear.
constexpr auto kWeatherConditionNames = enumTable<WeatherCondition>({
    {WeatherCondition::clear, "clear"},
    {WeatherCondition::mostlyClear, "mostlyClear"},
    {WeatherCondition::partlyCloudy, "partlyCloudy"},
    {WeatherCondition::mostlyCloudy, "mostlyCloudy"},
    {WeatherCondition::cloudy, "cloudy"},
    {WeatherCondition::breezy, "breezy"},
    {WeatherCondition::windy, "windy"},
    {WeatherCondition::hot, "hot"},
    {WeatherCondition::frigid, "frigid"},
    {WeatherCondition::drizzle, "drizzle"},
    {WeatherCondition::freezingDrizzle, "freezingDrizzle"},
    {WeatherCondition::rain, "rain"},
    {WeatherCondition::freezingRain, "freezingRain"},
    {WeatherCondition::sleet, "sleet"},
    {WeatherCondition::sunShowers, "sunShowers"},
    {WeatherCondition::wintryMix, "wintryMix"},
    {WeatherCondition::heavyRain, "heavyRain"},
    {WeatherCondition::hail, "hail"},
    {WeatherCondition::isolatedThunderstorms, "isolatedThunderstorms"},
    {WeatherCondition::scatteredThunderstorms, "scatteredThunderstorms"},
    {WeatherCondition::thunderstorms, "thunderstorms"},
    {WeatherCondition::strongStorms, "strongStorms"},
    {WeatherCondition::tropicalStorm, "tropicalStorm"},
    {WeatherCondition::hurricane, "hurricane"},
    {WeatherCondition::flurries, "flurries"},
    {WeatherCondition::sunFlurries, "sunFlurries"},
    {WeatherCondition::snow, "snow"},
    {WeatherCondition::blowingSnow, "blowingSnow"},
    {WeatherCondition::heavySnow, "heavySnow"},
    {WeatherCondition::blizzard, "blizzard"},
    {WeatherCondition::haze, "haze"},
    {WeatherCondition::smoky, "smoky"},
    {WeatherCondition::blowingDust, "blowingDust"},
    {WeatherCondition::foggy, "foggy"},
});

constexpr std::size_t kWeatherReplyLimit = 64 * 1024;
constexpr auto kWeatherRequestTimeout = std::chrono::seconds(30);
constexpr std::string_view kWeatherUnavailable = "The weather service could not be reached.";

// Writes the shortest decimal that reads back as the same number, with a point whatever the
// locale. The longest double fits in 32 characters. Nothing is rounded here, so the coordinate has
// to be rounded before it arrives.
std::string coordinateText(double degrees) {
    char buffer[32];
    // + 0.0 turns a negative zero into zero.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, degrees + 0.0);
    return std::string(buffer, written.ptr);
}

// Mirrors the JSON object before its values are interpreted. The condition stays text here so that
// an unknown name can still be decoded.
struct CurrentWeatherAnswer {
    std::string condition;
    double cloudCover = 0;
    bool isDaylight = true;
    Date date;
};

constexpr auto kCurrentWeatherAnswerFields =
    json::fields<CurrentWeatherAnswer>(json::required("condition", &CurrentWeatherAnswer::condition),
                                       json::required("cloudCover", &CurrentWeatherAnswer::cloudCover),
                                       json::required("isDaylight", &CurrentWeatherAnswer::isDaylight),
                                       json::required("date", &CurrentWeatherAnswer::date));

}  // namespace

// The query starts with its own question mark, so the endpoint must not already carry one.
std::string currentWeatherAddress(const std::string& endpoint, Coordinate at) {
    return endpoint + "?latitude=" + coordinateText(at.latitude) + "&longitude=" + coordinateText(at.longitude);
}

// Reports both kinds of failure the same way: a parse error is returned as it is, and a field
// failure, which the decoder throws, is caught and turned into a result.
Result<CurrentWeather, json::JsonError> decodeCurrentWeatherAnswer(std::string_view body) {
    auto node = json::parse(body);
    if (!node) return fail(std::move(node).error());
    try {
        json::DecodeContext context;
        const CurrentWeatherAnswer answer = kCurrentWeatherAnswerFields.decode(*node, context);
        // A sky the service names that this program does not know yet changes nothing.
        const WeatherCondition condition =
            kWeatherConditionNames.fromRaw(answer.condition).value_or(WeatherCondition::clear);
        // A cloud cover of 1.3 becomes 1.0 and one of -0.2 becomes 0.0, while the daylight flag
        // and date pass through unchanged.
        return CurrentWeather{condition, std::clamp(answer.cloudCover, 0.0, 1.0), answer.isDaylight, answer.date};
    } catch (const json::detail::DecodeFailure& failure) {
        return fail(failure.error);
    }
}

WeatherServiceClient::WeatherServiceClient(std::shared_ptr<http::Client> transport, WeatherProvider provider)
    : transport_(std::move(transport)), provider_(std::move(provider)) {}

Task<Result<CurrentWeather, std::string>> WeatherServiceClient::currentWeather(Coordinate at) {
    http::Request request;
    request.method = "GET";
    request.url = currentWeatherAddress(provider_.endpoint, at);
    request.headers = {{"Accept", "application/json"}};
    request.timeout = kWeatherRequestTimeout;
    request.replyLimit = kWeatherReplyLimit;
    // This copy lives in the coroutine's frame and keeps the transport alive while the reply is
    // awaited. After the wait no member is read.
    const std::shared_ptr<http::Client> transport = transport_;
    auto sending = transport->send(std::move(request));
    auto reply = co_await std::move(sending);
    if (!reply) co_return fail(std::string(kWeatherUnavailable));
    // Any status other than 200 counts as unreachable, so an error page's body is never decoded.
    if (reply->status != 200) co_return fail(std::string(kWeatherUnavailable));
    auto decoded = decodeCurrentWeatherAnswer(reply->body);
    if (!decoded) co_return fail(std::string("The weather service's answer could not be read."));
    co_return *decoded;
}

}  // namespace rizi::room
