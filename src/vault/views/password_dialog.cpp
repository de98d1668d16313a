/*
 * Asks for a secret in a modal dialog and hands it to a coroutine as UTF-8 bytes. `answerOf` opens
 * the dialog through `DialogAnswer`, which suspends the task until the dialog finishes or is
 * destroyed, and then takes the text from the field. `DeletedAfterwards` empties the field and
 * deletes the dialog when the coroutine ends. Taking the secret and finding a window to anchor to
 * are free functions, so other prompts can use them.
 */
#include "vault/views/password_dialog.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/crypto.hpp"

namespace rizi::vault {

PasswordDialog::PasswordDialog(const QString& reason, QWidget* parent, const QString& fieldName,
                               const QString& acceptText)
    : QDialog(parent), reason_(new QLabel(reason, this)), password_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Rizi Divirur"));
    setModal(true);
    reason_->setWordWrap(true);
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(fieldName);
    password_->setAccessibleName(fieldName);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* unlock = buttons->button(QDialogButtonBox::Ok);
    unlock->setText(acceptText);
    // The field starts empty and `textChanged` does not fire for that first state, so the button
    // has to be disabled by hand.
    unlock->setEnabled(false);
    connect(password_, &QLineEdit::textChanged, unlock,
            [unlock](const QString& text) { unlock->setEnabled(!text.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(reason_);
    layout->addWidget(password_);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

SecureBytes PasswordDialog::takePassword() {
    return takeTypedSecret(*password_);
}

SecureBytes takeTypedSecret(QLineEdit& field) {
    QByteArray utf8 = field.text().toUtf8();
    SecureBytes secret(utf8.size());
    std::copy(utf8.begin(), utf8.end(), secret.span().begin());
    // The UTF-8 copy is overwritten before its buffer is freed; clearing the field then removes
    // the text from the screen.
    crypto::wipe(std::span(reinterpret_cast<std::uint8_t*>(utf8.data()), static_cast<std::size_t>(utf8.size())));
    field.clear();
    return secret;
}

// Any active window wins, even a dialog; the search for a visible main window runs when no window
// of the program is active.
QWidget* dialogAnchorWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) != nullptr && widget->isVisible()) return widget;
    }
    return nullptr;
}

namespace {

// Resumes the asking task when the dialog closes. A dialog destroyed with its window counts as
// cancelled.
class DialogAnswer {
public:
    explicit DialogAnswer(QDialog* dialog) : dialog_(dialog) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) {
        Executor* home = handle.promise().executor();
        // The state is shared because the handlers outlive this awaiter. Closing fires `finished`
        // and the later deletion fires `destroyed`: the first sets `resumed` and its result, so an
        // accepted dialog stays accepted and the coroutine is not resumed a second time.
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

// Empties and deletes the dialog however the asking task ends.
struct DeletedAfterwards {
    QPointer<PasswordDialog> dialog;
    ~DeletedAfterwards() {
        if (dialog.isNull()) return;
        dialog->passwordField()->clear();
        dialog->deleteLater();
    }
};

}  // namespace

Task<std::optional<SecureBytes>> answerOf(PasswordDialog* dialog) {
    // Declared before the wait, so its destructor also runs if the coroutine is destroyed while
    // suspended. On acceptance the secret is taken first, because the operand of `co_return` is
    // evaluated before locals are destroyed.
    const DeletedAfterwards asked{dialog};
    const int answer = co_await DialogAnswer(dialog);
    // The dialog can go with its window between the answer and the resumption, so an accepted
    // result alone does not prove that there is a field to read.
    if (asked.dialog.isNull() || answer != QDialog::Accepted) co_return std::nullopt;
    co_return asked.dialog->takePassword();
}

}  // namespace rizi::vault
