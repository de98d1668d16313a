#include "vault/views/password_dialog.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "app/views/qt_main_executor.hpp"
#include "base/task_handle.hpp"

namespace rizi::vault {
namespace {

PasswordDialog* openDialog() {
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<PasswordDialog*>(widget); dialog != nullptr && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

class PasswordPromptTest : public ::testing::Test {
protected:
    void SetUp() override { window.show(); }

    // Asks as the keyring read does, from a task on the main executor. The dialog is answered
    // through its own widgets from the test's event loop: a nested loop inside the question
    // would never hand control back here.
    std::optional<std::string> ask(const std::function<void(PasswordDialog&)>& respond) {
        QtPasswordPrompt prompt;
        auto asking = spawn(main, prompt.askPassword("Unlock your encrypted Rizi Divirur data"));
        while (openDialog() == nullptr) QCoreApplication::processEvents();
        PasswordDialog& dialog = *openDialog();
        reason = dialog.findChild<QLabel*>()->text();
        parent = dialog.parentWidget();
        shown = &dialog;
        EXPECT_FALSE(asking.isDone()) << "the task waits for the answer";
        respond(dialog);
        while (!asking.isDone()) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto& typed = asking.value();
        return typed ? std::optional<std::string>(std::string(typed->span().begin(), typed->span().end()))
                     : std::nullopt;
    }
    static QPushButton* button(PasswordDialog& dialog, QDialogButtonBox::StandardButton which) {
        return dialog.findChild<QDialogButtonBox*>()->button(which);
    }

    QMainWindow window;
    app::QtMainExecutor main;
    QString reason;
    QWidget* parent = nullptr;
    QPointer<PasswordDialog> shown;
};

TEST_F(PasswordPromptTest, TheTypedPasswordResumesTheAskingTaskAsUtf8) {
    const auto answer = ask([](PasswordDialog& dialog) {
        EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(button(dialog, QDialogButtonBox::Ok)->isEnabled()) << "nothing typed yet";
        QTest::keyClicks(dialog.passwordField(), QStringLiteral("p"));
        QTest::sendKeyEvent(QTest::Click, dialog.passwordField(), Qt::Key_Adiaeresis, QStringLiteral("ä"),
                            Qt::NoModifier);
        QTest::keyClicks(dialog.passwordField(), QStringLiteral("sswort"));
        EXPECT_TRUE(button(dialog, QDialogButtonBox::Ok)->isEnabled());
        QTest::mouseClick(button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(answer, std::optional<std::string>("p\xc3\xa4sswort"));
    EXPECT_EQ(reason, QStringLiteral("Unlock your encrypted Rizi Divirur data"));
    EXPECT_EQ(parent, &window) << "the question sits over the program's window";
    EXPECT_TRUE(shown.isNull()) << "the dialog goes once answered";
}

TEST_F(PasswordPromptTest, CancellingOrClosingTheWindowResumesWithNothing) {
    const std::vector<std::pair<const char*, std::function<void(PasswordDialog&)>>> answers = {
        {"Cancel",
         [](PasswordDialog& dialog) {
             QTest::keyClicks(dialog.passwordField(), QStringLiteral("typed but cancelled"));
             QTest::mouseClick(button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
         }},
        {"Escape", [](PasswordDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"destroyed with its window", [](PasswordDialog& dialog) { delete &dialog; }},
    };
    for (const auto& [name, respond] : answers) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ask(respond), std::nullopt);
        EXPECT_TRUE(shown.isNull());
    }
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
