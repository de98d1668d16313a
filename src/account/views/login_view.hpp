#pragma once

// What the main window shows while no account is signed in. It signs the clinician in with
// Google through the identity provider in the system browser, shows that a stored session is
// being checked, shows progress and the last attempt's sentence, presents the terms and privacy
// agreement as a sheet inside the window when the account must accept it, and shows the
// compliance badges and the links to the two documents. Every decision is the view model's
// (AuthenticationViewModel) or the authentication service's; the screen only shows their state.
//
// The room around it is optional decoration set from outside: a backdrop behind everything, a
// floor laid over the whole screen behind the controls (it draws its band along the bottom
// `LoginStyle::kFloorDepth` points and its furniture above; while one is set, the column is
// centred above the band and the strip the furniture stands in), and a mascot at the top of
// the column. Without them the screen stands on the workspace backdrop. Where the column does
// not fit above the floor, the mascot and the floor's band and strip shrink by one scale
// (`decorationScale`, down to `LoginStyle::kSmallestDecorationScale`) until it does; below that
// the column scrolls with "Continue with Google" still in sight. The floor follows
// `decorationScaleChanged`.

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "account/authentication_view_model.hpp"
#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "ui_kit/color.hpp"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace rizi::ui_kit {
class AnimationClock;
class SheetOverlay;
}  // namespace rizi::ui_kit

namespace rizi::legal {
class LegalLinkButton;
class ComplianceBadge;
class Hairline;
class LegalAgreementView;
class LegalLinks;
}  // namespace rizi::legal

namespace rizi::account {

class LoginErrorLabel;
class LoginProviderButton;
class LoginSignInButton;
class LoginTextField;

class LoginView final : public QWidget {
    Q_OBJECT
public:
    enum class Field { email, password };

    LoginView(AuthenticationService& auth, Executor& main, ui_kit::AnimationClock& animations,
              QWidget* parent = nullptr);
    ~LoginView() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    // Ends a browser sign-in that waits for its page (the person closed it): shown as "Cancel"
    // under the provider button while the page is out. Without it, no such button shows.
    void setCancelBrowserSignIn(std::function<void()> cancel);
    // The decoration; each takes the widget over (null removes it).
    void setBackdrop(QWidget* backdrop);
    void setFloor(QWidget* floor);
    void setMascot(QWidget* mascot);

    // A stored session is being checked, or the account is signed in and about to be taken up.
    [[nodiscard]] bool isCheckingAuthentication() const;
    [[nodiscard]] bool isBusy() const;
    // 1 while the mascot and the floor show at their full size, less in a window too low for them.
    [[nodiscard]] double decorationScale() const { return decorationScale_; }
    [[nodiscard]] AuthenticationViewModel& model() const { return *model_; }

    // The parts, for the window's tests and tools.
    [[nodiscard]] LoginProviderButton& providerButton() const { return *provider_; }
    [[nodiscard]] legal::LegalLinkButton& cancelBrowserButton() const { return *cancelBrowser_; }
    [[nodiscard]] QLabel& checkingLabel() const { return *checking_; }
    [[nodiscard]] LoginErrorLabel& errorLabel() const { return *error_; }
    [[nodiscard]] QWidget& emailSection() const { return *emailSection_; }
    [[nodiscard]] LoginTextField& emailField() const { return *emailField_; }
    [[nodiscard]] LoginTextField& passwordField() const { return *passwordField_; }
    [[nodiscard]] LoginSignInButton& signInButton() const { return *signIn_; }
    [[nodiscard]] legal::LegalLinks& legalLinks() const { return *links_; }
    [[nodiscard]] ui_kit::SheetOverlay& agreementSheet() const { return *agreementSheet_; }
    [[nodiscard]] legal::LegalAgreementView& agreement() const { return *agreement_; }
    [[nodiscard]] QScrollArea& scrollArea() const { return *scroll_; }
    [[nodiscard]] QWidget& column() const { return *column_; }

Q_SIGNALS:
    void checkingAuthenticationChanged(bool checking);
    // After the screen changed what it shows (a button turned on or off, the sheet opened or
    // closed), for whoever reports the window's controls.
    void shownStateChanged();
    void decorationScaleChanged(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls(ui_kit::AnimationClock& animations);
    void buildEmailForm(ui_kit::AnimationClock& animations);
    void buildFooter(ui_kit::AnimationClock& animations);
    void showState();
    void applyScheme();
    void place();
    [[nodiscard]] double fittingDecorationScale() const;
    void start(Task<void> action);
    void submitEmailSignIn();

    AuthenticationService& auth_;
    Executor& main_;
    std::unique_ptr<AuthenticationViewModel> model_;
    std::function<void()> cancelBrowserSignIn_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool wasChecking_ = false;

    QWidget* backdrop_ = nullptr;
    QWidget* floor_ = nullptr;
    QWidget* mascot_ = nullptr;
    QWidget* mascotHolder_ = nullptr;
    double decorationScale_ = 1.0;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    QLabel* checking_ = nullptr;
    QWidget* buttons_ = nullptr;
    LoginProviderButton* provider_ = nullptr;
    legal::LegalLinkButton* cancelBrowser_ = nullptr;
    QWidget* emailSection_ = nullptr;
    std::vector<legal::Hairline*> hairlines_;
    QLabel* dividerText_ = nullptr;
    std::vector<QLabel*> fieldLabels_;
    LoginTextField* emailField_ = nullptr;
    LoginTextField* passwordField_ = nullptr;
    LoginSignInButton* signIn_ = nullptr;
    LoginErrorLabel* error_ = nullptr;
    std::vector<legal::ComplianceBadge*> badges_;
    legal::LegalLinks* links_ = nullptr;
    ui_kit::SheetOverlay* agreementSheet_ = nullptr;
    legal::LegalAgreementView* agreement_ = nullptr;

    std::vector<TaskHandle<void>> actions_;
    Connection modelChanged_;
    Connection authChanged_;
    Lifetime lifetime_;
};

}  // namespace rizi::account
