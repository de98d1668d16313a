/*
 * Wraps OpenSSL in functions that take spans and return values or errors. OpenSSL calls often sit
 * inside RIZI_ASSERT, which evaluates its condition in release builds too, so they do real work
 * and cannot be dropped as mere checks. Failures that input can cause, such as a bad length, tag
 * or signature, come back as an error, false or nothing, while a failing library call aborts. The
 * GCM paths share one order: key and nonce, associated data, text, then the final step that makes
 * or checks the tag. The one-shot open functions run through GcmOpener, so length checks and
 * wiping after failure live there.
 */
#include "base/crypto.hpp"

// SHA256_Init and its kin are deprecated in OpenSSL 3 in favour of the digest provider, which
// runs the same functions behind an allocation per message.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "base/c_handle.hpp"
#include "base/contracts.hpp"
#include "base/encoding.hpp"

namespace rizi::crypto {

// Defined here because the header only forward-declares the OpenSSL type and cannot call its free
// function.
void detail::CipherContextFree::operator()(evp_cipher_ctx_st* context) const noexcept {
    EVP_CIPHER_CTX_free(context);  // wipes the key schedule
}
void detail::MdContextFree::operator()(evp_md_ctx_st* context) const noexcept {
    EVP_MD_CTX_free(context);
}
void detail::PkeyFree::operator()(evp_pkey_st* key) const noexcept {
    EVP_PKEY_free(key);
}

namespace {

using CipherContext = CHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using Cipher = CHandle<EVP_CIPHER, EVP_CIPHER_free>;
using Kdf = CHandle<EVP_KDF, EVP_KDF_free>;
using KdfContext = CHandle<EVP_KDF_CTX, EVP_KDF_CTX_free>;
using MdContext = std::unique_ptr<EVP_MD_CTX, detail::MdContextFree>;
using Pkey = std::unique_ptr<EVP_PKEY, detail::PkeyFree>;

// OpenSSL takes int lengths; larger inputs go through in slices of this size.
constexpr std::size_t kSliceSize = std::size_t{1} << 30;

// Fetched once: an explicit fetch skips the algorithm lookup an implicit one does on every use.
const EVP_CIPHER* aes256Gcm() {
    // A function-local static is set up on the first call, safely even when threads race for it,
    // and later calls just return the pointer. The static keeps ownership, so callers must not
    // free the result.
    static const Cipher cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
    RIZI_ASSERT(cipher != nullptr);
    return cipher.get();
}

EVP_KDF* hkdf() {
    // Shared like the cipher above: the algorithm is fetched once, and each derivation makes its
    // own context from it.
    static const Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    RIZI_ASSERT(kdf != nullptr);
    return kdf.get();
}

int sliceLength(std::size_t remaining) {
    // The slice limit of 2^30 is below the largest 32-bit int, so the cast cannot overflow. An
    // input of 2.5 GiB goes through as 2^30, 2^30 and then 2^29 bytes.
    return static_cast<int>(std::min(remaining, kSliceSize));
}

// OSSL_PARAM wants a mutable pointer even for input it only reads.
OSSL_PARAM octetParam(const char* name, std::span<const std::uint8_t> bytes) {
    return OSSL_PARAM_construct_octet_string(name, const_cast<std::uint8_t*>(bytes.data()), bytes.size());
}

// One error for every failed tag check, so GcmOpener and GcmStream answer alike and do not tell
// which of nonce, ciphertext, tag or associated data differed.
CryptoError authenticationFailed() {
    return {CryptoErrorKind::kAuthenticationFailed, "The data could not be authenticated with this key."};
}

// Feeds associated data to a GCM context.
void addAad(EVP_CIPHER_CTX* context, std::span<const std::uint8_t> aad, bool encrypting) {
    // Must run after the nonce is set and before the first byte of text. Successive calls continue
    // the same associated data, so slices and pieces count as one run of bytes; empty data makes
    // no call at all.
    while (!aad.empty()) {
        const int length = sliceLength(aad.size());
        int written = 0;
        // The null output pointer is what tells OpenSSL that these bytes are associated data and
        // not text.
        const int ok = encrypting ? EVP_EncryptUpdate(context, nullptr, &written, aad.data(), length)
                                  : EVP_DecryptUpdate(context, nullptr, &written, aad.data(), length);
        RIZI_ASSERT(ok == 1);
        aad = aad.subspan(static_cast<std::size_t>(length));
    }
}

}  // namespace

// ---- Random ----------------------------------------------------------------------------------

void fillRandom(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        const int length = sliceLength(out.size());
        // Without a working random source no key or nonce is safe to hand out.
        RIZI_ASSERT(RAND_bytes(out.data(), length) == 1);
        out = out.subspan(static_cast<std::size_t>(length));
    }
}

