#include "vault/security_key_passkeys.hpp"

#include <cbor.h>
#include <fido.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "base/c_handle.hpp"
#include "base/cancellation.hpp"
#include "base/crypto.hpp"
#include "base/log.hpp"

namespace rizi::vault {
namespace {

constexpr std::string_view kPinIncorrectMessage = "The security key\u2019s PIN is not correct. Try again.";
constexpr std::string_view kTimedOutMessage = "The security key was not touched in time. Try again.";

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { fido_init(0); });
}

using FidoAssert = CHandleByAddress<fido_assert_t, fido_assert_free>;
using CborItem = CHandleByAddress<cbor_item_t, cbor_decref>;

std::string deviceFailure(int status) {
    return "The security key could not be used (" + std::string(fido_strerr(status)) + ").";
}

// libfido2 hands the authenticator data over as the CBOR byte string it arrived in.
std::vector<std::uint8_t> rawAuthenticatorData(const fido_assert_t* assertion) {
    const unsigned char* encoded = fido_assert_authdata_ptr(assertion, 0);
    const std::size_t length = fido_assert_authdata_len(assertion, 0);
    if (encoded == nullptr || length == 0) return {};
    cbor_load_result loaded{};
    CborItem item(cbor_load(encoded, length, &loaded));
    if (!item || !cbor_isa_bytestring(item.get()) || !cbor_bytestring_is_definite(item.get())) return {};
    const unsigned char* bytes = cbor_bytestring_handle(item.get());
    return {bytes, bytes + cbor_bytestring_length(item.get())};
}

std::vector<std::uint8_t> bytesOf(const unsigned char* data, std::size_t length) {
    if (data == nullptr) return {};
    return {data, data + length};
}

// What the key answered, read off libfido2's assertion: the PRF output, whose credential and
// user it is, and whether the person was verified.
Result<sealing::PasskeyAssertion, sealing::VaultPasskeyError> readAssertion(
    const fido_assert_t* assertion, const sealing::VaultRecoveryEnvelope& envelope) {
    if (fido_assert_count(assertion) < 1) return fail(sealing::VaultPasskeyError::unsupported);
    auto key = crypto::SymmetricKey::fromBytes(
        {fido_assert_hmac_secret_ptr(assertion, 0), fido_assert_hmac_secret_len(assertion, 0)});
    // Without the hmac-secret output (or a user handle, which only a passkey has) the key
    // cannot serve as a notebook passkey.
    if (!key || fido_assert_user_id_ptr(assertion, 0) == nullptr) return fail(sealing::VaultPasskeyError::unsupported);
    auto credential = bytesOf(fido_assert_id_ptr(assertion, 0), fido_assert_id_len(assertion, 0));
    // A key may leave out the credential when only one was allowed: it is the one asked for.
    if (credential.empty()) credential = envelope.credentialID;
    return sealing::PasskeyAssertion{
        .credentialID = std::move(credential),
        .userID = bytesOf(fido_assert_user_id_ptr(assertion, 0), fido_assert_user_id_len(assertion, 0)),
        .prfKey = std::move(*key),
        .userVerified = sealing::authenticatorDataUserVerified(rawAuthenticatorData(assertion)),
    };
}

// The request for the envelope's credential, with the person verified and the envelope's
// PRF input as the hmac-secret salt.
Result<FidoAssert, std::string> makeRequest(const std::string& domain, const sealing::VaultRecoveryEnvelope& envelope) {
    FidoAssert request(fido_assert_new());
    if (!request) return fail(deviceFailure(FIDO_ERR_INTERNAL));
    // The challenge is never checked: the PRF output is all the restore needs.
    const auto challenge = crypto::randomBytes(32);
    const auto salt = sealing::hmacSecretSalt(envelope.salt);
    int status = fido_assert_set_rp(request.get(), domain.c_str());
    if (status == FIDO_OK) status = fido_assert_set_clientdata_hash(request.get(), challenge.data(), challenge.size());
    if (status == FIDO_OK) {
        status = fido_assert_allow_cred(request.get(), envelope.credentialID.data(), envelope.credentialID.size());
    }
    if (status == FIDO_OK) status = fido_assert_set_uv(request.get(), FIDO_OPT_TRUE);
    if (status == FIDO_OK) status = fido_assert_set_extensions(request.get(), FIDO_EXT_HMAC_SECRET);
    if (status == FIDO_OK) status = fido_assert_set_hmac_salt(request.get(), salt.data(), salt.size());
    if (status != FIDO_OK) return fail(deviceFailure(status));
    return request;
}

// Shared by the worker asking the key and the two ways of stopping it (the person's Cancel,
// the task's cancellation), which may come from other threads.
struct PendingAssertion {
    FidoDevice device;
    std::mutex mutex;
    bool finished = false;
    std::atomic<bool> dismissed = false;

    void cancel() {
        std::lock_guard lock(mutex);
        if (!finished) fido_dev_cancel(device.get());
    }
    void finish() {
        std::lock_guard lock(mutex);
        finished = true;
    }
};

}  // namespace

void FidoDeviceRelease::operator()(fido_dev* device) const noexcept {
    fido_dev_close(device);
    fido_dev_free(&device);
}

