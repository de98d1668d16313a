#include "vault/views/password_dialog.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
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
    QByteArray utf8 = password_->text().toUtf8();
    SecureBytes password(utf8.size());
    std::copy(utf8.begin(), utf8.end(), password.span().begin());
    crypto::wipe(std::span(reinterpret_cast<std::uint8_t*>(utf8.data()), static_cast<std::size_t>(utf8.size())));
    password_->clear();
    return password;
}

std::optional<SecureBytes> QtPasswordPrompt::askPassword(std::string_view reason) {
    const QString text = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
    auto* application = QCoreApplication::instance();
    if (application == nullptr) return std::nullopt;  // no GUI to ask with: nobody is there to confirm
    if (QThread::currentThread() == application->thread()) return askOnGuiThread(text);
    std::optional<SecureBytes> answer;
    QMetaObject::invokeMethod(
        application, [&] { answer = askOnGuiThread(text); }, Qt::BlockingQueuedConnection);
    return answer;
}

std::optional<SecureBytes> QtPasswordPrompt::askOnGuiThread(const QString& reason) {
    PasswordDialog dialog(reason, parent_.data());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.takePassword();
}

}  // namespace rizi::vault
