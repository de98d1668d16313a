#include "common/screen_window.hpp"

#include <QToolBar>

#include "account/views/login_view.hpp"
#include "app/views/library_view.hpp"
#include "app/views/library_view_parts.hpp"
#include "app/views/main_window.hpp"
#include "app/views/root_view.hpp"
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

Task<Result<account::AuthSession, account::SignInError>> OfflineIdentityProvider::signIn(account::FederatedProvider) {
    if (fails) co_return ended(account::CognitoSignInError::invalidResponse);
    co_await clock_.sleep(std::chrono::hours(24));
    co_return ended(account::CognitoSignInError::cancelled);
}

Task<Result<account::AuthSession, account::SignInError>> OfflineIdentityProvider::refresh(account::AuthSession) {
    co_await clock_.sleep(std::chrono::hours(24));
    co_return ended(account::CognitoSignInError::sessionExpired);
}

Task<Result<void, account::SignInError>> OfflineIdentityProvider::revoke(account::AuthSession) {
    co_return Result<void, account::SignInError>();
}

SignInRig::SignInRig(Clock& clock, Executor& main, bool storedSession) {
    account::AuthenticationService::Dependencies dependencies;
    dependencies.store = std::make_shared<account::InMemoryAuthSessionStore>();
    dependencies.cognito = provider = std::make_shared<OfflineIdentityProvider>(clock);
    dependencies.transport = std::make_shared<http::Client>(http::ClientOptions{});
    dependencies.clock = &clock;
    dependencies.main = &main;
    dependencies.issuer = "https://issuer.gallery.invalid";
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

std::unique_ptr<QMainWindow> makeScreenWindow(HeadlessWorkspace& headless, app::RootState& root,
                                              ui_kit::AnimationClock& animation, ui_kit::ColorScheme scheme,
                                              SignInRig& signIn) {
    auto window = std::make_unique<app::MainWindow>();
    auto* toolbar = window->addToolBar(QStringLiteral("Toolbar"));
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setMovable(false);
    app::RootView::Screens screens;
    screens.signIn = [&headless, &animation, &signIn, scheme](QWidget* parent) -> QWidget* {
        auto* screen = new account::LoginView(*signIn.service, headless.main, animation, parent);
        screen->setColorScheme(scheme);
        return screen;
    };
    screens.vault = [&headless, &root, &animation, scheme](QWidget* parent) -> QWidget* {
        auto* screen =
            new vault::VaultView(*headless.workspace, *headless.vault, root, animation, headless.main, parent);
        screen->setColorScheme(scheme);
        return screen;
    };
    screens.library = [&headless, &animation, scheme, toolbar](QWidget* parent) -> QWidget* {
        auto* library = new app::LibraryView(*headless.workspace, headless.preferences, animation, parent);
        library->setColorScheme(scheme);
        toolbar->insertAction(toolbar->actions().value(0), &library->sidebarToggleAction());
        return library;
    };
    screens.lockedSettings = [scheme](QWidget* parent) -> QWidget* {
        return new app::LibraryPlaceholderScreen(QStringLiteral("Settings"), scheme, parent);
    };
    auto* view = new app::RootView(*headless.workspace, root, std::move(screens), *toolbar, animation, window.get());
    view->setColorScheme(scheme);
    ui_kit::applyWarmAppearance(*window, scheme);
    window->setCentralWidget(view);
    return window;
}

}  // namespace rizi::tools
