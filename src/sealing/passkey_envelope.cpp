/*
 * Reads a passkey envelope and turns a passkey's answer into the notebook key. The steps run in
 * order: decode the text, validate it for the account, accept the assertion, then open the wrapped
 * key with the PRF key that acceptAssertion hands back. Each step checks only its own part, so
 * none can stand in for another.
 */
#include "sealing/passkey_envelope.hpp"

#include <algorithm>

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/json_fields.hpp"
#include "sealing/seal_labels.hpp"

namespace rizi::sealing {

Result<VaultRecoveryEnvelope, json::JsonError> VaultRecoveryEnvelope::decode(std::string_view text) {
    // Checks only the JSON's shape; sizes, version and account are left to validate, which has to
    // run before the fields are relied on.
    return json::decodeText<VaultRecoveryEnvelope>(text);
}

Result<void, VaultError> VaultRecoveryEnvelope::validate(std::string_view account) const {
    const bool valid = version == 1 && accountID == account && salt.size() == 32 && !domain.empty() &&
                       !credentialID.empty() && credentialID.size() <= 1024 && userID.size() == 32 &&
                       wrappedKey.size() <= 255;
    if (!valid) return fail(VaultError::invalidEnvelope);
    return {};
}

std::string VaultRecoveryEnvelope::associatedData() const {
    std::string text(labels::kPasskeyEnvelopeTag);
    // Each field is preceded by a newline, so the text has no trailing one. The order and
    // separators belong to the format: a change here stops existing wrapped keys from opening.
    for (const std::string& line : {accountID, domain, encoding::base64Encode(credentialID),
                                    encoding::base64Encode(userID), encoding::base64Encode(salt)}) {
        text += '\n';
        text += line;
    }
    return text;
}

Result<SecureBytes, SealError> VaultRecoveryEnvelope::openWrappedKey(const crypto::SymmetricKey& prfKey) const {
    auto opened = openVaultData(wrappedKey, prfKey, associatedData());
    if (!opened) return opened;
    // Data that decrypts correctly can still have the wrong length, and callers build a key from
    // exactly kSize bytes.
    if (opened->size() != crypto::SymmetricKey::kSize) return fail(SealError{VaultError::invalidEnvelope});
    return opened;
}

Result<crypto::SymmetricKey, VaultPasskeyError> acceptAssertion(const VaultRecoveryEnvelope& envelope,
                                                                PasskeyAssertion assertion) {
    if (assertion.credentialID != envelope.credentialID || assertion.userID != envelope.userID ||
        !assertion.userVerified) {
        return fail(VaultPasskeyError::invalidCredential);
    }
    // The assertion was taken by value, so its key is moved out rather than copied.
    return std::move(assertion.prfKey);
}

std::optional<std::string> validatedPasskeyDomain(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    const std::string& domain = *value;
    if (domain.find('$') != std::string::npos || domain.find('/') != std::string::npos) return std::nullopt;
    if (domain.find('.') == std::string::npos) return std::nullopt;
    constexpr std::string_view kInvalidSuffix = ".invalid";
    // For "notes.invalid", 13 characters, the last 8 are compared from position 5. The size test
    // keeps the subtraction from wrapping on shorter names.
    if (domain.size() >= kInvalidSuffix.size() &&
        domain.compare(domain.size() - kInvalidSuffix.size(), kInvalidSuffix.size(), kInvalidSuffix) == 0) {
        return std::nullopt;
    }
    // Lower-case letters, digits, "-" and "." only (which also rules out upper case).
    const bool plain = std::all_of(domain.begin(), domain.end(), [](char c) {
        return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
    if (!plain) return std::nullopt;
    return domain;
}

std::array<std::uint8_t, 32> hmacSecretSalt(std::span<const std::uint8_t> prfInput) {
    constexpr std::string_view kPrefix = "WebAuthn PRF";
    std::vector<std::uint8_t> message(kPrefix.begin(), kPrefix.end());
    // The zero byte separates prefix from input: a 32-byte input gives 12 + 1 + 32 = 45 hashed
    // bytes.
    message.push_back(0x00);
    message.insert(message.end(), prfInput.begin(), prfInput.end());
    return crypto::sha256(message);
}

bool authenticatorDataUserVerified(std::span<const std::uint8_t> authenticatorData) {
    // The size test comes first because it guards index 32. Flags of 0x05 pass, 0x01 does not.
    return authenticatorData.size() > 36 && (authenticatorData[32] & 0x04) != 0;
}

}  // namespace rizi::sealing

namespace rizi::json {

namespace {

using sealing::VaultRecoveryEnvelope;

// One table serves both directions, so encode and decode cannot drift apart. The quoted names are
// the keys in stored envelopes and must stay as they are.
constexpr auto kEnvelopeFields = fields<VaultRecoveryEnvelope>(
    required("version", &VaultRecoveryEnvelope::version), required("accountID", &VaultRecoveryEnvelope::accountID),
    required("domain", &VaultRecoveryEnvelope::domain),
    required<AsBase64>("credentialID", &VaultRecoveryEnvelope::credentialID),
    required<AsBase64>("userID", &VaultRecoveryEnvelope::userID),
    required<AsBase64>("salt", &VaultRecoveryEnvelope::salt),
    required<AsBase64>("wrappedKey", &VaultRecoveryEnvelope::wrappedKey));

}  // namespace

Json Codec<VaultRecoveryEnvelope>::encode(const VaultRecoveryEnvelope& envelope) {
    return kEnvelopeFields.encode(envelope);
}

VaultRecoveryEnvelope Codec<VaultRecoveryEnvelope>::decode(const Json& node, DecodeContext& context) {
    return kEnvelopeFields.decode(node, context);
}

}  // namespace rizi::json
