#include "vault/views/passkey_prompt.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include "vault/views/password_dialog.hpp"

namespace rizi::vault {

TouchRequestDialog::TouchRequestDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Rizi Divirur"));
    setWindowModality(Qt::WindowModal);
    auto* message = new QLabel(QStringLiteral("Touch your security key to restore your notebook."), this);
    message->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

QtPasskeyPromptSurface::~QtPasskeyPromptSurface() { hideTouchRequest(); }

QWidget* QtPasskeyPromptSurface::anchorWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) != nullptr && widget->isVisible()) return widget;
    }
    return nullptr;
}

bool QtPasskeyPromptSurface::hasAnchorWindow() const { return anchorWindow() != nullptr; }

namespace {

// Resumes the asking task when the dialog closes, without a nested event loop. A dialog
// destroyed with its window counts as cancelled.
class DialogAnswer {
public:
    explicit DialogAnswer(QDialog* dialog) : dialog_(dialog) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) {
        Executor* home = handle.promise().executor();
        auto state = state_;
        auto resume = [state, handle, home](int result) {
            if (state->resumed) return;
            state->resumed = true;
            state->result = result;
            detail::resumeOn(home, handle);
        };
        QObject::connect(dialog_, &QDialog::finished, dialog_, resume);
        QObject::connect(dialog_, &QObject::destroyed, [resume] { resume(QDialog::Rejected); });
        dialog_->open();
    }
    int await_resume() const noexcept { return state_->result; }

private:
    struct State {
        bool resumed = false;
        int result = QDialog::Rejected;
    };
    QDialog* dialog_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

Task<std::optional<SecureBytes>> QtPasskeyPromptSurface::askForPin() {
    QPointer<PasswordDialog> dialog =
        new PasswordDialog(QStringLiteral("Enter the PIN of your security key to restore your notebook."),
                           anchorWindow(), QStringLiteral("PIN"), QStringLiteral("Continue"));
    const int answer = co_await DialogAnswer(dialog.data());
    if (dialog.isNull()) co_return std::nullopt;
    std::optional<SecureBytes> pin;
    if (answer == QDialog::Accepted) pin = dialog->takePassword();
    dialog->deleteLater();
    co_return pin;
}

void QtPasskeyPromptSurface::showTouchRequest(std::function<void()> onDismiss) {
    hideTouchRequest();
    auto* dialog = new TouchRequestDialog(anchorWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::rejected, dialog, [onDismiss = std::move(onDismiss)] { onDismiss(); });
    touchRequest_ = dialog;
    dialog->show();
}

void QtPasskeyPromptSurface::hideTouchRequest() {
    if (touchRequest_.isNull()) return;
    // Closed by the program, not dismissed by the person: the dismissal must not fire.
    touchRequest_->disconnect();
    touchRequest_->close();
    touchRequest_ = nullptr;
}

}  // namespace rizi::vault
