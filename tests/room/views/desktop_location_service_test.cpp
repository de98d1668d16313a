#include "room/views/desktop_location_service.hpp"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QHostAddress>
#include <QNmeaPositionInfoSource>
#include <QTcpServer>
#include <QTcpSocket>

#include <cmath>

#include "room/weather_service_client.hpp"
#include "support/event_wait.hpp"
#include "support/fake_services.hpp"

namespace rizi::room {
namespace {

// An NMEA sentence with its checksum.
QByteArray nmeaSentence(const QByteArray& body) {
    char sum = 0;
    for (const char c : body) sum = static_cast<char>(sum ^ c);
    return "$" + body + "*" + QByteArray::number(static_cast<unsigned char>(sum), 16).toUpper().rightJustified(2, '0') +
           "\r\n";
}

// A receiver at 52.37 N, 4.05 W (52° 22.2', 4° 03.0') fixing now, with a horizontal dilution of 0.9.
QByteArray fixAtAberystwyth(const QDateTime& now) {
    const QByteArray time = now.toUTC().toString(QStringLiteral("hhmmss.zzz")).left(9).toLatin1();
    const QByteArray date = now.toUTC().toString(QStringLiteral("ddMMyy")).toLatin1();
    return nmeaSentence("GPGGA," + time + ",5222.200,N,00403.000,W,1,08,0.9,10.0,M,0.0,M,,") +
           nmeaSentence("GPRMC," + time + ",A,5222.200,N,00403.000,W,0.0,0.0," + date + ",,,A");
}

// The weather source over the desktop location service, fed NMEA through a loopback socket, and
// the fake weather service.
class DesktopLocationTest : public ::testing::Test {
protected:
    DesktopLocationTest() {
        clock.drive(main);
        clock.setWallClock(Date::fromSystemTime(std::chrono::system_clock::now()));
        defaults.setBoolean(WindowWeather::kEnabledKey, true);
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        receiver.connectToHost(QHostAddress::LocalHost, server.serverPort());
        EXPECT_TRUE(testing::waitUntil([this] { return server.hasPendingConnections(); }));
        feed = server.nextPendingConnection();
        auto nmea = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::RealTimeMode);
        nmea->setUserEquivalentRangeError(5.1);
        nmea->setDevice(&receiver);
        location = std::make_unique<DesktopLocationService>(std::move(nmea));
        start();
    }
    ~DesktopLocationTest() override { location->setWeather(nullptr); }
    // A request given up at its deadline ends when the network thread reports the cancellation:
    // given a moment here, so nothing of it outlives the test.
    void TearDown() override {
        main.runUntil([] { return false; }, std::chrono::seconds(1));
    }

    // The program starting (again) over the same user defaults.
    void start() {
        location->setWeather(nullptr);
        source = std::make_unique<WindowWeather>(WindowWeather::Services{
            clock, main, defaults, *location, service, *LocalCalendar::inZone("Europe/London"), [] { return true; }});
        location->setWeather(source.get());
    }

    // The receiver reports a fix at this moment of the program's wall clock.
    void fixNow() {
        ASSERT_NE(feed, nullptr);
        feed->write(
            fixAtAberystwyth(QDateTime::fromMSecsSinceEpoch(std::llround(clock.now().unixSeconds() * 1000), Qt::UTC)));
        feed->flush();
    }

    ManualExecutor main;
    FakeClock clock;
    rizi::testing::FakeServices fake;
    store::InMemoryUserDefaults defaults;
    QTcpServer server;
    QTcpSocket receiver;
    QTcpSocket* feed = nullptr;
    WeatherServiceClient service{std::make_shared<http::Client>(fake.clientOptions()),
                                 WeatherProvider{"https://services.rizi.test/v1/weather/current", "Test Weather"}};
    std::unique_ptr<DesktopLocationService> location;
    std::unique_ptr<WindowWeather> source;
};

TEST_F(DesktopLocationTest, APositionFromTheDesktopBringsTheRainOfItsRoundedPlace) {
    fake.script({.method = "GET",
                 .path = "/v1/weather/current",
                 .body = R"({"condition":"heavyRain","cloudCover":0.95,"isDaylight":true,"date":)" +
                         std::to_string(clock.now().secondsSinceReferenceDate()) + "}"});
    EXPECT_EQ(location->authorization(), LocationAuthorization::authorized);
    source->refresh();
    fixNow();
    ASSERT_TRUE(testing::waitUntil([this] {
        main.runUntilIdle();
        return source->conditions().precipitation == WindowConditions::Precipitation::rain;
    }));
    const auto log = fake.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["query"], (nlohmann::ordered_json{{"latitude", "52.4"}, {"longitude", "-4.1"}}));
    EXPECT_EQ(source->status(), "The window follows local weather, refreshed hourly while the room is open.");

    // Started again 40 minutes later: the cached rain shows and nothing is asked of anyone, even
    // with the receiver still reporting.
    clock.advance(std::chrono::minutes(40));
    start();
    EXPECT_EQ(source->conditions().precipitation, WindowConditions::Precipitation::rain);
    source->refresh();
    fixNow();
    testing::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    main.runUntilIdle();
    EXPECT_FALSE(source->isRequesting());
    EXPECT_EQ(fake.log().size(), 1u);
}

// The service holds its answer for 25 s: at 20 s on the monotonic clock the request is given up.
TEST_F(DesktopLocationTest, AStalledServiceGivesTheUnavailableStatusAtTwentySeconds) {
    fake.script({.method = "GET", .path = "/v1/weather/current", .body = "{}", .delayMs = 25'000});
    source->refresh();
    fixNow();
    ASSERT_TRUE(testing::waitUntil([this] {
        main.runUntilIdle();
        return !fake.log().empty();
    }));
    EXPECT_TRUE(source->isRequesting());
    clock.advance(std::chrono::seconds(19));
    EXPECT_TRUE(source->isRequesting());
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(source->isRequesting());
    EXPECT_EQ(source->status(), "Weather is temporarily unavailable; the window will retry later.");
}

TEST(DesktopLocationServiceTest, WithoutPositioningTheLocationIsUnavailable) {
    DesktopLocationService none(nullptr);
    EXPECT_EQ(none.authorization(), LocationAuthorization::restricted);
    none.requestLocation();
    none.stopUpdatingLocation();
}

}  // namespace
}  // namespace rizi::room
