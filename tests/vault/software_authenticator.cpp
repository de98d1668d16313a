/*
 * Plays a CTAP2 security key in memory, behind the io and transport hooks of a libfido2 device.
 * open() encodes the address of the shared State in a device path, and openPath turns it back into
 * a Connection. transmit() handles a whole message under the State's mutex and leaves the reply in
 * the Connection, where receive() picks it up; a held assertion has no reply until a cancel
 * arrives. PIN and hmac-secret data travel encrypted under a secret agreed with the State's
 * current key agreement key. The State must outlive the devices opened from it, while tests watch
 * it through seen() and waitForAssertionRequest().
 */
#include "software_authenticator.hpp"

#include <cbor.h>
#include <fido.h>
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/c_handle.hpp"
#include "base/contracts.hpp"

namespace rizi::vault::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Block = std::array<std::uint8_t, 32>;

// What libfido2 hands the transport hooks: whole messages of these kinds.
constexpr std::uint8_t kInitMessage = 0x06;
constexpr std::uint8_t kCborMessage = 0x10;
constexpr std::uint8_t kCancelMessage = 0x11;
// What the answer to the init message says the key can do: CBOR commands, and no U2F messages.
constexpr std::uint8_t kCapabilities = 0x04 | 0x08;

// The commands a CBOR message starts with.
constexpr std::uint8_t kGetAssertion = 0x02;
constexpr std::uint8_t kGetInfo = 0x04;
constexpr std::uint8_t kClientPin = 0x06;
constexpr std::uint64_t kGetKeyAgreement = 2;
constexpr std::uint64_t kGetPinToken = 5;
constexpr std::uint64_t kPinProtocol = 1;

// The status byte an answer starts with; libfido2's FIDO_ERR_* carry the same numbers.
enum Status : std::uint8_t {
    kSuccess = 0x00,
    kInvalidCommand = 0x01,
    kInvalidParameter = 0x02,
    kUnexpectedType = 0x11,
    kInvalidCbor = 0x12,
    kMissingParameter = 0x14,
    kUnsupportedOption = 0x2B,
    kCancelled = 0x2D,
    kNoCredentials = 0x2E,
    kPinInvalid = 0x31,
    kPinAuthInvalid = 0x33,
    kPinNotSet = 0x35,
};

// Authenticator-data flags.
constexpr std::uint8_t kUserPresent = 0x01;
constexpr std::uint8_t kUserVerified = 0x04;
constexpr std::uint8_t kExtensionData = 0x80;

constexpr std::array<std::uint8_t, 16> kAaguid = {0x72, 0x69, 0x7a, 0x69, 0x2d, 0x73, 0x6f, 0x66,
                                                  0x74, 0x2d, 0x6b, 0x65, 0x79, 0x2d, 0x30, 0x31};
constexpr std::uint16_t kMaxMessageSize = 1200;
// Marks the device paths made by path(); openPath refuses a path without it.
constexpr std::string_view kPathPrefix = "software-authenticator:";
// Caps how long receive() waits, even when libfido2 sets no time limit.
constexpr std::chrono::milliseconds kHoldLimit = std::chrono::seconds(30);

using Pkey = CHandle<EVP_PKEY, EVP_PKEY_free>;
using PkeyContext = CHandle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using CipherContext = CHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using MdContext = CHandle<EVP_MD_CTX, EVP_MD_CTX_free>;

// A failing OpenSSL or libcbor call is a broken test environment, not a case to answer: it aborts.

Block randomBlock() {
    Block block{};
    RIZI_ASSERT(RAND_bytes(block.data(), static_cast<int>(block.size())) == 1);
    return block;
}

Block sha256(std::span<const std::uint8_t> data) {
    Block digest{};
    unsigned int length = 0;
    RIZI_ASSERT(EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1 &&
                length == digest.size());
    return digest;
}

Block hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    Block mac{};
    std::size_t length = 0;
    RIZI_ASSERT(EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(), data.data(), data.size(),
                          mac.data(), mac.size(), &length) != nullptr &&
                length == mac.size());
    return mac;
}

// The first 16 bytes of the HMAC, which is how PIN protocol 1 authenticates a message.
bool authenticates(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> authentication) {
    const Block mac = hmacSha256(key, message);
    // The size is checked first, so the comparison covers exactly the first 16 of the 32 MAC
    // bytes. A full 32-byte MAC is refused.
    return authentication.size() == 16 && std::equal(authentication.begin(), authentication.end(), mac.begin());
}

enum class Direction { decrypt, encrypt };

