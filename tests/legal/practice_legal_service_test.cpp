/*
 * Runs the legal service client against a fake account service, from the signed-in account to the
 * reply. The fixture signs in once per test; each call then builds a new client, starts its task
 * on the manual executor and drives that executor until the task is done. Some tests let the fake
 * answer from its own state, others script a reply to reach a particular refusal. Receipts that
 * come back are checked first for being genuine and then, on acceptance, for fitting what was
 * sent.
 */
#include "legal/practice_legal_service.hpp"

#include <gtest/gtest.h>

#include "practice_legal_fixture.hpp"

namespace rizi::legal {
namespace {

using testing::kSubject;

class PracticeLegalServiceTest : public ::testing::Test {
public:
    PracticeLegalServiceTest() {
        clock.drive(main);
        testing::signIn(fake, main, clock, account);
    }

    // Nothing runs on the manual executor by itself, so this pumps it until the task finishes. It
    // uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    template <class T>
    T finish(const TaskHandle<T>& handle) {
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }
    PracticeLegalService service(std::string base = account::accountGatewayOrigin()) {
        return std::move(*testing::serviceFor(account, kSubject, fake, std::move(base)));
    }
    // The client is a named local so that it outlives the task, which finish runs to its end
    // before returning. The hash sent is the one of the shipped agreement, whatever the fake
    // currently holds.
    Result<BAAReceipt, PracticeLegalError> accept(std::string signer, std::string practice, Uuid request) {
        auto legal = service();
        return finish(spawn(main, legal.accept(std::move(signer), std::move(practice), hash, request)));
    }
    Result<PracticeLegalService::Status, PracticeLegalError> status() {
        auto legal = service();
        return finish(spawn(main, legal.status()));
    }
    void scriptReply(const std::string& path, int code, const std::string& body) {
        fake.script({.method = "POST", .path = path, .status = code, .body = body});
    }
    // Builds a reply in the service's snake_case names. The hash is computed from the given text,
    // so the receipt is consistent in itself; a test that needs a broken one changes a member
    // afterwards.
    static std::string receiptJSON(const std::string& accountID, const std::string& text) {
        nlohmann::ordered_json receipt = {{"account_id", accountID},
                                          {"receipt_id", "1F0E2D3C-4B5A-4968-8776-655443322110"},
                                          {"version", "2026-10-08.1"},
                                          {"document_hash", practiceDocumentHash(text)},
                                          {"document_text", text},
                                          {"signer_name", "Ana Ruiz"},
                                          {"practice_name", "Ruiz Therapy"},
                                          {"app_version", "1.4"},
                                          {"accepted_at", "2026-10-09T14:03:00Z"}};
        return receipt.dump();
    }

    ManualExecutor main;
    FakeClock clock;
    rizi::testing::FakeServices fake;
    testing::TestAccount account;
    // The text must be declared before the hash, because members are initialised in declaration
    // order and the hash is computed from it.
    const std::string text = testing::shippedResource("BusinessAssociateAgreement").value();
    const std::string hash = practiceDocumentHash(text);
};

TEST_F(PracticeLegalServiceTest, AnAcceptanceSendsItsBodyAndComesBackAsAReceiptTheStatusThenHolds) {
    const auto none = status();
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_EQ(none->version, "2026-10-08.1");
    EXPECT_EQ(none->documentHash, hash);
    EXPECT_FALSE(none->receipt);

    // Written in upper case here on purpose: the request body below has to carry it in lower case.
    const auto request = Uuid::parse("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9").value();
    const auto receipt = accept("  Ana Ruiz\n", "", request);
    ASSERT_TRUE(receipt) << receipt.error().message;
    EXPECT_EQ(receipt->signerName, "Ana Ruiz");
    EXPECT_EQ(receipt->practiceName, "Ana Ruiz");
    EXPECT_EQ(receipt->documentText, text);
    EXPECT_EQ(receipt->accountId, kSubject);

    // The log is taken before any further call, so entry 0 is the status request and entry 1 the
    // acceptance. The sign-in in the constructor does not appear in it.
    const auto log = fake.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1]["path"], "/auth/legal/baa/accept");
    // The body is compared as text, which also pins the order of its members. Both names are sent
    // trimmed, and the blank practice has already become the signer's name.
    EXPECT_EQ(log[1]["body"], R"({"version":"2026-10-08.1","document_hash":")" + hash +
                                  R"(","practice_name":"Ana Ruiz","signer_name":"Ana Ruiz",)"
                                  R"("request_id":"0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9","agreed":true,)"
                                  R"("app_version":"1.4"})");
    EXPECT_EQ(log[0]["body"], "{}");

    const auto again = accept("Ana Ruiz", "", request);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *receipt) << "one reading's retries get its one receipt";
    const auto held = status();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->receipt, *receipt);
}

