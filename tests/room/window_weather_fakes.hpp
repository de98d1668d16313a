#pragma once

// A location service and a weather service for the weather source's tests: the first counts
// what it is asked, the second answers after a delay on the test's clock.

#include <chrono>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "room/window_weather.hpp"

namespace rizi::room::weather_fakes {

class FakeLocation final : public WeatherLocationService {
public:
    [[nodiscard]] LocationAuthorization authorization() const override { return authorizationState; }
    void requestAuthorization() override { ++authorizationRequests; }
    void requestLocation() override { ++locationRequests; }
    void stopUpdatingLocation() override { ++stops; }

    LocationAuthorization authorizationState = LocationAuthorization::authorized;
    int authorizationRequests = 0;
    int locationRequests = 0;
    int stops = 0;
};

// Answers after `delay` on the test's clock with `answer`, and keeps where it was asked about.
class FakeWeather final : public CurrentWeatherService {
public:
    explicit FakeWeather(Clock& clock) : clock_(clock) {}
    [[nodiscard]] Task<Result<CurrentWeather, std::string>> currentWeather(Coordinate at) override {
        asked.push_back(at);
        co_await clock_.sleep(delay);
        co_return answer;
    }

    std::vector<Coordinate> asked;
    std::chrono::nanoseconds delay = std::chrono::seconds(2);
    Result<CurrentWeather, std::string> answer = CurrentWeather{};

private:
    Clock& clock_;
};

}  // namespace rizi::room::weather_fakes
