// The typed or pasted recovery phrase: whatever entropy it gives back must give the same words'
// entropy again.

#include "fuzz_support.hpp"
#include "vault/recovery_words.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    using vault::NotebookRecoveryEnvelope;
    auto entropy = NotebookRecoveryEnvelope::recoveryEntropy(fuzz::asText(data, size));
    if (!entropy) return 0;
    auto words = NotebookRecoveryEnvelope::recoveryWords(entropy->span());
    fuzz::require(words.hasValue() && words->size() == 24, "accepted entropy gives 24 words");
    std::string phrase;
    // Joins with line breaks, so the reader must accept these between words as well as what the
    // input used.
    for (const auto& word : *words) phrase.append(phrase.empty() ? "" : "\n").append(word);
    auto again = NotebookRecoveryEnvelope::recoveryEntropy(phrase);
    // The sizes are compared first because this form of std::equal takes its length from the first
    // range alone and would read past a shorter second one.
    fuzz::require(again && again->size() == entropy->size() &&
                      std::equal(again->span().begin(), again->span().end(), entropy->span().begin()),
                  "the words of accepted entropy give that entropy back");
    return 0;
}