// PIN protocol 1's cipher: AES-256-CBC with a zero IV and no padding, so whole blocks only.
std::optional<Bytes> aes256Cbc(const Block& key, std::span<const std::uint8_t> input, Direction direction) {
    // An input of 24 bytes gives none, one of 32 is two blocks. Callers that dereference the
    // result unchecked must pass a nonzero multiple of 16.
    if (input.empty() || input.size() % 16 != 0) return std::nullopt;
    const std::array<std::uint8_t, 16> iv{};
    CipherContext context(EVP_CIPHER_CTX_new());
    // One spare block, because EVP_CipherUpdate may in general write up to a block more than it
    // was given.
    Bytes output(input.size() + 16);
    int written = 0;
    int finished = 0;
    // Padding is switched off after the init call, as OpenSSL requires. Left on, encrypting 32
    // bytes would give 48, and decrypting would try to strip padding that is not there.
    RIZI_ASSERT(
        context &&
        EVP_CipherInit_ex2(context.get(), EVP_aes_256_cbc(), key.data(), iv.data(),
                           direction == Direction::encrypt ? 1 : 0, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
        EVP_CipherUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) == 1 &&
        EVP_CipherFinal_ex(context.get(), output.data() + written, &finished) == 1);
    output.resize(static_cast<std::size_t>(written + finished));
    return output;
}

// The affine coordinates of a P-256 public key, big-endian and 32 bytes each, as both the COSE key
// and the uncompressed encoding hold them.
struct Point {
    Block x{};
    Block y{};
};

Pkey newP256Key() {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    RIZI_ASSERT(key != nullptr);
    return key;
}

// The length is 1 + 32 + 32: the marker 0x04, then x and y. The assertion rules out the compressed
// form, which has 33 bytes.
std::array<std::uint8_t, 65> uncompressedPoint(EVP_PKEY* key) {
    std::array<std::uint8_t, 65> encoded{};
    std::size_t length = 0;
    RIZI_ASSERT(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, encoded.data(), encoded.size(),
                                                &length) == 1 &&
                length == encoded.size() && encoded[0] == 0x04);
    return encoded;
}

Point pointOf(EVP_PKEY* key) {
    const auto encoded = uncompressedPoint(key);
    Point point;
    // Bytes 1 to 32 are x and bytes 33 to 64 are y; byte 0 is the marker.
    std::copy(encoded.begin() + 1, encoded.begin() + 33, point.x.begin());
    std::copy(encoded.begin() + 33, encoded.end(), point.y.begin());
    return point;
}

// None when the point is not on the curve.
Pkey publicKeyAt(const Point& point) {
    // Sets the marker in the first byte and zeroes the rest, which the copies below fill.
    std::array<std::uint8_t, 65> encoded{0x04};
    std::copy(point.x.begin(), point.x.end(), encoded.begin() + 1);
    std::copy(point.y.begin(), point.y.end(), encoded.begin() + 33);
    // An array and not a literal, because OSSL_PARAM takes a pointer to non-const char. The size 0
    // passed below makes OpenSSL measure the string itself.
    char group[] = "P-256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, encoded.data(), encoded.size()),
        OSSL_PARAM_construct_end(),
    };
    PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    // The point comes from the peer's message, so a bad one is a case to answer and does not
    // abort.
    if (!context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
        return nullptr;
    }
    return Pkey(key);
}

// PIN protocol 1's shared secret: SHA-256 of the ECDH x coordinate.
std::optional<Block> sharedSecret(EVP_PKEY* own, const Point& platform) {
    // The platform computes the same value from its private key and our public one, so both ends
    // share the secret without sending it.
    const Pkey peer = publicKeyAt(platform);
    if (!peer) return std::nullopt;
    PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr));
    Block x{};
    // Holds the buffer's capacity on the way in and the number of bytes written on the way out.
    std::size_t length = x.size();
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(context.get(), x.data(), &length) != 1 || length != x.size()) {
        return std::nullopt;
    }
    return sha256(x);
}

Bytes es256Signature(EVP_PKEY* key, std::span<const std::uint8_t> data) {
    MdContext context(EVP_MD_CTX_new());
    std::size_t length = 0;
    // The call without a buffer reports the largest possible length. A DER-encoded ECDSA signature
    // varies in size, at most 72 bytes for P-256, so the second call sets the real length and the
    // vector is cut to it.
    RIZI_ASSERT(context &&
                EVP_DigestSignInit_ex(context.get(), nullptr, "SHA256", nullptr, nullptr, key, nullptr) == 1 &&
                EVP_DigestSign(context.get(), nullptr, &length, data.data(), data.size()) == 1);
    Bytes signature(length);
    RIZI_ASSERT(EVP_DigestSign(context.get(), signature.data(), &length, data.data(), data.size()) == 1);
    signature.resize(length);
    return signature;
}

// CBOR items are reference counted; a container takes its own reference to what is added.
using Cbor = CHandleByAddress<cbor_item_t, cbor_decref>;

