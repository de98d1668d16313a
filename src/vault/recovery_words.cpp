/*
 * Converts 32 bytes of entropy to 24 words and back, and uses that entropy to wrap and unwrap the
 * notebook key. The two conversions share one bit layout and one word list, which is built on
 * first use together with its reverse index. Sealing and opening each rebuild the same label and
 * wrapping key from the envelope's fields, so a changed account, notebook or salt makes opening
 * fail. The device proof key depends on the notebook key, not on the words, and the JSON codec at
 * the end stores the envelope.
 */
#include "vault/recovery_words.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>

#include "base/encoding.hpp"
#include "base/json_fields.hpp"
#include "base/unicode.hpp"
#include "base/uuid.hpp"
#include "sealing/seal_labels.hpp"

namespace rizi::vault {
namespace detail {
extern const std::string_view kRecoveryWordListText;
}

namespace {

// With one checksum byte this makes 33 bytes, or 264 bits, which is exactly 24 groups of 11. The
// sizes and the 11 in the loops below must change together.
constexpr std::size_t kEntropySize = 32;
constexpr std::size_t kWordCount = 24;

// Looked up by views into the typed phrase, so the words are never copied out of it.
struct RecoveryWordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view word) const noexcept { return std::hash<std::string_view>{}(word); }
};

using RecoveryWordIndexes = std::unordered_map<std::string, std::uint16_t, RecoveryWordHash, std::equal_to<>>;

// Maps each word back to its place in the list, the 11-bit number it encodes.
const RecoveryWordIndexes& wordIndexes() {
    static const auto indexes = [] {
        RecoveryWordIndexes map;
        const auto& words = recoveryWordList();
        for (std::size_t i = 0; i < words.size(); ++i) map.emplace(words[i], static_cast<std::uint16_t>(i));
        return map;
    }();
    return indexes;
}

// Serves both as the key derivation's info and as the label handed to the sealing calls. Changing
// its layout would leave existing envelopes impossible to open.
std::string derivationLabel(std::string_view account, std::string_view notebook) {
    return std::string(sealing::labels::kRecoveryTag).append(account).append("/").append(notebook);
}

// Derives the key that encrypts the notebook key. The salt gives each envelope its own wrapping
// key even when the words and label are the same.
crypto::SymmetricKey wrappingKey(std::span<const std::uint8_t> entropy, std::span<const std::uint8_t> salt,
                                 const std::string& label) {
    const auto info = std::span(reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
    auto derived = crypto::hkdfSha256(entropy, salt, info, crypto::SymmetricKey::kSize);
    // The dereference relies on the derived output having exactly the key's size.
    return *crypto::SymmetricKey::fromBytes(derived.span());
}

}  // namespace

const std::vector<std::string>& recoveryWordList() {
    static const auto words = [] {
        std::vector<std::string> list;
        std::string current;
        for (const char c : detail::kRecoveryWordListText) {
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                // The exchange empties the current word for the next one; a run of whitespace
                // finds it empty and adds nothing.
                if (!current.empty()) list.push_back(std::exchange(current, {}));
            } else {
                current.push_back(c);
            }
        }
        // Keeps the last word when the text does not end in whitespace.
        if (!current.empty()) list.push_back(current);
        // An 11-bit index reaches 2047, so a shorter list would be read past its end.
        RIZI_ENSURES(list.size() == 2048);
        return list;
    }();
    return words;
}

Result<std::vector<std::string>, sealing::VaultError> NotebookRecoveryEnvelope::recoveryWords(
    std::span<const std::uint8_t> entropy) {
    // Must come before the copy, which would overrun the buffer with longer entropy.
    if (entropy.size() != kEntropySize) return fail(sealing::VaultError::invalidEnvelope);
    // The entropy opens the recovery envelope: its working copy is wiped like a key.
    SecureBytes bits(kEntropySize + 1);
    std::copy(entropy.begin(), entropy.end(), bits.data());
    bits.data()[kEntropySize] = crypto::sha256(entropy)[0];  // the checksum byte
    std::vector<std::string> words;
    words.reserve(kWordCount);
    for (std::size_t group = 0; group < kWordCount; ++group) {
        std::uint32_t index = 0;
        // Reads bits from the high end of each byte. Group 1 takes bits 11 to 21: the low five
        // bits of byte 1, then the top six of byte 2.
        for (std::size_t bit = group * 11; bit < group * 11 + 11; ++bit) {
            index = (index << 1) | ((bits.data()[bit / 8] >> (7 - bit % 8)) & 1U);
        }
        words.push_back(recoveryWordList()[index]);
    }
    return words;
}

