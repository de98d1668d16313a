/*
 * Drives the settings row with a real weather source whose location is refused and whose service
 * fails, so no weather ever reaches it. One test clicks the switch on and off and compares the row
 * with the source's enabled flag and status text. The other builds a row per provider and checks
 * how name and page become label text. Each test gets a fresh source with its own fake clock and
 * in-memory defaults.
 */
#include "room/views/weather_window_settings.hpp"

#include <gtest/gtest.h>
#include <QSignalSpy>

#include "base/clock.hpp"
#include "base/executor.hpp"

namespace rizi::room {
namespace {

class UnansweredLocation final : public WeatherLocationService {
public:
    [[nodiscard]] LocationAuthorization authorization() const override { return LocationAuthorization::denied; }
    void requestAuthorization() override {}
    void requestLocation() override {}
    void stopUpdatingLocation() override {}
};

class NoWeather final : public CurrentWeatherService {
public:
    [[nodiscard]] Task<Result<CurrentWeather, std::string>> currentWeather(Coordinate) override {
        co_return fail(std::string("none"));
    }
};

class WeatherWindowSettingsTest : public ::testing::Test {
protected:
    // The source is built from the members above it, so they must be declared first: they are then
    // constructed before it and destroyed after it.
    ManualExecutor main;
    FakeClock clock;
    store::InMemoryUserDefaults defaults;
    UnansweredLocation location;
    NoWeather service;
    WindowWeather weather{WindowWeather::Services{clock, main, defaults, location, service,
                                                  *LocalCalendar::inZone("Europe/London"), [] { return true; }}};
    // The ampersand in the page's query matters: the label must carry it escaped, the opened
    // address plain.
    WeatherProvider provider{"https://weather.test/v1/weather/current", "Test Weather",
                             "https://weather.test/attribution?from=rizi&lang=en"};
};

TEST_F(WeatherWindowSettingsTest, TheSwitchDrivesTheSourceAndTheLinkShowsOnlyWhileItIsOn) {
    WeatherWindowSettings row(weather, provider);
    EXPECT_EQ(row.toggle().text(), "Match window to local weather");
    EXPECT_FALSE(row.toggle().isChecked());
    EXPECT_EQ(row.statusLabel().text(), QString::fromStdString(weather.status()));
    EXPECT_EQ(row.statusLabel().text(),
              "The window follows your computer\u2019s clock. Enable local weather to match conditions outside.");
    // The row is never shown, so isVisible() would be false in any state; isHidden() tells whether
    // the link itself was hidden.
    EXPECT_TRUE(row.attributionLink().isHidden());

    row.toggle().click();
    EXPECT_TRUE(weather.enabled());
    EXPECT_FALSE(row.attributionLink().isHidden());
    // Location is denied here: the source's own word appears, and it never asks to turn it on.
    EXPECT_EQ(row.statusLabel().text(), QString::fromStdString(weather.status()));
    EXPECT_FALSE(row.statusLabel().text().contains("Enable"));
    EXPECT_EQ(row.attributionLink().text(),
              "<a href=\"https://weather.test/attribution?from=rizi&amp;lang=en\">"
              "Weather \u00B7 Test Weather weather data modified for scenery</a>");
    QSignalSpy opened(&row, &WeatherWindowSettings::attributionOpened);
    // The signal carries a foreign address on purpose: the row must open the provider's page
    // whatever the label reports.
    Q_EMIT row.attributionLink().linkActivated(QStringLiteral("https://elsewhere.test/"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toUrl(), QUrl("https://weather.test/attribution?from=rizi&lang=en"))
        << "only the configured page opens";

    row.toggle().click();
    EXPECT_FALSE(weather.enabled());
    EXPECT_TRUE(row.attributionLink().isHidden());
    // Switching off after use gives a different sentence from the one shown before the first
    // click.
    EXPECT_EQ(row.statusLabel().text(), "Local weather is off. The window follows your computer\u2019s clock.");
}

TEST_F(WeatherWindowSettingsTest, TheAttributionNamesTheProviderInUseAndLinksOnlyAnHttpsPage) {
    weather.setEnabled(true);
    struct Case {
        std::string name;
        std::string page;
        QString text;  // as the label holds it
    };
    // An empty text means no exact wording is compared, so the quote case rests on the checks
    // further down.
    for (const auto& [name, page, text] : std::vector<Case>{
             {"Met <Office> & Co", "https://weather.test/a",
              "<a href=\"https://weather.test/a\">Weather \u00B7 Met &lt;Office&gt; &amp; Co weather data modified "
              "for scenery</a>"},
             {"Plain", "http://weather.test/a", "Weather \u00B7 Plain weather data modified for scenery"},
             {"Plain", "javascript:alert(1)", "Weather \u00B7 Plain weather data modified for scenery"},
             {"Quote", "https://weather.test/\"><b>x", ""}}) {
        SCOPED_TRACE(page);
        WeatherWindowSettings row(weather, WeatherProvider{provider.endpoint, name, page});
        if (!text.isEmpty()) {
            EXPECT_EQ(row.attributionLink().text(), text);
        }
        // A refused page must leave plain text, so markup characters in the name stay literal. An
        // accepted one may be refused or escaped by no fixed rule here, but its quote must not
        // close the href early.
        if (!WeatherWindowSettings::attributionAddress({provider.endpoint, name, page})) {
            EXPECT_EQ(row.attributionLink().textFormat(), Qt::PlainText);
        } else {
            EXPECT_FALSE(row.attributionLink().text().contains("\"><b>"));
        }
    }
}

}  // namespace
}  // namespace rizi::room