// Takes over the reference a cbor_build or cbor_new call returns; null means the allocation
// failed.
Cbor made(cbor_item_t* item) {
    RIZI_ASSERT(item != nullptr);
    return Cbor(item);
}
Cbor number(std::uint8_t value) {
    return made(cbor_build_uint8(value));
}
// The integer -1 - magnitude.
Cbor negative(std::uint8_t magnitude) {
    // So negative(0) is -1 and negative(24) is -25.
    return made(cbor_build_negint8(magnitude));
}
Cbor byteString(std::span<const std::uint8_t> value) {
    return made(cbor_build_bytestring(value.data(), value.size()));
}
Cbor text(std::string_view value) {
    return made(cbor_build_stringn(value.data(), value.size()));
}
Cbor boolean(bool value) {
    return made(cbor_build_bool(value));
}

// libfido2 refuses maps whose keys are not in canonical order (integers before negative ones
// before strings, shorter strings first), so callers put keys in that order.
Cbor newMap(std::size_t capacity) {
    // The capacity must cover the entries put in later: cbor_map_add fails on a full definite map,
    // and put() then aborts.
    return made(cbor_new_definite_map(capacity));
}
// The key and value handles are released on return, which leaves the map's own references as the
// ones that count.
void put(const Cbor& map, Cbor key, Cbor value) {
    RIZI_ASSERT(cbor_map_add(map.get(), cbor_pair{.key = key.get(), .value = value.get()}));
}
Cbor arrayOf(Cbor item) {
    Cbor array = made(cbor_new_definite_array(1));
    RIZI_ASSERT(cbor_array_push(array.get(), item.get()));
    return array;
}

Bytes encoded(const Cbor& item) {
    unsigned char* buffer = nullptr;
    std::size_t allocated = 0;
    // Returns 0 on failure. The buffer comes from libcbor's allocator, malloc by default, so it is
    // copied and then freed here.
    const std::size_t length = cbor_serialize_alloc(item.get(), &buffer, &allocated);
    RIZI_ASSERT(length > 0);
    Bytes bytes(buffer, buffer + length);
    std::free(buffer);
    return bytes;
}

// The value under the first key of a map that `matches`; none when absent or not a map.
template <class Matches>
const cbor_item_t* memberWhere(const cbor_item_t* map, Matches matches) {
    // Accepting null lets lookups be chained: member(member(request, 4), "hmac-secret") is null
    // when the request has no extensions. The result is borrowed from the map and must not outlive
    // it.
    if (map == nullptr || !cbor_isa_map(map) || !cbor_map_is_definite(map)) return nullptr;
    const cbor_pair* pairs = cbor_map_handle(map);
    for (std::size_t index = 0; index < cbor_map_size(map); ++index) {
        if (matches(pairs[index].key)) return pairs[index].value;
    }
    return nullptr;
}

const cbor_item_t* member(const cbor_item_t* map, std::int64_t key) {
    return memberWhere(map, [key](const cbor_item_t* candidate) {
        // CBOR stores a negative integer n as -1 - n, so key -3 is looked up as a negative item
        // holding 2. The type test keeps it apart from the unsigned 2.
        return key >= 0 ? cbor_isa_uint(candidate) && cbor_get_int(candidate) == static_cast<std::uint64_t>(key)
                        : cbor_isa_negint(candidate) && cbor_get_int(candidate) == static_cast<std::uint64_t>(-1 - key);
    });
}

const cbor_item_t* member(const cbor_item_t* map, std::string_view key) {
    return memberWhere(map, [key](const cbor_item_t* candidate) {
        // The type tests come first because the string accessors need a definite string; a map may
        // mix integer and string keys.
        return cbor_isa_string(candidate) && cbor_string_is_definite(candidate) &&
               std::string_view(reinterpret_cast<const char*>(cbor_string_handle(candidate)),
                                cbor_string_length(candidate)) == key;
    });
}

// Returns a copy, so the bytes stay valid after the request is released. Null, another type and a
// chunked string all give none.
std::optional<Bytes> bytesIn(const cbor_item_t* item) {
    if (item == nullptr || !cbor_isa_bytestring(item) || !cbor_bytestring_is_definite(item)) return std::nullopt;
    const unsigned char* data = cbor_bytestring_handle(item);
    return Bytes(data, data + cbor_bytestring_length(item));
}

std::optional<std::string> textIn(const cbor_item_t* item) {
    if (item == nullptr || !cbor_isa_string(item) || !cbor_string_is_definite(item)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(cbor_string_handle(item)), cbor_string_length(item));
}

std::optional<std::uint64_t> unsignedIn(const cbor_item_t* item) {
    if (item == nullptr || !cbor_isa_uint(item)) return std::nullopt;
    // Reads whichever integer width the sender chose, so a 2 in a wider encoding still equals 2.
    return cbor_get_int(item);
}