TEST_F(PracticeLegalServiceTest, TheServicesRefusalsAndUntrustedReceiptsBecomeTheirSentences) {
    const auto request = Uuid::random();
    // The fake now holds an amended agreement, so the hash the client sends is no longer the
    // current one.
    fake.setState({{"baa", {{"document_text", text + "Amended.\n"}}}});
    EXPECT_EQ(accept("Ana Ruiz", "", request).error().message, kAgreementChangedText);
    fake.setState({{"baa", {{"document_text", text}}}});

    // 201 and 204 are success codes in HTTP, yet an acceptance answered with them is unconfirmed,
    // just like a 500 or a 401.
    for (const int code : {201, 204, 500, 401}) {
        SCOPED_TRACE(code);
        scriptReply("/auth/legal/baa/accept", code, "{}");
        EXPECT_EQ(accept("Ana Ruiz", "", request).error().message, kAcceptanceUnconfirmedText);
    }
    scriptReply("/auth/legal/baa/status", 200,
                R"({"version":"2026-10-08.1","document_hash":"h","receipt":)" + receiptJSON("another", text) + "}");
    EXPECT_EQ(status().error().message, kReceiptUnverifiedText) << "a receipt of another account";
    // This receipt hashes its own text correctly and so verifies; it is refused because its hash
    // differs from the one that was sent.
    scriptReply("/auth/legal/baa/accept", 200, R"({"receipt":)" + receiptJSON(kSubject, text + "x") + "}");
    EXPECT_EQ(accept("Ana Ruiz", "Ruiz Therapy", request).error().message, kReceiptMismatchText)
        << "the service's text is not what was reviewed";
    auto damaged = nlohmann::ordered_json::parse(receiptJSON(kSubject, text));
    // Here the hash is still the one that was sent, but the text was changed after hashing.
    // Matching alone would let it through, so verification has to catch it.
    damaged["document_text"] = text + "x";
    scriptReply("/auth/legal/baa/accept", 200, R"({"receipt":)" + damaged.dump() + "}");
    EXPECT_EQ(accept("Ana Ruiz", "Ruiz Therapy", request).error().message, kReceiptUnverifiedText);
    scriptReply("/auth/legal/baa/accept", 200, R"({"receipt":)" + receiptJSON(kSubject, text) + "}");
    // Trimming affects the ends of a name, so the doubled space inside makes it a different name.
    EXPECT_EQ(accept("Ana  Ruiz", "Ruiz Therapy", request).error().message, kReceiptMismatchText)
        << "another spelling of the signer";
    scriptReply("/auth/legal/baa/status", 200, R"({"version":"2026-10-08.1","document_hash":"h","receipt":null})");
    EXPECT_FALSE(status().value().receipt);
    // An explicit null receipt means nothing was accepted yet, but a reply lacking both the hash
    // and the receipt member is an error.
    scriptReply("/auth/legal/baa/status", 200, R"({"version":"2026-10-08.1"})");
    EXPECT_EQ(status().error().kind, PracticeLegalError::Kind::passedOn);
}

TEST_F(PracticeLegalServiceTest, AnAccountThatSignsOutWhileAskedGetsNothingWhateverTheServiceSaid) {
    // The first question for the account raises the count to 1 and is answered; the second raises
    // it to 2, above the limit, and gets nullopt.
    account.signOutAfter = 1;  // signed in when the request leaves, gone when the reply is in
    const auto refused = accept("Ana Ruiz", "", Uuid::random());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, PracticeLegalError::Kind::notAuthenticated);
    EXPECT_EQ(refused.error().message, "You are not authenticated. Please log in.");
    EXPECT_EQ(fake.log().size(), 1u) << "the service did answer";
}

TEST_F(PracticeLegalServiceTest, AnUnusableServiceAddressFailsBeforeAnyTokenIsAsked) {
    // The first has a fitting host but not https, the second a foreign host, the third the
    // expected domain in the middle of the host instead of at its end, and the last does not parse
    // as an address.
    for (const auto* base : {"http://k3m9x2q7w1.execute-api.us-east-1.amazonaws.com", "https://legal.example.com",
                             "https://amazonaws.com.example.org", "not an address"}) {
        SCOPED_TRACE(base);
        auto legal = service(base);
        const auto result = finish(spawn(main, legal.status()));
        EXPECT_EQ(result.error().message, kLegalServiceUnavailableText);
    }
    // Checked after all four rounds. The fixture's sign-in stores the token directly, so it adds
    // nothing to this counter.
    EXPECT_EQ(account.tokenRequests, 0);
    EXPECT_TRUE(fake.log().empty());
}

}  // namespace
}  // namespace rizi::legal
