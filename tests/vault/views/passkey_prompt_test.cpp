/*
 * Runs QtPasskeyPromptSurface against real Qt windows: which window can anchor the system's sheet,
 * how the touch request reports a dismissal, and how the PIN is asked. The touch request answers
 * through a callback, while the PIN comes from a task on QtMainExecutor, so the tests turn the Qt
 * event loop themselves until the dialog shows and the task is done.
 */
#include "vault/views/passkey_prompt.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include "app/views/qt_main_executor.hpp"
#include "base/task_handle.hpp"
#include "vault/views/password_dialog.hpp"

namespace rizi::vault {
namespace {

TEST(PasskeyPromptSurfaceTest, OnlyAShownWindowOfTheProgramAnchorsTheSheet) {
    QtPasskeyPromptSurface surface;
    EXPECT_FALSE(surface.hasAnchorWindow()) << "no window: the request fails with the locked text";
    QMainWindow window;
    EXPECT_FALSE(surface.hasAnchorWindow()) << "a hidden main window is no anchor";
    window.show();
    EXPECT_TRUE(surface.hasAnchorWindow());
}

TEST(PasskeyPromptSurfaceTest, CancelDismissesOnceAndClosingByTheProgramDoesNot) {
    QMainWindow window;
    window.show();
    QtPasskeyPromptSurface surface;
    int dismissed = 0;

    surface.showTouchRequest([&] { ++dismissed; });
    ASSERT_NE(surface.touchRequest(), nullptr);
    EXPECT_TRUE(surface.touchRequest()->isVisible());
    EXPECT_EQ(surface.touchRequest()->parentWidget(), &window);
    // click() runs its handlers before it returns, so the count can be checked without turning the
    // event loop.
    surface.touchRequest()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dismissed, 1);
    surface.hideTouchRequest();
    EXPECT_EQ(dismissed, 1) << "hiding after a dismissal does not dismiss again";

    surface.showTouchRequest([&] { ++dismissed; });
    surface.hideTouchRequest();
    // Lets queued events run first, so a dismissal arriving late from the closing would be counted
    // too.
    QCoreApplication::processEvents();
    EXPECT_EQ(dismissed, 1) << "the answer arrived: the sheet closes without a dismissal";
    EXPECT_EQ(surface.touchRequest(), nullptr);
}

TEST(PasskeyPromptSurfaceTest, ThePinIsAskedWithoutBlockingTheEventLoop) {
    QMainWindow window;
    window.show();
    QtPasskeyPromptSurface surface;
    app::QtMainExecutor main;
    // Searches the top-level widgets because the test gets no pointer to the dialog from the
    // surface. Hidden dialogs are skipped, so one left from an earlier answer is not taken for the
    // new one.
    const auto pinDialog = [] {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<PasswordDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
                return dialog;
            }
        }
        return static_cast<PasswordDialog*>(nullptr);
    };
    // Starts the request, waits for the dialog, lets respond act on it and waits for the result. A
    // request that blocked inside spawn would never reach the first loop. No PIN becomes nullopt.
    const auto answer = [&](const std::function<void(PasswordDialog&)>& respond) {
        auto handle = spawn(main, surface.askForPin());
        while (pinDialog() == nullptr) QCoreApplication::processEvents();
        respond(*pinDialog());
        while (!handle.isDone()) QCoreApplication::processEvents();
        const auto& pin = handle.value();
        return pin ? std::optional<std::string>(std::string(pin->span().begin(), pin->span().end())) : std::nullopt;
    };

    const auto typed = answer([](PasswordDialog& dialog) {
        EXPECT_EQ(dialog.passwordField()->placeholderText(), QStringLiteral("PIN"));
        dialog.passwordField()->setText(QStringLiteral("2468"));
        dialog.accept();
    });
    EXPECT_EQ(typed, std::optional<std::string>("2468"));

    EXPECT_FALSE(answer([](PasswordDialog& dialog) { dialog.reject(); }).has_value());
    // Deleting the dialog calls neither accept nor reject, yet the task must still finish, or the
    // second loop in answer would never end.
    EXPECT_FALSE(answer([](PasswordDialog& dialog) { delete &dialog; }).has_value()) << "closed with its window";
}

}  // namespace
}  // namespace rizi::vault
