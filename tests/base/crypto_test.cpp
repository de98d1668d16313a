/*
 * Pins the crypto wrappers to published vectors and to properties that vectors can't show: wiping,
 * fresh randomness, move and copy behaviour, and the way bad input is reported. Most tables hold
 * hex text, which fromHex decodes on the way in, while toHex turns results back into text so that
 * mismatches are readable. SecureBytes can't be streamed, so its contents are often compared
 * through toVector, toHex or a span. The tampering tests share a fixture that seals one box, and
 * they alter copies of it.
 */
#include "base/crypto.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/encoding.hpp"
#include "base/secure_bytes.hpp"

namespace rizi::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;
using encoding::asBytes;

// Bad hex records a failure but doesn't stop the test, which goes on with empty bytes. Empty text
// is valid and gives an empty vector, as the table rows with no salt, message or associated data
// need.
Bytes fromHex(std::string_view hex) {
    auto bytes = encoding::hexDecode(hex);
    if (!bytes) {
        ADD_FAILURE() << "bad hex in test table: " << hex;
        return {};
    }
    return *bytes;
}

// Works for arrays, vectors and spans alike, as long as they expose data() and size() over
// uint8_t.
template <class Range>
std::string toHex(const Range& bytes) {
    return encoding::hexEncode(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

// The braces select the iterator-pair constructor, because pointers don't convert to uint8_t. An
// empty SecureBytes with a null data() gives an empty range. The result is an ordinary vector that
// isn't wiped, fit only for test data.
Bytes toVector(const SecureBytes& bytes) {
    return {bytes.data(), bytes.data() + bytes.size()};
}

// ---- SecureBytes ------------------------------------------------------------------------------

template <class T>
concept Streamable = requires(std::ostream& out, const T& value) {
    // Only whether this expression compiles is tested; it is never evaluated. A type without a
    // matching operator<< makes the concept false.
    out << value;
};

// Duplicating a secret has to go through clone(), which keeps it visible at the call site. Adding
// a copy constructor would stop the build here.
static_assert(!std::is_copy_constructible_v<SecureBytes> && !std::is_copy_assignable_v<SecureBytes>);
// If the move could throw, a std::vector of this move-only type would lose its strong exception
// guarantee when it grows.
static_assert(std::is_nothrow_move_constructible_v<SecureBytes> && std::is_nothrow_move_assignable_v<SecureBytes>);
static_assert(!Streamable<SecureBytes>, "secrets must never reach a stream");
static_assert(!Streamable<SymmetricKey>);

TEST(SecureBytesTest, StartsZeroedOrAsAnIndependentCopy) {
    const SecureBytes zeros(5);
    EXPECT_EQ(toVector(zeros), Bytes(5, 0));

    Bytes source{1, 2, 3};
    const SecureBytes copy(source);
    // Changing the source after construction shows that the copy owns its own storage.
    source[0] = 9;
    EXPECT_EQ(toVector(copy), (Bytes{1, 2, 3}));
    EXPECT_EQ(toVector(copy.clone()), (Bytes{1, 2, 3}));
}

TEST(SecureBytesTest, MovingLeavesTheSourceEmpty) {
    SecureBytes source(Bytes{7, 7, 7});
    SecureBytes moved(std::move(source));
    EXPECT_EQ(toVector(moved), (Bytes{7, 7, 7}));
    EXPECT_EQ(source.size(), 0u);  // NOLINT(bugprone-use-after-move): the state after a move is the point
    EXPECT_EQ(source.data(), nullptr);

    SecureBytes target(Bytes{1});
    // The target already holds a byte, so this covers replacing old content and not just filling
    // an empty object.
    target = std::move(moved);
    EXPECT_EQ(toVector(target), (Bytes{7, 7, 7}));
    EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
}

TEST(SecureBytesTest, DroppedBytesAreWipedAndNeverReappear) {
    SecureBytes bytes(Bytes(8, 0xaa));
    // Shrinking has to zero the five dropped bytes, because growing back exposes the same storage.
    // Without the wipe, indexes 3 to 7 would show 0xaa again.
    bytes.resize(3);
    bytes.resize(8);  // grows back into the same block
    EXPECT_EQ(toVector(bytes), (Bytes{0xaa, 0xaa, 0xaa, 0, 0, 0, 0, 0}));

    bytes.resize(20);  // a new block keeps the prefix
    Bytes expected(20, 0);
    std::fill_n(expected.begin(), 3, 0xaa);
    EXPECT_EQ(toVector(bytes), expected);

    bytes.clear();
    EXPECT_TRUE(bytes.empty());
    // The first three bytes held 0xaa before the clear, so they too must come back as zero.
    bytes.resize(20);
    EXPECT_EQ(toVector(bytes), Bytes(20, 0));
}

TEST(SecureBytesTest, EqualityNeedsSameSizeAndContent) {
    EXPECT_EQ(SecureBytes(Bytes{1, 2}), SecureBytes(Bytes{1, 2}));
    EXPECT_EQ(SecureBytes(), SecureBytes(0));
    EXPECT_FALSE(SecureBytes(Bytes{1, 2}) == SecureBytes(Bytes{1, 3}));
    // The contents agree on the first two bytes and the extra one is zero, so only a check of the
    // length tells them apart.
    EXPECT_FALSE(SecureBytes(Bytes{1, 2}) == SecureBytes(Bytes{1, 2, 0}));
}

// ---- Random and wiping ------------------------------------------------------------------------

TEST(CryptoRandomTest, FillsWhatWasAskedWithFreshBytes) {
    EXPECT_TRUE(randomBytes(0).empty());
    const auto first = randomBytes(32);
    const auto second = randomBytes(32);
    ASSERT_EQ(first.size(), 32u);
    EXPECT_NE(first, second);  // equal only with probability 2^-256
    EXPECT_EQ(randomSecureBytes(48).size(), 48u);

    Bytes buffer(4096, 0);
    fillRandom(buffer);
    // Single zero bytes are normal, about 4096 / 256 = 16 of them. Only a buffer that is still
    // entirely zero shows that nothing was written.
    EXPECT_NE(std::count(buffer.begin(), buffer.end(), 0), 4096);
}

TEST(CryptoWipeTest, ZeroesSpansAndTheWholeBlockOfAString) {
    Bytes bytes{1, 2, 3};
    wipe(bytes);
    EXPECT_EQ(bytes, Bytes(3, 0));

    std::string secret = "a passphrase long enough to live on the heap, not inline";
    // Length and address are taken before the wipe, because afterwards the string reports size 0
    // and the extent to inspect would be lost.
    const std::size_t length = secret.size();
    const char* block = secret.data();
    wipe(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), block);  // wiped in place, not reallocated
    EXPECT_TRUE(std::all_of(block, block + length, [](char c) { return c == '\0'; }));
}

// ---- Symmetric keys ---------------------------------------------------------------------------

TEST(CryptoSymmetricKeyTest, OnlyThirtyTwoBytesMakeAKey) {
    // 31 and 33 catch an off-by-one on either side of the accepted length, and 0 covers empty
    // input.
    for (const std::size_t size : {0u, 16u, 31u, 33u, 64u}) {
        EXPECT_FALSE(SymmetricKey::fromBytes(Bytes(size, 1)).has_value()) << size;
    }
    const Bytes raw(32, 0x42);
    const auto key = SymmetricKey::fromBytes(raw);
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), key->bytes().begin(), key->bytes().end()));
    EXPECT_TRUE(*key == *SymmetricKey::fromBytes(raw));

    const auto generated = SymmetricKey::generate();
    EXPECT_EQ(generated.bytes().size(), SymmetricKey::kSize);
    EXPECT_FALSE(generated == SymmetricKey::generate());
}

