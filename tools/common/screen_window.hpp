#pragma once

// The main window's content as the program puts it together (the root view over the toolbar,
// with the sign-in, notebook, library and locked-settings screens), over the headless workspace
// and an identity provider of its own that never goes to the network. The gallery draws its
// screen pictures with it; the window's keyboard and accessibility tests walk it.

#include <QMainWindow>

#include <memory>

#include "account/authentication_service.hpp"
#include "account/cognito_sign_in.hpp"
#include "app/root_state.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "common/headless_workspace.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

namespace rizi::tools {

// A sign-in page that never comes back (the step stays under way) or that fails at once, and a
// stored session whose first refresh never ends. No address is ever opened.
class OfflineIdentityProvider final : public account::CognitoAuthenticating {
public:
    explicit OfflineIdentityProvider(Clock& clock) : clock_(clock) {}
    Task<Result<account::AuthSession, account::SignInError>> signIn(account::FederatedProvider) override;
    Task<Result<account::AuthSession, account::SignInError>> refresh(account::AuthSession) override;
    Task<Result<void, account::SignInError>> revoke(account::AuthSession) override;
    bool fails = false;

private:
    Clock& clock_;
};

// An authentication service for the sign-in screen, started; with `storedSession` it holds a
// session being checked.
struct SignInRig {
    SignInRig(Clock& clock, Executor& main, bool storedSession = false);
    std::shared_ptr<OfflineIdentityProvider> provider;
    std::unique_ptr<account::AuthenticationService> service;
};

// The program's main window for the notebook's state at the time: a toolbar and the root view
// with the program's screens in `scheme`. The library's sidebar button goes into the toolbar, as the
// program puts it.
[[nodiscard]] std::unique_ptr<QMainWindow> makeScreenWindow(HeadlessWorkspace& headless, app::RootState& root,
                                                            ui_kit::AnimationClock& animation,
                                                            ui_kit::ColorScheme scheme, SignInRig& signIn);

}  // namespace rizi::tools
