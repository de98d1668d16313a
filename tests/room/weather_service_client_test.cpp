/*
 * Follows a weather request from the rounded position to the window's conditions, with a scripted
 * fake service at the far end. The first tests check the decoding of answers and the building of
 * the address alone. The fixture then joins a real WeatherServiceClient to a WindowWeather source:
 * a refresh asks for a position, the test reports one, and the request goes out. The source's
 * deadline runs on a fake clock, while the fake service's log shows what was sent. The last tests
 * call the client directly, without the source.
 */
#include "room/weather_service_client.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/fake_services.hpp"

namespace rizi::room {
namespace {

using namespace std::chrono_literals;
using Precipitation = WindowConditions::Precipitation;

constexpr const char* kEndpoint = "https://services.rizi.test/v1/weather/current";
// Must stay the path part of kEndpoint: answers are scripted for it and the log is compared with
// it.
constexpr const char* kPath = "/v1/weather/current";

TEST(WeatherAnswerTest, AnAnswerReadsStrictlyAndKeepsItsNumbersInRange) {
    const auto rain =
        decodeCurrentWeatherAnswer(R"({"condition":"heavyRain","cloudCover":0.97,"isDaylight":false,"date":10.5})");
    ASSERT_TRUE(rain.hasValue());
    EXPECT_EQ(rain->condition, WeatherCondition::heavyRain);
    EXPECT_EQ(rain->cloudCover, 0.97);
    EXPECT_FALSE(rain->isDaylight);
    EXPECT_EQ(rain->date, Date::fromReferenceSeconds(10.5));

    // An unknown condition name and a cloud cover above 1 do not fail the decoding. The name
    // becomes a condition that brings no precipitation, and 7 is cut to 1.
    const auto later =
        decodeCurrentWeatherAnswer(R"({"condition":"volcanicAsh","cloudCover":7,"isDaylight":true,"date":0})");
    ASSERT_TRUE(later.hasValue());
    EXPECT_EQ(windowConditions(*later).precipitation, Precipitation::none) << "a sky not known yet changes nothing";
    EXPECT_EQ(later->cloudCover, 1);

    // In turn: no date, a number for the condition, text for the cloud cover, an array instead of
    // an object, and text that is not JSON. Unlike a number out of range, a missing or wrongly
    // typed field fails the whole answer.
    for (const char* broken : {R"({"condition":"rain","cloudCover":0.5,"isDaylight":true})",
                               R"({"condition":3,"cloudCover":0.5,"isDaylight":true,"date":0})",
                               R"({"condition":"rain","cloudCover":"0.5","isDaylight":true,"date":0})", "[]", "rain"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(decodeCurrentWeatherAnswer(broken).hasValue());
    }
}

TEST(WeatherAnswerTest, TheAddressCarriesOnlyTheRoundedPosition) {
    // -4.05 is a half and rounds away from zero to -4.1. In the second address -0.04 rounds to
    // zero and must be written as 0, not as -0.
    EXPECT_EQ(currentWeatherAddress(kEndpoint, roundedCoordinate(52.37, -4.05)),
              std::string(kEndpoint) + "?latitude=52.4&longitude=-4.1");
    EXPECT_EQ(currentWeatherAddress(kEndpoint, roundedCoordinate(-0.04, 0.04)),
              std::string(kEndpoint) + "?latitude=0&longitude=0");
}

// Permission is granted from the start, and a request is merely counted. No position arrives by
// itself; the test hands one to the source.
class AuthorizedLocation final : public WeatherLocationService {
public:
    [[nodiscard]] LocationAuthorization authorization() const override { return LocationAuthorization::authorized; }
    void requestAuthorization() override {}
    void requestLocation() override { ++requests; }
    void stopUpdatingLocation() override {}
    int requests = 0;
};

// The weather source against the fake weather service, a position at 52.37, -4.05 reported.
class WeatherServiceTest : public ::testing::Test {
protected:
    WeatherServiceTest() { clock.drive(main); }
    // A request given up at its deadline ends when the network thread reports the cancellation:
    // given a moment here, so nothing of it outlives the test.
    void TearDown() override {
        main.runUntil([] { return false; }, std::chrono::seconds(1));
    }

    // refresh() comes first so that the source is waiting for a position when one is reported. A
    // failed ASSERT_EQ leaves only this helper, not the test that called it.
    void locate() {
        source.refresh();
        ASSERT_EQ(location.requests, 1);
        source.locationsUpdated({LocationFix{52.37, -4.05, 3000, clock.now()}});
    }

    // Members are built in this order and destroyed in reverse. The setting has to be stored
    // before source is built, and source comes last because it is given the members above it.
    ManualExecutor main;
    FakeClock clock;
    rizi::testing::FakeServices fake;
    store::InMemoryUserDefaults defaults;
    // Local weather was turned on before the source was made.
    bool enabledBefore = (defaults.setBoolean(WindowWeather::kEnabledKey, true), true);
    AuthorizedLocation location;
    WeatherServiceClient service{std::make_shared<http::Client>(fake.clientOptions()),
                                 WeatherProvider{kEndpoint, "Test Weather"}};
    WindowWeather source{WindowWeather::Services{clock, main, defaults, location, service,
                                                 *LocalCalendar::inZone("Europe/London"), [] { return true; }}};
};

TEST_F(WeatherServiceTest, ARainAnswerMakesTheWindowRainAndOnlyTheRoundedPositionIsSent) {
    // The report is dated now on the fake clock. A fixed old date would not do, as an observation
    // three hours old gives way to the clock's conditions.
    fake.script({.method = "GET",
                 .path = kPath,
                 .body = R"({"condition":"rain","cloudCover":0.9,"isDaylight":true,"date":)" +
                         std::to_string(clock.now().secondsSinceReferenceDate()) + "}"});
    locate();
    // The answer comes over the network thread, so the test runs the main executor until the
    // request has ended rather than until it is idle.
    ASSERT_TRUE(main.runUntil([&] { return !source.isRequesting(); }));
    EXPECT_EQ(source.conditions().precipitation, Precipitation::rain);
    EXPECT_EQ(source.conditions().intensity, 0.55);

    const auto log = fake.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["path"], kPath);
    // The whole query is compared, so a parameter added beside the two rounded numbers fails here.
    EXPECT_EQ(log[0]["query"], (nlohmann::ordered_json{{"latitude", "52.4"}, {"longitude", "-4.1"}}));
    EXPECT_EQ(log[0]["body"], "");
    for (const char* header : {"cookie", "authorization", "x-session", "x-api-key"})
        EXPECT_FALSE(log[0]["headers"].contains(header)) << header;
}

TEST_F(WeatherServiceTest, AStalledServiceGivesTheUnavailableStatusAtTwentySeconds) {
    fake.script({.method = "GET", .path = kPath, .body = "{}", .delayMs = 25'000});
    locate();
    main.runUntilIdle();  // the request is on its way; the service holds its answer for 25 s
    // 19 s leaves the request open and one more reaches the 20 s deadline. The time passes on the
    // fake clock, so the test does not sit through it.
    clock.advance(19s);
    EXPECT_TRUE(source.isRequesting());
    clock.advance(1s);
    EXPECT_FALSE(source.isRequesting());
    EXPECT_EQ(source.status(), "Weather is temporarily unavailable; the window will retry later.");
}

TEST_F(WeatherServiceTest, AnErrorOrAnUnreadableAnswerIsNoWeather) {
    // One answer fails by its status, the other by a body that cannot be decoded. To the caller
    // both are an error result.
    for (const auto& answer : {rizi::testing::ScriptedAnswer{.method = "GET", .path = kPath, .status = 503},
                               rizi::testing::ScriptedAnswer{.method = "GET", .path = kPath, .body = "<html>"}}) {
        fake.script(answer);
        auto asking = service.currentWeather(Coordinate{52.4, -4.1});
        auto handle = spawn(main, std::move(asking));
        ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        // Two layers: the task itself must finish with a value, and that value must be a failed
        // Result.
        ASSERT_TRUE(handle.hasValue());
        EXPECT_FALSE(handle.value().hasValue());
    }
}

// A provider configured with a plain http address never learns the position: nothing is sent.
TEST_F(WeatherServiceTest, APlainHttpProviderIsNeverSpokenTo) {
    // The scripted answer is a good one, so a request that did go out would succeed and show up in
    // the log.
    fake.script(
        {.method = "GET", .path = kPath, .body = R"({"condition":"rain","cloudCover":1,"isDaylight":true,"date":0})"});
    WeatherServiceClient plain{std::make_shared<http::Client>(fake.clientOptions()),
                               WeatherProvider{"http://services.rizi.test/v1/weather/current", "Plain"}};
    auto handle = spawn(main, plain.currentWeather(Coordinate{52.4, -4.1}));
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    ASSERT_TRUE(handle.hasValue());
    EXPECT_FALSE(handle.value().hasValue());
    EXPECT_TRUE(fake.log().empty());
}

}  // namespace
}  // namespace rizi::room
