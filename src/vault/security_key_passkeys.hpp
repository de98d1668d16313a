#pragma once

// Notebook passkeys on a FIDO2 security key, through libfido2. The envelope's PRF input
// becomes the key's hmac-secret salt, the assertion is asked for the envelope's credential
// only, with the person verified (a built-in fingerprint reader, or the key's PIN), and the
// flags of the answer's authenticator data tell whether they were.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/executor.hpp"
#include "base/result.hpp"
#include "base/secure_bytes.hpp"
#include "base/task.hpp"
#include "vault/vault_passkeys.hpp"

struct fido_dev;

namespace rizi::vault {

// Closes and frees an opened libfido2 device.
struct FidoDeviceRelease {
    void operator()(fido_dev* device) const noexcept;
};
using FidoDevice = std::unique_ptr<fido_dev, FidoDeviceRelease>;

// Opens the security key to ask; fails with a sentence for the person.
using FidoDeviceOpener = std::function<Result<FidoDevice, std::string>()>;

// The first FIDO2 security key connected to this computer.
[[nodiscard]] FidoDeviceOpener connectedSecurityKey();

inline constexpr std::string_view kNoSecurityKeyMessage =
    "No security key was found. Connect the security key that holds the notebook passkey and try again.";
inline constexpr std::string_view kPasskeyPromptDismissedMessage = "The security key request was cancelled.";

// What the person sees while the key is asked: a sheet over the program's window that asks
// for the PIN when the key needs one, then to touch the key, with a Cancel button.
class PasskeyPromptSurface {
public:
    virtual ~PasskeyPromptSurface() = default;
    // The window the sheet belongs to is present (the program's active or main window).
    [[nodiscard]] virtual bool hasAnchorWindow() const = 0;
    // The key's PIN; none when the person cancels.
    [[nodiscard]] virtual Task<std::optional<SecureBytes>> askForPin() = 0;
    // Shows "touch your security key" until hidden; `onDismiss` runs on the main thread when
    // the person cancels it.
    virtual void showTouchRequest(std::function<void()> onDismiss) = 0;
    virtual void hideTouchRequest() = 0;
};

class SecurityKeyPasskeys final : public VaultPasskeyServicing {
public:
    // `domain` is the build's relying-party identifier, already validated (none: not
    // configured). `worker` carries the blocking conversation with the key.
    SecurityKeyPasskeys(std::optional<std::string> domain, PasskeyPromptSurface& surface, FidoDeviceOpener openDevice,
                        Executor& worker);

    [[nodiscard]] std::optional<std::string> domain() const override { return domain_; }
    [[nodiscard]] Task<Result<crypto::SymmetricKey, std::string>> assertRecoveryKey(
        sealing::VaultRecoveryEnvelope envelope) override;

private:
    std::optional<std::string> domain_;
    PasskeyPromptSurface& surface_;
    FidoDeviceOpener openDevice_;
    Executor& worker_;
};

}  // namespace rizi::vault
