/*
 * Assembles the real main window and its screens around a headless workspace. makeScreenWindow
 * hands RootView a set of factories, and each builds its screen later from a copy of the parts it
 * was given. Both the library and the locked state get their settings from makeSettingsScreen.
 * SignInRig supplies the authentication service behind the login screen, with a provider that
 * either fails at once or waits a day on its clock, so a screen can stay in its waiting state.
 */
#include "common/screen_window.hpp"

#include <QToolBar>

#include <chrono>

#include "account/views/furnished_sign_in.hpp"
#include "account/views/login_view.hpp"
#include "app/views/application_menus.hpp"
#include "app/views/library_view.hpp"
#include "app/views/library_view_parts.hpp"
#include "app/views/root_view.hpp"
#include "app/views/settings_screen.hpp"
#include "settings/views/software_update_views.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "vault/views/vault_view.hpp"

namespace rizi::tools {
namespace {

// Made outside the coroutines: GCC 12 mistakes a variant built in a co_return for one used
// uninitialised.
Result<account::AuthSession, account::SignInError> ended(account::CognitoSignInError error) {
    return fail(account::SignInError(error));
}

}  // namespace

Task<Result<account::AuthSession, account::SignInError>> QuietIdentityProvider::signIn(account::FederatedProvider) {
    // With `fails` set the error comes at once. Otherwise the call stays open until the given
    // clock has moved on by 24 hours, and even then it ends as cancelled, never as a sign-in.
    if (fails) co_return ended(account::CognitoSignInError::invalidResponse);
    co_await clock_.sleep(std::chrono::hours(24));
    co_return ended(account::CognitoSignInError::cancelled);
}

Task<Result<account::AuthSession, account::SignInError>> QuietIdentityProvider::refresh(account::AuthSession) {
    co_await clock_.sleep(std::chrono::hours(24));
    co_return ended(account::CognitoSignInError::sessionExpired);
}

Task<Result<void, account::SignInError>> QuietIdentityProvider::revoke(account::AuthSession) {
    co_return Result<void, account::SignInError>();
}

SignInRig::SignInRig(Clock& clock, Executor& main, bool storedSession) {
    account::AuthenticationService::Dependencies dependencies;
    dependencies.store = std::make_shared<account::InMemoryAuthSessionStore>();
    dependencies.cognito = provider = std::make_shared<QuietIdentityProvider>(clock);
    dependencies.transport = std::make_shared<http::Client>(http::ClientOptions{});
    dependencies.clock = &clock;
    dependencies.main = &main;
    dependencies.issuer = "https://issuer.gallery.invalid";
    // The session has to be in the store before start() is called below. It expires 3600 seconds,
    // one hour, after the clock's present time and carries the same issuer as the service.
    if (storedSession) {
        (void)dependencies.store->save(account::AuthSession{.accessToken = "a",
                                                            .refreshToken = "r",
                                                            .expiresAt = clock.now().addingSeconds(3600),
                                                            .user = {.id = "gallery"},
                                                            .issuer = dependencies.issuer,
                                                            .nativeApple = std::nullopt});
    }
    service = std::make_unique<account::AuthenticationService>(std::move(dependencies));
    service->start();
}

// The caller gets a plain pointer, and a non-null host owns the screen as its Qt parent. The
// callbacks hold the headless workspace by reference, so it must outlive the screen.
app::SettingsScreen* makeSettingsScreen(const ScreenWindowParts& parts, bool standalone, QWidget* host) {
    auto& headless = parts.headless;
    app::SettingsScreen::Parts screen;
    screen.workspace = headless.workspace.get();
    screen.vault = headless.vault.get();
    screen.settings = &headless.settings;
    screen.preferences = &headless.preferences;
    screen.animations = &parts.animation;
    screen.main = &headless.main;
    screen.updates = &headless.updates;
    screen.standalone = standalone;
    screen.signedInEmail = [&headless] {
        // The user is read on each call, so the text follows a later sign-in or sign-out, and it
        // is empty when nobody is signed in.
        const auto account = headless.account.userID;
        return account ? *account + "@example.com" : std::string();
    };
    screen.makeSoftwareUpdateSettings = [&headless](QWidget* parent) {
        return settings::makeSoftwareUpdateSettings(headless.updates, parent);
    };
    screen.checkForUpdates = [&headless] { headless.updates.checkForUpdates(); };
    return new app::SettingsScreen(std::move(screen), host);
}

// The factories below capture `parts` by value because they can run after this function has
// returned. The copies still refer to the same headless workspace and services, which must
// therefore outlive the window.
std::unique_ptr<app::MainWindow> makeScreenWindow(const ScreenWindowParts& parts, ui_kit::ColorScheme scheme) {
    ui_kit::applyApplicationColorScheme(scheme);
    auto window = std::make_unique<app::MainWindow>();
    // The toolbar and the menus the program gives the window.
    auto* toolbar = window->addToolBar(QStringLiteral("Toolbar"));
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setMovable(false);
    // The window is the parent and deletes the menus, so the plain pointer needs no owner here.
    auto* menus = new app::ApplicationMenus(*window, *parts.headless.workspace, *parts.headless.vault,
                                            parts.headless.updates, window.get());
    menus->update();

    auto& headless = parts.headless;
    app::RootView::Screens screens;
    screens.signIn = [parts, scheme](QWidget* host) -> QWidget* {
        auto* screen = new account::LoginView(*parts.signIn.service, parts.headless.main, parts.animation, host);
        screen->setColorScheme(scheme);
        screen->setCancelBrowserSignIn([] {});
        (void)account::furnishSignInRoom(*screen, parts.roomPictures, parts.animation, scheme);
        return screen;
    };
    screens.vault = [parts, scheme](QWidget* host) -> QWidget* {
        auto* screen = new vault::VaultView(*parts.headless.workspace, *parts.headless.vault, parts.root,
                                            parts.animation, parts.headless.main, host);
        screen->setColorScheme(scheme);
        return screen;
    };
    screens.library = [parts, scheme, toolbar](QWidget* host) -> QWidget* {
        auto* library =
            new app::LibraryView(*parts.headless.workspace, parts.headless.preferences, parts.animation, host);
        library->setColorScheme(scheme);
        if (parts.sessions != nullptr) app::installSessionsPage(*library, *parts.sessions, parts.animation);
        // The clients page is built from the sessions as well, so clients without sessions install
        // neither page.
        if (parts.sessions != nullptr && parts.clients != nullptr) {
            app::installClientsPage(*library, *parts.clients, *parts.sessions, parts.animation);
        }
        app::installSettingsPage(*library, [parts](bool standalone, QWidget* parent) {
            return makeSettingsScreen(parts, standalone, parent);
        });
        // On an empty toolbar value(0) gives a null action, and Qt then appends the toggle.
        // Otherwise it goes in front of the first action.
        toolbar->insertAction(toolbar->actions().value(0), &library->sidebarToggleAction());
        return library;
    };
    screens.lockedSettings = [parts, scheme](QWidget* host) -> QWidget* {
        // Always standalone here, while the library's settings page passes on the value it is
        // asked for.
        auto* screen = makeSettingsScreen(parts, true, host);
        screen->setColorScheme(scheme);
        return screen;
    };
    auto* view =
        new app::RootView(*headless.workspace, parts.root, std::move(screens), *toolbar, parts.animation, window.get());
    view->setColorScheme(scheme);
    ui_kit::applyWarmAppearance(*window, scheme);
    // The window takes ownership of the view, so the returned pointer is all the caller has to
    // keep.
    window->setCentralWidget(view);
    return window;
}

}  // namespace rizi::tools
