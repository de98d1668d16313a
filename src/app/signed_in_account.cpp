/*
 * Awaits the authentication service's operations and turns each typed error into a sentence
 * through one shared function, so callers handle plain text alone.
 */
#include "app/signed_in_account.hpp"

namespace rizi::app {

Task<Result<void, std::string>> AuthenticationAccount::signOut() {
    auto signedOut = co_await service_.signOut();
    if (!signedOut) co_return fail(account::describe(signedOut.error()));
    co_return Result<void, std::string>{};
}

// The deletion service comes from the same authentication service, so callers need not supply one.
Task<Result<void, std::string>> AuthenticationAccount::eraseAccount() {
    auto erased = co_await service_.eraseAccount(service_.accountDeletionService());
    if (!erased) co_return fail(account::describe(erased.error()));
    co_return Result<void, std::string>{};
}

Task<Result<std::string, std::string>> AuthenticationAccount::validAccessToken() {
    auto token = co_await service_.validAccessToken();
    if (!token) co_return fail(account::describe(token.error()));
    co_return std::move(*token);
}

}  // namespace rizi::app
