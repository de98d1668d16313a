/*
 * Turns the body of a failed answer into a CompletionServiceError, and such an error into a
 * sentence for a person. fromErrorBody walks the JSON envelope one level at a time and falls back
 * to a single generic sentence as soon as a needed part is missing or has the wrong type.
 * description uses `text` for three kinds only; the others have fixed sentences.
 */
#include "completion/completion_types.hpp"

#include "base/http_client.hpp"
#include "base/json.hpp"
#include "base/unicode.hpp"

namespace rizi::completion {

namespace {
constexpr std::string_view kGenericServiceError = "The completion API returned an error.";
}

CompletionServiceError CompletionServiceError::fromErrorBody(std::string_view body) {
    auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object()) return serverError(std::string(kGenericServiceError));
    const auto error = parsed->find("error");
    if (error == parsed->end() || !error->is_object()) return serverError(std::string(kGenericServiceError));
    // A body with a message but no textual code still gives the generic sentence, since the
    // message is read only after the code.
    const auto code = error->find("code");
    if (code == error->end() || !code->is_string()) return serverError(std::string(kGenericServiceError));
    const auto& codeText = code->get_ref<const std::string&>();
    if (codeText == "LIVE_FACTS_BUDGET_EXHAUSTED") return of(CompletionErrorKind::liveFactsBudgetExhausted);
    if (codeText == "FACTS_PERIODIC_BUDGET_EXHAUSTED") return of(CompletionErrorKind::liveFactsPeriodicBudgetExhausted);
    if (codeText == "RATE_LIMIT_EXCEEDED") return of(CompletionErrorKind::rateLimitExceeded);
    // Reached only for codes other than the three above: {"error":{"code":"X","message":"Busy"}}
    // becomes a server error reading "Busy".
    const auto message = error->find("message");
    if (message != error->end() && message->is_string()) {
        return serverError(
            unicode::displayExcerpt(message->get_ref<const std::string&>(), http::kLongestServerMessage));
    }
    return serverError(std::string(kGenericServiceError));
}

std::string CompletionServiceError::description() const {
    switch (kind) {
        case CompletionErrorKind::serverError:
        case CompletionErrorKind::notAuthenticated:
            return text;
        case CompletionErrorKind::networkError:
            return "Network error: " + text;
        case CompletionErrorKind::invalidURL:
            return "The completion API URL is invalid.";
        case CompletionErrorKind::invalidResponse:
            return "The completion API returned an unexpected response.";
        case CompletionErrorKind::decodingFailed:
            return "The AI response could not be decoded.";
        case CompletionErrorKind::liveFactsBudgetExhausted:
        case CompletionErrorKind::liveFactsPeriodicBudgetExhausted:
            return "Further facts will be reviewed after the session.";
        case CompletionErrorKind::rateLimitExceeded:
            return "Traffic is higher than usual. Try again in a moment.";
        case CompletionErrorKind::cancelled:
            return "The request was cancelled.";
    }
    // Reached only if `kind` holds a value outside the enumerators, as each listed kind returns
    // above.
    return {};
}

}  // namespace rizi::completion
