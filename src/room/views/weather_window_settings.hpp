#pragma once

// The settings' block for the room window's weather: the switch "Match window to local weather"
// bound to the weather source, the source's status word for word under it, and, while local
// weather is on, a link naming the weather provider in use that opens its attribution page in the
// default browser. A page that is not https is named but not linked.

#include <QCheckBox>
#include <QLabel>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "base/signal.hpp"
#include "room/weather_service_client.hpp"
#include "room/window_weather.hpp"

namespace rizi::room {

class WeatherWindowSettings final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kSwitchLabel = "Match window to local weather";

    // `provider` is the one the weather source asks; both outlive the row.
    WeatherWindowSettings(WindowWeather& weather, WeatherProvider provider, QWidget* parent = nullptr);

    [[nodiscard]] QCheckBox& toggle() const { return *toggle_; }
    [[nodiscard]] QLabel& statusLabel() const { return *status_; }
    [[nodiscard]] QLabel& attributionLink() const { return *attribution_; }
    // "Weather · <provider> weather data modified for scenery".
    [[nodiscard]] static QString attributionText(const WeatherProvider& provider);
    // The link's address when it may be opened: https with a host; otherwise nothing.
    [[nodiscard]] static std::optional<QUrl> attributionAddress(const WeatherProvider& provider);

Q_SIGNALS:
    // An attribution link the row opened (the default browser is asked to show it).
    void attributionOpened(const QUrl& address);

private:
    void follow();

    WindowWeather& weather_;
    WeatherProvider provider_;
    QCheckBox* toggle_;
    QLabel* status_;
    QLabel* attribution_;
    Connection weatherChanged_;
};

}  // namespace rizi::room
