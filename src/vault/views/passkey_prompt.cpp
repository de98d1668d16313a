/*
 * Shows the two prompts of a security-key restore: the question for the key's PIN and the notice
 * asking for a touch. The PIN goes through the shared password dialog and its awaited answer,
 * while the touch notice opens without blocking and reports a dismissal by callback.
 * `touchRequest_` follows the open notice, so showing another one or destroying the surface closes
 * the earlier one without a callback.
 */
#include "vault/views/passkey_prompt.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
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

QtPasskeyPromptSurface::~QtPasskeyPromptSurface() {
    hideTouchRequest();
}

QWidget* QtPasskeyPromptSurface::anchorWindow() {
    return dialogAnchorWindow();
}

bool QtPasskeyPromptSurface::hasAnchorWindow() const {
    return anchorWindow() != nullptr;
}

Task<std::optional<SecureBytes>> QtPasskeyPromptSurface::askForPin() {
    auto answer =
        answerOf(new PasswordDialog(QStringLiteral("Enter the PIN of your security key to restore your notebook."),
                                    anchorWindow(), QStringLiteral("PIN"), QStringLiteral("Continue")));
    auto pin = co_await std::move(answer);
    co_return pin;
}

// An earlier notice is closed first, so two are not up together. Cancel, Escape and the window's
// close button all end in `rejected`, which calls `onDismiss`.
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
    // WA_DeleteOnClose deletes the dialog later, from the event loop. Until then `isNull()` would
    // still report an open notice, so the pointer is emptied here.
    touchRequest_ = nullptr;
}

}  // namespace rizi::vault