SecureBytes randomSecureBytes(std::size_t size) {
    // The random bytes are written straight into the buffer that is returned, so no second copy of
    // a secret is left behind.
    SecureBytes bytes(size);
    fillRandom(bytes.span());
    return bytes;
}

std::vector<std::uint8_t> randomBytes(std::size_t size) {
    // A plain vector is not wiped when it is freed; key material belongs in randomSecureBytes.
    std::vector<std::uint8_t> bytes(size);
    fillRandom(bytes);
    return bytes;
}

std::string randomUrlToken(std::size_t size) {
    // The size counts random bytes, not characters: 32 bytes become 43 characters, since each
    // character carries 6 bits and there is no padding.
    return encoding::base64UrlEncode(randomBytes(size));
}

// ---- Wiping ----------------------------------------------------------------------------------

void wipe(std::span<std::uint8_t> bytes) noexcept {
    // OPENSSL_cleanse is used because a compiler may remove an ordinary memset on memory that is
    // not read again.
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

void wipe(std::string& text) noexcept {
    // Growing to the capacity never reallocates and makes the stale tail part of the string.
    text.resize(text.capacity());
    // Has to come before clear(), which sets the length to zero and would leave nothing to wipe. A
    // string cut from 40 characters to 5 can still hold old text behind the fifth, which is why
    // the whole capacity is covered.
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

// ---- SHA-256 ---------------------------------------------------------------------------------

Sha256Digest sha256(std::span<const std::uint8_t> data) {
    Sha256Hasher hasher;
    return hasher.digestOf(data);
}

Sha256Digest sha256(std::string_view data) {
    // Hashes the bytes of the text as they are, without a terminator or any change of encoding.
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::string sha256HexString(const Sha256Digest& digest) {
    return encoding::hexEncode(digest);
}

namespace {

// The header reserves a plain byte array so that it needs no OpenSSL type; this stops the build if
// the real state would not fit or would be misaligned.
static_assert(sizeof(SHA256_CTX) <= Sha256Hasher::kStateSize && alignof(SHA256_CTX) <= 8);

// Views the hasher's byte array as OpenSSL's state. That state is plain integers without pointers,
// so copying or moving the array carries the whole hash along.
SHA256_CTX* stateOf(std::array<std::uint8_t, Sha256Hasher::kStateSize>& state) {
    return reinterpret_cast<SHA256_CTX*>(state.data());
}

}  // namespace

Sha256Hasher::Sha256Hasher() {
    RIZI_ASSERT(SHA256_Init(stateOf(state_)) == 1);
}

Sha256Hasher::~Sha256Hasher() {
    // The state can hold the last partial block of input in the clear. Moving a hasher copies the
    // array, so the moved-from object has bytes to wipe as well.
    OPENSSL_cleanse(state_.data(), state_.size());
}

void Sha256Hasher::update(std::span<const std::uint8_t> data) {
    RIZI_EXPECTS(!finalized_);
    // An empty span may carry a null pointer, and it adds nothing to the hash.
    if (data.empty()) return;
    RIZI_ASSERT(SHA256_Update(stateOf(state_), data.data(), data.size()) == 1);
}

void Sha256Hasher::update(std::string_view data) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

void Sha256Hasher::reset() {
    // Init overwrites the running hash and the byte count, so whatever was fed before no longer
    // matters.
    RIZI_ASSERT(SHA256_Init(stateOf(state_)) == 1);
    finalized_ = false;
}

Sha256Digest Sha256Hasher::digestOf(std::span<const std::uint8_t> data) {
    // Input fed earlier is discarded. The hasher is finalized afterwards: another digestOf works
    // at once, but update needs a reset first.
    reset();
    update(data);
    return finalize();
}

Sha256Digest Sha256Hasher::digestOf(std::string_view data) {
    return digestOf(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

Sha256Hasher Sha256Hasher::copy() const {
    // Finalizing consumes the running state, so there would be no point left to resume from.
    RIZI_EXPECTS(!finalized_);
    Sha256Hasher copied;
    // The new hasher keeps its own finalized flag, still false. With a long prefix hashed once,
    // each copy can take a different ending and be finalized without disturbing this hasher.
    copied.state_ = state_;
    return copied;
}

Sha256Digest Sha256Hasher::finalize() {
    RIZI_EXPECTS(!finalized_);
    // Set before the state is consumed; from here on update, copy and a second finalize abort
    // until reset.
    finalized_ = true;
    Sha256Digest digest{};
    RIZI_ASSERT(SHA256_Final(digest.data(), stateOf(state_)) == 1);
    return digest;
}

// ---- HKDF-SHA256 -----------------------------------------------------------------------------

SecureBytes hkdfSha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                       std::span<const std::uint8_t> info, std::size_t outputLength) {
    RIZI_EXPECTS(!ikm.empty());
    // HKDF numbers its 32-byte output blocks with a single byte, which caps the output at 255 * 32
    // = 8160 bytes.
    RIZI_EXPECTS(outputLength >= 1 && outputLength <= 255 * 32);

    const KdfContext context(EVP_KDF_CTX_new(hkdf()));
    RIZI_ASSERT(context != nullptr);

    // The parameter constructor takes a non-const char pointer, hence a local array and not a
    // literal. The length of 0 passed with it makes OpenSSL measure the string itself.
    char digestName[] = "SHA256";
    // Room for digest, key, salt, info and the end marker. Salt and info are optional, so count
    // tracks the next free slot: with no salt but some info, info lands in slot 2 and the end
    // marker in slot 3.
    OSSL_PARAM params[5];
    std::size_t count = 0;
    params[count++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0);
    params[count++] = octetParam(OSSL_KDF_PARAM_KEY, ikm);
    // Left out when empty: HMAC pads a missing key with zeros, which is the RFC's default salt.
    if (!salt.empty()) params[count++] = octetParam(OSSL_KDF_PARAM_SALT, salt);
    if (!info.empty()) params[count++] = octetParam(OSSL_KDF_PARAM_INFO, info);
    // OpenSSL reads the list until it meets this marker, so it must follow the last parameter in
    // use.
    params[count] = OSSL_PARAM_construct_end();

    // The buffer's size is also the request: it tells the derivation how many bytes to produce. No
    // mode is set, so HKDF runs both of its steps, extract and then expand.
    SecureBytes output(outputLength);
    RIZI_ASSERT(EVP_KDF_derive(context.get(), output.data(), output.size(), params) == 1);
    return output;
}

// ---- Symmetric keys and AES-256-GCM ----------------------------------------------------------

SymmetricKey SymmetricKey::generate() {
    return SymmetricKey(randomSecureBytes(kSize));
}

std::optional<SymmetricKey> SymmetricKey::fromBytes(std::span<const std::uint8_t> bytes) {
    // A wrong length is an ordinary answer here, while using a key without its 32 bytes later on
    // is a contract violation.
    if (bytes.size() != kSize) return std::nullopt;
    return SymmetricKey(SecureBytes(bytes));
}

std::vector<std::uint8_t> SealedBox::combined() const {
    std::vector<std::uint8_t> out;
    // The total is known, so one allocation is enough: 5 bytes of ciphertext give 12 + 5 + 16 =
    // 33.
    out.reserve(nonce.size() + ciphertext.size() + tag.size());
    out.insert(out.end(), nonce.begin(), nonce.end());
    out.insert(out.end(), ciphertext.begin(), ciphertext.end());
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

std::optional<SealedBox> SealedBox::fromCombined(std::span<const std::uint8_t> combined) {
    // Keeps the iterator arithmetic below inside the input. Exactly 28 bytes is accepted and means
    // an empty ciphertext.
    if (combined.size() < kGcmNonceSize + kGcmTagSize) return std::nullopt;
    SealedBox box;
    std::copy_n(combined.begin(), kGcmNonceSize, box.nonce.begin());
    // The ciphertext is whatever lies between the fixed ends: in a 33-byte input, bytes 12 to 16,
    // with the tag in bytes 17 to 32. Nothing is authenticated here; that is left to open.
    box.ciphertext.assign(combined.begin() + kGcmNonceSize, combined.end() - kGcmTagSize);
    std::copy(combined.end() - kGcmTagSize, combined.end(), box.tag.begin());
    return box;
}

SealedBox seal(const SymmetricKey& key, std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad,
               const std::optional<GcmNonce>& explicitNonce) {
    RIZI_EXPECTS(key.bytes().size() == SymmetricKey::kSize);  // a moved-from key has no bytes

    SealedBox box;
    if (explicitNonce) {
        box.nonce = *explicitNonce;
    } else {
        fillRandom(box.nonce);
    }

    const CipherContext context(EVP_CIPHER_CTX_new());
    RIZI_ASSERT(context != nullptr);
    // GCM's default nonce length is the 12 bytes used here.
    RIZI_ASSERT(EVP_EncryptInit_ex2(context.get(), aes256Gcm(), key.bytes().data(), box.nonce.data(), nullptr) == 1);
    addAad(context.get(), aad, true);

    // GCM ciphertext is as long as its plaintext, so the buffer gets its final size up front and
    // each slice must write exactly as many bytes as it reads.
    box.ciphertext.resize(plaintext.size());
    std::size_t done = 0;
    while (done < plaintext.size()) {
        const int length = sliceLength(plaintext.size() - done);
        int written = 0;
        RIZI_ASSERT(EVP_EncryptUpdate(context.get(), box.ciphertext.data() + done, &written, plaintext.data() + done,
                                      length) == 1);
        RIZI_ASSERT(written == length);
        done += static_cast<std::size_t>(length);
    }
    std::uint8_t tail[16];
    int tailLength = 0;
    // Adds no ciphertext in GCM but completes the tag, so it is needed even for an empty
    // plaintext. The tail only gives the call somewhere to point.
    RIZI_ASSERT(EVP_EncryptFinal_ex(context.get(), tail, &tailLength) == 1);
    RIZI_ASSERT(tailLength == 0);

    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, box.tag.data(), box.tag.size()),
        OSSL_PARAM_construct_end(),
    };
    // The tag exists only after the final step. The parameter points into the box, so OpenSSL
    // writes it straight there.
    RIZI_ASSERT(EVP_CIPHER_CTX_get_params(context.get(), params) == 1);
    return box;
}

Result<SecureBytes, CryptoError> open(const SymmetricKey& key, std::span<const std::uint8_t> nonce,
                                      std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t> tag,
                                      std::span<const std::uint8_t> aad) {
    SecureBytes plaintext;
    // Sets up the key for this one box; code with many boxes under one key should keep a
    // GcmOpener. The braces pass the associated data as a list of one piece.
    if (auto opened = GcmOpener(key).open(nonce, ciphertext, tag, {aad}, plaintext); !opened) {
        return fail(std::move(opened).error());
    }
    return plaintext;
}

Result<SecureBytes, CryptoError> open(const SymmetricKey& key, const SealedBox& box,
                                      std::span<const std::uint8_t> aad) {
    return open(key, box.nonce, box.ciphertext, box.tag, aad);
}

Result<SecureBytes, CryptoError> openCombined(const SymmetricKey& key, std::span<const std::uint8_t> combined,
                                              std::span<const std::uint8_t> aad) {
    SecureBytes plaintext;
    // The opener splits the combined form with spans, so the ciphertext is not copied into a
    // SealedBox first.
    if (auto opened = GcmOpener(key).openCombined(combined, {aad}, plaintext); !opened) {
        return fail(std::move(opened).error());
    }
    return plaintext;
}

GcmOpener::GcmOpener(const SymmetricKey& key) : context_(EVP_CIPHER_CTX_new()) {
    RIZI_EXPECTS(key.bytes().size() == SymmetricKey::kSize);  // a moved-from key has no bytes
    RIZI_ASSERT(context_ != nullptr);
    // The null nonce leaves the context with cipher and key only; open supplies a nonce for each
    // box before using it.
    RIZI_ASSERT(EVP_DecryptInit_ex2(context_.get(), aes256Gcm(), key.bytes().data(), nullptr, nullptr) == 1);
}

Result<void, CryptoError> GcmOpener::openCombined(std::span<const std::uint8_t> combined,
                                                  std::initializer_list<std::span<const std::uint8_t>> aad,
                                                  SecureBytes& plaintext) {
    // Must precede the split below: the sizes are unsigned, so a 20-byte input minus 28 would wrap
    // to a huge length. The plaintext is cleared on this early exit too, so a reused buffer never
    // keeps the previous box's content after a failure.
    if (combined.size() < kGcmNonceSize + kGcmTagSize) {
        plaintext.clear();
        return fail(CryptoError{CryptoErrorKind::kTruncatedInput, "The sealed data is too short."});
    }
    return open(combined.first(kGcmNonceSize),
                combined.subspan(kGcmNonceSize, combined.size() - kGcmNonceSize - kGcmTagSize),
                combined.last(kGcmTagSize), aad, plaintext);
}

Result<void, CryptoError> GcmOpener::open(std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> ciphertext,
                                          std::span<const std::uint8_t> tag,
                                          std::initializer_list<std::span<const std::uint8_t>> aad,
                                          SecureBytes& plaintext) {
    // A moved-from opener has given its context away and cannot be used.
    RIZI_EXPECTS(context_ != nullptr);
    // Both length checks come before the context is touched. The spans carry run-time lengths, and
    // a shorter nonce or tag must not reach OpenSSL, which can be set to other lengths.
    if (nonce.size() != kGcmNonceSize) {
        plaintext.clear();
        return fail(CryptoError{CryptoErrorKind::kWrongNonceLength, "The nonce does not have the expected length."});
    }
    if (tag.size() != kGcmTagSize) {
        plaintext.clear();
        return fail(
            CryptoError{CryptoErrorKind::kWrongTagLength, "The authentication tag does not have the expected length."});
    }

    // The key set up when the opener was made stays; only the nonce is new.
    EVP_CIPHER_CTX* context = context_.get();
    // Null cipher and key mean "keep those already set". A new nonce also restarts the GCM state,
    // so the opener works again after a box that failed.
    RIZI_ASSERT(EVP_DecryptInit_ex2(context, nullptr, nullptr, nonce.data(), nullptr) == 1);
    OSSL_PARAM params[] = {
        octetParam(OSSL_CIPHER_PARAM_AEAD_TAG, tag),
        OSSL_PARAM_construct_end(),
    };
    // Hands over the expected tag now; it is compared only in the final step.
    RIZI_ASSERT(EVP_CIPHER_CTX_set_params(context, params) == 1);
    // Short associated data (a magic and a label) goes in joined: every piece is a call through
    // the provider, which costs more than the copy, and GCM reads the pieces as one either way.
    constexpr std::size_t kJoinedAad = 256;
    std::size_t aadSize = 0;
    for (const auto piece : aad) aadSize += piece.size();
    // A 4-byte magic and a 20-byte label become one call of 24 bytes. A single piece gains nothing
    // from joining, and a total above 256 would not fit the array, so both go through piece by
    // piece.
    if (aad.size() > 1 && aadSize <= kJoinedAad) {
        std::array<std::uint8_t, kJoinedAad> joined;
        auto end = joined.begin();
        for (const auto piece : aad) end = std::copy(piece.begin(), piece.end(), end);
        // Only the first aadSize bytes of the array were filled, so the span must stop there.
        addAad(context, std::span<const std::uint8_t>(joined.data(), aadSize), false);
    } else {
        for (const auto piece : aad) addAad(context, piece, false);
    }

    // Decrypted bytes go straight into a wiping buffer: if the tag is wrong they are dropped unread.
    // Resizing wipes only what a shorter box no longer covers.
    plaintext.resize(ciphertext.size());
    std::size_t done = 0;
    while (done < ciphertext.size()) {
        const int length = sliceLength(ciphertext.size() - done);
        int written = 0;
        RIZI_ASSERT(EVP_DecryptUpdate(context, plaintext.data() + done, &written, ciphertext.data() + done, length) ==
                    1);
        RIZI_ASSERT(written == length);
        done += static_cast<std::size_t>(length);
    }
    std::uint8_t tail[16];
    int tailLength = 0;
    // This compares the tags. Until it succeeds the buffer holds unauthenticated bytes, which is
    // why failure clears it before returning.
    if (EVP_DecryptFinal_ex(context, tail, &tailLength) != 1) {
        plaintext.clear();
        ERR_clear_error();  // an expected outcome, not a fault to leave queued for others
        return fail(authenticationFailed());
    }
    return {};
}

// ---- GcmStream ---------------------------------------------------------------------------------

GcmStream GcmStream::sealing(const SymmetricKey& key, std::initializer_list<std::span<const std::uint8_t>> aad) {
    RIZI_EXPECTS(key.bytes().size() == SymmetricKey::kSize);  // a moved-from key has no bytes
    GcmNonce nonce{};
    // The nonce is made here and kept in the stream; the caller has to store what nonce() returns,
    // since opening needs the same value.
    fillRandom(nonce);
    std::unique_ptr<evp_cipher_ctx_st, detail::CipherContextFree> context(EVP_CIPHER_CTX_new());
    RIZI_ASSERT(context != nullptr);
    RIZI_ASSERT(EVP_EncryptInit_ex2(context.get(), aes256Gcm(), key.bytes().data(), nonce.data(), nullptr) == 1);
    // All associated data goes in before the stream is handed out, because GCM takes none once
    // text has started.
    for (const auto piece : aad) addAad(context.get(), piece, true);
    return GcmStream(std::move(context), nonce, true);
}

GcmStream GcmStream::opening(const SymmetricKey& key, const GcmNonce& nonce,
                             std::initializer_list<std::span<const std::uint8_t>> aad) {
    RIZI_EXPECTS(key.bytes().size() == SymmetricKey::kSize);
    std::unique_ptr<evp_cipher_ctx_st, detail::CipherContextFree> context(EVP_CIPHER_CTX_new());
    RIZI_ASSERT(context != nullptr);
    // Nonce and associated data must match those used for sealing; a difference shows only when
    // finishOpening checks the tag.
    RIZI_ASSERT(EVP_DecryptInit_ex2(context.get(), aes256Gcm(), key.bytes().data(), nonce.data(), nullptr) == 1);
    for (const auto piece : aad) addAad(context.get(), piece, false);
    return GcmStream(std::move(context), nonce, false);
}

void GcmStream::update(std::span<const std::uint8_t> input, std::uint8_t* output) {
    RIZI_EXPECTS(context_ != nullptr);
    std::size_t done = 0;
    // Piece sizes are free, because the context remembers its place within a block: 5 bytes and
    // then 11 give the same output as 16 at once. An empty input does nothing.
    while (done < input.size()) {
        const int length = sliceLength(input.size() - done);
        int written = 0;
        const int status =
            sealing_ ? EVP_EncryptUpdate(context_.get(), output + done, &written, input.data() + done, length)
                     : EVP_DecryptUpdate(context_.get(), output + done, &written, input.data() + done, length);
        // Each slice yields its full length at once, which keeps the output offset equal to the
        // input offset.
        RIZI_ASSERT(status == 1 && written == length);
        done += static_cast<std::size_t>(length);
    }
}

GcmTag GcmStream::finishSealing() {
    RIZI_EXPECTS(context_ != nullptr && sealing_);
    std::uint8_t tail[16];
    int tailLength = 0;
    // Call this after the last update: the tag covers only what was fed before it.
    RIZI_ASSERT(EVP_EncryptFinal_ex(context_.get(), tail, &tailLength) == 1 && tailLength == 0);
    GcmTag tag{};
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, tag.data(), tag.size()),
        OSSL_PARAM_construct_end(),
    };
    RIZI_ASSERT(EVP_CIPHER_CTX_get_params(context_.get(), params) == 1);
    return tag;
}

Result<void, CryptoError> GcmStream::finishOpening(const GcmTag& tag) {
    RIZI_EXPECTS(context_ != nullptr && !sealing_);
    OSSL_PARAM params[] = {
        octetParam(OSSL_CIPHER_PARAM_AEAD_TAG, tag),
        OSSL_PARAM_construct_end(),
    };
    // The tag is needed only now, so it may arrive after all of the ciphertext.
    RIZI_ASSERT(EVP_CIPHER_CTX_set_params(context_.get(), params) == 1);
    std::uint8_t tail[16];
    int tailLength = 0;
    // Unlike GcmOpener::open, there is no buffer to clear on failure: the decrypted pieces are
    // already with the caller, who must discard them.
    if (EVP_DecryptFinal_ex(context_.get(), tail, &tailLength) != 1) {
        ERR_clear_error();
        return fail(authenticationFailed());
    }
    return {};
}

// ---- Ed25519 ---------------------------------------------------------------------------------

Ed25519PrivateKey::Ed25519PrivateKey(SecureBytes seed, Pkey key, const Ed25519PublicKey& publicKey)
    : seed_(std::move(seed)), key_(std::move(key)), publicKey_(publicKey) {}

Ed25519PrivateKey Ed25519PrivateKey::generate() {
    const SecureBytes seed = randomSecureBytes(kEd25519SeedSize);
    // Goes through fromSeed so that the stored seed, the OpenSSL key and the public key all come
    // from the same bytes. The seed has the right length, so an empty result is impossible.
    auto key = fromSeed(seed.span());
    RIZI_ASSERT(key.has_value());
    // The key owns a unique_ptr and cannot be copied, so it has to be moved out of the optional
    // explicitly.
    return std::move(*key);
}

std::optional<Ed25519PrivateKey> Ed25519PrivateKey::fromSeed(std::span<const std::uint8_t> seed) {
    if (seed.size() != kEd25519SeedSize) return std::nullopt;
    Pkey key(EVP_PKEY_new_raw_private_key_ex(nullptr, "ED25519", nullptr, seed.data(), seed.size()));
    RIZI_ASSERT(key != nullptr);
    Ed25519PublicKey publicKey{};
    // Passes the buffer's capacity in and receives the number of bytes written, which is checked
    // below.
    std::size_t length = publicKey.size();
    RIZI_ASSERT(EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &length) == 1);
    RIZI_ENSURES(length == publicKey.size());
    // The object keeps its own copy of the seed; the caller still has to wipe the one it passed.
    return Ed25519PrivateKey(SecureBytes(seed), std::move(key), publicKey);
}

