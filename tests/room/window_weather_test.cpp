/*
 * Drives the weather source through its life with a fake clock, a location service that counts
 * requests and a weather service that answers after a delay. A refresh asks for a position, a
 * reported position starts the weather request, and the reply becomes the shown conditions and the
 * cache. The tests cover what stops or spaces out that chain: the setting, permission, a
 * background program, the hourly limit, back-off and the 20 s deadline. Stored settings live in
 * the fixture, so a second source made from them behaves like a restart. The last test adds the
 * timer that refreshes a room in view.
 */
#include "room/window_weather.hpp"
#include "room/window_weather_refresh.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "room/window_weather_fakes.hpp"

namespace rizi::room {
namespace {

using namespace std::chrono_literals;
using Precipitation = WindowConditions::Precipitation;
using weather_fakes::FakeLocation;
using weather_fakes::FakeWeather;

class WindowWeatherTest : public ::testing::Test {
protected:
    // The clock is set to noon in Berlin, so clock conditions are daylight at the start of each
    // test.
    WindowWeatherTest() {
        clock.drive(main);
        clock.setWallClock(*parseISO8601("2026-06-10T12:00:00+02:00"));
    }

    // Sources share the fixture's stored settings, clock and services. The last entry reads
    // `active` through `this`, so a test can change it after the source is made.
    [[nodiscard]] std::unique_ptr<WindowWeather> made() {
        return std::make_unique<WindowWeather>(WindowWeather::Services{clock, main, defaults, location, weather,
                                                                       *LocalCalendar::inZone("Europe/Berlin"),
                                                                       [this] { return active; }});
    }
    // Dated at the moment of the call. Make a new fix after advancing the clock, since one that is
    // five minutes old is ignored.
    [[nodiscard]] LocationFix fixHere() const { return LocationFix{52.37, -4.05, 3000, clock.now()}; }
    void advance(std::chrono::nanoseconds by) { clock.advance(by); }
    // A request still waiting on the test's clock when the test ends runs out here, so nothing
    // of it outlives the test.
    void TearDown() override {
        // Two hours is far longer than the longest delay used here, 25 s, so a sleeping request
        // wakes and ends while the fixture still exists.
        advance(std::chrono::hours(2));
        main.runUntilIdle();
    }