std::optional<bool> booleanIn(const cbor_item_t* item) {
    // True for the CBOR values true and false alone, so null or undefined counts as absent.
    if (item == nullptr || !cbor_is_bool(item)) return std::nullopt;
    return cbor_get_bool(item);
}

// A P-256 key agreement key as the platform sends it: kty 2 under 1, curve 1 under -1, x and y
// under -2 and -3.
std::optional<Point> pointIn(const cbor_item_t* coseKey) {
    const auto x = bytesIn(member(coseKey, -2));
    const auto y = bytesIn(member(coseKey, -3));
    // An empty optional is unequal to a number, so a missing kty or curve is refused just like a
    // wrong one.
    if (unsignedIn(member(coseKey, 1)) != 2 || unsignedIn(member(coseKey, -1)) != 1 || !x || !y || x->size() != 32 ||
        y->size() != 32) {
        return std::nullopt;
    }
    Point point;
    std::copy(x->begin(), x->end(), point.x.begin());
    std::copy(y->begin(), y->end(), point.y.begin());
    return point;
}

Cbor coseKeyOf(const Point& point) {
    // On the wire the keys run 1, 3, -1, -2, -3, the canonical order newMap() asks for.
    Cbor key = newMap(5);
    put(key, number(1), number(2));     // kty: EC2
    put(key, number(3), negative(24));  // alg: -25, ECDH-ES with HKDF-256, as libfido2 sends it too
    put(key, negative(0), number(1));   // crv: P-256
    put(key, negative(1), byteString(point.x));
    put(key, negative(2), byteString(point.y));
    return key;
}

Bytes statusOnly(Status status) {
    return Bytes{status};
}

Bytes success(const Cbor& map) {
    // The status byte comes first and the encoded map follows directly, with no length between
    // them.
    Bytes answer{kSuccess};
    const Bytes body = encoded(map);
    answer.insert(answer.end(), body.begin(), body.end());
    return answer;
}

// A view into the text, which must outlive it.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// What the key remembers across connections. It is held by pointer, so its address stays fixed,
// which path() depends on. The const members are read without the mutex.
struct SoftwareAuthenticator::State {
    struct Reply {
        // The kind of message this replies to; receive() refuses to hand it over for another kind.
        std::uint8_t message;
        Bytes payload;
    };
    // One opened device; libfido2 keeps it as the io handle.
    struct Connection {
        // Not owned: closing the device deletes the Connection and leaves the State alone.
        State* state;
        std::uint32_t channel;
        // A single slot, so a new reply replaces one that was not read.
        std::optional<Reply> reply;
        bool holding = false;  // an assertion waits for its cancellation
    };

    State(std::string rp, Bytes credential, Bytes user, Behaviour chosen)
        : rpID(std::move(rp)),
          credentialID(std::move(credential)),
          userID(std::move(user)),
          behaviour(std::move(chosen)) {}

    const std::string rpID;
    const Bytes credentialID;
    const Bytes userID;
    const Behaviour behaviour;
    // Signs the assertions. It is random per instance and not derived from the credential id, so
    // two authenticators with the same id still sign differently.
    const Pkey credentialKey = newP256Key();
    // The hmac-secret output comes from one secret when the person was verified, another when not.
    const Block verifiedSecret = randomBlock();
    const Block unverifiedSecret = randomBlock();
    // Stays the same for the life of the instance. It is sent encrypted after a correct PIN and
    // later keys the MAC that assertion() checks.
    const Block pinToken = randomBlock();

    mutable std::mutex mutex;
    std::condition_variable changed;
    // Everything below is guarded by the mutex.
    Pkey keyAgreement = newP256Key();  // chosen anew after a wrong PIN
    std::uint32_t signCount = 0;
    std::uint32_t channels = 0;
    Seen seen;
    // The value of seen.assertions when waitForAssertionRequest() last returned successfully, so
    // its next call waits for a newer request.
    int assertionsAwaited = 0;

    [[nodiscard]] std::string path() const {
        // Two hex digits per address byte, 16 on a 64-bit platform, so any address fits and
        // to_chars cannot run out of room.
        std::array<char, 2 * sizeof(std::uintptr_t)> digits{};
        const auto written =
            std::to_chars(digits.data(), digits.data() + digits.size(), reinterpret_cast<std::uintptr_t>(this), 16);
        return std::string(kPathPrefix) + std::string(digits.data(), written.ptr);
    }

