#pragma once

// Opens the identity provider's sign-in page in the desktop's browser (xdg-open; a development
// run may name another program) and tells whether the program has a window to come back to.

#include "account/cognito_sign_in.hpp"

namespace rizi::account {

class XdgSignInPresenter final : public SignInPresenter {
public:
    [[nodiscard]] bool hasWindow() const override;
    [[nodiscard]] bool openInBrowser(const std::string& address) override;
};

}  // namespace rizi::account
