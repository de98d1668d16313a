/*
 * Checks the documents a practice signs and the receipt that proves an acceptance. Resource texts
 * are filled with the therapist's and practice's names to make a consent form or a pending
 * agreement. A receipt carries its own copy of the text with a hash: verify asks whether the
 * receipt is whole and belongs to the account, while matches asks whether it still fits the
 * current names and agreement. The last tests cover the stored JSON form and the renaming of reply
 * members. Most tests start from a fresh fitting receipt and change one thing.
 */
#include "legal/practice_legal_documents.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "base/crypto.hpp"
#include "practice_legal_texts.hpp"

namespace rizi::legal {
namespace {

using DocumentKind = PracticeLegalDocument::Kind;

// The returned reader owns the map through its capture, so it can outlive this call. std::less<>
// lets find take the string_view without building a string first, and an absent name gives
// nullopt.
LegalResourceReader resourcesOf(std::map<std::string, std::string, std::less<>> files) {
    return [files = std::move(files)](std::string_view name) -> std::optional<std::string> {
        const auto found = files.find(name);
        return found == files.end() ? std::nullopt : std::optional(found->second);
    };
}

// The consent text names the therapist twice, so a replacement that stopped at the first
// placeholder would fail the tests.
const LegalResourceReader kTexts = resourcesOf({
    {"BusinessAssociateAgreement", "Business Associate Agreement\n\nTerms.\n"},
    {"ClientConsent", "Client Consent\nBy {{therapist}} of {{practice}}; {{therapist}} again."},
});

// Each call returns a new receipt, so a test can change its copy without affecting another.
BAAReceipt fittingReceipt() {
    return testing::receiptFor("Business Associate Agreement\n\nTerms.\n");
}

TEST(PracticeLegalDocumentsTest, TheDocumentsAreMadeOutToTheContractingPartyAndTheSigner) {
    struct Case {
        std::string therapist, practice, consent, agreementTail;
    };
    // A blank practice falls back to the trimmed therapist name. If both are blank, the consent
    // form gets lines to write on, while the agreement leaves the practice empty. The signer's own
    // line feed is kept in the second case, which is why an empty line comes before the status
    // there.
    const std::vector<Case> cases = {
        {"Ana Ruiz", "Ruiz Therapy", "Client Consent\nBy Ana Ruiz of Ruiz Therapy; Ana Ruiz again.",
         "\nPractice: Ruiz Therapy\nAuthorized signer: Ana Ruiz\nStatus: Not yet accepted\n"},
        // A sole practitioner contracts under the own name, trimmed; the signer stays as typed.
        {"  Ana Ruiz \n", " ", "Client Consent\nBy Ana Ruiz of Ana Ruiz; Ana Ruiz again.",
         "\nPractice: Ana Ruiz\nAuthorized signer:   Ana Ruiz \n\nStatus: Not yet accepted\n"},
        {" ", "",
         "Client Consent\nBy ________________________ of ________________________; "
         "________________________ again.",
         "\nPractice: \nAuthorized signer:  \nStatus: Not yet accepted\n"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.therapist + "|" + entry.practice);
        const auto consent = PracticeLegalDocument::clientConsentForm(kTexts, entry.therapist, entry.practice);
        ASSERT_TRUE(consent);
        EXPECT_EQ(*consent, (PracticeLegalDocument{DocumentKind::consent, entry.consent}));
        const auto agreement = PracticeLegalDocument::pendingAgreement(kTexts, entry.therapist, entry.practice);
        ASSERT_TRUE(agreement);
        EXPECT_EQ(agreement->kind, DocumentKind::baa);
        EXPECT_EQ(agreement->text, "Business Associate Agreement\n\nTerms.\n" + entry.agreementTail);
    }
}

TEST(PracticeLegalDocumentsTest, AMissingOrUnreadableResourceMakesNoDocument) {
    // The first reader has no files at all. In the second, \xC3 opens a two-byte UTF-8 sequence
    // but \x28 cannot continue it, and \xFF never occurs in UTF-8, so both resources exist but
    // cannot be read as text.
    for (const auto& resources : {resourcesOf({}), resourcesOf({{"ClientConsent", "Client Consent\n\xC3\x28"},
                                                                {"BusinessAssociateAgreement", "\xFF"}})}) {
        const auto consent = PracticeLegalDocument::clientConsentForm(resources, "Ana", "");
        ASSERT_FALSE(consent);
        EXPECT_EQ(consent.error().message, "This document is unavailable. Please reopen or update Rizi Divirur.");
        EXPECT_FALSE(PracticeLegalDocument::pendingAgreement(resources, "Ana", ""));
    }
}

TEST(PracticeLegalDocumentsTest, TheShippedTextsHaveWhatTheDocumentsAndTheirPrintingRelyOn) {
    // Binary mode keeps line endings as they are in the file, which the checks for "\n" depend on.
    // A file that cannot be opened reads as an empty string and fails the checks below.
    const auto read = [](const char* name) {
        std::ifstream file(std::string(RIZI_LEGAL_RESOURCES_DIR) + "/" + name + ".txt", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    };
    const auto agreement = read("BusinessAssociateAgreement");
    const auto consent = read("ClientConsent");
    EXPECT_TRUE(agreement.starts_with("Business Associate Agreement\n"));
    EXPECT_TRUE(consent.starts_with("Client Consent\n"));
    // Without these two placeholders the form could not be made out to anyone, as the names are
    // filled in by replacing them.
    EXPECT_NE(consent.find("{{therapist}}"), std::string::npos);
    EXPECT_NE(consent.find("{{practice}}"), std::string::npos);
    // The client name line has to begin a paragraph of its own, so the blank line before it is
    // part of what is checked.
    EXPECT_NE(consent.find("\n\nClient name:"), std::string::npos);
    EXPECT_NE(agreement.find("PLACEHOLDER TEXT."), std::string::npos) << "the maker supplies the binding text";
    EXPECT_NE(consent.find("PLACEHOLDER TEXT."), std::string::npos) << "the maker supplies the binding text";
}

TEST(PracticeLegalDocumentsTest, AReceiptIsTrustedOnlyWhenWholeAndItsOwnTextHashesToItsHash) {
    // Pins the hash format to lower-case hexadecimal, the form a receipt's hash must have to be
    // accepted below.
    EXPECT_EQ(practiceDocumentHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const auto owner = fittingReceipt().accountId;
    // Each entry changes one field of a fitting receipt, and "fits" changes nothing as the
    // control. The names are also the keys of the two sets below, so renaming an entry means
    // renaming it there too.
    const std::vector<std::pair<std::string, std::function<void(BAAReceipt&)>>> cases = {
        {"fits", [](BAAReceipt&) {}},
        {"lower-case receipt id", [](BAAReceipt& r) { r.receiptId = "1f0e2d3c-4b5a-4968-8776-655443322110"; }},
        {"another version", [](BAAReceipt& r) { r.version = "2025-01-01.1"; }},
        {"another account", [](BAAReceipt& r) { r.accountId = "another"; }},
        {"receipt id not a UUID", [](BAAReceipt& r) { r.receiptId = "R-1"; }},
        {"no time", [](BAAReceipt& r) { r.acceptedAt.clear(); }},
        {"no practice", [](BAAReceipt& r) { r.practiceName.clear(); }},
        {"no signer", [](BAAReceipt& r) { r.signerName.clear(); }},
        {"one changed character", [](BAAReceipt& r) { r.documentText[0] = 'b'; }},
        {"upper-case hash",
         [](BAAReceipt& r) {
             // Digits are unaffected; the letters a to f change, so the value is the same number
             // but no longer the same text.
             for (auto& c : r.documentHash) c = static_cast<char>(std::toupper(c));
         }},
    };
    // The two checks are independent. A receipt for another version is still genuine, so it
    // verifies but does not match. One with no time or with a changed text fails verification, yet
    // matches, because matches does not look at those fields.
    const std::set<std::string> trusted = {"fits", "lower-case receipt id", "another version"};
    // Whether the receipt still fits looks only at the version, the hash and the names.
    const std::set<std::string> unfitting = {"another version", "no practice", "no signer", "upper-case hash"};
    const auto hash = fittingReceipt().documentHash;
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        // A new copy for each case keeps one change from carrying over into the next.
        auto receipt = fittingReceipt();
        change(receipt);
        const auto verified = receipt.verify(owner);
        EXPECT_EQ(verified.hasValue(), trusted.contains(name));
        if (!verified) {
            EXPECT_EQ(verified.error().message, kReceiptUnverifiedText);
        }
        EXPECT_EQ(receipt.matches("Ana Ruiz", "Ruiz Therapy", hash), !unfitting.contains(name));
    }
}

TEST(PracticeLegalDocumentsTest, AReceiptMatchesTheTrimmedNamesAndTheContractingParty) {
    const auto receipt = fittingReceipt();
    const auto hash = receipt.documentHash;
    EXPECT_TRUE(receipt.matches(" Ana Ruiz\n", "  Ruiz Therapy ", hash));
    // Another spelling is another name; the same name with its accent decomposed is the same.
    EXPECT_FALSE(receipt.matches("Ana Ruíz", "Ruiz Therapy", hash));
    auto accented = receipt;
    accented.signerName = "Jos\xC3\xA9";  // precomposed
    // The precomposed name has five bytes and the decomposed one six, so comparing bytes would
    // reject a signer whose keyboard writes accents the other way.
    EXPECT_TRUE(accented.matches("Jose\xCC\x81", "Ruiz Therapy", hash));
    EXPECT_FALSE(receipt.matches("ana ruiz", "Ruiz Therapy", hash));
    // The hash passed in stands for the agreement now in force, so a receipt for a different text
    // no longer fits even when both names do.
    EXPECT_FALSE(receipt.matches("Ana Ruiz", "Ruiz Therapy", practiceDocumentHash("other")));
    auto sole = receipt;
    sole.practiceName = "Ana Ruiz";
    // With the practice left blank, the trimmed signer name takes its place, just as when the
    // documents are made out, so the sole practitioner's receipt still fits.
    EXPECT_TRUE(sole.matches("Ana Ruiz ", "", hash));
}

TEST(PracticeLegalDocumentsTest, TheAcceptedAgreementEndsInItsAcceptanceRecord) {
    // The record is appended to the text stored in the receipt, not to a resource, so the result
    // shows what was accepted even after the shipped text changes. The app version is held in the
    // receipt but not printed.
    EXPECT_EQ(fittingReceipt().acceptedDocument(),
              (PracticeLegalDocument{DocumentKind::baa,
                                     "Business Associate Agreement\n\nTerms.\n"
                                     "\nElectronic acceptance record\nPractice: Ruiz Therapy"
                                     "\nSigned electronically by: Ana Ruiz\nAccepted (UTC): 2026-10-09T14:03:00Z"
                                     "\nAccount: 8d3f2a61-4c7e-4b1a-9f0e-2a6c5d7e9b14"
                                     "\nReceipt: 1F0E2D3C-4B5A-4968-8776-655443322110"
                                     "\nAgreement version: 2026-10-08.1\nDocument SHA-256: " +
                                         fittingReceipt().documentHash}));
}

TEST(PracticeLegalDocumentsTest, TheStoredReceiptReadsBackAndNeedsAllNineTextMembers) {
    const auto receipt = fittingReceipt();
    const auto text = encodeReceipt(receipt);
    ASSERT_TRUE(text);
    // The members are written in a fixed order, starting with the account.
    EXPECT_TRUE(text->starts_with(R"({"accountId":"8d3f2a61-4c7e-4b1a-9f0e-2a6c5d7e9b14","receiptId":)"));
    EXPECT_EQ(decodeReceipt(*text).value(), receipt);
    auto node = json::parse(*text).value();
    node["extra"] = 1;
    EXPECT_EQ(decodeReceipt(node.dump()).value(), receipt) << "other members are ignored";
    // Three of the nine members stand for the rest. Each is tried once removed and once as a
    // number, since a value of the wrong type must be refused like an absent one.
    for (const auto* member : {"accountId", "acceptedAt", "documentText"}) {
        SCOPED_TRACE(member);
        auto missing = json::parse(*text).value();
        missing.erase(member);
        EXPECT_FALSE(decodeReceipt(missing.dump()));
        auto number = json::parse(*text).value();
        number[member] = 5;
        EXPECT_FALSE(decodeReceipt(number.dump()));
    }
}

TEST(PracticeLegalDocumentsTest, ReplyMemberNamesAreReadFromSnakeCase) {
    const auto node = json::parse(R"({"document_hash":"h","_private_key_":1,"alreadyCamel":2,"a__b":3,
                                       "receipt":{"account_id":"x","signer_name":"y"},"list":[{"app_version":"1"}]})")
                          .value();
    // Underscores at either end of a name stay and a run of inner ones collapses, so
    // "_private_key_" becomes "_privateKey_" and "a__b" becomes "aB". Objects inside objects and
    // lists are converted too, while values are left alone.
    EXPECT_EQ(convertingFromSnakeCase(node).dump(),
              R"({"documentHash":"h","_privateKey_":1,"alreadyCamel":2,"aB":3,)"
              R"("receipt":{"accountId":"x","signerName":"y"},"list":[{"appVersion":"1"}]})");
}

}  // namespace
}  // namespace rizi::legal
