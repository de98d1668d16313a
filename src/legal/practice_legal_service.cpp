/*
 * Asks the account service for the agreement status and sends an acceptance, acting for one fixed
 * owner. status and accept both go through post, which checks the address, obtains a token, sends
 * the request and returns the body of a 200 reply. The body is then decoded, and a receipt in it
 * is verified before the caller sees it; accept also compares it with what was sent. The signed-in
 * account can change while a call is suspended, so post checks the owner after the token arrives
 * and again after the reply.
 */
#include "legal/practice_legal_service.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include "base/unicode.hpp"
#include "base/url.hpp"

namespace rizi::legal {
namespace {

constexpr std::chrono::seconds kLegalTimeout{20};
// A reply is a receipt with one agreement's text: far below this.
constexpr std::size_t kLegalReplyLimit = std::size_t{4} << 20;

PracticeLegalError legalError(std::string_view text) {
    return {std::string(text)};
}
PracticeLegalError notAuthenticated() {
    return {std::string(kNotAuthenticatedText), PracticeLegalError::Kind::notAuthenticated};
}
PracticeLegalError passedOn(std::string message) {
    return {std::move(message), PracticeLegalError::Kind::passedOn};
}

bool usableBaseURL(std::string_view base, std::string_view suffix) {
    const auto parsed = url::parse(base);
    if (!parsed || !base.starts_with("https://") || parsed->scheme != "https" || parsed->host.empty()) return false;
    return !suffix.empty() && suffix.front() == '.' && unicode::lowercased(parsed->host).ends_with(suffix);
}

std::optional<std::string> stringMember(const json::Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

Result<json::Json, PracticeLegalError> replyObject(std::string_view body) {
    auto parsed = json::parse(body);
    if (!parsed) return fail(passedOn(parsed.error().description()));
    if (!parsed->is_object()) return fail(passedOn("$: expected an object"));
    return convertingFromSnakeCase(*parsed);
}

Result<BAAReceipt, PracticeLegalError> receiptOf(const json::Json& member) {
    // The receipt's codec lives beside the documents; its keys are already converted, so the
    // second conversion inside leaves them as they are.
    auto receipt = decodeReceiptReply(member);
    // Cuts the leading "$" off the inner path so that the place is named from the root of the
    // reply: "$.version" becomes "$.receipt.version".
    if (!receipt) return fail(passedOn("$.receipt" + receipt.error().description().substr(1)));
    return std::move(receipt).value();
}

}  // namespace

// The account is held by reference, so it must outlive the service, and the service must outlive
// its running tasks, which use its members after resuming.
PracticeLegalService::PracticeLegalService(PracticeLegalAccount& account, std::string ownerID,
                                           Configuration configuration)
    : account_(account), ownerID_(std::move(ownerID)), configuration_(std::move(configuration)) {}

bool PracticeLegalService::ownerIsSignedIn() const {
    const auto current = account_.signedInAccountID();
    return current && *current == ownerID_;
}

json::Json PracticeLegalService::acceptBody(std::string_view signerName, std::string_view practiceName,
                                            std::string_view documentHash, const Uuid& requestID,
                                            std::string_view appVersion) {
    json::Json body;
    body["version"] = kAgreementVersion;
    body["document_hash"] = documentHash;
    // Both names are prepared just as matches expects them; if the two drift apart, accept rejects
    // a receipt that repeats what was sent.
    body["practice_name"] = PracticeLegalDocument::contractingParty(signerName, practiceName);
    body["signer_name"] = unicode::trimmingWhitespaceAndNewlines(signerName);
    body["request_id"] = requestID.toLowerString();
    body["agreed"] = true;
    body["app_version"] = appVersion;
    return body;
}

Result<PracticeLegalService::Status, PracticeLegalError> PracticeLegalService::decodeStatus(std::string_view body) {
    auto object = replyObject(body);
    if (!object) return fail(std::move(object).error());
    Status status;
    auto version = stringMember(*object, "version");
    // The lookup uses the converted name, the message below the name the service sends.
    auto hash = stringMember(*object, "documentHash");
    if (!version) return fail(passedOn("$.version: expected a string"));
    if (!hash) return fail(passedOn("$.document_hash: expected a string"));
    status.version = std::move(*version);
    status.documentHash = std::move(*hash);
    // A receipt that is present but does not decode fails the whole status rather than counting as
    // none, so it is not mistaken for an agreement never accepted.
    if (const auto found = object->find("receipt"); found != object->end() && !found->is_null()) {
        auto receipt = receiptOf(*found);
        if (!receipt) return fail(std::move(receipt).error());
        status.receipt = std::move(receipt).value();
    }
    return status;
}

Result<BAAReceipt, PracticeLegalError> PracticeLegalService::decodeAcceptance(std::string_view body) {
    auto object = replyObject(body);
    if (!object) return fail(std::move(object).error());
    const auto found = object->find("receipt");
    if (found == object->end() || found->is_null()) return fail(passedOn("$.receipt: missing"));
    return receiptOf(*found);
}

Task<Result<std::string, PracticeLegalError>> PracticeLegalService::post(std::string endpoint, json::Json body) {
    if (!usableBaseURL(configuration_.baseURL, configuration_.gatewayDomainSuffix))
        co_return fail(legalError(kLegalServiceUnavailableText));
    auto token = co_await account_.accessToken();
    if (!token) co_return fail(std::move(token).error());
    // The account may have changed while the token was awaited, so the owner is checked before the
    // token is used.
    if (!ownerIsSignedIn()) co_return fail(notAuthenticated());
    auto text = json::dumpCompact(body);
    if (!text) co_return fail(passedOn(text.error().description()));
    const auto address =
        url::appendingPathComponent(url::appendingPathComponent(configuration_.baseURL, "auth/legal/baa"), endpoint);
    http::Request request{.method = "POST",
                          .url = address,
                          .headers = {{"Authorization", "Bearer " + *token}, {"Content-Type", "application/json"}},
                          .body = std::move(text).value(),
                          .timeout = kLegalTimeout,
                          .replyLimit = kLegalReplyLimit};
    // A client of its own for this one call: nothing of it outlives the call.
    auto client = std::make_unique<http::Client>(configuration_.clientOptions);
    auto response = co_await client->send(std::move(request));
    client.reset();
    if (!response) co_return fail(passedOn(response.error().message));
    // Whatever the service answered, an account that signed out or changed meanwhile gets nothing.
    if (!ownerIsSignedIn()) co_return fail(notAuthenticated());
    if (response->status == 409) co_return fail(legalError(kAgreementChangedText));
    // Other success codes such as 201 or 204 also count as unconfirmed; 409 is taken out first for
    // its own sentence.
    if (response->status != 200) co_return fail(legalError(kAcceptanceUnconfirmedText));
    co_return std::move(response->body);
}

Task<Result<PracticeLegalService::Status, PracticeLegalError>> PracticeLegalService::status() {
    auto body = co_await post("status", json::Json::object());
    if (!body) co_return fail(std::move(body).error());
    auto status = decodeStatus(*body);
    if (!status) co_return fail(std::move(status).error());
    if (status->receipt) {
        // matches is not called here, so the receipt may belong to an earlier agreement version or
        // to other names; the caller has to compare.
        if (auto verified = status->receipt->verify(ownerID_); !verified) co_return fail(std::move(verified).error());
    }
    co_return std::move(status).value();
}

// The parameters are copies owned by the coroutine, so the names and the hash are still there for
// matches after post resumes. A failure does not prove that nothing was recorded, since a reply
// can be lost after the service acted; a retry therefore repeats the requestID.
Task<Result<BAAReceipt, PracticeLegalError>> PracticeLegalService::accept(std::string signerName,
                                                                          std::string practiceName,
                                                                          std::string documentHash, Uuid requestID) {
    auto requestBody = acceptBody(signerName, practiceName, documentHash, requestID, configuration_.appVersion);
    auto body = co_await post("accept", std::move(requestBody));
    if (!body) co_return fail(std::move(body).error());
    auto receipt = decodeAcceptance(*body);
    if (!receipt) co_return fail(std::move(receipt).error());
    if (auto verified = receipt->verify(ownerID_); !verified) co_return fail(std::move(verified).error());
    if (!receipt->matches(signerName, practiceName, documentHash)) co_return fail(legalError(kReceiptMismatchText));
    co_return std::move(receipt).value();
}

}  // namespace rizi::legal
