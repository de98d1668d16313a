#include "vault/views/password_dialog.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace rizi::vault {
namespace {

PasswordDialog* openDialog() {
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<PasswordDialog*>(widget); dialog != nullptr && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

// Asks from a worker, as the keyring read does, and answers with `respond` once the dialog is up.
std::optional<SecureBytes> askFromWorker(const std::function<void(PasswordDialog&)>& respond, QString* shownReason) {
    QtPasswordPrompt prompt;
    std::optional<SecureBytes> answer;
    std::atomic<bool> done = false;
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        if (auto* dialog = openDialog()) {
            answering.stop();
            *shownReason = dialog->findChild<QLabel*>()->text();
            respond(*dialog);
        }
    });
    answering.start(5);
    std::thread worker([&] {
        answer = prompt.askPassword("Unlock your encrypted Rizi Divirur data");
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    return answer;
}

TEST(PasswordDialogTest, AWorkerGetsTheTypedPasswordAsUtf8) {
    QLineEdit* field = nullptr;
    QString reason;
    const auto answer = askFromWorker(
        [&](PasswordDialog& dialog) {
            field = dialog.passwordField();
            EXPECT_EQ(field->echoMode(), QLineEdit::Password);
            auto* unlock = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            EXPECT_FALSE(unlock->isEnabled()) << "nothing typed yet";
            field->setText(QStringLiteral("pässwort"));
            EXPECT_TRUE(unlock->isEnabled());
            unlock->click();
        },
        &reason);
    EXPECT_EQ(reason, QStringLiteral("Unlock your encrypted Rizi Divirur data"));
    ASSERT_TRUE(answer.has_value());
    const std::string typed = "p\xc3\xa4sswort";
    EXPECT_EQ(std::string(answer->span().begin(), answer->span().end()), typed);
}

TEST(PasswordDialogTest, CancellingAnswersNothing) {
    QString reason;
    const auto answer = askFromWorker(
        [](PasswordDialog& dialog) {
            dialog.passwordField()->setText(QStringLiteral("typed but cancelled"));
            dialog.reject();
        },
        &reason);
    EXPECT_FALSE(answer.has_value());
}

TEST(PasswordDialogTest, TakingThePasswordEmptiesTheField) {
    PasswordDialog dialog(QStringLiteral("why"));
    dialog.passwordField()->setText(QStringLiteral("secret"));
    const auto password = dialog.takePassword();
    EXPECT_EQ(password.size(), 6U);
    EXPECT_TRUE(dialog.passwordField()->text().isEmpty());
}

}  // namespace
}  // namespace rizi::vault
