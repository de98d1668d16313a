// The recovery-word envelope: decoded and opened with a fixed, well-formed phrase. An envelope
// sealed again for the account and notebook it names must then open with that phrase.

#include <array>
#include <numeric>

#include "fuzz_support.hpp"
#include "vault/recovery_words.hpp"

namespace {

// Counts up from 7, so the 32 bytes are 7, 8 and so on to 38, the same in each run.
const std::array<std::uint8_t, 32>& fixedEntropy() {
    static const auto entropy = [] {
        std::array<std::uint8_t, 32> bytes{};
        std::iota(bytes.begin(), bytes.end(), std::uint8_t{7});
        return bytes;
    }();
    return entropy;
}

// Relies on the fixed entropy being accepted, as the words are used without a check. The space
// goes before each word but the first, so the phrase has none at either end.
const std::string& fixedPhrase() {
    static const auto phrase = [] {
        std::string text;
        const auto words = rizi::vault::NotebookRecoveryEnvelope::recoveryWords(fixedEntropy());
        for (const auto& word : *words) {
            text.append(text.empty() ? "" : " ").append(word);
        }
        return text;
    }();
    return phrase;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    using vault::NotebookRecoveryEnvelope;
    auto envelope = json::decodeText<NotebookRecoveryEnvelope>(fuzz::asText(data, size));
    if (!envelope) return 0;
    // The input may hold any wrapped key, so failing to open is fine here and the result is
    // dropped.
    static_cast<void>(NotebookRecoveryEnvelope::open(*envelope, fixedPhrase(), envelope->account));

    // Only the account and notebook come from the input. Entropy and key are fixed, so the result
    // of opening is known in advance.
    auto resealed =
        NotebookRecoveryEnvelope::seal(envelope->account, envelope->notebook, fixedEntropy(), fuzz::fixedKey());
    if (!resealed) return 0;
    auto written = json::encodeText(*resealed);
    fuzz::require(written.hasValue(), "a sealed envelope can be written");
    auto read = json::decodeText<NotebookRecoveryEnvelope>(*written);
    fuzz::require(read && *read == *resealed, "a written envelope reads back unchanged");
    // Opens the envelope that was read back, not the one just sealed, so the key must also survive
    // the trip through text.
    auto key = NotebookRecoveryEnvelope::open(*read, fixedPhrase(), envelope->account);
    fuzz::require(key && *key == fuzz::fixedKey(), "a sealed envelope opens with its phrase");
    return 0;
}
