#pragma once

// A dialog over the program's window that shows why a secret is needed (a security key's PIN)
// and takes it. It opens with open() and the asking task resumes when it is answered; nothing
// waits in a nested event loop. The typed text is cleared from the field as soon as it has been
// taken. (The account password is asked by the presence sheet, `presence_sheet.hpp`.)

#include <QDialog>
#include <QPointer>

#include <optional>

#include "base/secure_bytes.hpp"
#include "base/task.hpp"

class QLabel;
class QLineEdit;

namespace rizi::vault {

class PasswordDialog final : public QDialog {
    Q_OBJECT
public:
    // `fieldName` names what is typed ("Password", a security key's "PIN"); `acceptText` is the
    // default button's title.
    explicit PasswordDialog(const QString& reason, QWidget* parent = nullptr,
                            const QString& fieldName = QStringLiteral("Password"),
                            const QString& acceptText = QStringLiteral("Unlock"));

    [[nodiscard]] QLineEdit* passwordField() const { return password_; }
    // The typed text as UTF-8; the field is emptied.
    [[nodiscard]] SecureBytes takePassword();

private:
    QLabel* reason_;
    QLineEdit* password_;
};

// The typed text of a hidden field as UTF-8; the field is emptied and the copies made on the way
// are wiped.
[[nodiscard]] SecureBytes takeTypedSecret(QLineEdit& field);

// The active window of the program, else its visible main window; none when neither shows.
[[nodiscard]] QWidget* dialogAnchorWindow();

// Opens `dialog` (window-modal over its parent) and resumes the awaiting task, on its own
// executor, when it is answered: the typed text when accepted, nothing when cancelled or
// destroyed with its window. The dialog is deleted afterwards, also when the task was cancelled.
[[nodiscard]] Task<std::optional<SecureBytes>> answerOf(PasswordDialog* dialog);

}  // namespace rizi::vault
