// The sign-in redirect the browser hands back: the address taken apart, its query read, and the
// address given to a waiting authorization flow, whose code or error is then read from it.
// "@state@" in the input becomes the flow's own random state, so mutations reach past it.

#include "account/authorization_flow.hpp"
#include "account/cognito_configuration.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "base/url.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace rizi;

std::string stateOf(const account::AuthorizationFlow& flow) {
    const auto& address = flow.authorizationAddress();
    const auto query = address.substr(address.find('?') + 1);
    for (const auto& [name, value] : url::queryItems(query)) {
        if (name == "state") return value;
    }
    fuzz::require(false, "the authorize address carries a state");
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzz::asText(data, size);
    if (const auto parsed = url::parse(input); parsed && parsed->query) {
        static_cast<void>(url::queryItems(*parsed->query));
    }

    ManualExecutor main;
    FakeClock clock;
    clock.drive(main);
    {
        account::AuthorizationFlow flow(
            account::AuthorizationRequest{.authorizationEndpoint = "https://sign-in.invalid/authorize",
                                          .clientID = "fuzz-client",
                                          .redirectURL = std::string(account::kRedirectURL),
                                          .scope = "openid email",
                                          .nonce = "fuzz-nonce",
                                          .additionalParameters = {}},
            clock, main);
        auto code = spawn(main, flow.code());
        main.runUntilIdle();
        const bool taken = flow.handleRedirect(fuzz::replaced(input, "@state@", stateOf(flow)));
        main.runUntilIdle();
        fuzz::require(!taken || code.isDone(), "a taken redirect ends the wait");
        fuzz::require(!flow.handleRedirect(std::string(account::kRedirectURL) + "?state=" + stateOf(flow)) || !taken,
                      "a flow takes one redirect only");
    }
    main.runUntilIdle();
    return 0;
}
