#pragma once

// The one weather source of the rooms: it keeps the conditions the room window shows in step with
// the weather outside. With local weather off it follows the clock; with it on, it asks the
// location service for one coarse position at most about once an hour, asks the weather service
// for the current weather there (only the latitude and longitude, each rounded to 0.1 degree,
// leave the computer), keeps the observation in the user defaults, and explains its state in a
// one-line status. Everything runs on the main executor; `requestID` alone decides whether a
// reply still applies, so a reply after local weather was turned off, after the 20-second
// deadline or after a newer request is dropped. The position itself is never logged or stored.

#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/local_calendar.hpp"
#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "room/window_conditions.hpp"
#include "store/user_defaults.hpp"

namespace rizi::room {

enum class LocationAuthorization { notDetermined, restricted, denied, authorized };

// A position as the location service reports it.
struct LocationFix {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0;  // metres; negative when the fix is invalid
    Date timestamp;
};

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

// The location service, implemented over the desktop's positioning. Its answers come back
// through `WindowWeather::locationAuthorizationChanged`, `locationFailed` and `locationsUpdated`.
class WeatherLocationService {
public:
    virtual ~WeatherLocationService() = default;
    [[nodiscard]] virtual LocationAuthorization authorization() const = 0;
    virtual void requestAuthorization() = 0;
    // One coarse position (about three kilometres), once.
    virtual void requestLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
};

// The weather service's current weather at a rounded position.
class CurrentWeatherService {
public:
    virtual ~CurrentWeatherService() = default;
    [[nodiscard]] virtual Task<Result<CurrentWeather, std::string>> currentWeather(Coordinate at) = 0;
};

// Each coordinate to 0.1 degree, halves away from zero (-4.05 becomes -4.1).
[[nodiscard]] Coordinate roundedCoordinate(double latitude, double longitude);

class WindowWeather final {
public:
    struct Services {
        Clock& clock;
        Executor& main;
        store::UserDefaults& defaults;
        WeatherLocationService& location;
        CurrentWeatherService& weather;
        LocalCalendar calendar;
        std::function<bool()> applicationActive;
    };

    static constexpr std::string_view kEnabledKey = "roomWeather.enabled";
    static constexpr std::string_view kConditionsKey = "roomWeather.conditions";
    static constexpr std::string_view kAttemptKey = "roomWeather.attempt";

    explicit WindowWeather(Services services);
    ~WindowWeather();
    WindowWeather(const WindowWeather&) = delete;
    WindowWeather& operator=(const WindowWeather&) = delete;

    [[nodiscard]] const WindowConditions& conditions() const { return conditions_; }
    [[nodiscard]] const std::string& status() const { return status_; }
    [[nodiscard]] bool enabled() const { return enabled_; }
    [[nodiscard]] const std::optional<WindowConditions>& observedConditions() const { return observed_; }
    [[nodiscard]] bool isRequesting() const { return request_.isValid(); }

    // Every assignment, also of the value it has, stores it and then refreshes (on) or clears
    // everything learned (off).
    void setEnabled(bool enabled);
    // Recomputes what the window shows and asks for a position when one is due.
    void refresh();

    // The location service's answers.
    void locationAuthorizationChanged();
    void locationFailed();
    void locationsUpdated(const std::vector<LocationFix>& fixes);

    // After every change of what is shown, the status or the switch.
    Signal<> changed;

private:
    [[nodiscard]] std::optional<Date> lastAttempt() const;
    [[nodiscard]] bool attemptIsRecent(Date now) const;
    void show(WindowConditions conditions);
    void say(std::string status);
    void endRequest();
    Task<void> requestTask(Uuid id, Coordinate at);
    Task<void> deadlineTask(Uuid id);

    Services services_;
    WindowConditions conditions_;
    std::string status_;
    bool enabled_ = false;
    std::optional<WindowConditions> observed_;
    TaskHandle<void> request_;
    TaskHandle<void> deadline_;
    Uuid requestID_ = Uuid::random();
    std::optional<Date> locatingUntil_;
    bool askedForPosition_ = false;
    Lifetime lifetime_;
};

}  // namespace rizi::room