    static void* openPath(const char* path) {
        std::string_view text(path);
        if (!text.starts_with(kPathPrefix)) return nullptr;
        text.remove_prefix(kPathPrefix.size());
        std::uintptr_t address = 0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), address, 16);
        // The whole remainder must be a nonzero hex number; trailing characters are refused. The
        // path has to come from path() on a State that is still alive.
        if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || address == 0) return nullptr;
        auto* state = reinterpret_cast<State*>(address);
        std::lock_guard lock(state->mutex);
        // Owned by libfido2 until it closes the device.
        return new Connection{.state = state, .channel = ++state->channels, .reply = std::nullopt};
    }
    static void closeHandle(void* handle) { delete static_cast<Connection*>(handle); }
    // Whole messages go through the transport hooks; no HID report is ever read or written.
    static int readNothing(void*, unsigned char*, std::size_t, int) { return -1; }
    static int writeNothing(void*, const unsigned char*, std::size_t) { return -1; }

    static int transmit(fido_dev_t* device, std::uint8_t message, const unsigned char* data, std::size_t length) {
        // The pointer openPath returned, which libfido2 hands back here.
        auto* connection = static_cast<Connection*>(fido_dev_io_handle(device));
        if (connection == nullptr) return -1;
        State& state = *connection->state;
        // Null data becomes an empty payload whatever the length says.
        const std::span<const std::uint8_t> payload(data, data == nullptr ? 0 : length);
        try {
            // Held for the whole message, so answer() and the handlers it calls run with the mutex
            // taken and must not lock it again.
            std::lock_guard lock(state.mutex);
            switch (message) {
                case kInitMessage: {
                    // The nonce has 8 bytes, which makes the reply 17: 8 of nonce, 4 of channel, 1
                    // of protocol, 3 of version and 1 of capabilities.
                    if (payload.size() != 8) return -1;
                    // The nonce back, the channel, protocol 2, device version 1.0.0, capabilities.
                    Bytes reply(payload.begin(), payload.end());
                    // Highest byte first: channel 1 is sent as 0, 0, 0, 1.
                    for (int shift = 24; shift >= 0; shift -= 8) {
                        reply.push_back(static_cast<std::uint8_t>(connection->channel >> shift));
                    }
                    reply.insert(reply.end(), {2, 1, 0, 0, kCapabilities});
                    connection->reply = Reply{kInitMessage, std::move(reply)};
                    break;
                }
                case kCborMessage:
                    // No answer means the assertion is held; the slot stays empty and receive()
                    // keeps waiting.
                    if (auto answer = state.answer(*connection, payload)) {
                        connection->reply = Reply{kCborMessage, std::move(*answer)};
                    }
                    break;
                case kCancelMessage:
                    // A key ignores a cancel with nothing waiting.
                    if (connection->holding) {
                        // The cancel gets no reply of its own. The held assertion ends with
                        // kCancelled, sent as a CBOR message because that is what the waiting
                        // receive() expects.
                        connection->holding = false;
                        connection->reply = Reply{kCborMessage, statusOnly(kCancelled)};
                        state.seen.cancelled = true;
                    }
                    break;
                default:
                    return -1;
            }
        } catch (...) {
            return -1;  // nothing may unwind into libfido2
        }
        // Wakes both kinds of waiter on this condition: a receive() with a held assertion and
        // waitForAssertionRequest().
        state.changed.notify_all();
        return 0;
    }

    // The answer's payload length, or -1 when there is none for this message.
    static int receive(fido_dev_t* device, std::uint8_t message, unsigned char* buffer, std::size_t capacity, int ms) {
        auto* connection = static_cast<Connection*>(fido_dev_io_handle(device));
        if (connection == nullptr) return -1;
        State& state = *connection->state;
        std::unique_lock lock(state.mutex);
        // Only a held assertion is worth waiting for; everything else was answered when sent. A
        // cancel that never comes fails the test instead of hanging it.
        const auto ready = [connection] { return connection->reply.has_value() || !connection->holding; };
        // A negative ms means no limit. So -1 and 60000 both wait at most 30 seconds, and 5000
        // waits 5.
        const auto limit =
            ms < 0 ? kHoldLimit : std::min<std::chrono::milliseconds>(kHoldLimit, std::chrono::milliseconds(ms));
        // The wait releases the mutex, so a cancel sent from another thread can get in and fill
        // the slot.
        if (!state.changed.wait_for(lock, limit, ready)) return -1;
        if (!connection->reply) return -1;
        // The slot is emptied before the checks, so a reply of the wrong kind or too large for the
        // buffer is dropped and not offered again. Moving from the optional's value leaves the
        // optional engaged, hence the reset.
        const Reply reply = std::move(*connection->reply);
        connection->reply.reset();
        if (reply.message != message || reply.payload.size() > capacity) return -1;
        std::copy(reply.payload.begin(), reply.payload.end(), buffer);
        return static_cast<int>(reply.payload.size());
    }

    // None while an assertion is held.
    std::optional<Bytes> answer(Connection& connection, std::span<const std::uint8_t> message) {
        if (message.empty()) return statusOnly(kInvalidCommand);
        // This command has no parameters, so it is answered before anything is parsed as CBOR.
        if (message[0] == kGetInfo) return info();
        cbor_load_result loaded{};
        // Byte 0 is the command and the rest its parameter map. The handlers borrow pointers into
        // this item, which lives until they return. A command byte alone leaves nothing to parse
        // and gives kInvalidCbor.
        const Cbor request(cbor_load(message.data() + 1, message.size() - 1, &loaded));
        if (!request || !cbor_isa_map(request.get()) || !cbor_map_is_definite(request.get())) {
            return statusOnly(kInvalidCbor);
        }
        switch (message[0]) {
            case kClientPin:
                return clientPin(request.get());
            case kGetAssertion:
                return assertion(connection, request.get());
            default:
                return statusOnly(kInvalidCommand);
        }
    }

    [[nodiscard]] Bytes info() const {
        Cbor options = newMap(3);
        put(options, text("rk"), boolean(false));
        put(options, text("up"), boolean(true));
        // Announces either a PIN or built-in verification, not both, so a key with a PIN makes the
        // platform ask for it. Either name sorts after rk and up: uv by its letters, clientPin by
        // its length.
        if (behaviour.pin) {
            put(options, text("clientPin"), boolean(true));
        } else {
            put(options, text("uv"), boolean(true));
        }
        // Nothing of the newer token permissions is announced, so libfido2 asks for a plain PIN token.
        Cbor map = newMap(6);
        put(map, number(1), arrayOf(text("FIDO_2_0")));
        put(map, number(2), arrayOf(text("hmac-secret")));
        put(map, number(3), byteString(kAaguid));
        put(map, number(4), std::move(options));
        put(map, number(5), made(cbor_build_uint16(kMaxMessageSize)));
        put(map, number(6), arrayOf(number(kPinProtocol)));
        return success(map);
    }

    // Getting a token takes two calls. The platform first fetches our key agreement key, then
    // sends its own public key with the encrypted PIN hash, and both must refer to the same key of
    // ours.
    Bytes clientPin(const cbor_item_t* request) {
        const auto protocol = unsignedIn(member(request, 1));
        const auto subCommand = unsignedIn(member(request, 2));
        if (!protocol || !subCommand) return statusOnly(kMissingParameter);
        if (*protocol != kPinProtocol) return statusOnly(kInvalidParameter);
        if (*subCommand == kGetKeyAgreement) {
            Cbor map = newMap(1);
            put(map, number(1), coseKeyOf(pointOf(keyAgreement.get())));
            return success(map);
        }
        if (*subCommand != kGetPinToken) return statusOnly(kInvalidParameter);
        if (!behaviour.pin) return statusOnly(kPinNotSet);
        const auto platformKey = pointIn(member(request, 3));
        const auto pinHashEnc = bytesIn(member(request, 6));
        if (!platformKey || !pinHashEnc) return statusOnly(kMissingParameter);
        const auto shared = sharedSecret(keyAgreement.get(), *platformKey);
        if (!shared) return statusOnly(kInvalidParameter);
        // The platform sends the first 16 bytes of the PIN's SHA-256, so only half of the expected
        // digest is compared. An input that is not whole blocks, or decrypts to another size,
        // counts as a wrong PIN.
        const auto pinHash = aes256Cbc(*shared, *pinHashEnc, Direction::decrypt);
        const Block expected = sha256(bytesOf(*behaviour.pin));
        if (!pinHash || pinHash->size() != 16 || !std::equal(pinHash->begin(), pinHash->end(), expected.begin())) {
            keyAgreement = newP256Key();  // as a real key does, so a wrong guess cannot be replayed
            return statusOnly(kPinInvalid);
        }
        Cbor map = newMap(1);
        // The token is 32 bytes, two whole blocks, so the cipher has a result to dereference.
        put(map, number(2), byteString(*aes256Cbc(*shared, pinToken, Direction::encrypt)));
        return success(map);
    }

    // Parses the request, records it, settles whether the person is verified, finds the credential
    // and then either holds or signs. The order decides which status a request with several
    // problems gets.
    std::optional<Bytes> assertion(Connection& connection, const cbor_item_t* request) {
        const auto rp = textIn(member(request, 1));
        const auto clientDataHash = bytesIn(member(request, 2));
        if (!rp || !clientDataHash) return statusOnly(kMissingParameter);
        std::vector<Bytes> allowList;
        // An absent list leaves allowList empty, which ends in kNoCredentials below: credentials
        // must be named.
        if (const cbor_item_t* list = member(request, 3)) {
            if (!cbor_isa_array(list) || !cbor_array_is_definite(list)) return statusOnly(kUnexpectedType);
            for (std::size_t index = 0; index < cbor_array_size(list); ++index) {
                // cbor_array_get returns a new reference, which the handle releases at the end of
                // each round.
                const Cbor entry(cbor_array_get(list, index));
                auto id = bytesIn(member(entry.get(), "id"));
                if (!id) return statusOnly(kUnexpectedType);
                allowList.push_back(std::move(*id));
            }
        }
        const cbor_item_t* options = member(request, 5);
        const std::optional<bool> uvOption = booleanIn(member(options, "uv"));
        // User presence defaults to true when absent, as CTAP2 has it, while uv stays unset so
        // that a missing option differs from false.
        const bool userPresent = booleanIn(member(options, "up")).value_or(true);
        // Recorded before the checks below, so requests they refuse are seen too; malformed ones
        // returned above are not.
        ++seen.assertions;
        seen.rpID = *rp;
        seen.allowList = allowList;
        seen.uvOption = uvOption;

        bool verified = false;
        const bool withPin = member(request, 6) != nullptr;
        if (withPin) {
            if (!behaviour.pin) return statusOnly(kPinNotSet);
            const auto pinAuth = bytesIn(member(request, 6));
            // The MAC is over the client data hash with the PIN token as key, so it proves that
            // the platform obtained the token with the right PIN. A missing protocol number fails
            // like a wrong one.
            if (unsignedIn(member(request, 7)) != kPinProtocol || !pinAuth ||
                !authenticates(pinToken, *clientDataHash, *pinAuth)) {
                return statusOnly(kPinAuthInvalid);
            }
            verified = true;
        }
        // With a PIN set, even uv = false is refused. Without one, the key verifies exactly when
        // asked to, and an absent option leaves the person unverified.
        if (uvOption) {
            if (behaviour.pin) return statusOnly(kUnsupportedOption);  // it cannot verify by itself
            verified = *uvOption;
        }
        if (*rp != rpID || std::find(allowList.begin(), allowList.end(), credentialID) == allowList.end()) {
            return statusOnly(kNoCredentials);
        }
        // Reached after the token was accepted and the credential found. Once true it stays true
        // for later assertions.
        seen.pinUsed = seen.pinUsed || withPin;
        if (behaviour.holdUntilCancelled) {
            // Set under the mutex before the sender returns, so a cancel that follows finds the
            // assertion waiting.
            connection.holding = true;
            return std::nullopt;
        }

        // The behaviour can take verification away but not grant it. The flag and the choice of
        // secret both follow this value, so they agree.
        const bool userVerified = verified && behaviour.userVerified;
        // The layout is 32 bytes of RP id hash, 1 of flags and 4 of counter, 37 in all, followed
        // by the extensions if there are any.
        Bytes authData(32);
        const Block rpHash = sha256(bytesOf(rpID));
        std::copy(rpHash.begin(), rpHash.end(), authData.begin());
        std::uint8_t flags = userPresent ? kUserPresent : 0;
        if (userVerified) flags |= kUserVerified;
        Bytes extensions;
        if (const cbor_item_t* hmacSecret = member(member(request, 4), "hmac-secret")) {
            Bytes output;
            // Runs even when the output will be withheld, so faulty parameters still give their
            // error status.
            const Status status =
                hmacSecretOutput(hmacSecret, userVerified ? verifiedSecret : unverifiedSecret, output);
            if (status != kSuccess) return statusOnly(status);
            if (behaviour.answerHmacSecret) {
                Cbor map = newMap(1);
                put(map, text("hmac-secret"), byteString(output));
                extensions = encoded(map);
                flags |= kExtensionData;
            }
        }
        // Added after the extensions are built, because they may set a flag. Present, verified and
        // with extension data is 0x01 | 0x04 | 0x80 = 0x85.
        authData.push_back(flags);
        // Raised before it is written, so the first signed answer carries 1, as the bytes 0, 0, 0,
        // 1.
        ++signCount;
        for (int shift = 24; shift >= 0; shift -= 8) authData.push_back(static_cast<std::uint8_t>(signCount >> shift));
        authData.insert(authData.end(), extensions.begin(), extensions.end());

        // The signature covers the authenticator data followed by the client data hash. The hash
        // is not sent back, since the platform already has it.
        Bytes signedData = authData;
        signedData.insert(signedData.end(), clientDataHash->begin(), clientDataHash->end());
        Cbor credential = newMap(2);
        // The signature does not cover the credential or user id, so a substituted one still comes
        // with a valid signature and has to be caught by comparing ids.
        put(credential, text("id"), byteString(behaviour.answeredCredentialID.value_or(credentialID)));
        put(credential, text("type"), text("public-key"));
        Cbor user = newMap(1);
        put(user, text("id"), byteString(behaviour.answeredUserID.value_or(userID)));
        Cbor reply = newMap(4);
        put(reply, number(1), std::move(credential));
        put(reply, number(2), byteString(authData));
        put(reply, number(3), byteString(es256Signature(credentialKey.get(), signedData)));
        put(reply, number(4), std::move(user));
        return success(reply);
    }

    // The salts come encrypted with the shared secret of the platform's key agreement key and
    // ours; the output goes back encrypted the same way.
    Status hmacSecretOutput(const cbor_item_t* parameters, const Block& secret, Bytes& output) const {
        const auto platformKey = pointIn(member(parameters, 1));
        const auto saltEnc = bytesIn(member(parameters, 2));
        const auto saltAuth = bytesIn(member(parameters, 3));
        if (!platformKey || !saltEnc || !saltAuth) return kMissingParameter;
        // One salt of 32 bytes or two of 32.
        if (saltEnc->size() != 32 && saltEnc->size() != 64) return kInvalidParameter;
        const auto shared = sharedSecret(keyAgreement.get(), *platformKey);
        if (!shared) return kInvalidParameter;
        // The MAC is over the encrypted salts, so it is checked before anything is decrypted.
        if (!authenticates(*shared, *saltEnc, *saltAuth)) return kPinAuthInvalid;
        // The sizes allowed above are whole blocks, so the cipher has a result here and for the
        // outputs below.
        const Bytes salts = *aes256Cbc(*shared, *saltEnc, Direction::decrypt);
        Bytes secrets;
        // Two salts are handled at offsets 0 and 32 and give 64 bytes of output in the same order.
        for (std::size_t offset = 0; offset < salts.size(); offset += 32) {
            const Block one = hmacSha256(secret, std::span(salts).subspan(offset, 32));
            secrets.insert(secrets.end(), one.begin(), one.end());
        }
        output = *aes256Cbc(*shared, secrets, Direction::encrypt);
        return kSuccess;
    }
};

