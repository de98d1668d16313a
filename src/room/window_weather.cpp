/*
 * Drives the window's weather from the switch to the stored observation. refresh() shows what is
 * known and, when an attempt is due, asks for a position; locationsUpdated() turns a usable fix
 * into a weather request and a deadline that race each other. Whichever ends first settles the
 * attempt, and requestID_ tells a task whether it is still the current one. The switch, the last
 * observation and the time of the last attempt live in the user defaults, so they outlast a
 * restart.
 */
#include "room/window_weather.hpp"

#include <charconv>
#include <cmath>
#include <utility>

namespace rizi::room {
namespace {

constexpr double kAttemptSpacing = 3600;     // seconds between weather attempts
constexpr double kAttemptFutureSlack = 300;  // an attempt further ahead than this does not block
constexpr double kLocatingWait = 30;
constexpr double kLocationBackOff = 300;
constexpr double kFixFreshness = 300;
constexpr auto kWeatherDeadline = std::chrono::seconds(20);

// The apostrophes are typographic.
constexpr std::string_view kCreationStatus =
    "The window follows your computer\u2019s clock. Enable local weather to match conditions outside.";
constexpr std::string_view kOffStatus = "Local weather is off. The window follows your computer\u2019s clock.";
constexpr std::string_view kOnStatus =
    "Local weather is on. The window will follow conditions outside once they arrive.";
constexpr std::string_view kLocationUnavailableStatus =
    "Location is unavailable. Allow Rizi Divirur in Settings \u2192 Privacy \u2192 Location Services.";
constexpr std::string_view kUnavailableStatus = "Weather is temporarily unavailable; the window will retry later.";
constexpr std::string_view kFollowingStatus =
    "The window follows local weather, refreshed hourly while the room is open.";

double roundedToTenth(double degrees) {
    return std::round(degrees * 10) / 10;  // std::round takes halves away from zero
}

std::string attemptText(Date date) {
    char buffer[32];
    // Without a precision, to_chars writes the shortest text that from_chars reads back as exactly
    // the same number.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, date.secondsSinceReferenceDate());
    return std::string(buffer, written.ptr);
}

std::optional<Date> attemptFromText(std::string_view text) {
    double seconds = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be one finite number: "12x" and "inf" are both refused. A refused text
    // counts as no attempt, so it cannot block the next one.
    if (read.ec != std::errc() || read.ptr != text.data() + text.size() || !std::isfinite(seconds)) return std::nullopt;
    return Date::fromReferenceSeconds(seconds);
}

}  // namespace

Coordinate roundedCoordinate(double latitude, double longitude) {
    return Coordinate{roundedToTenth(latitude), roundedToTenth(longitude)};
}

WindowWeather::WindowWeather(Services services)
    : services_(std::move(services)),
      conditions_(clockConditions(services_.clock.now(), services_.calendar)),
      status_(kCreationStatus) {
    // A switch that was never stored counts as off, and the cache is then not read. The
    // constructor asks for no position; that takes a call to refresh().
    enabled_ = services_.defaults.boolean(kEnabledKey).value_or(false);
    if (!enabled_) return;
    // Local weather is on: the status never asks for it to be turned on.
    status_ = kOnStatus;
    if (const auto cached = services_.defaults.data(kConditionsKey)) {
        const std::string_view text(reinterpret_cast<const char*>(cached->data()), cached->size());
        // Unreadable data is ignored and left where it is.
        if (auto read = decodeWindowConditions(text)) {
            observed_ = *read;
            conditions_ = displayedConditions(observed_, services_.clock.now(), services_.calendar);
        }
    }
}

WindowWeather::~WindowWeather() {
    // Ended first, so that a task resuming later finds alive() false and leaves the members alone.
    lifetime_.end();
    request_.cancel();
    deadline_.cancel();
}

void WindowWeather::show(WindowConditions conditions) {
    if (conditions == conditions_) return;
    conditions_ = std::move(conditions);
    changed.emit();
}

void WindowWeather::say(std::string status) {
    if (status == status_) return;
    status_ = std::move(status);
    changed.emit();
}

std::optional<Date> WindowWeather::lastAttempt() const {
    const auto text = services_.defaults.string(kAttemptKey);
    return text ? attemptFromText(*text) : std::nullopt;
}

bool WindowWeather::attemptIsRecent(Date now) const {
    const auto last = lastAttempt();
    if (!last) return false;
    const double since = now.secondsSince(*last);
    // An attempt 300 seconds ahead still blocks and one 301 ahead does not, so a clock set back
    // cannot hold up the weather for long. At 3600 seconds the next attempt is due.
    return since >= -kAttemptFutureSlack && since < kAttemptSpacing;
}

void WindowWeather::setEnabled(bool enabled) {
    const bool changedSwitch = enabled != enabled_;
    enabled_ = enabled;
    services_.defaults.setBoolean(kEnabledKey, enabled);
    if (enabled) {
        // Assigned without say(), so that turning the switch on emits once for the status and the
        // switch together.
        if (status_ == kCreationStatus || status_ == kOffStatus) status_ = kOnStatus;
        if (changedSwitch) changed.emit();
        refresh();
        return;
    }
    // A new id makes a reply already on its way fail its check, whatever the cancelling below
    // achieves. The stored attempt time stays, so switching off and on again does not get round
    // the hourly spacing.
    requestID_ = Uuid::random();
    endRequest();
    locatingUntil_.reset();
    askedForPosition_ = false;
    services_.location.stopUpdatingLocation();
    observed_.reset();
    services_.defaults.remove(kConditionsKey);
    conditions_ = clockConditions(services_.clock.now(), services_.calendar);
    status_ = kOffStatus;
    // Emitted last, so listeners see the switch, conditions and status already in agreement.
    changed.emit();
}

void WindowWeather::endRequest() {
    request_.cancel();
    request_ = {};
    deadline_.cancel();
    deadline_ = {};
}

void WindowWeather::refresh() {
    const Date now = services_.clock.now();
    // Runs even when local weather is off, which keeps day and night in step with the clock.
    show(displayedConditions(observed_, now, services_.calendar));
    if (!enabled_ || !services_.applicationActive() || request_.isValid()) return;
    // Holds back a second question while a position is awaited, or for five minutes after a
    // failure.
    if (locatingUntil_ && *locatingUntil_ > now) return;
    if (attemptIsRecent(now)) return;
    switch (services_.location.authorization()) {
        case LocationAuthorization::restricted:
        case LocationAuthorization::denied:
            say(std::string(kLocationUnavailableStatus));
            return;
        case LocationAuthorization::authorized:
            // No attempt is recorded yet. That happens once a usable fix arrives, so a position
            // that never comes costs 30 seconds and not an hour.
            locatingUntil_ = now.addingSeconds(kLocatingWait);
            askedForPosition_ = true;
            services_.location.requestLocation();
            return;
        case LocationAuthorization::notDetermined:
            services_.location.requestAuthorization();
            return;
    }
}

void WindowWeather::locationAuthorizationChanged() {
    refresh();
}

void WindowWeather::locationFailed() {
    // A failure nobody asked for, or one that comes after local weather was turned off, changes
    // nothing.
    if (!enabled_ || !askedForPosition_) return;
    askedForPosition_ = false;
    locatingUntil_ = services_.clock.now().addingSeconds(kLocationBackOff);
    say(std::string(kUnavailableStatus));
}

void WindowWeather::locationsUpdated(const std::vector<LocationFix>& fixes) {
    // Cleared before any check, so after an unusable fix the next refresh() may ask again at once.
    locatingUntil_.reset();
    askedForPosition_ = false;
    // Checked again, because the switch, the application or the request may have changed since the
    // position was asked for.
    if (!enabled_ || !services_.applicationActive() || request_.isValid()) return;
    const Date now = services_.clock.now();
    if (attemptIsRecent(now)) return;
    if (fixes.empty()) return;
    const LocationFix& fix = fixes.back();
    // Written as a negated comparison so that an accuracy that is not a number is refused along
    // with a negative one.
    if (!(fix.horizontalAccuracy >= 0) || !std::isfinite(fix.latitude) || !std::isfinite(fix.longitude)) return;
    if (!(std::abs(now.secondsSince(fix.timestamp)) < kFixFreshness)) return;
    const Coordinate at = roundedCoordinate(fix.latitude, fix.longitude);
    // Stored before the request starts, so a failed or late reply also waits out the hour, even
    // across a restart.
    services_.defaults.setString(kAttemptKey, attemptText(now));
    const Uuid id = Uuid::random();
    requestID_ = id;
    deadline_ = spawn(services_.main, deadlineTask(id));
    request_ = spawn(services_.main, requestTask(id, at));
}

Task<void> WindowWeather::deadlineTask(Uuid id) {
    const LifetimeWatch alive = lifetime_.watch();
    Clock& clock = services_.clock;
    co_await clock.sleep(kWeatherDeadline);
    // alive() must come first: requestID_ belongs to an object that may be gone after the wait.
    if (!alive() || requestID_ != id) co_return;
    requestID_ = Uuid::random();  // a late reply is dropped
    request_.cancel();
    request_ = {};
    deadline_ = {};
    say(std::string(kUnavailableStatus));
}

Task<void> WindowWeather::requestTask(Uuid id, Coordinate at) {
    const LifetimeWatch alive = lifetime_.watch();
    // Bound to a name before it is awaited (GCC 12 and temporaries in a co_await).
    Task<Result<CurrentWeather, std::string>> asking = services_.weather.currentWeather(at);
    auto reply = co_await std::move(asking);
    if (!alive() || requestID_ != id) co_return;
    if (reply) {
        if (enabled_) {
            observed_ = windowConditions(*reply);
            show(displayedConditions(observed_, services_.clock.now(), services_.calendar));
            // If encoding fails, the window still shows the new observation and the cache keeps
            // what it held.
            if (auto text = encodeWindowConditions(*observed_)) {
                services_.defaults.setData(kConditionsKey, std::vector<std::uint8_t>(text->begin(), text->end()));
            }
            say(std::string(kFollowingStatus));
        }
    } else {
        // The earlier observation is kept and goes on being shown until it is too old.
        say(std::string(kUnavailableStatus));
    }
    // Finished: the deadline is no longer needed.
    deadline_.cancel();
    deadline_ = {};
    // An empty handle is what lets refresh() and locationsUpdated() start another request.
    request_ = {};
}

}  // namespace rizi::room
