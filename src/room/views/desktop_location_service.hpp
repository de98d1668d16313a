#pragma once

// The weather source's location service over the desktop's positioning (GeoClue through Qt
// Positioning): one coarse position on request, nothing kept. The desktop asks the person itself
// the first time a position is wanted; a refusal makes the location unavailable until the program
// starts again. Without any positioning on the computer the location is unavailable.

#include <QGeoPositionInfoSource>
#include <QObject>

#include <memory>

#include "room/window_weather.hpp"

namespace rizi::room {

class DesktopLocationService final : public QObject, public WeatherLocationService {
    Q_OBJECT
public:
    // The desktop's own source, asked for network- and cell-based positions rather than
    // satellites; nothing when the computer has no positioning.
    [[nodiscard]] static std::unique_ptr<QGeoPositionInfoSource> desktopSource();

    explicit DesktopLocationService(std::unique_ptr<QGeoPositionInfoSource> source, QObject* parent = nullptr);
    ~DesktopLocationService() override;

    // Where the answers go; the weather source outlives this service or is unset first.
    void setWeather(WindowWeather* weather) { weather_ = weather; }

    [[nodiscard]] LocationAuthorization authorization() const override;
    void requestAuthorization() override;
    void requestLocation() override;
    void stopUpdatingLocation() override;

private:
    std::unique_ptr<QGeoPositionInfoSource> source_;
    WindowWeather* weather_ = nullptr;
    bool refused_ = false;
};

}  // namespace rizi::room
