// The recovery words read back from pasted text or from the recovery words PDF (input starting
// with "%PDF"): an accepted phrase is 24 lower-case words between single spaces that read back
// as themselves.

#include "fuzz_support.hpp"
#include "vault/recovery_phrase.hpp"
#include "vault/recovery_words.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto text = fuzz::asText(data, size);
    const auto phrase = text.starts_with("%PDF") ? vault::recoveryPhraseFromPDF(std::span(data, size))
                                                 : vault::recoveryPhraseFromText(text);
    if (!phrase) return 0;
    std::size_t words = 1;
    for (std::size_t i = 0; i < phrase->size(); ++i) {
        const char c = (*phrase)[i];
        if (c == ' ') {
            fuzz::require(i > 0 && i + 1 < phrase->size() && (*phrase)[i + 1] != ' ', "single spaces between words");
            ++words;
        } else {
            fuzz::require(c >= 'a' && c <= 'z', "lower-case letters only");
        }
    }
    fuzz::require(words == 24, "24 words");
    fuzz::require(vault::NotebookRecoveryEnvelope::recoveryEntropy(*phrase).hasValue(), "a valid phrase");
    const auto again = vault::recoveryPhraseFromText(*phrase);
    fuzz::require(again && *again == *phrase, "the phrase reads back as itself");
    return 0;
}
