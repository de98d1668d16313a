/*
 * Supplies the weather source with single positions taken from Qt Positioning. requestLocation()
 * starts one timed request, and its outcome comes back through the source's signals: a reading is
 * converted by locationFix() and handed to locationsUpdated(), a fault goes to locationFailed().
 * The error handler also records a refusal, which authorization() reads. A null source and an
 * unset weather pointer are both tolerated.
 */
#include "room/views/desktop_location_service.hpp"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>

namespace rizi::room {
namespace {

// Qt reports an expired wait through errorOccurred, so a desktop that stays silent for 30 s ends
// in locationFailed().
constexpr int kPositionWaitMs = 30'000;

LocationFix locationFix(const QGeoPositionInfo& info) {
    const QGeoCoordinate coordinate = info.coordinate();
    LocationFix fix;
    fix.latitude = coordinate.latitude();
    fix.longitude = coordinate.longitude();
    // An invalid fix reports a negative accuracy and is ignored; an unknown accuracy is not a fault.
    fix.horizontalAccuracy = !info.isValid() || !coordinate.isValid() ? -1
                             : info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                                 ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                                 : 0;
    // Divided as a double so the fraction survives: 1500 ms becomes 1.5 s.
    fix.timestamp = Date::fromUnixSeconds(static_cast<double>(info.timestamp().toMSecsSinceEpoch()) / 1000.0);
    return fix;
}

}  // namespace

std::unique_ptr<QGeoPositionInfoSource> DesktopLocationService::desktopSource() {
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    if (source) source->setPreferredPositioningMethods(QGeoPositionInfoSource::NonSatellitePositioningMethods);
    return source;
}

DesktopLocationService::DesktopLocationService(std::unique_ptr<QGeoPositionInfoSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
    if (!source_) return;
    connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo& info) {
        if (weather_ != nullptr) weather_->locationsUpdated({locationFix(info)});
    });
    connect(source_.get(), &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        // Set here and cleared nowhere in this class, so one refusal outlasts later requests.
        // Other errors, such as a timeout, leave authorization() at authorized.
        if (error == QGeoPositionInfoSource::AccessError) refused_ = true;
        if (weather_ != nullptr) weather_->locationFailed();
    });
}

DesktopLocationService::~DesktopLocationService() = default;

LocationAuthorization DesktopLocationService::authorization() const {
    if (!source_) return LocationAuthorization::restricted;
    return refused_ ? LocationAuthorization::denied : LocationAuthorization::authorized;
}

void DesktopLocationService::requestAuthorization() {
    // The desktop asks when a position is first wanted; there is nothing to ask beforehand.
    if (weather_ != nullptr) weather_->locationAuthorizationChanged();
}

void DesktopLocationService::requestLocation() {
    if (source_) source_->requestUpdate(kPositionWaitMs);
}

void DesktopLocationService::stopUpdatingLocation() {
    if (source_) source_->stopUpdates();
}

}  // namespace rizi::room
