#pragma once

// Cryptography of the runtime on top of OpenSSL 3: secure random bytes, SHA-256, HKDF-SHA256,
// AES-256-GCM and Ed25519. Secrets stay in SecureBytes; a failed authentication is an error
// value. A failure of OpenSSL itself (no random source, no memory) is a contract violation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/secure_bytes.hpp"

// OpenSSL's handle types, declared here so this header does not need OpenSSL's.
struct evp_cipher_ctx_st;
struct evp_md_ctx_st;
struct evp_pkey_st;

namespace rizi::crypto {

namespace detail {
struct CipherContextFree {
    void operator()(evp_cipher_ctx_st* context) const noexcept;
};
struct MdContextFree {
    void operator()(evp_md_ctx_st* context) const noexcept;
};
struct PkeyFree {
    void operator()(evp_pkey_st* key) const noexcept;
};
}  // namespace detail

enum class CryptoErrorKind {
    kAuthenticationFailed,
    kWrongNonceLength,
    kWrongTagLength,
    kTruncatedInput,
};

// The message is a short English sentence; it never carries key material or plaintext.
struct CryptoError {
    CryptoErrorKind kind;
    std::string message;
};

// ---- Random ----------------------------------------------------------------------------------

void fillRandom(std::span<std::uint8_t> out);
[[nodiscard]] SecureBytes randomSecureBytes(std::size_t size);
[[nodiscard]] std::vector<std::uint8_t> randomBytes(std::size_t size);
// `size` random bytes as unpadded URL-safe base64: a nonce, state or verifier that travels in an
// address.
[[nodiscard]] std::string randomUrlToken(std::size_t size);

// ---- Wiping ----------------------------------------------------------------------------------

void wipe(std::span<std::uint8_t> bytes) noexcept;
// Wipes the whole block of the string, not just its current length, then empties it.
void wipe(std::string& text) noexcept;

// ---- SHA-256 ---------------------------------------------------------------------------------

using Sha256Digest = std::array<std::uint8_t, 32>;

[[nodiscard]] Sha256Digest sha256(std::span<const std::uint8_t> data);
[[nodiscard]] Sha256Digest sha256(std::string_view data);
// The digest as 64 lower-case hexadecimal digits, the one text form of SHA-256 the program
// writes and compares.
[[nodiscard]] std::string sha256HexString(const Sha256Digest& digest);

// Hashes data that arrives in chunks. Update any number of times, then finalize once. The state
// is held inline, so starting, copying and resetting allocate nothing; it is wiped when it goes.
class Sha256Hasher final {
public:
    Sha256Hasher();
    Sha256Hasher(Sha256Hasher&&) noexcept = default;
    Sha256Hasher& operator=(Sha256Hasher&&) noexcept = default;
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;
    ~Sha256Hasher();

    void update(std::span<const std::uint8_t> data);
    void update(std::string_view data);
    [[nodiscard]] Sha256Digest finalize();
    // Starts again from nothing, finalized or not.
    void reset();
    // reset(), then the digest of `data` alone.
    [[nodiscard]] Sha256Digest digestOf(std::span<const std::uint8_t> data);
    [[nodiscard]] Sha256Digest digestOf(std::string_view data);
    // An independent hasher in this one's state: a long input hashed once can be resumed from
    // any kept point.
    [[nodiscard]] Sha256Hasher copy() const;

    // Room for OpenSSL's SHA-256 state (checked where it is used).
    static constexpr std::size_t kStateSize = 112;

private:
    // OpenSSL's own SHA-256 (the block function its digest provider runs) on state kept here: the
    // provider frees and allocates its context on every restart, which for the notebook's
    // hundreds of thousands of short rows cost as much as the hashing.
    alignas(8) std::array<std::uint8_t, kStateSize> state_{};
    bool finalized_ = false;
};

// ---- HKDF-SHA256 (RFC 5869) ------------------------------------------------------------------

// `outputLength` must be between 1 and 255 * 32 bytes; `ikm` must not be empty. An empty salt
// means the all-zero salt of the RFC.
[[nodiscard]] SecureBytes hkdfSha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                                     std::span<const std::uint8_t> info, std::size_t outputLength);

// ---- Symmetric keys and AES-256-GCM ----------------------------------------------------------

class SymmetricKey final {
public:
    static constexpr std::size_t kSize = 32;

    [[nodiscard]] static SymmetricKey generate();
    // Only exactly 32 bytes make a key.
    [[nodiscard]] static std::optional<SymmetricKey> fromBytes(std::span<const std::uint8_t> bytes);

    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return bytes_.span(); }

    friend bool operator==(const SymmetricKey& left, const SymmetricKey& right) noexcept {
        return left.bytes_ == right.bytes_;
    }

private:
    explicit SymmetricKey(SecureBytes bytes) : bytes_(std::move(bytes)) {}

    SecureBytes bytes_;
};

inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;
using GcmNonce = std::array<std::uint8_t, kGcmNonceSize>;
using GcmTag = std::array<std::uint8_t, kGcmTagSize>;

struct SealedBox {
    GcmNonce nonce{};
    std::vector<std::uint8_t> ciphertext;
    GcmTag tag{};

    // nonce || ciphertext || tag, the form kept on disk and sent over the wire.
    [[nodiscard]] std::vector<std::uint8_t> combined() const;
    // Splits the combined form; nothing when it is shorter than a nonce and a tag.
    [[nodiscard]] static std::optional<SealedBox> fromCombined(std::span<const std::uint8_t> combined);
};