// Reverses recoveryWords: normalises the text, looks up each word's index, packs the indexes into
// 33 bytes and checks the last byte against the hash of the first 32.
Result<SecureBytes, sealing::VaultError> NotebookRecoveryEnvelope::recoveryEntropy(std::string_view phrase) {
    // The normalised phrase is wiped on every way out, a refused phrase included (one wrong
    // word leaves the other 23 right ones). The words are views into it, never copies.
    struct WipesText {
        std::string& text;
        ~WipesText() { crypto::wipe(text); }
    };
    auto decomposed = unicode::nfkd(phrase);
    // Declared after the string it guards, so it runs before that string's memory is released,
    // also when a later step throws.
    const WipesText wipesDecomposed{decomposed};
    auto normalized = unicode::lowercased(decomposed);
    const WipesText wipesNormalized{normalized};
    crypto::wipe(decomposed);
    std::array<std::string_view, kWordCount> words;
    std::size_t count = 0;
    for (const std::string_view word : unicode::words(normalized)) {
        // Tested before the write, since a 25th word would land past the array.
        if (count == kWordCount) return fail(sealing::VaultError::invalidEnvelope);  // too many
        words[count++] = word;
    }
    if (count != kWordCount) return fail(sealing::VaultError::invalidEnvelope);

    // The loop only ORs bits in, so these bytes must start at zero.
    SecureBytes bytes(kEntropySize + 1);
    auto* out = bytes.data();
    for (std::size_t group = 0; group < kWordCount; ++group) {
        // Only an exact list word matches; abbreviations and misspellings are refused.
        const auto found = wordIndexes().find(words[group]);
        if (found == wordIndexes().end()) return fail(sealing::VaultError::invalidEnvelope);
        for (std::size_t bit = 0; bit < 11; ++bit) {
            if ((found->second >> (10 - bit)) & 1U) {
                // For group 2, bit 0 the position is 22: byte 2, with mask 0x80 >> 6 = 0x02.
                const std::size_t position = group * 11 + bit;
                out[position / 8] = static_cast<std::uint8_t>(out[position / 8] | (0x80U >> (position % 8)));
            }
        }
    }
    SecureBytes entropy(std::span<const std::uint8_t>(bytes.data(), kEntropySize));
    // Eight checksum bits let about one in 256 random wrong phrases of list words through; in open
    // those fail at decryption instead.
    if (crypto::sha256(entropy.span())[0] != bytes.data()[kEntropySize])
        return fail(sealing::VaultError::invalidEnvelope);
    return entropy;
}

Result<NotebookRecoveryEnvelope, sealing::VaultError> NotebookRecoveryEnvelope::seal(
    std::string account, std::string notebook, std::span<const std::uint8_t> entropy,
    const crypto::SymmetricKey& notebookKey) {
    // open applies the same UUID test, so an envelope sealed without it could never be opened.
    if (entropy.size() != kEntropySize || !Uuid::parse(notebook)) return fail(sealing::VaultError::invalidEnvelope);
    NotebookRecoveryEnvelope envelope;
    envelope.account = std::move(account);
    envelope.notebook = std::move(notebook);
    envelope.salt = crypto::randomBytes(32);
    // Reads the envelope's fields because the parameters have been moved from.
    const auto label = derivationLabel(envelope.account, envelope.notebook);
    envelope.ciphertext =
        sealing::sealVaultData(notebookKey.bytes(), wrappingKey(entropy, envelope.salt, label), label);
    return envelope;
}

Result<crypto::SymmetricKey, sealing::SealError> NotebookRecoveryEnvelope::open(
    const NotebookRecoveryEnvelope& envelope, std::string_view phrase, std::string_view expectedAccount) {
    // Refuses an envelope for another account or of an unexpected shape before the phrase is
    // looked at.
    if (envelope.version != 1 || envelope.account != expectedAccount || !Uuid::parse(envelope.notebook) ||
        envelope.salt.size() != 32 || envelope.ciphertext.size() > 255) {
        return fail(sealing::SealError{sealing::VaultError::invalidEnvelope});
    }
    auto entropy = recoveryEntropy(phrase);
    if (!entropy) return fail(sealing::SealError{entropy.error()});
    const auto label = derivationLabel(envelope.account, envelope.notebook);
    auto opened =
        sealing::openVaultData(envelope.ciphertext, wrappingKey(entropy->span(), envelope.salt, label), label);
    if (!opened) return fail(std::move(opened).error());
    // Decryption can succeed on content that is not key-sized, so the length is still checked.
    auto key = crypto::SymmetricKey::fromBytes(opened->span());
    if (!key) return fail(sealing::SealError{sealing::VaultError::invalidEnvelope});
    return std::move(*key);
}

crypto::Ed25519PrivateKey NotebookRecoveryEnvelope::deviceProofKey(const crypto::SymmetricKey& notebookKey,
                                                                   std::string_view account) {
    // The account goes into the derivation info, so one notebook key gives a different signing
    // pair for each account.
    const auto info = sealing::labels::deviceProof(account);
    // An empty salt: the notebook key is already uniformly random.
    const auto seed = crypto::hkdfSha256(notebookKey.bytes(), {}, encoding::asBytes(info), crypto::kEd25519SeedSize);
    auto key = crypto::Ed25519PrivateKey::fromSeed(seed.span());
    RIZI_ENSURES(key.has_value());  // 32 bytes always make a seed
    return std::move(*key);
}

}  // namespace rizi::vault

namespace rizi::json {

namespace {

using vault::NotebookRecoveryEnvelope;

// One table drives both encoding and decoding, so the two cannot drift apart. The names are the
// stored format: renaming one makes existing envelopes unreadable. Whether the version and sizes
// are acceptable is decided in open.
constexpr auto kEnvelopeFields = fields<NotebookRecoveryEnvelope>(
    required("version", &NotebookRecoveryEnvelope::version), required("account", &NotebookRecoveryEnvelope::account),
    required("notebook", &NotebookRecoveryEnvelope::notebook),
    required<AsBase64>("salt", &NotebookRecoveryEnvelope::salt),
    required<AsBase64>("ciphertext", &NotebookRecoveryEnvelope::ciphertext));

}  // namespace

Json Codec<NotebookRecoveryEnvelope>::encode(const NotebookRecoveryEnvelope& envelope) {
    return kEnvelopeFields.encode(envelope);
}

NotebookRecoveryEnvelope Codec<NotebookRecoveryEnvelope>::decode(const Json& node, DecodeContext& context) {
    return kEnvelopeFields.decode(node, context);
}

}  // namespace rizi::json
