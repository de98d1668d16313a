/*
 * Checks that taking the password out of a PasswordDialog hands over its six characters and leaves
 * none behind in the text field.
 */
#include "vault/views/password_dialog.hpp"

#include <gtest/gtest.h>
#include <QLineEdit>

namespace rizi::vault {
namespace {

TEST(PasswordDialogTest, TakingThePasswordEmptiesTheField) {
    PasswordDialog dialog(QStringLiteral("why"));
    dialog.passwordField()->setText(QStringLiteral("secret"));
    const auto password = dialog.takePassword();
    EXPECT_EQ(password.size(), 6U);
    EXPECT_TRUE(dialog.passwordField()->text().isEmpty());
}

}  // namespace
}  // namespace rizi::vault
