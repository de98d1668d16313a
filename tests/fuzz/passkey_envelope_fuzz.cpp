// The passkey envelope ("notebook-key.vault", kept in the clear): decoded, validated for the
// fuzz account, and its wrapped key opened with a fixed PRF key.

#include "fuzz_support.hpp"
#include "sealing/passkey_envelope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    auto envelope = sealing::VaultRecoveryEnvelope::decode(fuzz::asText(data, size));
    if (!envelope) return 0;
    static_cast<void>(envelope->validate(fuzz::kAccount));
    static_cast<void>(envelope->associatedData());
    static_cast<void>(envelope->openWrappedKey(fuzz::fixedKey()));
    auto written = json::encodeText(*envelope);
    fuzz::require(written && sealing::VaultRecoveryEnvelope::decode(*written).hasValue(),
                  "a decoded envelope writes back out and reads again");
    return 0;
}
