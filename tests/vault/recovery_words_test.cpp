/*
 * Checks how recovery words stand for 32 bytes of entropy and how an envelope keeps a notebook key
 * behind them. The data runs from entropy to words, to a phrase as a person types it, and back to
 * the same entropy. Sealing takes the entropy while opening takes the phrase, so the envelope
 * tests cross that conversion too. Where the format must stay fixed, expected values come from
 * outside: phrases for known entropy, a known public key, written fixtures and an envelope made by
 * a Python script.
 */
#include "vault/recovery_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/encoding.hpp"
#include "sealing/passkey_envelope.hpp"
#include "support/shell.hpp"

namespace rizi::vault {
namespace {

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

TEST(RecoveryWordsTest, PublishedVectorsForTwoHundredFiftySixBits) {
    // Each vector is one byte repeated 32 times. The 256 bits and 8 checksum bits make 264, or 24
    // words of 11 bits. With 0x00 the first 23 words are number 0, "abandon"; the last holds 3
    // entropy bits and the checksum, which makes it "art".
    struct Vector {
        std::uint8_t fill;
        const char* words;
    };
    const Vector vectors[] = {
        {0x00,
         "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
         "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art"},
        {0x7f,
         "legal winner thank year wave sausage worth useful legal winner thank year wave sausage worth useful legal "
         "winner thank year wave sausage worth title"},
        {0x80,
         "letter advice cage absurd amount doctor acoustic avoid letter advice cage absurd amount doctor acoustic "
         "avoid letter advice cage absurd amount doctor acoustic bless"},
        {0xff, "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote"},
    };
    // Eleven bits select one of 2048 words, so a list of another size would not fit the scheme.
    ASSERT_EQ(recoveryWordList().size(), 2048u);
    EXPECT_EQ(recoveryWordList().front(), "abandon");
    EXPECT_EQ(recoveryWordList().back(), "zoo");
    for (const auto& vector : vectors) {
        const std::vector<std::uint8_t> entropy(32, vector.fill);
        auto words = NotebookRecoveryEnvelope::recoveryWords(entropy);
        ASSERT_TRUE(words);
        EXPECT_EQ(joined(words.value()), vector.words);
        // Reads the published phrase, not the words just made, so a matching mistake in both
        // directions cannot pass.
        auto back = NotebookRecoveryEnvelope::recoveryEntropy(vector.words);
        ASSERT_TRUE(back);
        EXPECT_TRUE(std::equal(entropy.begin(), entropy.end(), back->span().begin()));
    }
}

TEST(RecoveryWordsTest, TypedOrPastedPhrasesAndRefusals) {
    const std::vector<std::uint8_t> entropy = crypto::randomBytes(32);
    const auto words = NotebookRecoveryEnvelope::recoveryWords(entropy).value();
    std::string pasted = "\n  ";
    for (const auto& word : words) pasted += word + "\n";
    std::string shouted = joined(words);
    for (auto& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Other Unicode white space between the words, and a full-width first letter (plain after
    // compatibility decomposition).
    std::string separated{'\xEF', '\xBD', static_cast<char>(0x81 + (words[0][0] - 'a'))};
    // The bytes above are the full-width form of the first letter, the last byte counted on from
    // 0x81 for "a" ("c" gives 0x83, "z" 0x9A), so the plain first letter is left out here.
    separated += words[0].substr(1);
    // Two different spaces in a row have to count as a single gap.
    for (std::size_t i = 1; i < words.size(); ++i) separated += "\u2028\u00A0" + words[i];
    separated += "\u3000";
    for (const auto& phrase : {pasted, shouted, "  " + joined(words) + "\t ", separated}) {
        auto back = NotebookRecoveryEnvelope::recoveryEntropy(phrase);
        ASSERT_TRUE(back) << phrase;
        EXPECT_TRUE(std::equal(entropy.begin(), entropy.end(), back->span().begin()));
    }
    auto shorter = words;
    shorter.pop_back();
    // The added word is on the list, so this phrase is wrong without holding an unknown word.
    auto longer = words;
    longer.push_back("abandon");
    // Still 24 words, so a check of the count alone would let it through.
    auto unknown = words;
    unknown[3] = "notaword";
    auto abbreviated = words;
    abbreviated[0] = "aban";  // a prefix is not a word
    for (const auto& wrong : {shorter, longer, unknown, abbreviated}) {
        EXPECT_FALSE(NotebookRecoveryEnvelope::recoveryEntropy(joined(wrong)));
    }
    EXPECT_FALSE(NotebookRecoveryEnvelope::recoveryWords(std::vector<std::uint8_t>(31, 0)));
}

TEST(RecoveryEnvelopeTest, SealsTheKeyForTheWordsAndTheAccountOnly) {
    const auto entropy = crypto::randomBytes(32);
    const auto phrase = joined(NotebookRecoveryEnvelope::recoveryWords(entropy).value());
    const auto key = crypto::SymmetricKey::generate();
    const std::string notebook = Uuid::random().toString();
    // The same inputs twice: the salts must differ, and each envelope must still open with the one
    // phrase.
    auto first = NotebookRecoveryEnvelope::seal("account-1", notebook, entropy, key).value();
    auto second = NotebookRecoveryEnvelope::seal("account-1", notebook, entropy, key).value();
    EXPECT_NE(first.salt, second.salt);
    EXPECT_EQ(first.ciphertext.size(), 70u);
    for (const auto& envelope : {first, second}) {
        auto opened = NotebookRecoveryEnvelope::open(envelope, phrase, "account-1");
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened.value() == key);
    }
    // The right words with the wrong account give invalidEnvelope, while wrong words below give
    // another error, so a caller can tell the two apart.
    auto foreign = NotebookRecoveryEnvelope::open(first, phrase, "ACCOUNT-1");
    ASSERT_FALSE(foreign);
    EXPECT_TRUE(foreign.error().is(sealing::VaultError::invalidEnvelope)) << "letter case counts";

    // Words made from fresh entropy carry a valid checksum, so the phrase is well formed and the
    // refusal comes from decryption.
    const auto otherPhrase = joined(NotebookRecoveryEnvelope::recoveryWords(crypto::randomBytes(32)).value());
    auto wrongWords = NotebookRecoveryEnvelope::open(first, otherPhrase, "account-1");
    ASSERT_FALSE(wrongWords);
    EXPECT_FALSE(wrongWords.error().is(sealing::VaultError::invalidEnvelope))
        << "the cipher refuses the right form, wrong words";

    auto text = json::encodeText(first).value();
    EXPECT_EQ(json::decodeText<NotebookRecoveryEnvelope>(text).value(), first);
    for (const char* field : {"version", "account", "notebook", "salt", "ciphertext"}) {
        // Parsed anew in each turn, so exactly one field is missing at a time.
        auto tree = json::parse(text).value();
        tree.erase(field);
        EXPECT_FALSE(json::decode<NotebookRecoveryEnvelope>(tree)) << field;
    }
}

// The public half travels to the backup service and a restored computer signs with the private
// half, so its derivation is fixed for good: a known answer computed apart from this code.
TEST(RecoveryEnvelopeTest, TheDeviceProofKeyComesFromTheNotebookKeyAndTheAccountAlone) {
    // A fixed key instead of a generated one, since the expected public key below belongs to these
    // bytes and this account.
    const auto key = *crypto::SymmetricKey::fromBytes(
        *encoding::hexDecode("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    const auto proof = NotebookRecoveryEnvelope::deviceProofKey(key, "account-1");
    EXPECT_EQ(encoding::hexEncode(proof.publicKey()),
              "cd3c1f8f2c77bbbbbced3c6eff522e0d37836312a864048386884ece4b466355");
    EXPECT_EQ(NotebookRecoveryEnvelope::deviceProofKey(key, "account-1").publicKey(), proof.publicKey());
    EXPECT_NE(NotebookRecoveryEnvelope::deviceProofKey(key, "account-2").publicKey(), proof.publicKey());
    EXPECT_NE(NotebookRecoveryEnvelope::deviceProofKey(crypto::SymmetricKey::generate(), "account-1").publicKey(),
              proof.publicKey());
    // Signing with one half and verifying with the other shows that they belong together.
    const std::string message = "a challenge";
    EXPECT_TRUE(
        crypto::ed25519Verify(proof.publicKey(), encoding::asBytes(message), proof.sign(encoding::asBytes(message))));
}

// Both envelopes a notebook key can be recovered from keep their keys in this order, byte for byte.
template <class Envelope>
std::string writtenBack(std::string_view text) {
    // A text that cannot be read comes back as the error's description, so the comparison fails
    // with the reason in its output.
    auto read = json::decodeText<Envelope>(text);
    return read ? json::encodeText(*read).value() : read.error().description();
}

TEST(RecoveryEnvelopeTest, EnvelopeFixturesWriteBackByteForByte) {
    const struct {
        const char* name;
        // Both instantiations of the template share this signature, so one loop serves two
        // envelope types.
        std::string (*roundTrip)(std::string_view);
        const char* fixture;
    } cases[] = {
        {"words envelope", &writtenBack<NotebookRecoveryEnvelope>,
         R"({"version":1,"account":"account-1","notebook":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","salt":"AAEC",)"
         R"("ciphertext":"/+8="})"},
        {"passkey envelope", &writtenBack<sealing::VaultRecoveryEnvelope>,
         R"({"version":1,"accountID":"account-1","domain":"rizi.example","credentialID":"AQ==","userID":"Ag==",)"
         R"("salt":"Aw==","wrappedKey":"BA=="})"},
    };
    for (const auto& c : cases) {
        // Comparing text and not decoded values also catches a changed key order, spacing or
        // escaping.
        EXPECT_EQ(c.roundTrip(c.fixture), c.fixture) << c.name;
    }
}

// The other direction of compatibility: an envelope written by an independent implementation
// of the format (the published word scheme, standard HKDF and AES-GCM in Python) opens here,
// from the words as a person might type them.
TEST(RecoveryEnvelopeTest, OpensAnEnvelopeMadeByAnIndependentImplementation) {
    const auto entropy = crypto::randomBytes(32);
    const auto words = NotebookRecoveryEnvelope::recoveryWords(entropy).value();
    const auto key = crypto::SymmetricKey::generate();
    const std::string notebook = Uuid::random().toString();
    // The script gets the phrase, account, notebook and key as arguments. The phrase is quoted
    // because its spaces would otherwise split it into 24 arguments.
    const auto made = rizi::testing::runShell(
        "/usr/bin/python3 " + rizi::testing::shellQuoted(RIZI_INDEPENDENT_RECOVERY_ENVELOPE) + " " +
        rizi::testing::shellQuoted(joined(words)) + " account-1 " + notebook + " " + encoding::hexEncode(key.bytes()));
    ASSERT_EQ(made.exitCode, 0) << "python3-mnemonic and python3-cryptography are installed by scripts/install-deps";
    const auto envelope = json::decodeText<NotebookRecoveryEnvelope>(made.text);
    ASSERT_TRUE(envelope) << made.text;

    std::string typed;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        // Words at even positions are in capitals and the others stay as they are. The gaps vary
        // too: two spaces before the first word, a line break before words 5, 10, 15 and 20
        // (counted from zero), and a tab between spaces elsewhere.
        if (i % 2 == 0) std::transform(word.begin(), word.end(), word.begin(), ::toupper);
        typed += (i == 0 ? "  " : (i % 5 == 0 ? "\n" : " \t ")) + word;
    }
    auto opened = NotebookRecoveryEnvelope::open(envelope.value(), typed + "\n", "account-1");
    ASSERT_TRUE(opened) << opened.error().description();
    EXPECT_TRUE(opened.value() == key);
    EXPECT_FALSE(NotebookRecoveryEnvelope::open(envelope.value(), typed, "account-2"));
}

}  // namespace
}  // namespace rizi::vault