// Encrypts and authenticates `plaintext`, also authenticating `aad`. The nonce is random unless
// one is given; a given nonce is for known-answer tests only, since reusing one under the same
// key breaks GCM completely.
[[nodiscard]] SealedBox seal(const SymmetricKey& key, std::span<const std::uint8_t> plaintext,
                             std::span<const std::uint8_t> aad = {},
                             const std::optional<GcmNonce>& explicitNonce = std::nullopt);

// Checks and decrypts. Any change to nonce, ciphertext, tag or aad gives kAuthenticationFailed.
[[nodiscard]] Result<SecureBytes, CryptoError> open(const SymmetricKey& key, std::span<const std::uint8_t> nonce,
                                                    std::span<const std::uint8_t> ciphertext,
                                                    std::span<const std::uint8_t> tag,
                                                    std::span<const std::uint8_t> aad = {});
[[nodiscard]] Result<SecureBytes, CryptoError> open(const SymmetricKey& key, const SealedBox& box,
                                                    std::span<const std::uint8_t> aad = {});
[[nodiscard]] Result<SecureBytes, CryptoError> openCombined(const SymmetricKey& key,
                                                            std::span<const std::uint8_t> combined,
                                                            std::span<const std::uint8_t> aad = {});

// Opens many combined boxes under one key, on one thread at a time. The key is set up once and
// the context kept, so a box costs its bytes alone; the set-up key is wiped when the opener goes.
// Checks and errors are those of openCombined; the associated data may come in pieces, which
// are authenticated as their concatenation.
class GcmOpener final {
public:
    explicit GcmOpener(const SymmetricKey& key);
    GcmOpener(GcmOpener&&) noexcept = default;
    GcmOpener& operator=(GcmOpener&&) noexcept = default;
    GcmOpener(const GcmOpener&) = delete;
    GcmOpener& operator=(const GcmOpener&) = delete;
    ~GcmOpener() = default;

    // The plaintext into `plaintext`, whose block is reused when it is large enough; it holds
    // nothing after a failure.
    [[nodiscard]] Result<void, CryptoError> openCombined(std::span<const std::uint8_t> combined,
                                                         std::initializer_list<std::span<const std::uint8_t>> aad,
                                                         SecureBytes& plaintext);
    [[nodiscard]] Result<void, CryptoError> open(std::span<const std::uint8_t> nonce,
                                                 std::span<const std::uint8_t> ciphertext,
                                                 std::span<const std::uint8_t> tag,
                                                 std::initializer_list<std::span<const std::uint8_t>> aad,
                                                 SecureBytes& plaintext);

private:
    std::unique_ptr<evp_cipher_ctx_st, detail::CipherContextFree> context_;
};

// AES-256-GCM over bytes that come in pieces, one direction per object. Sealing gives the same
// nonce, ciphertext and tag as `seal` of the whole under that nonce. Opening gives plaintext
// piece by piece before the tag is checked: what it gives may be relied on only once
// `finishOpening` succeeded.
class GcmStream final {
public:
    // A random nonce; the associated data is authenticated as the concatenation of its pieces.
    [[nodiscard]] static GcmStream sealing(const SymmetricKey& key,
                                           std::initializer_list<std::span<const std::uint8_t>> aad);
    [[nodiscard]] static GcmStream opening(const SymmetricKey& key, const GcmNonce& nonce,
                                           std::initializer_list<std::span<const std::uint8_t>> aad);
    GcmStream(GcmStream&&) noexcept = default;
    GcmStream& operator=(GcmStream&&) noexcept = default;
    GcmStream(const GcmStream&) = delete;
    GcmStream& operator=(const GcmStream&) = delete;
    ~GcmStream() = default;

    [[nodiscard]] const GcmNonce& nonce() const { return nonce_; }
    // `output` receives exactly `input.size()` bytes.
    void update(std::span<const std::uint8_t> input, std::uint8_t* output);
    [[nodiscard]] GcmTag finishSealing();
    // kAuthenticationFailed when anything sealed under the nonce was changed.
    [[nodiscard]] Result<void, CryptoError> finishOpening(const GcmTag& tag);

private:
    GcmStream(std::unique_ptr<evp_cipher_ctx_st, detail::CipherContextFree> context, const GcmNonce& nonce,
              bool sealing)
        : context_(std::move(context)), nonce_(nonce), sealing_(sealing) {}

    std::unique_ptr<evp_cipher_ctx_st, detail::CipherContextFree> context_;
    GcmNonce nonce_{};
    bool sealing_ = true;
};

// ---- Ed25519 ---------------------------------------------------------------------------------

inline constexpr std::size_t kEd25519SeedSize = 32;
using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

class Ed25519PrivateKey final {
public:
    [[nodiscard]] static Ed25519PrivateKey generate();
    // The 32-byte seed of RFC 8032; nothing for any other length.
    [[nodiscard]] static std::optional<Ed25519PrivateKey> fromSeed(std::span<const std::uint8_t> seed);

    [[nodiscard]] const SecureBytes& seed() const noexcept { return seed_; }
    [[nodiscard]] const Ed25519PublicKey& publicKey() const noexcept { return publicKey_; }
    [[nodiscard]] Ed25519Signature sign(std::span<const std::uint8_t> message) const;

private:
    Ed25519PrivateKey(SecureBytes seed, std::unique_ptr<evp_pkey_st, detail::PkeyFree> key,
                      const Ed25519PublicKey& publicKey);

    SecureBytes seed_;
    std::unique_ptr<evp_pkey_st, detail::PkeyFree> key_;
    Ed25519PublicKey publicKey_{};
};

// False for a wrong signature and for a public key or signature of the wrong length.
[[nodiscard]] bool ed25519Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                                 std::span<const std::uint8_t> signature);

}  // namespace rizi::crypto
