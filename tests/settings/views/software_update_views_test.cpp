// The update section and the reminder over a real controller. Nothing here reaches the network:
// the newer build is the one a check remembered before the program started.

#include "settings/views/software_update_views.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/http_client.hpp"
#include "settings/software_updates.hpp"
#include "store/user_defaults.hpp"
#include "support/temp_dir.hpp"

namespace rizi::settings {
namespace {

// Holds what the update controller depends on, so a test can change it between steps. The
// controller gets pointers to these members and must not outlive the fixture; the tests keep it in
// a local variable, which ends first.
class SoftwareUpdateViewsTest : public ::testing::Test {
protected:
    // Ties the clock to the manual executor, so advancing the clock is enough to bring on a
    // refresh in the tests.
    SoftwareUpdateViewsTest() { clock.drive(main); }

    // The running build is 100, so a remembered build of 200 or 300 counts as newer. Only the feed
    // address differs between tests.
    std::unique_ptr<SoftwareUpdates> make(std::string feed) {
        auto updates = std::make_unique<SoftwareUpdates>(SoftwareUpdatesDependencies{
            .defaults = &defaults,
            .main = &main,
            .clock = &clock,
            .http = std::make_shared<http::Client>(),
            .feedAddress = std::move(feed),
            .publicKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=",
            .runningBuild = "100",
            .installTree = InstallTree(dir.path()),
            .isApplicationActive = {},
            .relaunch = {},
        });
        // The first callback returns the fixture's current safety value each time it is asked,
        // which lets a test start or stop a recording after configuring. The second finishes at
        // once with success.
        updates->configure([this] { return safety; },
                           []() -> Task<Result<void, std::string>> { co_return Result<void, std::string>{}; });
        return updates;
    }

    // The label must exist under this object name, because findChild gives null otherwise and the
    // result is used directly.
    static QString text(const QWidget& section, const char* name) {
        return section.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    // Uses isVisibleTo because the section is never shown on screen: isVisible would be false for
    // its labels, while this tells whether a label would show together with the section.
    static bool shows(const QWidget& section, std::string_view sentence) {
        for (const auto* label : section.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&section) && label->text().toStdString() == sentence) return true;
        }
        return false;
    }

    testing::TempDir dir;
    ManualExecutor main;
    FakeClock clock;
    store::InMemoryUserDefaults defaults;
    SoftwareUpdateSafety safety;
};

TEST_F(SoftwareUpdateViewsTest, AnUnconfiguredBuildSaysSoAndOffersNoCheck) {
    // The address is a placeholder still in its $(...) form, which the controller takes as not
    // configured.
    auto updates = make("$(RIZI_UPDATE_FEED_URL)");
    std::unique_ptr<QWidget> section(makeSoftwareUpdateSettings(*updates, nullptr));
    auto* button = section->findChild<QPushButton*>(QStringLiteral("softwareUpdateButton"));
    EXPECT_EQ(button->text(), QStringLiteral("Check for Updates"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(text(*section, "softwareUpdateStatus").toStdString(), kUnconfiguredText);
    EXPECT_FALSE(shows(*section, kBusyText)) << "nothing waits in a build that cannot update";
    EXPECT_FALSE(section->findChild<QProgressBar*>()->isVisibleTo(section.get()));
}

TEST_F(SoftwareUpdateViewsTest, ARememberedNewerBuildOffersUpdateNowAndRemindsOnce) {
    // Both values are stored before make(), so the reminder is already open once it is
    // constructed, with no clock step.
    defaults.setString(kAvailableBuildKey, "200");
    defaults.setString(kAvailableVersionKey, "2.0");
    QWidget window;
    auto updates = make("https://updates.rizi.test/feed.json");
    SoftwareUpdateSettings section(*updates);
    SoftwareUpdateReminder reminder(*updates, window);

    EXPECT_EQ(section.button()->text(), QStringLiteral("Update Now"));
    EXPECT_TRUE(section.button()->isEnabled());
    EXPECT_FALSE(shows(section, kBusyText));
    ASSERT_TRUE(reminder.alert());
    EXPECT_EQ(reminder.alert()->text(), QStringLiteral("Rizi Divirur update available"));
    EXPECT_EQ(reminder.alert()->informativeText(),
              QStringLiteral("Version 2.0 is available. You can update now or later in Settings."));
    EXPECT_TRUE(updates->blocksSessionStart());

    // A recording begins: the open reminder closes at the next refresh, and the section waits.
    safety.recording = true;
    clock.advance(kRefreshInterval);
    EXPECT_FALSE(reminder.alert());
    EXPECT_FALSE(updates->showsReminder());
    EXPECT_FALSE(section.button()->isEnabled());
    EXPECT_TRUE(shows(section, kBusyText));

    safety.recording = false;
    clock.advance(kRefreshInterval);
    EXPECT_FALSE(reminder.alert()) << "the build was reminded already";
    EXPECT_TRUE(section.button()->isEnabled());
    EXPECT_FALSE(shows(section, kBusyText));
}

TEST_F(SoftwareUpdateViewsTest, LaterClosesTheReminderForGood) {
    defaults.setString(kAvailableBuildKey, "300");
    defaults.setString(kAvailableVersionKey, "3.0");
    QWidget window;
    auto updates = make("https://updates.rizi.test/feed.json");
    SoftwareUpdateReminder reminder(*updates, window);
    ASSERT_TRUE(reminder.alert());
    QPushButton* later = nullptr;
    // Looked up by its label; buttons() gives QAbstractButton pointers, hence the cast. Without a
    // match later stays null and the assertion stops the test before the click.
    for (auto* button : reminder.alert()->buttons()) {
        if (button->text() == QStringLiteral("Later")) later = qobject_cast<QPushButton*>(button);
    }
    ASSERT_TRUE(later);
    later->click();
    EXPECT_FALSE(updates->showsReminder());
    EXPECT_FALSE(updates->blocksSessionStart());
    // Two intervals pass, so a refresh that would bring the reminder back has had its chance.
    clock.advance(kRefreshInterval * 2);
    EXPECT_FALSE(reminder.alert());
    EXPECT_EQ(updates->status(), "") << "\"Later\" starts nothing";
}

}  // namespace
}  // namespace rizi::settings