    ManualExecutor main;
    FakeClock clock;
    store::InMemoryUserDefaults defaults;
    FakeLocation location;
    // Holds a reference to the clock, so it must stay declared after it.
    FakeWeather weather{clock};
    bool active = true;
};

TEST(WindowWeatherRoundingTest, CoordinatesGoToATenthOfADegreeHalvesAwayFromZero) {
    // Halves go away from zero, so -4.05 becomes -4.1 and not -4.0. In the last case 0 and -0
    // compare equal as doubles, so the sign is not tested.
    EXPECT_EQ(roundedCoordinate(52.37, -4.05), (Coordinate{52.4, -4.1}));
    EXPECT_EQ(roundedCoordinate(-33.85, 151.21), (Coordinate{-33.9, 151.2}));
    EXPECT_EQ(roundedCoordinate(0.04, -0.04), (Coordinate{0, -0}));
}

TEST_F(WindowWeatherTest, AFirstLaunchFollowsTheClock) {
    const auto source = made();
    EXPECT_FALSE(source->enabled());
    EXPECT_EQ(source->conditions(), clockConditions(clock.now(), *LocalCalendar::inZone("Europe/Berlin")));
    EXPECT_EQ(source->status(),
              "The window follows your computer\u2019s clock. Enable local weather to match conditions outside.");
    // While the setting is off a refresh does nothing, not even ask for a position.
    source->refresh();
    EXPECT_EQ(location.locationRequests, 0);
}

TEST_F(WindowWeatherTest, TurningItOnAsksForAPositionThenTheWeatherAtTheRoundedPlace) {
    location.authorizationState = LocationAuthorization::notDetermined;
    const auto source = made();
    // With permission undecided, turning it on asks for permission only. The position is requested
    // once the source is told that the permission changed.
    source->setEnabled(true);
    EXPECT_EQ(location.authorizationRequests, 1);
    EXPECT_EQ(source->status().find("Enable"), std::string::npos) << "on, it never asks to be turned on";

    location.authorizationState = LocationAuthorization::authorized;
    source->locationAuthorizationChanged();
    EXPECT_EQ(location.locationRequests, 1);

    weather.answer = CurrentWeather{WeatherCondition::rain, 0.9, true, clock.now()};
    source->locationsUpdated({fixHere()});
    // Runs the request as far as the fake's two-second sleep. The place has been noted by then,
    // but the answer is not there until the clock moves.
    main.runUntilIdle();
    ASSERT_EQ(weather.asked.size(), 1u);
    EXPECT_EQ(weather.asked[0], (Coordinate{52.4, -4.1}));
    advance(2s);
    EXPECT_EQ(source->conditions().precipitation, Precipitation::rain);
    EXPECT_EQ(source->status(), "The window follows local weather, refreshed hourly while the room is open.");
    EXPECT_FALSE(source->isRequesting());
    const auto cached = defaults.data(WindowWeather::kConditionsKey);
    ASSERT_TRUE(cached.has_value());
    // The cache holds the encoded JSON as bytes, so it is turned back into a string before
    // decoding.
    EXPECT_EQ(*decodeWindowConditions(std::string(cached->begin(), cached->end())), *source->observedConditions());

    // A restart within the hour shows the cache and sends nothing.
    const auto again = made();
    EXPECT_EQ(again->conditions().precipitation, Precipitation::rain);
    again->refresh();
    // The count is still 1 from the first source: the stored attempt holds the new one back.
    EXPECT_EQ(location.locationRequests, 1);
}

TEST_F(WindowWeatherTest, AttemptsAreSpacedByAnHourUnlessTheClockWentBack) {
    struct Case {
        double attemptAge;  // seconds; negative: stored in the future
        bool asks;
    };
    // Half an hour is too soon and 61 minutes is enough. A stored time 4 minutes ahead still
    // counts as recent, but 10 minutes ahead means the clock was set back, so the source asks
    // again instead of waiting for that time to come.
    for (const Case& c : {Case{30 * 60, false}, Case{61 * 60, true}, Case{-4 * 60, false}, Case{-10 * 60, true}}) {
        SCOPED_TRACE(c.attemptAge);
        defaults.setBoolean(WindowWeather::kEnabledKey, true);
        // An attempt is stored as text, in seconds since the reference date.
        defaults.setString(WindowWeather::kAttemptKey,
                           std::to_string(clock.now().addingSeconds(-c.attemptAge).secondsSinceReferenceDate()));
        // The counter belongs to the fixture and the source to the loop, so only the counter must
        // be reset for each case.
        location.locationRequests = 0;
        const auto source = made();
        source->refresh();
        EXPECT_EQ(location.locationRequests, c.asks ? 1 : 0);
    }
    // Not a date: as if none was stored.
    defaults.setString(WindowWeather::kAttemptKey, "yesterday");
    location.locationRequests = 0;
    made()->refresh();
    EXPECT_EQ(location.locationRequests, 1);
}

TEST_F(WindowWeatherTest, AnInvalidOrStalePositionIsIgnoredAndRecordsNoAttempt) {
    defaults.setBoolean(WindowWeather::kEnabledKey, true);
    const auto source = made();
    source->refresh();
    // Three reports that lead nowhere: a negative third number, a fix five minutes old, and an
    // empty list.
    source->locationsUpdated({LocationFix{52.37, -4.05, -1, clock.now()}});
    source->locationsUpdated({LocationFix{52.37, -4.05, 3000, clock.now().addingSeconds(-300)}});
    source->locationsUpdated({});
    main.runUntilIdle();
    EXPECT_TRUE(weather.asked.empty());
    // An attempt is recorded for a usable position, not for the refresh. Otherwise a bad fix would
    // hold back the next try for an hour.
    EXPECT_FALSE(defaults.string(WindowWeather::kAttemptKey).has_value());
}

TEST_F(WindowWeatherTest, ASlowReplyIsDroppedAtTheDeadline) {
    defaults.setBoolean(WindowWeather::kEnabledKey, true);
    const auto source = made();
    // The reply would come 5 s after the 20 s deadline.
    weather.delay = 25s;
    weather.answer = CurrentWeather{WeatherCondition::heavySnow, 1, true, clock.now()};
    source->refresh();
    source->locationsUpdated({fixHere()});
    main.runUntilIdle();
    advance(19s);
    EXPECT_TRUE(source->isRequesting());
    advance(1s);
    EXPECT_FALSE(source->isRequesting());
    EXPECT_EQ(source->status(), "Weather is temporarily unavailable; the window will retry later.");
    // 30 s have now passed, so the 25 s sleep is over. The late reply must change neither the
    // conditions nor the observation.
    advance(10s);
    EXPECT_EQ(source->conditions().precipitation, Precipitation::none) << "the late snow is dropped";
    EXPECT_FALSE(source->observedConditions().has_value());
}

TEST_F(WindowWeatherTest, TurningItOffDropsTheReplyAndTheCacheAtOnce) {
    defaults.setBoolean(WindowWeather::kEnabledKey, true);
    const auto source = made();
    weather.answer = CurrentWeather{WeatherCondition::rain, 1, true, clock.now()};
    source->refresh();
    source->locationsUpdated({fixHere()});
    main.runUntilIdle();
    // One second in, the two-second reply is still on its way when the setting goes off; the five
    // seconds that follow take the clock past it.
    advance(1s);
    const Date turnedOff = clock.now();
    source->setEnabled(false);
    advance(5s);
    // Compared with the time of turning off, not the later time: the conditions switch at once and
    // do not move with the clock by themselves.
    EXPECT_EQ(source->conditions(), clockConditions(turnedOff, *LocalCalendar::inZone("Europe/Berlin")));
    EXPECT_EQ(source->status(), "Local weather is off. The window follows your computer\u2019s clock.");
    EXPECT_FALSE(defaults.data(WindowWeather::kConditionsKey).has_value());
    EXPECT_TRUE(defaults.string(WindowWeather::kAttemptKey).has_value()) << "the attempt is kept";
    EXPECT_EQ(location.stops, 1);

    // On again within the hour: no new request, and the status does not ask to turn it on.
    source->setEnabled(true);
    // The attempt kept above is what prevents a second request, so switching off and on cannot get
    // round the hourly limit.
    EXPECT_EQ(location.locationRequests, 1);
    EXPECT_EQ(source->status().find("Enable"), std::string::npos);
    EXPECT_EQ(source->status().find("off"), std::string::npos);
}

TEST_F(WindowWeatherTest, LocationFailuresBackOffOnlyWhenAPositionWasAskedFor) {
    defaults.setBoolean(WindowWeather::kEnabledKey, true);
    const auto source = made();
    const std::string before = source->status();
    // With no position asked for, a failure changes no status and, as the next refresh shows,
    // starts no back-off.
    source->locationFailed();  // nobody asked
    EXPECT_EQ(source->status(), before);

    source->refresh();
    source->locationFailed();
    EXPECT_EQ(source->status(), "Weather is temporarily unavailable; the window will retry later.");
    // 299 s is just inside the five minutes and the next 2 s go past them, to 301.
    advance(299s);
    source->refresh();
    EXPECT_EQ(location.locationRequests, 1) << "five minutes' back-off";
    advance(2s);
    source->refresh();
    EXPECT_EQ(location.locationRequests, 2);

    // The second request is still open here, so the failure below reaches a source that had been
    // waiting and must not replace the status for being off.
    source->setEnabled(false);
    source->locationFailed();  // arrives after it was turned off
    EXPECT_EQ(source->status(), "Local weather is off. The window follows your computer\u2019s clock.");
}

TEST_F(WindowWeatherTest, DeniedLocationOrABackgroundProgramAsksForNothing) {
    defaults.setBoolean(WindowWeather::kEnabledKey, true);
    location.authorizationState = LocationAuthorization::denied;
    const auto source = made();
    source->refresh();
    EXPECT_EQ(source->status(),
              "Location is unavailable. Allow Rizi Divirur in Settings \u2192 Privacy \u2192 Location Services.");
    EXPECT_EQ(location.locationRequests, 0);

    location.authorizationState = LocationAuthorization::authorized;
    // The program goes to the background after permission is given. Neither the refresh nor a
    // position reported anyway may lead to a request.
    active = false;
    source->refresh();
    source->locationsUpdated({fixHere()});
    main.runUntilIdle();
    EXPECT_EQ(location.locationRequests, 0);
    EXPECT_TRUE(weather.asked.empty());
}

// A room in view refreshes at once and every minute: a position that never came is asked for
// again at the next refresh after its 30 s wait, and nothing is asked once the room is gone.
TEST_F(WindowWeatherTest, AShownRoomRefreshesAtOnceAndEveryMinuteUntilItLeaves) {
    defaults.setBoolean(WindowWeather::kEnabledKey, true);
    const auto source = made();
    WindowWeatherRefresh refresh(*source, clock, main);
    // Making the timer object asks for nothing; the first refresh comes with setActive(true).
    EXPECT_EQ(location.locationRequests, 0);

    refresh.setActive(true);
    EXPECT_EQ(location.locationRequests, 1);
    advance(59s);
    main.runUntilIdle();
    EXPECT_EQ(location.locationRequests, 1);
    // The minute is reached exactly. No position has come since the first request, so this refresh
    // asks again.
    advance(1s);
    main.runUntilIdle();
    EXPECT_EQ(location.locationRequests, 2);

    refresh.setActive(true);  // already active: no extra refresh
    EXPECT_EQ(location.locationRequests, 2);
    refresh.setActive(false);
    // Five more refreshes would fall in this time if the timer were still running.
    advance(5min);
    main.runUntilIdle();
    EXPECT_EQ(location.locationRequests, 2);
}

}  // namespace
}  // namespace rizi::room