// ---- SHA-256 ----------------------------------------------------------------------------------

struct DigestVector {
    // The message is plain text here, unlike the hex in the later tables. The digest is lowercase
    // hex, to match what hexEncode produces.
    std::string_view message;
    std::string_view digest;
};

// FIPS 180 examples, plus the empty message.
constexpr DigestVector kSha256Vectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
};

TEST(CryptoSha256Test, MatchesPublishedDigests) {
    for (const auto& vector : kSha256Vectors) {
        // Text and byte-span inputs are both hashed, and they must agree for the same bytes.
        EXPECT_EQ(toHex(sha256(vector.message)), vector.digest) << vector.message;
        EXPECT_EQ(toHex(sha256(asBytes(vector.message))), vector.digest) << vector.message;
    }
}

TEST(CryptoSha256Test, IncrementalHashingEqualsWholeHashingForEverySplit) {
    std::string message(1000, '\0');
    // The cast keeps the low eight bits, giving 7, 38, 69 and so on. As 31 is odd, the pattern
    // repeats only after 256 bytes, so neighbouring 64-byte blocks differ and a swapped or
    // repeated chunk changes the digest.
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 31 + 7);
    const auto whole = sha256(message);

    // Chunks straddling, matching and missing the 64-byte block boundary.
    for (const std::size_t chunk : {1u, 7u, 55u, 63u, 64u, 65u, 999u, 1000u}) {
        Sha256Hasher hasher;
        for (std::size_t offset = 0; offset < message.size(); offset += chunk) {
            // substr clamps the last chunk to what is left: with chunk 7, offset 994 yields only 6
            // bytes.
            hasher.update(std::string_view(message).substr(offset, chunk));
        }
        hasher.update(std::string_view());  // empty updates change nothing
        EXPECT_EQ(hasher.finalize(), whole) << "chunk " << chunk;
    }
}

