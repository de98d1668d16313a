#pragma once

// The practice's two documents: the business associate agreement it accepts with the maker
// and the client consent form it hands its clients, made from the program's text resources
// and the therapist profile's names; and the receipt of an accepted agreement with the two
// checks that decide whether it can be trusted (`verify`) and whether it still fits the
// agreement and names in front of the user (`matches`).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace rizi::legal {

// The agreement version an acceptance sends and a fitting receipt carries; the content is
// pinned separately by the document hash.
inline constexpr std::string_view kAgreementVersion = "2026-10-08.1";
inline constexpr std::string_view kReceiptKey = "rerurud.baa.receipt";

// Its sentence is what the user reads. Most come from this folder; the kind tells apart the
// sign-in's own refusal and a cause passed on from below (the network, a reply that does not
// decode, the preferences), which keep their own sentences.
struct PracticeLegalError {
    enum class Kind { legal, notAuthenticated, passedOn };
    std::string message;
    Kind kind = Kind::legal;
    friend bool operator==(const PracticeLegalError&, const PracticeLegalError&) = default;
};

inline constexpr std::string_view kDocumentUnavailableText =
    "This document is unavailable. Please reopen or update Rizi Divirur.";
inline constexpr std::string_view kReceiptUnverifiedText =
    "The agreement receipt could not be verified. Please try again.";

// The bytes of a text resource of the program by its name ("BusinessAssociateAgreement"),
// nothing when there is none. The views read them from the program's own resources.
using LegalResourceReader = std::function<std::optional<std::string>(std::string_view name)>;

struct PracticeLegalDocument {
    enum class Kind { consent, baa };

    Kind kind = Kind::consent;
    std::string text;

    friend bool operator==(const PracticeLegalDocument&, const PracticeLegalDocument&) = default;

    // "consent", "baa": the document's identity.
    [[nodiscard]] static std::string_view rawValue(Kind kind);
    [[nodiscard]] static std::optional<Kind> kindFromRawValue(std::string_view raw);
    // "ClientConsent", "BusinessAssociateAgreement".
    [[nodiscard]] static std::string_view resourceName(Kind kind);
    // "Client Consent Form", "Business Associate Agreement".
    [[nodiscard]] static std::string_view title(Kind kind);

    // The trimmed practice name, or the trimmed signer name when that is empty.
    [[nodiscard]] static std::string contractingParty(std::string_view signerName, std::string_view practiceName);
    // The consent resource with "{{therapist}}" and "{{practice}}" filled in (a blank line of
    // underscores for a name not given).
    [[nodiscard]] static Result<PracticeLegalDocument, PracticeLegalError> clientConsentForm(
        const LegalResourceReader& resources, std::string_view therapistName, std::string_view practiceName);
    // The agreement resource followed by the practice, the signer and "Status: Not yet accepted".
    [[nodiscard]] static Result<PracticeLegalDocument, PracticeLegalError> pendingAgreement(
        const LegalResourceReader& resources, std::string_view signerName, std::string_view practiceName);
};

// The text of a resource: the unavailable sentence when it is missing or not UTF-8.
[[nodiscard]] Result<std::string, PracticeLegalError> loadPracticeDocument(const LegalResourceReader& resources,
                                                                           std::string_view name);
// SHA-256 of the text's UTF-8 bytes exactly as passed, as lower-case hexadecimal.
[[nodiscard]] std::string practiceDocumentHash(std::string_view text);

struct BAAReceipt {
    std::string accountId;
    std::string receiptId;
    std::string version;
    std::string documentHash;
    std::string documentText;
    std::string signerName;
    std::string practiceName;
    std::string appVersion;
    std::string acceptedAt;  // written by the service; shown as it stands, never parsed

    friend bool operator==(const BAAReceipt&, const BAAReceipt&) = default;

    // The accepted text followed by its electronic acceptance record.
    [[nodiscard]] PracticeLegalDocument acceptedDocument() const;
    // Belongs to `accountID`, has a UUID receipt identifier, a time, a practice and a signer,
    // and its text hashes to its hash; otherwise the one unverified sentence.
    [[nodiscard]] Result<void, PracticeLegalError> verify(std::string_view accountID) const;
    // Carries the current version and `documentHash`, and names the trimmed signer and the
    // contracting party of these names.
    [[nodiscard]] bool matches(std::string_view signerName, std::string_view practiceName,
                               std::string_view documentHash) const;
};

// The stored form: one object of the nine members named as the fields, all text, all required.
[[nodiscard]] Result<std::string, json::JsonError> encodeReceipt(const BAAReceipt& receipt);
[[nodiscard]] Result<BAAReceipt, json::JsonError> decodeReceipt(std::string_view text);
// A receipt in a reply of the legal service, whose member names are snake case.
[[nodiscard]] Result<BAAReceipt, json::JsonError> decodeReceiptReply(const json::Json& node);
// Member names of a reply read as the service's snake case: "document_hash" is "documentHash";
// a name already in lower camel case stays. Nested objects are converted too.
[[nodiscard]] json::Json convertingFromSnakeCase(const json::Json& node);

}  // namespace rizi::legal
