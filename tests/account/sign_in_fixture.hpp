/*
 * Supplies what sign-in tests have in common: a presenter that stands in for the browser, a
 * complete sign-in at the fake that yields an access token, the dependencies of the authentication
 * service, and a reader for query values. The complete sign-in drives the same steps a user would
 * cause, by waiting for the page, following it at the fake and returning the redirect. The
 * executor passed in has to be the one the service runs on, because nothing advances until it is
 * run.
 */
#pragma once

#include <string>
#include <vector>

#include "account/authentication_service.hpp"
#include "account/cognito_configuration.hpp"
#include "account/cognito_sign_in.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "base/url.hpp"
#include "support/fake_services.hpp"

namespace rizi::account::testing {

// Records the pages the sign-in asked the browser to open.
class RecordingPresenter final : public SignInPresenter {
public:
    bool hasWindow() const override { return window; }
    bool openInBrowser(const std::string& address) override {
        // A page that fails to open is not recorded, so the list holds only pages reported as
        // opened.
        if (!opens) return false;
        opened.push_back(address);
        return true;
    }
    bool window = true;
    bool opens = true;
    std::vector<std::string> opened;
};

// Signs `subject` in at the fake through its browser page and returns the access token; the
// fake's log is cleared afterwards.
inline std::string signInAtFake(rizi::testing::FakeServices& fake, ManualExecutor& main, Clock& clock,
                                const std::string& subject) {
    // The subject is set before the sign-in starts so that the fake already knows the user when
    // the page is followed.
    fake.setState({{"user", {{"sub", subject}}}});
    RecordingPresenter presenter;
    auto client = std::make_shared<http::Client>(fake.clientOptions());
    CognitoSignInService signIn{
        []() -> Result<CognitoConfiguration, AuthError> { return CognitoConfiguration::standard().value(); }, client,
        clock, main, presenter};
    auto started = spawn(main, signIn.signIn(FederatedProvider::google));
    // A page must exist before back() is read below. The redirect made from it is what lets the
    // second wait finish.
    main.runUntil([&] { return !presenter.opened.empty(); });
    signIn.handleRedirect(fake.followAuthorize(presenter.opened.back()));
    main.runUntil([&] { return started.isDone(); });
    fake.resetLog();
    // The first value() takes the task's result and the second takes the tokens out of it, so this
    // helper is only for sign-ins expected to succeed.
    return started.value().value().accessToken;
}

// What the program gives the authentication service, with the build's identity provider and
// account service, over the test's own parts.
inline AuthenticationService::Dependencies serviceDependencies(std::shared_ptr<AuthSessionStoring> store,
                                                               std::shared_ptr<CognitoAuthenticating> cognito,
                                                               std::shared_ptr<http::Client> transport, Clock& clock,
                                                               Executor& main) {
    const auto configuration = CognitoConfiguration::standard().value();
    AuthenticationService::Dependencies dependencies;
    dependencies.store = std::move(store);
    dependencies.cognito = std::move(cognito);
    dependencies.transport = std::move(transport);
    // Only the addresses of the clock and the executor are kept, so both must outlive the returned
    // dependencies.
    dependencies.clock = &clock;
    dependencies.main = &main;
    dependencies.issuer = configuration.issuer;
    dependencies.gatewayOrigin = accountGatewayOrigin();
    dependencies.region = configuration.region;
    dependencies.appVersion = "1.0";
    return dependencies;
}

// Returns the first value under the name. A missing name and an empty value both give an empty
// string, and the address has to be one that parses.
inline std::string queryValue(const std::string& address, const std::string& name) {
    for (const auto& [key, value] : url::queryItems(url::parse(address)->query.value_or(""))) {
        if (key == name) return value;
    }
    return {};
}

}  // namespace rizi::account::testing