Ed25519Signature Ed25519PrivateKey::sign(std::span<const std::uint8_t> message) const {
    RIZI_EXPECTS(key_ != nullptr);  // a moved-from key cannot sign
    // A fresh context for each signature leaves the key object unchanged, which lets sign be
    // const.
    const MdContext context(EVP_MD_CTX_new());
    RIZI_ASSERT(context != nullptr);
    // Pure Ed25519 hashes internally, so no digest is named.
    RIZI_ASSERT(EVP_DigestSignInit_ex(context.get(), nullptr, nullptr, nullptr, nullptr, key_.get(), nullptr) == 1);
    Ed25519Signature signature{};
    std::size_t length = signature.size();
    // Ed25519 signs in one call over the whole message, so the message must be in memory; it
    // cannot be fed in pieces. The same key and message give the same signature each time.
    RIZI_ASSERT(EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) == 1);
    RIZI_ENSURES(length == signature.size());
    return signature;
}

bool ed25519Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature) {
    // Checked first because both spans come in with run-time lengths; a mismatch means "not
    // valid", not a contract violation.
    if (publicKey.size() != std::tuple_size_v<Ed25519PublicKey> ||
        signature.size() != std::tuple_size_v<Ed25519Signature>) {
        return false;
    }
    const Pkey key(EVP_PKEY_new_raw_public_key_ex(nullptr, "ED25519", nullptr, publicKey.data(), publicKey.size()));
    // Bytes that OpenSSL will not take as a key count as a failed verification. The error it
    // queued is dropped so that later code does not mistake it for its own.
    if (key == nullptr) {
        ERR_clear_error();
        return false;
    }
    const MdContext context(EVP_MD_CTX_new());
    RIZI_ASSERT(context != nullptr);
    RIZI_ASSERT(EVP_DigestVerifyInit_ex(context.get(), nullptr, nullptr, nullptr, nullptr, key.get(), nullptr) == 1);
    // Compared with 1 exactly: a mismatch returns 0 and other errors can return a negative number,
    // which a plain truth test would take as valid.
    const bool valid =
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
    if (!valid) ERR_clear_error();
    return valid;
}

}  // namespace rizi::crypto
