#pragma once

// The program's main window over the headless workspace, moved through the screens a newcomer
// meets: sign-in, the notebook to set up, the library of the open notebook, and the notebook
// locked again (locked by hand, so it does not unlock by itself). Each screen is shown in a
// window built afresh, as the program builds it (tools/common/screen_window.*).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "account/views/login_controls.hpp"
#include "account/views/login_view.hpp"
#include "account/views/sign_in_backdrop.hpp"
#include "common/screen_window.hpp"
#include "support/event_wait.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::app::testing {

enum class Screen { signIn, notebookSetup, library, locked };

inline std::string describe(const QRect& rect) {
    std::ostringstream out;
    out << rect.width() << "x" << rect.height() << " at " << rect.x() << "," << rect.y();
    return out.str();
}

// What of `widget` shows in its window: its rectangle cut by every widget it lies in.
inline QRect shownPart(const QWidget& widget) {
    const QWidget& window = *widget.window();
    QRect shown(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (const QWidget* around = widget.parentWidget(); around != nullptr; around = around->parentWidget()) {
        shown &= QRect(around->mapTo(&window, QPoint(0, 0)), around->size());
        if (around == &window) break;
    }
    return shown;
}

inline std::string nameOf(Screen screen) {
    switch (screen) {
        case Screen::signIn:
            return "sign-in";
        case Screen::notebookSetup:
            return "notebook-setup";
        case Screen::library:
            return "library";
        case Screen::locked:
            return "locked";
    }
    return {};
}

class ScreenWindowRig {
public:
    static constexpr Screen kScreens[] = {Screen::signIn, Screen::notebookSetup, Screen::library, Screen::locked};

    ~ScreenWindowRig() {
        window.reset();
        root.reset();
        headless.settle();
        QApplication::setPalette(ui_kit::desktopPalette());
    }

    // Moves the workspace on to `screen`; the screens come in the order of `kScreens`.
    void arrange(Screen screen) {
        window.reset();
        switch (screen) {
            case Screen::signIn:
                break;
            case Screen::notebookSetup:
                headless.account.set("window-account");
                break;
            case Screen::library:
                ASSERT_TRUE(headless.signInAndOpen("window-account"));
                break;
            case Screen::locked:
                headless.workspace->notebook().lockNotebook();
                headless.settle();
                break;
        }
        root.reset();
        root = std::make_unique<RootState>(*headless.workspace, *headless.vault, *headless.storage, headless.clock,
                                           headless.main);
        if (screen == Screen::locked) {
            // Locked in this window: there and back through the locked settings.
            root->pressToolbarItem();
            headless.workspace->navigation().setShowsLockedSettings(false);
        }
        headless.settle();
    }

    // The window of the arranged screen in `scheme`, placed on its screen and shown.
    MainWindow& show(ui_kit::ColorScheme scheme) {
        window.reset();
        window = tools::makeScreenWindow({headless, *root, animation, signIn, roomPictures}, scheme);
        window->placeOnScreen();
        window->show();
        settle();
        return *window;
    }

    void resize(QSize size) {
        window->resize(size);
        settle();
    }

    // Posted work, the store's, the library's first beat and the layouts.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            headless.clock.advance(std::chrono::milliseconds(100));
            headless.settle();
            QApplication::processEvents();
        }
    }

    // The window as it shows now, once the sign-in room's picture has arrived, as a PNG file
    // under "test-pictures/window" in the build folder for review.
    void keepPicture(const std::string& name) {
        const auto backdrops = window->findChildren<account::SignInBackdrop*>();
        EXPECT_TRUE(rizi::testing::waitUntil([&] {
            return std::all_of(backdrops.begin(), backdrops.end(), [](auto* layer) { return layer->hasPicture(); });
        }));
        QDir folder(QStringLiteral(RIZI_TEST_PICTURES_DIR "/window"));
        EXPECT_TRUE(folder.mkpath(QStringLiteral(".")));
        EXPECT_TRUE(window->grab().save(folder.filePath(QString::fromStdString(name) + QStringLiteral(".png"))));
    }

    // The control that does what the screen is for (the one showing, where the window's
    // effects hold a copy of the card).
    [[nodiscard]] QWidget* primaryControl(Screen screen) const {
        if (screen == Screen::signIn) {
            auto* view = window->findChild<account::LoginView*>();
            return view != nullptr ? &view->providerButton() : nullptr;
        }
        const char* name = screen == Screen::notebookSetup ? "vaultPrimaryButton"
                           : screen == Screen::library     ? "notebookLockButton"
                                                           : "vaultUnlockButton";
        for (auto* button : window->findChildren<QAbstractButton*>(QString::fromLatin1(name)))
            if (button->isVisible()) return button;
        return nullptr;
    }

    tools::HeadlessWorkspace headless;
    ui_kit::AnimationClock animation{headless.clock, headless.main};
    tools::SignInRig signIn{headless.clock, headless.main};
    account::SignInRoomPictures roomPictures;
    std::unique_ptr<RootState> root;
    std::unique_ptr<MainWindow> window;
};

}  // namespace rizi::app::testing