SoftwareAuthenticator::SoftwareAuthenticator(std::string rpID, std::vector<std::uint8_t> credentialID,
                                             std::vector<std::uint8_t> userID, Behaviour behaviour)
    : state_(
          std::make_unique<State>(std::move(rpID), std::move(credentialID), std::move(userID), std::move(behaviour))) {}

SoftwareAuthenticator::SoftwareAuthenticator(std::string rpID, std::vector<std::uint8_t> credentialID,
                                             std::vector<std::uint8_t> userID)
    : SoftwareAuthenticator(std::move(rpID), std::move(credentialID), std::move(userID), Behaviour{}) {}

// Defined here because destroying the unique_ptr needs the complete State.
SoftwareAuthenticator::~SoftwareAuthenticator() = default;

// The plain output a verified assertion gives for this salt, without the transport encryption. The
// secret is const, so no lock is taken.
std::array<std::uint8_t, 32> SoftwareAuthenticator::hmacSecret(std::span<const std::uint8_t> salt) const {
    RIZI_EXPECTS(salt.size() == 32);
    return hmacSha256(state_->verifiedSecret, salt);
}

// Lets a test check the assertion signatures. The point is in uncompressed form, and the key is
// const, so no lock is needed.
std::array<std::uint8_t, 65> SoftwareAuthenticator::credentialPublicKey() const {
    return uncompressedPoint(state_->credentialKey.get());
}

