#pragma once

// The practice legal service against the fake account service: a real token of the fake
// identity provider for one account, and the agreement text as the program ships it.

#include <memory>
#include <optional>
#include <string>

#include "../account/sign_in_fixture.hpp"
#include "account/cognito_configuration.hpp"
#include "account/cognito_sign_in.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "legal/practice_legal_service.hpp"
#include "practice_legal_texts.hpp"
#include "support/fake_services.hpp"

namespace rizi::legal::testing {

// The signed-in account as the sign-in reports it; it can sign out after a number of questions.
class TestAccount final : public PracticeLegalAccount {
public:
    Task<Result<std::string, PracticeLegalError>> accessToken() override {
        ++tokenRequests;
        co_return token;
    }
    std::optional<std::string> signedInAccountID() const override {
        if (signOutAfter && ++asked > *signOutAfter) return std::nullopt;
        return accountID;
    }
    std::string token;
    std::string accountID = kSubject;
    std::optional<int> signOutAfter;
    mutable int asked = 0;
    int tokenRequests = 0;
};

// Signs `kSubject` in at the fake through its browser page and keeps the access token.
inline void signIn(rizi::testing::FakeServices& fake, ManualExecutor& main, Clock& clock, TestAccount& account) {
    account.token = account::testing::signInAtFake(fake, main, clock, kSubject);
}

inline std::unique_ptr<PracticeLegalService> serviceFor(TestAccount& account, const std::string& owner,
                                                        const rizi::testing::FakeServices& fake,
                                                        std::string base = account::accountGatewayOrigin()) {
    return std::make_unique<PracticeLegalService>(
        account, owner,
        PracticeLegalService::Configuration{.baseURL = std::move(base),
                                            .gatewayDomainSuffix = ".amazonaws.com",
                                            .appVersion = "1.4",
                                            .clientOptions = fake.clientOptions()});
}

}  // namespace rizi::legal::testing
