#pragma once

// The sign-in state as the window shows it until the sign-in screen takes over: who is signed
// in, "Continue with Google" (the browser sign-in), Cancel while the browser is out, and the
// last error's sentence. The system browser opens through xdg-open.

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "account/authentication_service.hpp"
#include "base/lifetime.hpp"
#include "base/signal.hpp"

namespace rizi::account {

class XdgSignInPresenter final : public SignInPresenter {
public:
    [[nodiscard]] bool hasWindow() const override;
    [[nodiscard]] bool openInBrowser(const std::string& address) override;
};

class SignInPanel final : public QWidget {
    Q_OBJECT
public:
    SignInPanel(AuthenticationService& service, CognitoSignInService& cognito, Executor& main,
                QWidget* parent = nullptr);
    ~SignInPanel() override;

private:
    void render();
    void signIn();

    AuthenticationService& service_;
    CognitoSignInService& cognito_;
    Executor& main_;
    QLabel* status_;
    QLabel* error_;
    QPushButton* continueButton_;
    QPushButton* cancelButton_;
    Connection changed_;
    TaskHandle<void> signingIn_;
    Lifetime lifetime_;
};

}  // namespace rizi::account