TEST(CryptoSha256Test, MillionAsFromManyUpdates) {
    Sha256Hasher hasher;
    const std::string thousand(1000, 'a');
    for (int i = 0; i < 1000; ++i) hasher.update(asBytes(thousand));
    // The move happens after a million bytes were hashed, so the right digest proves that the
    // running state went along with it.
    Sha256Hasher moved = std::move(hasher);
    EXPECT_EQ(toHex(moved.finalize()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// One hasher reused for many messages, and copies taken midway, each give the digest of their own
// message alone: a restart keeps nothing of what came before, a copy shares nothing after.
TEST(CryptoSha256Test, ResetAndCopiedHashersKeepTheirOwnMessages) {
    Sha256Hasher reused;
    reused.update(std::string_view("left over"));  // a restart drops an unfinished message too
    for (const auto& vector : kSha256Vectors) {
        EXPECT_EQ(toHex(reused.digestOf(vector.message)), vector.digest) << vector.message;
    }

    Sha256Hasher prefix;
    prefix.update(std::string_view("a"));
    // Both hashers hold "a" at this point. From here one goes on to "abc" and the other to "ab",
    // so shared state would spoil both digests.
    auto copied = prefix.copy();
    prefix.update(std::string_view("bc"));
    copied.update(std::string_view("b"));
    EXPECT_EQ(prefix.finalize(), sha256(std::string_view("abc")));
    EXPECT_EQ(copied.finalize(), sha256(std::string_view("ab")));
    // A finalized hasher can't be finalized again until it is reset, which brings it back to the
    // empty message.
    copied.reset();
    EXPECT_EQ(copied.finalize(), sha256(std::string_view()));
}

TEST(CryptoSha256Test, FinalizingTwiceIsAContractViolation) {
    Sha256Hasher hasher;
    (void)hasher.finalize();
    // EXPECT_DEATH runs the statement in a child process, so the abort doesn't end the test run,
    // and it looks for "precondition" in the child's error output.
    EXPECT_DEATH((void)hasher.finalize(), "precondition");
}

// ---- HKDF-SHA256 ------------------------------------------------------------------------------

struct HkdfVector {
    std::string_view name;
    // The three inputs own their text because repeatHex and hexRange build some of it at start-up;
    // a string_view would dangle once the temporary was gone.
    std::string ikm;
    std::string salt;
    std::string info;
    // Counted in bytes, while okm has two hex digits for each: a length of 42 goes with 84 digits.
    std::size_t length;
    std::string_view okm;
};

// count is the number of bytes, not digits: "0b" repeated 22 times gives 44 digits, or 22 bytes.
std::string repeatHex(std::string_view byte, int count) {
    std::string hex;
    for (int i = 0; i < count; ++i) hex += byte;
    return hex;
}

// Both ends are included, so 0x00 to 0x4f gives 80 bytes. The counter is an int because a uint8_t
// would wrap after 0xff and the loop to 0xff would never end.
std::string hexRange(int first, int last) {
    Bytes bytes;
    for (int value = first; value <= last; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
    return encoding::hexEncode(bytes);
}

// RFC 5869 appendix A, test cases 1 to 3.
const HkdfVector kHkdfVectors[] = {
    {"case 1", repeatHex("0b", 22), "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9", 42,
     "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
    {"case 2", hexRange(0x00, 0x4f), hexRange(0x60, 0xaf), hexRange(0xb0, 0xff), 82,
     "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f09b8"
     "367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
    {"case 3", repeatHex("0b", 22), "", "", 42,
     "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
};

TEST(CryptoHkdfTest, MatchesRfc5869) {
    for (const auto& vector : kHkdfVectors) {
        // SHA-256 yields 32 bytes per expansion block, so 42 and 82 bytes need two and three
        // blocks, with the last one cut short.
        const auto okm = hkdfSha256(fromHex(vector.ikm), fromHex(vector.salt), fromHex(vector.info), vector.length);
        EXPECT_EQ(toHex(okm.span()), vector.okm) << vector.name;
    }
}

TEST(CryptoHkdfTest, ShorterOutputIsAPrefixAndInfoSeparatesKeys) {
    const Bytes ikm(32, 0x11);
    const Bytes salt(16, 0x22);
    // The requested length isn't an input to HKDF, so 32 bytes are simply the first block of the
    // 64. Independent keys need a different info; asking for another length isn't enough.
    const auto longer = hkdfSha256(ikm, salt, asBytes("notes"), 64);
    const auto shorter = hkdfSha256(ikm, salt, asBytes("notes"), 32);
    EXPECT_TRUE(std::equal(shorter.span().begin(), shorter.span().end(), longer.span().begin()));
    EXPECT_FALSE(hkdfSha256(ikm, salt, asBytes("search"), 32) == shorter);
}

// ---- AES-256-GCM ------------------------------------------------------------------------------

struct GcmVector {
    // All fields except the name are hex. Views are enough because they refer to string literals,
    // which live for the whole program.
    std::string_view name;
    std::string_view key;
    std::string_view nonce;
    std::string_view plaintext;
    std::string_view aad;
    std::string_view ciphertext;
    std::string_view tag;
};

constexpr std::string_view kZeroKey = "0000000000000000000000000000000000000000000000000000000000000000";
constexpr std::string_view kKey = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
// 60 bytes are three full 16-byte AES blocks and one of 12, so case 16 covers a partial last block
// together with associated data.
constexpr std::string_view kPlaintext60 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba"
    "637b39";
constexpr std::string_view kCiphertext60 =
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abc"
    "c9f662";

// McGrew and Viega, "The Galois/Counter Mode of Operation", test cases 13 to 16 (256-bit keys).
const GcmVector kGcmVectors[] = {
    {"case 13", kZeroKey, "000000000000000000000000", "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case 14", kZeroKey, "000000000000000000000000", "00000000000000000000000000000000", "",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"case 15", kKey, "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de6"
     "57ba637b391aafd255",
     "",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a"
     "0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"case 16", kKey, "cafebabefacedbaddecaf888", kPlaintext60, "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     kCiphertext60, "76fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(CryptoAesGcmTest, MatchesPublishedVectorsBothWays) {
    for (const auto& vector : kGcmVectors) {
        SCOPED_TRACE(vector.name);
        const auto key = SymmetricKey::fromBytes(fromHex(vector.key));
        ASSERT_TRUE(key.has_value());
        const Bytes nonceBytes = fromHex(vector.nonce);
        GcmNonce nonce{};
        // The nonce is a fixed-size array, so the decoded length is asserted before the copy; a
        // longer row would write past its end.
        ASSERT_EQ(nonceBytes.size(), nonce.size());
        std::copy(nonceBytes.begin(), nonceBytes.end(), nonce.begin());

        const Bytes plaintext = fromHex(vector.plaintext);
        const Bytes aad = fromHex(vector.aad);
        // The nonce is fixed only to reproduce the published output. Using one twice under the
        // same key breaks both the secrecy and the authentication of GCM, so the other tests leave
        // the choice to seal.
        const auto box = seal(*key, plaintext, aad, nonce);
        EXPECT_EQ(box.nonce, nonce);
        EXPECT_EQ(toHex(box.ciphertext), vector.ciphertext);
        EXPECT_EQ(toHex(box.tag), vector.tag);

        // Opens the published ciphertext and tag, not the box made above, so decryption is checked
        // independently of seal.
        const auto opened = open(*key, nonce, fromHex(vector.ciphertext), fromHex(vector.tag), aad);
        ASSERT_TRUE(opened) << opened.error().message;
        EXPECT_EQ(toVector(*opened), plaintext);
    }
}

TEST(CryptoAesGcmTest, RandomNoncesAndTheCombinedFormRoundTrip) {
    const auto key = SymmetricKey::generate();
    const auto message = asBytes("session notes, 14 March");
    const auto aad = asBytes("record 7");
    const auto first = seal(key, message, aad);
    const auto second = seal(key, message, aad);
    // Key, message and associated data are the same in both calls, so a new nonce is the only
    // thing that can make the ciphertexts differ.
    EXPECT_NE(first.nonce, second.nonce);
    EXPECT_NE(first.ciphertext, second.ciphertext);

    const auto combined = first.combined();
    // GCM ciphertext is as long as its plaintext, so the 23-byte message gives 12 + 23 + 16 = 51
    // bytes, with no header or padding.
    ASSERT_EQ(combined.size(), kGcmNonceSize + message.size() + kGcmTagSize);
    const auto opened = openCombined(key, combined, aad);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(std::equal(message.begin(), message.end(), opened->span().begin(), opened->span().end()));

    const auto split = SealedBox::fromCombined(combined);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->nonce, first.nonce);
    EXPECT_EQ(split->ciphertext, first.ciphertext);
    EXPECT_EQ(split->tag, first.tag);
    EXPECT_TRUE(open(key, *split, aad));

    // An empty message is legal: the ciphertext is empty, but the tag is still made and checked.
    // Leaving out the associated data in open must match the empty data given to seal.
    const auto empty = seal(key, {}, {});
    EXPECT_TRUE(empty.ciphertext.empty());
    const auto openedEmpty = open(key, empty);
    ASSERT_TRUE(openedEmpty);
    EXPECT_TRUE(openedEmpty->empty());
}

// GoogleTest builds a new fixture for each test, so each has its own key and box. The members are
// initialised in order of declaration, and box_ must stay last because it is sealed with key_ and
// aad_.
class CryptoAesGcmTamperTest : public ::testing::Test {
protected:
    SymmetricKey key_ = SymmetricKey::generate();
    Bytes aad_ = Bytes{'r', 'e', 'c', 'o', 'r', 'd'};
    SealedBox box_ = seal(key_, asBytes("what the client said"), aad_);
};

TEST_F(CryptoAesGcmTamperTest, AnyChangeFailsAuthentication) {
    const struct {
        std::string_view name;
        std::function<void(SealedBox&, Bytes&)> tamper;
    } cases[] = {
        {"ciphertext bit", [](SealedBox& box, Bytes&) { box.ciphertext[3] ^= 0x01; }},
        {"ciphertext truncated", [](SealedBox& box, Bytes&) { box.ciphertext.pop_back(); }},
        {"tag bit", [](SealedBox& box, Bytes&) { box.tag[15] ^= 0x80; }},
        {"nonce bit", [](SealedBox& box, Bytes&) { box.nonce[0] ^= 0x01; }},
        {"aad changed", [](SealedBox&, Bytes& aad) { aad[0] = 'R'; }},
        {"aad dropped", [](SealedBox&, Bytes& aad) { aad.clear(); }},
    };
    // The untouched box has to open first, or the failures below would prove nothing about
    // tampering.
    ASSERT_TRUE(open(key_, box_, aad_));
    for (const auto& tamperCase : cases) {
        // Each case changes fresh copies, so one alteration can't carry over into the next.
        SealedBox box = box_;
        Bytes aad = aad_;
        tamperCase.tamper(box, aad);
        const auto opened = open(key_, box, aad);
        ASSERT_FALSE(opened) << tamperCase.name;
        // Whichever part was altered, the kind is the same. That includes the shortened
        // ciphertext, because GCM accepts any ciphertext length and only the tag can reveal the
        // loss.
        EXPECT_EQ(opened.error().kind, CryptoErrorKind::kAuthenticationFailed) << tamperCase.name;
    }
    const auto otherKey = SymmetricKey::generate();
    const auto opened = open(otherKey, box_, aad_);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, CryptoErrorKind::kAuthenticationFailed);
}

TEST_F(CryptoAesGcmTamperTest, MalformedPartsAreErrorsNotCrashes) {
    // One byte short of the 12-byte nonce. Wrong lengths get kinds of their own, which keeps
    // malformed input apart from a failed authentication.
    const Bytes shortNonce(11, 0);
    const auto badNonce = open(key_, shortNonce, box_.ciphertext, box_.tag, aad_);
    ASSERT_FALSE(badNonce);
    EXPECT_EQ(badNonce.error().kind, CryptoErrorKind::kWrongNonceLength);

    const Bytes shortTag(box_.tag.begin(), box_.tag.end() - 1);
    const auto badTag = open(key_, box_.nonce, box_.ciphertext, shortTag, aad_);
    ASSERT_FALSE(badTag);
    EXPECT_EQ(badTag.error().kind, CryptoErrorKind::kWrongTagLength);

    // 12 + 16 - 1 = 27 bytes, one less than the smallest combined box, which is a nonce and a tag
    // with an empty ciphertext.
    const Bytes truncated(kGcmNonceSize + kGcmTagSize - 1, 0);
    const auto tooShort = openCombined(key_, truncated, aad_);
    ASSERT_FALSE(tooShort);
    EXPECT_EQ(tooShort.error().kind, CryptoErrorKind::kTruncatedInput);
    EXPECT_FALSE(tooShort.error().message.empty());
    // The same short input gives an empty optional here, so this route doesn't say why it failed.
    EXPECT_FALSE(SealedBox::fromCombined(truncated).has_value());
}

// ---- Ed25519 ----------------------------------------------------------------------------------

struct Ed25519Vector {
    std::string_view name;
    // The 32-byte private seed, from which the signing key and the public key are both derived.
    std::string_view seed;
    std::string_view publicKey;
    std::string_view message;
    std::string_view signature;
};

// RFC 8032 section 7.1: tests 1 to 3 and the SHA(abc) test.
constexpr Ed25519Vector kEd25519Vectors[] = {
    {"test 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe"
     "24655141438e7a100b"},
    {"test 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302a"
     "eeb00d291612bb0c00"},
    {"test 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed2"
     "8dc027beceea1ec40a"},
    {"test SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
     "2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac1"
     "7ad9bef1177331a704"},
};

TEST(CryptoEd25519Test, MatchesRfc8032) {
    for (const auto& vector : kEd25519Vectors) {
        SCOPED_TRACE(vector.name);
        const auto key = Ed25519PrivateKey::fromSeed(fromHex(vector.seed));
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(toHex(key->publicKey()), vector.publicKey);
        const Bytes message = fromHex(vector.message);
        // Ed25519 signing uses no randomness, so the exact signature can be compared and not just
        // verified.
        EXPECT_EQ(toHex(key->sign(message)), vector.signature);
        // Checks the published key and signature, so a matching mistake in publicKey and sign
        // couldn't hide here.
        EXPECT_TRUE(ed25519Verify(fromHex(vector.publicKey), message, fromHex(vector.signature)));
    }
}

TEST(CryptoEd25519Test, RejectsAnythingButTheSignedMessageUnderItsKey) {
    const auto key = Ed25519PrivateKey::generate();
    const auto other = Ed25519PrivateKey::generate();
    const auto message = asBytes("export of 3 records");
    const auto signature = key.sign(message);
    ASSERT_TRUE(ed25519Verify(key.publicKey(), message, signature));

    EXPECT_FALSE(ed25519Verify(key.publicKey(), asBytes("export of 4 records"), signature));
    EXPECT_FALSE(ed25519Verify(other.publicKey(), message, signature));
    auto flipped = signature;
    // Byte 40 lies in the second half of the 64-byte signature, which holds the scalar S; the
    // first 32 bytes encode the point R.
    flipped[40] ^= 0x04;
    EXPECT_FALSE(ed25519Verify(key.publicKey(), message, flipped));
    // A key or signature that is one byte short gives a plain false, not a contract failure, so
    // callers may pass input of unchecked length.
    EXPECT_FALSE(ed25519Verify(std::span(key.publicKey()).first(31), message, signature));
    EXPECT_FALSE(ed25519Verify(key.publicKey(), message, std::span(signature).first(63)));

    // The same seed gives the same key.
    const auto again = Ed25519PrivateKey::fromSeed(key.seed().span());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->publicKey(), key.publicKey());
}

TEST(CryptoEd25519Test, SeedMustBeThirtyTwoBytes) {
    // 64 matters because some libraries store a private key as seed and public key joined, and
    // that form must not be taken for a seed.
    for (const std::size_t size : {0u, 31u, 33u, 64u}) {
        EXPECT_FALSE(Ed25519PrivateKey::fromSeed(Bytes(size, 3)).has_value()) << size;
    }
}

}  // namespace
}  // namespace rizi::crypto
