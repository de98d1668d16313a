/*
 * Pins the sealed format and the labels that bind a sealed value to its role. Stored blobs are
 * opened with a fixed key and labels from the label functions, which catches a change in either
 * the format or a label. Freshly sealed values then show the size, the changing nonce and the two
 * kinds of refusal: by the magic, or by the cipher. The user-facing error sentences are compared
 * word for word.
 */
#include "sealing/sealed_data.hpp"

#include <gtest/gtest.h>

#include "base/encoding.hpp"
#include "sealing/seal_labels.hpp"

namespace rizi::sealing {
namespace {

// A view, not a copy: the text must outlive the span, which string literals do.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The stored blobs were sealed under these 32 bytes, so a different key here would stop them from
// opening.
crypto::SymmetricKey fixedKey() {
    return *crypto::SymmetricKey::fromBytes(
        *encoding::hexDecode("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
}

// Sealed once, kept forever: if a label tag or the format ever changed, these would stop
// opening, and so would every notebook already on a clinician's disk.
TEST(SealedDataTest, GoldenBlobsOfEveryNotebookRoleStillOpen) {
    struct Golden {
        std::string label;
        const char* plaintext;
        const char* sealedHex;
    };
    // Sealing takes a fresh nonce, so its output cannot be compared with stored bytes; opening is
    // the direction that can be pinned.
    const Golden goldens[] = {
        {labels::record("account-1", std::string(64, 'a')), R"({"record":1})",
         "5245564f445544454401a0a1a2a3a4a5a6a7a8a9aaab9d3a0e4826a470db405fb6ae45a3e1dfd42975dca981667a9e11350f"},
        {labels::inventory("account-1"), R"({"version":2})",
         "5245564f445544454401a0a1a2a3a4a5a6a7a8a9aaab9d3a0a4837b86bd00c47bde17ae412851ca24674b5b8207c7828f6f4ff"},
        {labels::archive("account-1"), R"({"version":1,"snapshots":[]})",
         "5245564f445544454401a0a1a2a3a4a5a6a7a8a9aaab9d3a0a4837b86bd00c47bde22b58b3b011dc2a78fdc3314ea6557bfbfd5e47"
         "a6ed799f884b73a97c4a57baa0"},
        {labels::file("account-1", "preferences.vault"), "prefs",
         "5245564f445544454401a0a1a2a3a4a5a6a7a8a9aaab966a194b367035016a3256ffebdd605d0bee76851c"},
        {labels::chunk("account-1", "3f1c9a2e-8b4d-4e6f-9a1b-2c3d4e5f6a7b"), "chunk",
         "5245564f445544454401a0a1a2a3a4a5a6a7a8a9aaab857009432e0b4a7d095bac96c2e6d362bf333b278f"},
        {labels::manifest("account-1", "3f1c9a2e-8b4d-4e6f-9a1b-2c3d4e5f6a7b"), R"({"version":1})",
         "5245564f445544454401a0a1a2a3a4a5a6a7a8a9aaab9d3a0a4837b86bd00c47bde27a6697cdd3729668dadc5e38568c898156"},
    };
    for (const auto& golden : goldens) {
        const auto sealed = *encoding::hexDecode(golden.sealedHex);
        auto opened = openVaultData(sealed, fixedKey(), golden.label);
        ASSERT_TRUE(opened) << golden.label;
        EXPECT_EQ(std::string(opened->span().begin(), opened->span().end()), golden.plaintext);
    }
    // The literal strings show which part of a label moved when a blob above stops opening. The
    // device proof label has no stored blob, so this line is its one check.
    EXPECT_EQ(labels::record("a", "0f"), "a|notebook-records-v2|record|0f");
    EXPECT_EQ(labels::inventory("a"), "a|notebook-records-v2|inventory");
    EXPECT_EQ(labels::archive("a"), "a|notebook-archive-v1");
    EXPECT_EQ(labels::file("a", "preferences.vault"), "a|file|preferences.vault");
    EXPECT_EQ(labels::chunk("a", "n"), "a|notebook-backup-v1|n|chunk");
    EXPECT_EQ(labels::manifest("a", "n"), "a|notebook-backup-v1|n|manifest");
    EXPECT_EQ(labels::deviceProof("a"), "rizi-device-proof-v1/a");
}

TEST(SealedDataTest, FormatAndRefusals) {
    const auto key = crypto::SymmetricKey::generate();
    const auto empty = sealVaultData({}, key, "label");
    // Nothing sealed still costs 38 bytes: 10 of magic, 12 of nonce and 16 of tag.
    EXPECT_EQ(empty.size(), 38u);
    EXPECT_TRUE(std::equal(kVaultMagic.begin(), kVaultMagic.end(), empty.begin()));
    EXPECT_TRUE(openVaultData(empty, key, "label"));

    const auto once = sealVaultData(bytes("same"), key, "label");
    const auto twice = sealVaultData(bytes("same"), key, "label");
    EXPECT_NE(once, twice) << "a fresh nonce every time";

    struct Case {
        std::vector<std::uint8_t> sealed;
        std::string label;
        bool envelope;  // refused for its magic rather than by the cipher
    };
    auto otherFormat = once;
    // Index 9 is the last byte of the magic, so a different value there is refused before the
    // cipher runs.
    otherFormat[9] = 0x02;
    auto altered = once;
    // Index 20 lies in the nonce, which takes indexes 10 to 21; the magic stays whole and the
    // cipher has to refuse.
    altered[20] ^= 0x01;
    // The bare magic and the 37-byte cut both begin correctly, so they count as cipher failures
    // although they are shorter than the 38-byte minimum. The last two rows keep the sealed bytes
    // and change the label: one swaps a character, the other adds a combining accent.
    const Case cases[] = {
        {{'R', 'E', 'V'}, "label", true},
        {otherFormat, "label", true},
        {std::vector<std::uint8_t>(kVaultMagic.begin(), kVaultMagic.end()), "label", false},
        {std::vector<std::uint8_t>(once.begin(), once.begin() + 37), "label", false},
        {altered, "label", false},
        {once, "labe1", false},
        {once, "label\u0301", false},
    };
    for (const auto& c : cases) {
        auto opened = openVaultData(c.sealed, key, c.label);
        ASSERT_FALSE(opened);
        // Both directions are checked: a bad magic must report invalidEnvelope, and a cipher
        // failure must not.
        EXPECT_EQ(opened.error().is(VaultError::invalidEnvelope), c.envelope);
    }
    EXPECT_FALSE(openVaultData(once, crypto::SymmetricKey::generate(), "label"));
}

TEST(VaultErrorTest, SentencesSayWhatWasKept) {
    EXPECT_EQ(description(VaultError::invalidStore),
              "The encrypted data store could not be read. It has not been replaced or reset.");
    EXPECT_EQ(description(VaultError::locked), "Unlock your data to continue.");
}

}  // namespace
}  // namespace rizi::sealing
