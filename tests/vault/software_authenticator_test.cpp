/*
 * Sends real libfido2 assertion requests to the software key and compares the library's view of
 * the answer with what the key recorded. Each test builds a key, opens a device from it and passes
 * the request from `request` to `fido_dev_get_assert`. The status is checked first, and the
 * answer's fields are read after a success. The device is declared after its key, so it is
 * released first, as the key's destructor requires. The expected hmac-secret output and public key
 * come from the key itself.
 */
#include "software_authenticator.hpp"

#include <fido.h>
#include <fido/es256.h>
#include <gtest/gtest.h>

#include <thread>

namespace rizi::vault::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kDomain = "notebook.example";
const Bytes kCredential = {1, 2, 3};
const Bytes kUser(32, 7);
const Bytes kSalt(32, 9);
const Bytes kClientDataHash(32, 5);
// The UV bit (bit 2) of the flags byte in WebAuthn authenticator data.
constexpr std::uint8_t kUserVerifiedFlag = 0x04;

struct AssertRelease {
    // libfido2 takes the address of the pointer and nulls it; here that is only this call's own
    // copy.
    void operator()(fido_assert_t* assertion) const noexcept { fido_assert_free(&assertion); }
};
using FidoAssert = std::unique_ptr<fido_assert_t, AssertRelease>;

// Asked as the vault asks: its credential only, the person verified, with hmac-secret.
FidoAssert request(const std::string& domain) {
    // The checks are EXPECT because an ASSERT needs a function that returns void; a failed setter
    // therefore still yields a request.
    FidoAssert assertion(fido_assert_new());
    EXPECT_EQ(fido_assert_set_rp(assertion.get(), domain.c_str()), FIDO_OK);
    EXPECT_EQ(fido_assert_set_clientdata_hash(assertion.get(), kClientDataHash.data(), kClientDataHash.size()),
              FIDO_OK);
    EXPECT_EQ(fido_assert_allow_cred(assertion.get(), kCredential.data(), kCredential.size()), FIDO_OK);
    // A PIN-only key refuses this option, yet the row that gives the PIN passes: with a PIN the
    // library sends its authentication in place of "uv".
    EXPECT_EQ(fido_assert_set_uv(assertion.get(), FIDO_OPT_TRUE), FIDO_OK);
    EXPECT_EQ(fido_assert_set_extensions(assertion.get(), FIDO_EXT_HMAC_SECRET), FIDO_OK);
    EXPECT_EQ(fido_assert_set_hmac_salt(assertion.get(), kSalt.data(), kSalt.size()), FIDO_OK);
    return assertion;
}

// A null pointer, for a field the answer lacks, becomes an empty vector, so callers can compare
// without a separate check.
Bytes bytesOf(const unsigned char* data, std::size_t length) {
    return data == nullptr ? Bytes() : Bytes(data, data + length);
}

