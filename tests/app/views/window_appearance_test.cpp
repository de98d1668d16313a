#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <sstream>
#include <string>
#include <vector>

#include "app/views/root_view.hpp"
#include "app/views/settings_screen.hpp"
#include "legal/views/legal_agreement_view.hpp"
#include "room/views/wall_clock.hpp"
#include "screen_window_fixture.hpp"
#include "support/drawn_text.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

namespace rizi::app {
namespace {

using rizi::testing::describe;
using rizi::testing::DrawnText;
using rizi::testing::drawnText;
using rizi::testing::expectReadable;
using rizi::testing::rgba;
using rizi::testing::textsOf;
using testing::Screen;
using testing::ScreenWindowRig;
using ui_kit::ColorScheme;

// A window, menu or dialog in the dark scheme is dark behind its words.
constexpr double kDarkBackgroundLuminance = 0.1;

TEST(WindowAppearanceTest, EveryTextOfEveryScreenReadsAtLeastAtFourAndAHalfToOneInTheDark) {
    ScreenWindowRig rig;
    for (const Screen screen : ScreenWindowRig::kScreens) {
        SCOPED_TRACE(testing::nameOf(screen));
        rig.arrange(screen);
        MainWindow& window = rig.show(ColorScheme::dark);
        rig.keepPicture("dark-" + testing::nameOf(screen));
        const auto texts = textsOf(window);
        expectReadable(texts);
        for (const auto& text : texts) {
            if (text.what == "File") {
                EXPECT_LT(ui_kit::relativeLuminance(rgba(text.background)), kDarkBackgroundLuminance) << describe(text);
            }
        }
        // The drop-down menus take the scheme too.
        for (auto* menu : window.menuBar()->findChildren<QMenu*>()) {
            SCOPED_TRACE(menu->title().toStdString());
            menu->resize(menu->sizeHint());
            const QImage picture = menu->grab().toImage().scaled(menu->size());
            for (auto* action : menu->actions()) {
                if (action->isSeparator() || !action->isEnabled()) continue;
                const DrawnText text = drawnText(action->text().toStdString(), picture, menu->actionGeometry(action));
                EXPECT_LT(ui_kit::relativeLuminance(rgba(text.background)), kDarkBackgroundLuminance) << describe(text);
                EXPECT_GE(text.contrast(), ui_kit::kTextContrastMinimum) << describe(text);
            }
        }
        if (screen == Screen::signIn) {
            // The agreement sheet, over the sign-in screen.
            auto* signIn = window.findChild<account::LoginView*>();
            ASSERT_NE(signIn, nullptr);
            signIn->model().setRequiresLegalAgreement(true);
            rig.settle();
            rig.keepPicture("dark-agreement");
            expectReadable(textsOf(window, &signIn->agreement()));
            signIn->model().setRequiresLegalAgreement(false);
            rig.settle();
        }
        if (screen == Screen::library) {
            // A dialog of the window: the error alert.
            rig.headless.workspace->setError(std::string("The notebook could not be saved."));
            rig.settle();
            auto* alert = window.findChild<QMessageBox*>(QStringLiteral("errorAlert"));
            ASSERT_NE(alert, nullptr);
            ASSERT_TRUE(alert->isVisible());
            const auto alertTexts = textsOf(*alert);
            expectReadable(alertTexts);
            for (const auto& text : alertTexts) {
                EXPECT_LT(ui_kit::relativeLuminance(rgba(text.background)), 0.2) << describe(text);
            }
            alert->reject();
            rig.settle();
        }
    }
}

TEST(WindowAppearanceTest, TheSettingsScreenReadsAtLeastAtFourAndAHalfToOneSignedOutLockedAndOpen) {
    ScreenWindowRig rig;
    const auto expectSettingsReadable = [&](const std::string& what) {
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const std::string name = what + (scheme == ColorScheme::light ? "-light" : "-dark");
            SCOPED_TRACE(name);
            MainWindow& window = rig.show(scheme);
            rig.resize({1280, 697});
            auto* settings = window.findChild<SettingsScreen*>();
            ASSERT_NE(settings, nullptr);
            ASSERT_TRUE(settings->isVisible());
            rig.keepPicture("settings-" + name);
            // Tall enough for the whole column to show at once.
            rig.resize({1280, 2800});
            auto* column = settings->findChild<QScrollArea*>(QStringLiteral("settingsColumn"));
            ASSERT_NE(column, nullptr);
            EXPECT_EQ(column->verticalScrollBar()->maximum(), 0) << "part of the column is out of sight";
            rig.keepPicture("settings-whole-" + name);
            expectReadable(textsOf(window, settings));
        }
    };
    rig.arrange(Screen::signIn);
    rig.navigation().setShowsLockedSettings(true);
    expectSettingsReadable("signed-out");
    rig.navigation().setShowsLockedSettings(false);

