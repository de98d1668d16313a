/*
 * Drives weather refreshes from a timer whose armed state is the active flag, so repeated calls do
 * nothing.
 */
#include "room/window_weather_refresh.hpp"

namespace rizi::room {

void WindowWeatherRefresh::setActive(bool active) {
    if (active == isActive()) return;
    if (!active) {
        timer_.cancel();
        return;
    }
    timer_ = Timer::repeating(clock_, kInterval, main_, [this] { weather_.refresh(); });
    weather_.refresh();
}

}  // namespace rizi::room
