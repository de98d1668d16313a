/*
 * Turns plaintext and a label into a sealed blob and back. Sealing puts the magic before the
 * cipher's combined output; opening checks that prefix and hands the rest to the cipher. Both
 * directions must supply the same associated data, magic then label, or authentication fails.
 * openVaultData is the single-blob form and goes through a VaultDataOpener made for the one call.
 */
#include "sealing/sealed_data.hpp"

#include <algorithm>

namespace rizi::sealing {
namespace {

std::vector<std::uint8_t> associatedData(std::string_view label) {
    // Sized once and filled: GCC 12 misreads a grow-by-insert here as an out-of-bounds copy.
    std::vector<std::uint8_t> data(kVaultMagic.size() + label.size());
    const auto afterMagic = std::copy(kVaultMagic.begin(), kVaultMagic.end(), data.begin());
    std::copy(label.begin(), label.end(), afterMagic);
    return data;
}

}  // namespace

std::string SealError::description() const {
    if (const auto* vault = std::get_if<VaultError>(&cause)) return std::string(sealing::description(*vault));
    return std::get<crypto::CryptoError>(cause).message;
}

std::vector<std::uint8_t> sealVaultData(std::span<const std::uint8_t> plaintext, const crypto::SymmetricKey& key,
                                        std::string_view label) {
    const auto box = crypto::seal(key, plaintext, associatedData(label));
    std::vector<std::uint8_t> sealed(kVaultMagic.begin(), kVaultMagic.end());
    const auto combined = box.combined();
    sealed.insert(sealed.end(), combined.begin(), combined.end());
    return sealed;
}

Result<SecureBytes, SealError> openVaultData(std::span<const std::uint8_t> sealed, const crypto::SymmetricKey& key,
                                             std::string_view label) {
    SecureBytes plaintext;
    // The opener fills a buffer owned here, so a failed open returns the error and no partial
    // plaintext.
    if (auto opened = VaultDataOpener(key).open(sealed, label, plaintext); !opened) {
        return fail(std::move(opened).error());
    }
    return plaintext;
}

Result<void, SealError> VaultDataOpener::open(std::span<const std::uint8_t> sealed, std::string_view label,
                                              SecureBytes& plaintext) {
    // The size test must precede the comparison, which reads ten bytes: a 9-byte blob is refused
    // here as invalidEnvelope.
    if (sealed.size() < kVaultMagic.size() || !std::equal(kVaultMagic.begin(), kVaultMagic.end(), sealed.begin())) {
        // The caller's buffer may still hold the previous blob's plaintext, and the cipher that
        // would overwrite it is not reached.
        plaintext.clear();
        return fail(SealError{VaultError::invalidEnvelope});
    }
    // The magic and the label are the associated data, fed as they are rather than joined.
    const std::span<const std::uint8_t> labelBytes(reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
    auto opened = opener_.openCombined(sealed.subspan(kVaultMagic.size()), {kVaultMagic, labelBytes}, plaintext);
    if (!opened) return fail(SealError{std::move(opened).error()});
    return {};
}

}  // namespace rizi::sealing
