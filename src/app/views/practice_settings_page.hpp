#pragma once

// The practice's legal section as the settings screen and the backup's setup place it, with the
// sign-in link and the program's own legal texts it is made from.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/authentication_service.hpp"
#include "base/executor.hpp"
#include "legal/practice_legal_service.hpp"
#include "model/preferences_store.hpp"

class QWidget;

namespace rizi::ui_kit {
class AnimationClock;
}

namespace rizi::app {

// The host name of the maker's account service ends in this; anything else is not it.
inline constexpr std::string_view kAccountGatewayDomainSuffix = ".amazonaws.com";

// The sign-in as the practice legal service needs it: a valid token and who is signed in.
class PracticeLegalAccountLink final : public legal::PracticeLegalAccount {
public:
    explicit PracticeLegalAccountLink(account::AuthenticationService& authentication)
        : authentication_(authentication) {}
    [[nodiscard]] Task<Result<std::string, legal::PracticeLegalError>> accessToken() override;
    [[nodiscard]] std::optional<std::string> signedInAccountID() const override;

private:
    account::AuthenticationService& authentication_;
};

// The program's own legal texts, by resource name (":/legal/<name>.txt").
[[nodiscard]] std::optional<std::string> practiceLegalResource(std::string_view name);

// The practice's legal section for the signed-in account; `onboarding` as the backup's setup shows it.
[[nodiscard]] QWidget* makePracticeLegalSettings(Executor& main, ui_kit::AnimationClock& animations,
                                                 model::PreferencesStore& preferences,
                                                 account::AuthenticationService& authentication, bool onboarding,
                                                 std::function<void()> onExistingAcceptance, QWidget* parent);

}  // namespace rizi::app
