/*
 * Builds the consent form and the agreement from text resources, and checks, prints and converts
 * the receipt of an accepted agreement. Both documents start in loadPracticeDocument, whose
 * failure is passed on unchanged; then the names are filled in or appended. A receipt is read
 * through decodeReceiptReply or decodeReceipt, which share one field table and do not judge the
 * values: verify tests a receipt against itself and an account, matches against the agreement and
 * names at hand.
 */
#include "legal/practice_legal_documents.hpp"

#include "base/crypto.hpp"
#include "base/enum_table.hpp"
#include "base/json_fields.hpp"
#include "base/unicode.hpp"
#include "base/uuid.hpp"

namespace rizi::legal {
namespace {

using DocumentKind = PracticeLegalDocument::Kind;

struct PracticeKindNames {
    DocumentKind kind;
    std::string_view raw;
    std::string_view resource;
    std::string_view title;
};
// namesOf picks rows by position, so consent must stay first and baa second; kindFromRawValue
// searches by name and does not depend on the order.
constexpr PracticeKindNames kPracticeKinds[] = {
    {DocumentKind::consent, "consent", "ClientConsent", "Client Consent Form"},
    {DocumentKind::baa, "baa", "BusinessAssociateAgreement", "Business Associate Agreement"},
};

const PracticeKindNames& namesOf(DocumentKind kind) {
    return kind == DocumentKind::consent ? kPracticeKinds[0] : kPracticeKinds[1];
}

constexpr std::string_view kBlankName = "________________________";

// Texts compare as the user sees them: canonically equivalent spellings are the same name.
bool samePracticeText(std::string_view a, std::string_view b) {
    return a == b || unicode::nfc(a) == unicode::nfc(b);
}

// The search resumes behind the inserted value, so a value that contains the placeholder is not
// expanded again and the loop ends. The placeholder must not be empty, as an empty one matches
// everywhere.
void replacePlaceholder(std::string& text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// One table serves encoding and decoding, so renaming a member here changes the stored form, and
// receipts saved under the old name no longer decode.
constexpr auto kReceiptFields = json::fields<BAAReceipt>(
    json::required("accountId", &BAAReceipt::accountId), json::required("receiptId", &BAAReceipt::receiptId),
    json::required("version", &BAAReceipt::version), json::required("documentHash", &BAAReceipt::documentHash),
    json::required("documentText", &BAAReceipt::documentText), json::required("signerName", &BAAReceipt::signerName),
    json::required("practiceName", &BAAReceipt::practiceName), json::required("appVersion", &BAAReceipt::appVersion),
    json::required("acceptedAt", &BAAReceipt::acceptedAt));

}  // namespace
}  // namespace rizi::legal

namespace rizi::json {
template <>
struct Codec<legal::BAAReceipt> {
    static Json encode(const legal::BAAReceipt& receipt) { return legal::kReceiptFields.encode(receipt); }
    static legal::BAAReceipt decode(const Json& node, DecodeContext& context) {
        return legal::kReceiptFields.decode(node, context);
    }
};
}  // namespace rizi::json

namespace rizi::legal {

std::string_view PracticeLegalDocument::rawValue(Kind kind) {
    return namesOf(kind).raw;
}

std::optional<PracticeLegalDocument::Kind> PracticeLegalDocument::kindFromRawValue(std::string_view raw) {
    for (const auto& names : kPracticeKinds)
        if (names.raw == raw) return names.kind;
    return std::nullopt;
}

std::string_view PracticeLegalDocument::resourceName(Kind kind) {
    return namesOf(kind).resource;
}

std::string_view PracticeLegalDocument::title(Kind kind) {
    return namesOf(kind).title;
}

std::string PracticeLegalDocument::contractingParty(std::string_view signerName, std::string_view practiceName) {
    auto practice = unicode::trimmingWhitespaceAndNewlines(practiceName);
    return practice.empty() ? unicode::trimmingWhitespaceAndNewlines(signerName) : practice;
}

Result<PracticeLegalDocument, PracticeLegalError> PracticeLegalDocument::clientConsentForm(
    const LegalResourceReader& resources, std::string_view therapistName, std::string_view practiceName) {
    auto text = loadPracticeDocument(resources, resourceName(Kind::consent));
    if (!text) return fail(std::move(text).error());
    auto therapist = unicode::trimmingWhitespaceAndNewlines(therapistName);
    if (therapist.empty()) therapist = kBlankName;
    // With a therapist but no practice, both placeholders receive the therapist's name; the
    // underscores stand for the practice only when both names are blank.
    auto practice = contractingParty(therapistName, practiceName);
    if (practice.empty()) practice = kBlankName;
    replacePlaceholder(*text, "{{therapist}}", therapist);
    replacePlaceholder(*text, "{{practice}}", practice);
    return PracticeLegalDocument{Kind::consent, std::move(text).value()};
}

Result<PracticeLegalDocument, PracticeLegalError> PracticeLegalDocument::pendingAgreement(
    const LegalResourceReader& resources, std::string_view signerName, std::string_view practiceName) {
    auto text = loadPracticeDocument(resources, resourceName(Kind::baa));
    if (!text) return fail(std::move(text).error());
    auto document = std::move(text).value();
    document += "\nPractice: " + contractingParty(signerName, practiceName);
    document += "\nAuthorized signer: ";
    document += signerName;
    document += "\nStatus: Not yet accepted\n";
    return PracticeLegalDocument{Kind::baa, std::move(document)};
}

Result<std::string, PracticeLegalError> loadPracticeDocument(const LegalResourceReader& resources,
                                                             std::string_view name) {
    // Calling an empty std::function throws, so a reader that was not set counts as a missing
    // resource.
    auto bytes = resources ? resources(name) : std::nullopt;
    // A file that is not UTF-8 is as unusable as a missing one, and says so the same way.
    if (!bytes || !unicode::isWellFormedUtf8(*bytes))
        return fail(PracticeLegalError{std::string(kDocumentUnavailableText)});
    return std::move(*bytes);
}

// Nothing is normalized first: a changed line ending or another encoding of the same accented
// letter gives a different hash, unlike the name comparison in samePracticeText.
std::string practiceDocumentHash(std::string_view text) {
    return crypto::sha256HexString(crypto::sha256(text));
}

// Works on a copy, so documentText keeps its hash; the returned text, with the record added, no
// longer hashes to the value it prints.
PracticeLegalDocument BAAReceipt::acceptedDocument() const {
    std::string text = documentText;
    text += "\nElectronic acceptance record\nPractice: " + practiceName;
    text += "\nSigned electronically by: " + signerName;
    text += "\nAccepted (UTC): " + acceptedAt;
    text += "\nAccount: " + accountId;
    text += "\nReceipt: " + receiptId;
    text += "\nAgreement version: " + version;
    text += "\nDocument SHA-256: " + documentHash;
    return {PracticeLegalDocument::Kind::baa, std::move(text)};
}

Result<void, PracticeLegalError> BAAReceipt::verify(std::string_view accountID) const {
    // The hash comes last, so it is computed only when the other tests pass. It is compared
    // exactly: upper-case hexadecimal fails. The version is left to matches.
    const bool trusted = samePracticeText(accountId, accountID) && Uuid::parse(receiptId).has_value() &&
                         !acceptedAt.empty() && !practiceName.empty() && !signerName.empty() &&
                         documentHash == practiceDocumentHash(documentText);
    if (!trusted) return fail(PracticeLegalError{std::string(kReceiptUnverifiedText)});
    return {};
}

// Only the arguments are trimmed; the receipt's names must already be, as acceptBody sends them.
// With a blank practice the receipt has to name the signer as the practice.
bool BAAReceipt::matches(std::string_view signer, std::string_view practice, std::string_view hash) const {
    return version == kAgreementVersion && documentHash == hash &&
           samePracticeText(signerName, unicode::trimmingWhitespaceAndNewlines(signer)) &&
           samePracticeText(practiceName, PracticeLegalDocument::contractingParty(signer, practice));
}

Result<std::string, json::JsonError> encodeReceipt(const BAAReceipt& receipt) {
    return json::encodeText(receipt);
}

Result<BAAReceipt, json::JsonError> decodeReceipt(std::string_view text) {
    return json::decodeText<BAAReceipt>(text);
}

Result<BAAReceipt, json::JsonError> decodeReceiptReply(const json::Json& node) {
    return json::decode<BAAReceipt>(convertingFromSnakeCase(node));
}

json::Json convertingFromSnakeCase(const json::Json& node) {
    if (node.is_array()) {
        json::Json converted = json::Json::array();
        for (const auto& item : node) converted.push_back(convertingFromSnakeCase(item));
        return converted;
    }
    // Values that are neither arrays nor objects come back unchanged, so underscores inside the
    // agreement's text survive; only member names are rewritten.
    if (!node.is_object()) return node;
    json::Json converted = json::Json::object();
    for (const auto& [key, value] : node.items()) {
        // Leading and trailing underscores stay; each word after the first gets an upper-case
        // first letter.
        const auto first = key.find_first_not_of('_');
        const auto last = key.find_last_not_of('_');
        std::string name = key;
        // Only an underscore between the first and last other character counts. In "document_hash"
        // those are at 0 and 12 and the underscore at 8, so the name is rebuilt; in "_version_"
        // the next underscore is at 8, behind last at 7, so it stays. A name of underscores alone
        // stays too.
        if (first != std::string::npos && key.find('_', first) < last) {
            name = key.substr(0, first);
            bool upper = false;
            for (auto i = first; i <= last; ++i) {
                if (key[i] == '_') {
                    upper = true;
                    continue;
                }
                name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(key[i]))) : key[i];
                upper = false;
            }
            name += key.substr(last + 1);
        }
        // Two names that convert alike, such as "a_b" and "aB", share one member, and the one
        // visited later wins.
        converted[name] = convertingFromSnakeCase(value);
    }
    return converted;
}

}  // namespace rizi::legal