FidoDevice SoftwareAuthenticator::open() {
    fido_dev_t* device = fido_dev_new();
    RIZI_ASSERT(device != nullptr);
    // Both structs are filled by position: open, close, read, write here, then receive before
    // transmit below.
    const fido_dev_io_t io = {&State::openPath, &State::closeHandle, &State::readNothing, &State::writeNothing};
    const fido_dev_transport_t transport = {&State::receive, &State::transmit};
    const std::string path = state_->path();
    // The hooks must be set before fido_dev_open, which already sends the init message through
    // them. The path is needed just for that call.
    if (fido_dev_set_io_functions(device, &io) != FIDO_OK ||
        fido_dev_set_transport_functions(device, &transport) != FIDO_OK ||
        fido_dev_open(device, path.c_str()) != FIDO_OK) {
        // The device is freed on failure, so the null returned leaves nothing for the caller to
        // release.
        fido_dev_free(&device);
        return nullptr;
    }
    return FidoDevice(device);
}

void SoftwareAuthenticator::waitForAssertionRequest() {
    std::unique_lock lock(state_->mutex);
    // The count rises inside transmit(), which holds the mutex for the whole message. So once this
    // sees it, the assertion has been answered or is already held, and a cancel will find it.
    const bool arrived = state_->changed.wait_for(
        lock, std::chrono::seconds(30), [this] { return state_->seen.assertions > state_->assertionsAwaited; });
    if (!arrived) {
        ADD_FAILURE() << "The software authenticator was never asked for an assertion.";
        return;
    }
    // Takes the latest count, so several requests that arrived before this call count as one.
    state_->assertionsAwaited = state_->seen.assertions;
}

SoftwareAuthenticator::Seen SoftwareAuthenticator::seen() const {
    // Returns a copy taken under the lock, because a request on another thread may be changing the
    // record.
    std::lock_guard lock(state_->mutex);
    return state_->seen;
}

}  // namespace rizi::vault::testing
