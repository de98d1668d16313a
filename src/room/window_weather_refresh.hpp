#pragma once

// Keeps the weather source fresh while a room with a window is in view: on becoming active it
// refreshes at once and then every 60 seconds on the monotonic clock, and stops when it is no
// longer active. The source itself decides whether anything is asked of the network.

#include <chrono>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "room/window_weather.hpp"

namespace rizi::room {

class WindowWeatherRefresh final {
public:
    static constexpr auto kInterval = std::chrono::seconds(60);

    WindowWeatherRefresh(WindowWeather& weather, Clock& clock, Executor& main)
        : weather_(weather), clock_(clock), main_(main) {}

    // Active while the room is shown in a visible window of the active program.
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return timer_.isArmed(); }

private:
    WindowWeather& weather_;
    Clock& clock_;
    Executor& main_;
    Timer timer_;
};

}  // namespace rizi::room
