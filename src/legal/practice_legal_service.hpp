#pragma once

// The client of the maker's account service for the business associate agreement: which
// agreement version is current and whether the account accepted it ("auth/legal/baa/status"),
// and recording an acceptance ("auth/legal/baa/accept"). Every receipt it hands back has been
// verified for the account it acts for; an accepted one also matches what the user reviewed.
// It keeps nothing: the caller stores the receipt. Each call uses an HTTPS client of its own,
// dropped when the call ends.

#include <optional>
#include <string>
#include <string_view>

#include "base/http_client.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "legal/practice_legal_documents.hpp"

namespace rizi::legal {

inline constexpr std::string_view kLegalServiceUnavailableText =
    "The agreement service is unavailable. Please try again later.";
inline constexpr std::string_view kAgreementChangedText =
    "The agreement has changed. Reopen Settings or update Rizi Divirur before accepting.";
inline constexpr std::string_view kAcceptanceUnconfirmedText =
    "The agreement service could not confirm acceptance. Please try again. No acceptance is shown until it is "
    "confirmed.";
inline constexpr std::string_view kReceiptMismatchText =
    "The saved agreement does not match the document you reviewed.";
inline constexpr std::string_view kNotAuthenticatedText = "You are not authenticated. Please log in.";

// What the service needs of the signed-in account, implemented above this layer by the sign-in.
class PracticeLegalAccount {
public:
    virtual ~PracticeLegalAccount() = default;
    // A bearer token that is valid now; a failure carries the sign-in's own sentence.
    [[nodiscard]] virtual Task<Result<std::string, PracticeLegalError>> accessToken() = 0;
    // The identifier of the account signed in now, nothing when nobody is.
    [[nodiscard]] virtual std::optional<std::string> signedInAccountID() const = 0;
};

class PracticeLegalService final {
public:
    struct Status {
        std::string version;
        std::string documentHash;
        std::optional<BAAReceipt> receipt;
    };

    struct Configuration {
        // An https origin of the account service, whose host ends with `gatewayDomainSuffix`.
        std::string baseURL;
        std::string gatewayDomainSuffix;  // begins with a dot
        std::string appVersion;           // sent with an acceptance
        http::ClientOptions clientOptions;
    };

    PracticeLegalService(PracticeLegalAccount& account, std::string ownerID, Configuration configuration);

    // The current agreement and this account's receipt, verified, when the service holds one.
    [[nodiscard]] Task<Result<Status, PracticeLegalError>> status();
    // Records the acceptance of the agreement whose text hashes to `documentHash`. Every attempt
    // from one reading sends the same `requestID`.
    [[nodiscard]] Task<Result<BAAReceipt, PracticeLegalError>> accept(std::string signerName, std::string practiceName,
                                                                      std::string documentHash, Uuid requestID);

    // The accept body: "version", "document_hash", "practice_name", "signer_name", "request_id",
    // "agreed", "app_version".
    [[nodiscard]] static json::Json acceptBody(std::string_view signerName, std::string_view practiceName,
                                               std::string_view documentHash, const Uuid& requestID,
                                               std::string_view appVersion);
    // A status reply's body, member names in snake case; a missing or null receipt is none.
    [[nodiscard]] static Result<Status, PracticeLegalError> decodeStatus(std::string_view body);
    [[nodiscard]] static Result<BAAReceipt, PracticeLegalError> decodeAcceptance(std::string_view body);

private:
    [[nodiscard]] Task<Result<std::string, PracticeLegalError>> post(std::string endpoint, json::Json body);
    [[nodiscard]] bool ownerIsSignedIn() const;

    PracticeLegalAccount& account_;
    std::string ownerID_;
    Configuration configuration_;
};

}  // namespace rizi::legal