FidoDeviceOpener connectedSecurityKey() {
    return []() -> Result<FidoDevice, std::string> {
        initialiseOnce();
        constexpr std::size_t kMaxDevices = 16;
        fido_dev_info_t* list = fido_dev_info_new(kMaxDevices);
        if (list == nullptr) return fail(deviceFailure(FIDO_ERR_INTERNAL));
        std::size_t found = 0;
        const int listed = fido_dev_info_manifest(list, kMaxDevices, &found);
        std::optional<FidoDevice> chosen;
        for (std::size_t index = 0; listed == FIDO_OK && index < found && !chosen; ++index) {
            const fido_dev_info_t* info = fido_dev_info_ptr(list, index);
            fido_dev_t* device = fido_dev_new_with_info(info);
            if (device == nullptr) continue;
            if (fido_dev_open_with_info(device) != FIDO_OK) {
                fido_dev_free(&device);
                continue;
            }
            FidoDevice opened(device);
            // Only a FIDO2 key can hold a passkey with the hmac-secret extension.
            if (fido_dev_is_fido2(device)) chosen = std::move(opened);
        }
        fido_dev_info_free(&list, kMaxDevices);
        if (!chosen) return fail(std::string(kNoSecurityKeyMessage));
        return std::move(*chosen);
    };
}

SecurityKeyPasskeys::SecurityKeyPasskeys(std::optional<std::string> domain, PasskeyPromptSurface& surface,
                                         FidoDeviceOpener openDevice, Executor& worker)
    : domain_(std::move(domain)), surface_(surface), openDevice_(std::move(openDevice)), worker_(worker) {
    initialiseOnce();
}

Task<Result<crypto::SymmetricKey, std::string>> SecurityKeyPasskeys::assertRecoveryKey(
    sealing::VaultRecoveryEnvelope envelope) {
    if (!domain_ || *domain_ != envelope.domain) {
        co_return fail(std::string(description(sealing::VaultPasskeyError::notConfigured)));
    }
    // The request belongs to the program's window; with none there is nobody to ask.
    if (!surface_.hasAnchorWindow()) co_return fail(std::string(description(sealing::VaultError::locked)));
    auto request = makeRequest(*domain_, envelope);
    if (!request) co_return fail(std::move(request.error()));
    co_await checkCancellation();

    auto open = openDevice_;
    auto opened = co_await runOn(worker_, std::move(open));
    if (!opened) co_return fail(std::move(opened.error()));
    auto pending = std::make_shared<PendingAssertion>();
    pending->device = std::move(*opened);

    // A key with no reader of its own verifies the person by its PIN.
    std::optional<SecureBytes> pin;
    if (fido_dev_has_pin(pending->device.get()) && !fido_dev_has_uv(pending->device.get())) {
        auto asked = surface_.askForPin();
        pin = co_await std::move(asked);
        if (!pin) co_return fail(std::string(kPasskeyPromptDismissedMessage));
        pin->resize(pin->size() + 1);  // libfido2 takes the PIN as a C string
    }

    const auto context = co_await currentTaskContext();
    int status = FIDO_ERR_INTERNAL;
    {
        auto cancellation = context.token.onCancel([pending] { pending->cancel(); });
        surface_.showTouchRequest([pending] {
            pending->dismissed = true;
            pending->cancel();
        });
        fido_assert_t* assertion = request->get();
        const char* pinText = pin ? reinterpret_cast<const char*>(pin->data()) : nullptr;
        auto ask = [pending, assertion, pinText] {
            const int result = fido_dev_get_assert(pending->device.get(), assertion, pinText);
            pending->finish();
            return result;
        };
        status = co_await uncancellable(runOn(worker_, std::move(ask)));
        surface_.hideTouchRequest();
    }
    co_await checkCancellation();

    switch (status) {
        case FIDO_OK:
            break;
        case FIDO_ERR_KEEPALIVE_CANCEL:
            co_return fail(std::string(kPasskeyPromptDismissedMessage));
        case FIDO_ERR_NO_CREDENTIALS:
        case FIDO_ERR_INVALID_CREDENTIAL:
            co_return fail(std::string(description(sealing::VaultPasskeyError::invalidCredential)));
        case FIDO_ERR_UNSUPPORTED_EXTENSION:
        case FIDO_ERR_UNSUPPORTED_OPTION:
            co_return fail(std::string(description(sealing::VaultPasskeyError::unsupported)));
        case FIDO_ERR_PIN_INVALID:
            co_return fail(std::string(kPinIncorrectMessage));
        case FIDO_ERR_ACTION_TIMEOUT:
        case FIDO_ERR_USER_ACTION_TIMEOUT:
            co_return fail(std::string(kTimedOutMessage));
        default:
            log::warning("vault", "Security key assertion failed", {log::field("status", fido_strerr(status))});
            co_return fail(deviceFailure(status));
    }

    auto answer = readAssertion(request->get(), envelope);
    if (!answer) co_return fail(std::string(description(answer.error())));
    auto key = sealing::acceptAssertion(envelope, std::move(*answer));
    if (!key) co_return fail(std::string(description(key.error())));
    co_return std::move(*key);
}

}  // namespace rizi::vault