TEST(SoftwareAuthenticatorTest, LibfidoReadsWhatTheKeyIsMadeToAnswer) {
    struct Case {
        const char* name;
        SoftwareAuthenticator::Behaviour behaviour;
        const char* pin;
        std::string domain;
        int status;
        bool verified;
    };
    // Rows that end in an error leave out `verified`; it becomes false and is not read, because
    // the loop moves on after the status.
    const std::vector<Case> cases = {
        {"verifying by itself", {}, nullptr, kDomain, FIDO_OK, true},
        {"with its PIN", {.pin = "2468"}, "2468", kDomain, FIDO_OK, true},
        {"a PIN-only key asked to verify by itself", {.pin = "2468"}, nullptr, kDomain, FIDO_ERR_UNSUPPORTED_OPTION},
        {"another domain", {}, nullptr, "other.example", FIDO_ERR_NO_CREDENTIALS},
        {"not verifying", {.userVerified = false}, nullptr, kDomain, FIDO_OK, false},
        {"no hmac-secret output", {.answerHmacSecret = false}, nullptr, kDomain, FIDO_OK, true},
        {"another credential and user",
         {.answeredCredentialID = Bytes{9}, .answeredUserID = Bytes(32, 8)},
         nullptr,
         kDomain,
         FIDO_OK,
         true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new key for each row, so `pinUsed` and the recorded request cannot come from the row
        // before.
        SoftwareAuthenticator key(kDomain, kCredential, kUser, testCase.behaviour);
        const FidoDevice device = key.open();
        ASSERT_NE(device, nullptr);
        const auto assertion = request(testCase.domain);
        ASSERT_EQ(fido_dev_get_assert(device.get(), assertion.get(), testCase.pin), testCase.status);
        const auto seen = key.seen();
        // Checked for refused requests too: the key records what it was asked before it turns the
        // request down.
        EXPECT_EQ(seen.rpID, testCase.domain);
        EXPECT_EQ(seen.allowList, std::vector<Bytes>{kCredential});
        // A refused request has no assertion at index 0 to read.
        if (testCase.status != FIDO_OK) continue;
        EXPECT_EQ(seen.pinUsed, testCase.pin != nullptr);

        const bool verified = (fido_assert_flags(assertion.get(), 0) & kUserVerifiedFlag) != 0;
        EXPECT_EQ(verified, testCase.verified);
        const auto expected = key.hmacSecret(kSalt);
        const Bytes output =
            bytesOf(fido_assert_hmac_secret_ptr(assertion.get(), 0), fido_assert_hmac_secret_len(assertion.get(), 0));
        if (testCase.behaviour.answerHmacSecret) {
            // Comparing the two booleans checks both directions: a verified answer must equal the
            // expected output, an unverified one must differ from it.
            EXPECT_EQ(output == Bytes(expected.begin(), expected.end()), testCase.verified)
                << "an unverified answer comes from another secret";
        } else {
            EXPECT_TRUE(output.empty());
        }
        // The library reports what the key answered, even credential {9} when the request allowed
        // only {1, 2, 3}.
        EXPECT_EQ(bytesOf(fido_assert_id_ptr(assertion.get(), 0), fido_assert_id_len(assertion.get(), 0)),
                  testCase.behaviour.answeredCredentialID.value_or(kCredential));
        EXPECT_EQ(bytesOf(fido_assert_user_id_ptr(assertion.get(), 0), fido_assert_user_id_len(assertion.get(), 0)),
                  testCase.behaviour.answeredUserID.value_or(kUser));

        // The unverified row and the one without hmac-secret output lack something the request
        // asked for, so the library's check would refuse them.
        if (testCase.verified && testCase.behaviour.answerHmacSecret) {
            // libfido2's own check: the domain's hash, the UV flag, the extension and the signature.
            const auto publicKey = key.credentialPublicKey();
            es256_pk_t* pk = es256_pk_new();
            ASSERT_EQ(es256_pk_from_ptr(pk, publicKey.data(), publicKey.size()), FIDO_OK);
            EXPECT_EQ(fido_assert_verify(assertion.get(), 0, COSE_ES256, pk), FIDO_OK);
            es256_pk_free(&pk);
        }
    }
}

TEST(SoftwareAuthenticatorTest, AWrongPinIsRefusedAndTheRightOneStillWorks) {
    SoftwareAuthenticator key(kDomain, kCredential, kUser, {.pin = "2468"});
    // Both PINs go to the same key, the wrong one first, so the second round shows that the
    // refusal left it usable. The count below covers both rounds.
    for (const auto& [pin, status] : {std::pair{"1357", FIDO_ERR_PIN_INVALID}, std::pair{"2468", FIDO_OK}}) {
        SCOPED_TRACE(pin);
        const FidoDevice device = key.open();
        ASSERT_NE(device, nullptr);
        const auto assertion = request(kDomain);
        EXPECT_EQ(fido_dev_get_assert(device.get(), assertion.get(), pin), status);
    }
    EXPECT_EQ(key.seen().assertions, 1) << "a wrong PIN never reaches the assertion";
}

TEST(SoftwareAuthenticatorTest, ACancelFromAnotherThreadEndsAHeldAssertion) {
    SoftwareAuthenticator key(kDomain, kCredential, kUser, {.holdUntilCancelled = true});
    const FidoDevice device = key.open();
    ASSERT_NE(device, nullptr);
    const auto assertion = request(kDomain);
    int status = FIDO_OK;
    // The held assertion blocks its thread, so it needs one of its own. `status` is written there
    // and read only after the join.
    std::thread asking([&] { status = fido_dev_get_assert(device.get(), assertion.get(), nullptr); });
    // Without this wait the cancel could go out before the key holds an assertion to cancel.
    key.waitForAssertionRequest();
    EXPECT_FALSE(key.seen().cancelled);
    EXPECT_EQ(fido_dev_cancel(device.get()), FIDO_OK);
    asking.join();
    EXPECT_EQ(status, FIDO_ERR_KEEPALIVE_CANCEL);
    EXPECT_TRUE(key.seen().cancelled);
}

}  // namespace
}  // namespace rizi::vault::testing
