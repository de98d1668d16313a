#pragma once

// The presence prompt on Linux: a modal window that shows why the account password is needed
// and takes it. It is asked from the worker that reads the keyring, so the question crosses to
// the GUI thread and the worker waits for the answer. The typed text is cleared from the field
// as soon as it has been taken.

#include <QDialog>
#include <QPointer>

#include "vault/pam_user_presence.hpp"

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

// Shows a PasswordDialog over `parent` for each question, from whichever thread asks.
class QtPasswordPrompt final : public PasswordPrompt {
public:
    explicit QtPasswordPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    [[nodiscard]] std::optional<SecureBytes> askPassword(std::string_view reason) override;

private:
    std::optional<SecureBytes> askOnGuiThread(const QString& reason);

    QPointer<QWidget> parent_;
};

}  // namespace rizi::vault
