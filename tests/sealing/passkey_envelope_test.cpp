/*
 * Checks the passkey envelope that carries a wrapped notebook key, from its JSON form to the
 * recovery of the key. The envelope tests start from the fixture's envelope and alter it, so a
 * refusal points at the alteration. Validation judges form and account without a key, while
 * opening needs the PRF key and the associated data built from the envelope's own fields. The
 * remaining tests pin which domain names are accepted and how two WebAuthn byte layouts are
 * handled.
 */
#include "sealing/passkey_envelope.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "base/encoding.hpp"
#include "envelope_fixture.hpp"

namespace rizi::sealing {
namespace {

const std::string kInvalidEnvelope(description(VaultError::invalidEnvelope));

using testing::sampleEnvelope;

TEST(PasskeyEnvelopeTest, OnlyEnvelopesOfOurFormAndAccountPassValidation) {
    struct Case {
        const char* name;
        std::function<void(VaultRecoveryEnvelope&)> change;
        // Expected from validate alone; decoding has to succeed for good and bad rows alike.
        bool valid;
    };
    // As made, the wrapped key is still empty and that passes: validation limits its length but
    // does not ask for one.
    const std::vector<Case> cases = {
        {"as made", [](auto&) {}, true},
        {"largest credential and wrapped key",
         [](auto& e) {
             // Both sizes sit on their upper limits; the rows with 1,025 and 256 bytes go one past
             // them.
             e.credentialID.assign(1024, 1);
             e.wrappedKey.assign(255, 2);
         },
         true},
        {"version 2", [](auto& e) { e.version = 2; }, false},
        {"another account", [](auto& e) { e.accountID = "account-2"; }, false},
        {"31-byte user", [](auto& e) { e.userID.resize(31); }, false},
        {"33-byte salt", [](auto& e) { e.salt.resize(33); }, false},
        {"empty credential", [](auto& e) { e.credentialID.clear(); }, false},
        {"1,025-byte credential", [](auto& e) { e.credentialID.assign(1025, 1); }, false},
        {"empty domain", [](auto& e) { e.domain.clear(); }, false},
        {"256-byte wrapped key", [](auto& e) { e.wrappedKey.assign(256, 2); }, false},
    };
    for (const auto& testCase : cases) {
        // A fresh envelope for each row keeps one change from carrying over into the next.
        auto envelope = sampleEnvelope();
        testCase.change(envelope);
        // Through the file's JSON, as the controller reads it.
        auto decoded = VaultRecoveryEnvelope::decode(json::Codec<VaultRecoveryEnvelope>::encode(envelope).dump());
        ASSERT_TRUE(decoded) << testCase.name;
        EXPECT_EQ(static_cast<bool>(decoded->validate("account-1")), testCase.valid) << testCase.name;
    }
    // Two members alone must already fail in decode, before validate could be asked.
    EXPECT_FALSE(VaultRecoveryEnvelope::decode(R"({"version":1,"accountID":"a"})")) << "every member is required";
}

TEST(PasskeyEnvelopeTest, TheWrappedKeyOpensOnlyWithThePrfKeyInsideItsOwnEnvelope) {
    const auto prfKey = crypto::SymmetricKey::generate();
    const auto notebookKey = crypto::SymmetricKey::generate();
    auto envelope = sampleEnvelope();
    // The text is authenticated along with the wrapped key, so a changed prefix, order or
    // separator would stop envelopes sealed earlier from opening. AQID is base64 for the
    // credential bytes 1, 2, 3. The wrapped key is not part of the text, which is why it can be
    // computed before sealing.
    EXPECT_EQ(envelope.associatedData(), "rizi-passkey-envelope-v1\naccount-1\nnotebook.example\nAQID\n" +
                                             encoding::base64Encode(envelope.userID) + "\n" +
                                             encoding::base64Encode(envelope.salt));
    envelope.wrappedKey = sealVaultData(notebookKey.bytes(), prfKey, envelope.associatedData());

    auto opened = envelope.openWrappedKey(prfKey);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(std::equal(opened->span().begin(), opened->span().end(), notebookKey.bytes().begin()));

    EXPECT_FALSE(envelope.openWrappedKey(crypto::SymmetricKey::generate())) << "another passkey's output";
    // The first five changes alter the associated data and the last one alters the sealed bytes;
    // either way authentication fails. The byte flips keep the lengths as they were, so no length
    // check can be what refuses them.
    const std::vector<std::function<void(VaultRecoveryEnvelope&)>> changes = {
        [](auto& e) { e.accountID = "account-2"; },
        [](auto& e) { e.domain = "other.example"; },
        [](auto& e) { e.credentialID[0] ^= 1; },
        [](auto& e) { e.userID[0] ^= 1; },
        [](auto& e) { e.salt[0] ^= 1; },
        [](auto& e) { e.wrappedKey.back() ^= 1; },
    };
    for (std::size_t index = 0; index < changes.size(); ++index) {
        auto changed = envelope;
        changes[index](changed);
        EXPECT_FALSE(changed.openWrappedKey(prfKey)) << "change " << index;
    }

    // A sealed value that is not a 32-byte key is not an envelope of ours.
    envelope.wrappedKey = sealVaultData(std::vector<std::uint8_t>(31, 1), prfKey, envelope.associatedData());
    // The seal itself opens, since key and associated data match; the 31-byte length is what leads
    // to invalidEnvelope.
    auto notAKey = envelope.openWrappedKey(prfKey);
    ASSERT_FALSE(notAKey);
    EXPECT_EQ(notAKey.error().description(), kInvalidEnvelope);
    envelope.wrappedKey.clear();
    EXPECT_FALSE(envelope.openWrappedKey(prfKey)) << "an empty wrapped key passes validation but never opens";
}

TEST(PasskeyEnvelopeTest, OnlyAPlainLowerCaseHostNameServesAsTheDomain) {
    EXPECT_EQ(validatedPasskeyDomain("notebook.rizi-divirur.example"), "notebook.rizi-divirur.example");
    EXPECT_EQ(validatedPasskeyDomain("a1.b2"), "a1.b2");
    // Unsuitable names are turned down, not repaired: a capital letter or a trailing space gives
    // no domain instead of a tidied one. A single label such as localhost and the reserved ending
    // .invalid are refused although their characters are fine.
    for (const std::optional<std::string>& rejected :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("Notebook.example"),
          std::optional<std::string>("notebook.example/path"), std::optional<std::string>("$(PASSKEY_DOMAIN)"),
          std::optional<std::string>("localhost"), std::optional<std::string>("notebook.invalid"),
          std::optional<std::string>("note_book.example"), std::optional<std::string>("notebook.example ")}) {
        EXPECT_EQ(validatedPasskeyDomain(rejected), std::nullopt) << rejected.value_or("<none>");
    }
}

TEST(PasskeyEnvelopeTest, PrfInputsAndAuthenticatorFlagsFollowWebAuthn) {
    // SHA-256("WebAuthn PRF" || 0x00 || 32 zero bytes), computed independently.
    EXPECT_EQ(encoding::hexEncode(hmacSecretSalt(std::vector<std::uint8_t>(32, 0))),
              "4f24c9221e0ed3b764b4558a0d880ecea08117d62f2bdc13ae2c6c3ea662e3a1");

    // Authenticator data is at least 37 bytes: a 32-byte hash, one flags byte at index 32 and a
    // 4-byte counter. Bit 0x01 means present and 0x04 verified, so 0x05 carries both.
    std::vector<std::uint8_t> data(37, 0);
    data[32] = 0x05;  // user present and user verified
    EXPECT_TRUE(authenticatorDataUserVerified(data));
    data[32] = 0x01;
    EXPECT_FALSE(authenticatorDataUserVerified(data)) << "present but not verified";
    // The flags byte is there with its bits set, so the missing last byte alone must cause the
    // refusal.
    std::vector<std::uint8_t> tooShort(36, 0xff);
    EXPECT_FALSE(authenticatorDataUserVerified(tooShort));
}

}  // namespace
}  // namespace rizi::sealing
