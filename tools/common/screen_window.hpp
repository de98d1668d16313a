#pragma once

// The program's main window over the headless workspace, built as the program builds it (its
// menu bar, its toolbar, the root view and the sign-in screen in its room), for the gallery's
// pictures and the window's layout and appearance tests. Nothing goes over the network: the
// sign-in's identity provider never answers (or fails at once when told to).

#include <QMainWindow>

#include <memory>

#include "account/authentication_service.hpp"
#include "account/views/sign_in_room_pictures.hpp"
#include "app/root_state.hpp"
#include "app/views/main_window.hpp"
#include "common/headless_workspace.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::app {
class SettingsScreen;
}

namespace rizi::sessions {
class SessionsWorkspace;
}

namespace rizi::clients {
class ClientsWorkspace;
}

namespace rizi::tools {

// A sign-in page that never comes back (the step stays under way) or that fails at once, and a
// stored session whose first refresh never ends. No address is ever opened.
class QuietIdentityProvider final : public account::CognitoAuthenticating {
public:
    explicit QuietIdentityProvider(Clock& clock) : clock_(clock) {}
    Task<Result<account::AuthSession, account::SignInError>> signIn(account::FederatedProvider) override;
    Task<Result<account::AuthSession, account::SignInError>> refresh(account::AuthSession) override;
    Task<Result<void, account::SignInError>> revoke(account::AuthSession) override;
    bool fails = false;

private:
    Clock& clock_;
};

// An authentication service that has looked for its stored session: none (the sign-in screen
// offers "Continue with Google"), or one being refreshed (it shows "Checking authentication…").
struct SignInRig {
    SignInRig(Clock& clock, Executor& main, bool storedSession = false);
    std::shared_ptr<QuietIdentityProvider> provider;
    std::unique_ptr<account::AuthenticationService> service;
};

// What the window's screens are made from; each must outlive the window.
struct ScreenWindowParts {
    HeadlessWorkspace& headless;
    app::RootState& root;
    ui_kit::AnimationClock& animation;
    SignInRig& signIn;
    account::SignInRoomPictures& roomPictures;
    // When given, the sessions section shows the page of all sessions over it.
    sessions::SessionsWorkspace* sessions = nullptr;
    // When given with `sessions`, the clients section shows the clients screen over it.
    clients::ClientsWorkspace* clients = nullptr;
};

// The settings screen over the headless workspace (no microphones, no backup or legal service).
[[nodiscard]] app::SettingsScreen* makeSettingsScreen(const ScreenWindowParts& parts, bool standalone, QWidget* host);

// The main window showing what `parts.root` decides, in `scheme` (the application's palette
// follows it, as in the program).
[[nodiscard]] std::unique_ptr<app::MainWindow> makeScreenWindow(const ScreenWindowParts& parts,
                                                                ui_kit::ColorScheme scheme);

}  // namespace rizi::tools