    rig.arrange(Screen::library);
    rig.navigation().setSection(std::string(kSettingsSection));
    expectSettingsReadable("unlocked");
    rig.navigation().setSection(std::string(kClientsSection));

    rig.arrange(Screen::locked);
    rig.navigation().setShowsLockedSettings(true);
    expectSettingsReadable("locked");
}

// Where two pictures of one window differ by more than a trace: the box around those pixels and
// how many there are.
struct PictureDifference {
    QRect box;
    int pixels = 0;
};

PictureDifference differenceOf(const QImage& one, const QImage& other) {
    PictureDifference difference;
    const QImage a = one.convertToFormat(QImage::Format_RGB32);
    const QImage b = other.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size()) return {a.rect(), a.width() * a.height()};
    constexpr int kTrace = 24;  // out of 255, on one channel: antialiasing and nothing more
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qRed(left[x]) - qRed(right[x])) <= kTrace &&
                std::abs(qGreen(left[x]) - qGreen(right[x])) <= kTrace &&
                std::abs(qBlue(left[x]) - qBlue(right[x])) <= kTrace)
                continue;
            ++difference.pixels;
            difference.box |= QRect(x, y, 1, 1);
        }
    }
    return difference;
}

// The scheme switched while the window shows, one way and back: every screen's texts read at
// 4.5:1 in the scheme it switched to, and the window then draws what a window built in that
// scheme draws (nothing keeps a colour of the scheme it left).
// The window's picture without the room's wall clock, whose hands move on between two pictures.
QImage pictureWithoutTheClock(QWidget& window) {
    std::vector<QWidget*> hidden;
    for (auto* clock : window.findChildren<room::WallClock*>()) {
        if (!clock->isVisible()) continue;
        clock->hide();
        hidden.push_back(clock);
    }
    QImage picture = window.grab().toImage();
    for (auto* clock : hidden) clock->show();
    return picture;
}

TEST(WindowAppearanceTest, EveryScreenSwitchedLiveDrawsAsAWindowBuiltInItsNewScheme) {
    // A card still loading draws a moving line; with motion reduced it stands still, so two
    // pictures of it differ only by their colours.
    ui_kit::setReduceMotion(true);
    struct MotionBack {
        ~MotionBack() { ui_kit::setReduceMotion(false); }
    } motionBack;
    ScreenWindowRig rig;
    for (const Screen screen : ScreenWindowRig::kScreens) {
        SCOPED_TRACE(testing::nameOf(screen));
        rig.arrange(screen);
        if (screen == Screen::signIn || screen == Screen::notebookSetup) continue;  // the rooms are the program's
        QImage built[2];
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            MainWindow& window = rig.show(scheme);
            rig.resize({1100, 720});
            built[int(scheme == ColorScheme::dark)] = pictureWithoutTheClock(window);
        }
        // The dark window goes light, then dark again.
        MainWindow& window = *rig.window;
        auto* root = qobject_cast<RootView*>(window.centralWidget());
        ASSERT_NE(root, nullptr);
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const std::string name = scheme == ColorScheme::light ? "light" : "dark";
            SCOPED_TRACE("switched to " + name);
            applyWindowColorScheme(window, *root, scheme);
            rig.settle();
            rig.keepPicture("switched-" + name + "-" + testing::nameOf(screen));
            expectReadable(textsOf(window));
            const PictureDifference difference =
                differenceOf(pictureWithoutTheClock(window), built[int(scheme == ColorScheme::dark)]);
            EXPECT_LT(difference.pixels, 50)
                << "differs from a window built " << name << " in " << testing::describe(difference.box);
        }
    }
}

}  // namespace
}  // namespace rizi::app
