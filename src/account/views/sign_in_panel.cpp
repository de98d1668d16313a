/*
 * Shows the sign-in state as a column of labels and buttons and runs the browser sign-in from
 * them. The panel keeps no copy of that state: render() reads both services afresh at
 * construction, on the service's changed signal, and when a sign-in starts or ends. The sign-in is
 * a task spawned on the main executor, which checks a lifetime watch after its wait before it
 * touches the panel.
 */
#include "account/views/sign_in_panel.hpp"

#include <QApplication>
#include <QProcess>
#include <QVBoxLayout>

#include "app/development_services.hpp"

namespace rizi::account {

bool XdgSignInPresenter::hasWindow() const {
    // No window of the program is active while another program has the focus, so a visible
    // top-level window counts too.
    if (QApplication::activeWindow() != nullptr) return true;
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](QWidget* window) { return window->isVisible(); });
}

bool XdgSignInPresenter::openInBrowser(const std::string& address) {
    const auto browser = app::developmentBrowser();
    const QString program = browser ? QString::fromStdString(*browser) : QStringLiteral("xdg-open");
    // The address goes over as one argument with no shell in between, so an & in it needs no
    // quoting.
    return QProcess::startDetached(program, {QString::fromStdString(address)});
}

SignInPanel::SignInPanel(AuthenticationService& service, CognitoSignInService& cognito, Executor& main, QWidget* parent)
    : QWidget(parent),
      service_(service),
      cognito_(cognito),
      main_(main),
      status_(new QLabel(this)),
      error_(new QLabel(this)),
      continueButton_(new QPushButton(QStringLiteral("Continue with Google"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("signInPanel"));
    continueButton_->setObjectName(QStringLiteral("continueWithGoogle"));
    cancelButton_->setObjectName(QStringLiteral("cancelSignIn"));
    status_->setObjectName(QStringLiteral("signInStatus"));
    error_->setObjectName(QStringLiteral("signInError"));
    error_->setWordWrap(true);
    // The labels show an email and error sentences; as plain text, a < in them is shown and not
    // read as markup.
    status_->setTextFormat(Qt::PlainText);
    error_->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    for (QWidget* widget : {static_cast<QWidget*>(status_), static_cast<QWidget*>(continueButton_),
                            static_cast<QWidget*>(cancelButton_), static_cast<QWidget*>(error_)}) {
        layout->addWidget(widget, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    connect(continueButton_, &QPushButton::clicked, this, &SignInPanel::signIn);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cognito_.cancelSignIn(); });
    changed_ = service_.changed.connect([this] { render(); });
    render();
    continueButton_->setFocus();  // the one thing to do here
}

SignInPanel::~SignInPanel() {
    // The lifetime ends before the cancel, so a task that resumes because of it finds alive()
    // false and leaves the panel alone.
    lifetime_.end();
    signingIn_.cancel();
}

// The first case that holds sets the text: a sign-in under way while a session is being restored
// shows Connecting, not Restoring.
void SignInPanel::render() {
    const bool connecting = service_.isLoading() || cognito_.isSigningIn();
    if (service_.isAuthenticated() && service_.currentUser()) {
        status_->setText(QStringLiteral("Signed in as ") + QString::fromStdString(service_.currentUser()->email));
    } else if (connecting) {
        status_->setText(QStringLiteral("Connecting\u2026"));
    } else if (service_.isRestoringSession()) {
        status_->setText(QStringLiteral("Restoring your session\u2026"));
    } else if (service_.pendingLegalAgreementRequirements()) {
        status_->setText(QStringLiteral("Your agreement to the Terms of Service and Privacy Policy is needed."));
    } else {
        status_->setText(QStringLiteral("Signed out"));
    }
    continueButton_->setVisible(!service_.isAuthenticated());
    continueButton_->setEnabled(!connecting);
    // Loading alone also counts as connecting, but then there is no browser sign-in to cancel.
    cancelButton_->setVisible(connecting && cognito_.isSigningIn());
    error_->setVisible(!error_->text().isEmpty());
}

void SignInPanel::signIn() {
    error_->clear();
    // The lambda captures nothing, because its closure is gone once signIn() returns; the
    // parameters are copied into the coroutine's frame and last through the wait.
    const auto work = [](SignInPanel* panel, LifetimeWatch alive) -> Task<void> {
        auto result = co_await panel->service_.signInWithProvider(FederatedProvider::google);
        if (!alive()) co_return;
        // A closed page is no error to show.
        if (!result && !isCancellation(result.error())) {
            panel->error_->setText(QString::fromStdString(describe(result.error())));
        }
        panel->render();
    };
    signingIn_ = spawn(main_, work(this, lifetime_.watch()));
    // Hides the error label that was emptied above.
    render();
}

}  // namespace rizi::account
