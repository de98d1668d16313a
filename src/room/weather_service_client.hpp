#pragma once

// The current weather from the weather provider's forecast service over HTTPS. The request
// carries nothing but the position rounded to 0.1 degree, as "latitude" and "longitude" in the
// query of a GET: no cookie, account or session header, no body. The answer is one JSON object:
//
//   {"condition": "rain", "cloudCover": 0.9, "isDaylight": true, "date": 787564800}
//
// with "condition" one of `WeatherCondition`'s names (a name it does not know yet reads as a sky
// that changes nothing), "cloudCover" a fraction (brought into 0 to 1) and "date" the observation
// time in seconds since 2001-01-01 UTC. Which provider and address, and the attribution the
// settings show, come from the build's configuration.

#include <memory>
#include <string>

#include "base/http_client.hpp"
#include "room/window_weather.hpp"

namespace rizi::room {

struct WeatherProvider {
    std::string endpoint;        // "https://…/v1/weather/current"
    std::string attribution;     // the provider's name as the settings show it
    std::string attributionURL;  // the provider's page on its data, opened from the settings
};

// `endpoint` with the rounded position as its query.
[[nodiscard]] std::string currentWeatherAddress(const std::string& endpoint, Coordinate at);

[[nodiscard]] Result<CurrentWeather, json::JsonError> decodeCurrentWeatherAnswer(std::string_view body);

class WeatherServiceClient final : public CurrentWeatherService {
public:
    WeatherServiceClient(std::shared_ptr<http::Client> transport, WeatherProvider provider);

    [[nodiscard]] const WeatherProvider& provider() const { return provider_; }
    // The reply's failure is a sentence a person may read; it never holds the position.
    [[nodiscard]] Task<Result<CurrentWeather, std::string>> currentWeather(Coordinate at) override;

private:
    std::shared_ptr<http::Client> transport_;
    WeatherProvider provider_;
};

}  // namespace rizi::room
