/*
 * Turns pasted text or a one-page PDF into a phrase whose checksum has been verified. PDF bytes
 * are reduced to the page's text and then follow the same path as typed text: the whole input is
 * tried as a bare phrase first, and only when that fails is it searched for numbered words. On
 * both routes NotebookRecoveryEnvelope decides what counts as a valid phrase.
 */
#include "vault/recovery_phrase.hpp"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "vault/recovery_words.hpp"

namespace rizi::vault {
namespace {

constexpr std::size_t kPhraseWords = 24;

Result<std::string, sealing::VaultError> refused() {
    return fail(sealing::VaultError::invalidEnvelope);
}

// The words the entropy stands for, joined by single spaces.
Result<std::string, sealing::VaultError> phraseOfEntropy(std::span<const std::uint8_t> entropy) {
    auto words = NotebookRecoveryEnvelope::recoveryWords(entropy);
    if (!words || words->size() != kPhraseWords) return refused();
    std::string phrase;
    for (const auto& word : *words) phrase.append(phrase.empty() ? "" : " ").append(word);
    return phrase;
}

// A numbered word's number: one or two decimal digits of any script, as the pattern's \d takes.
std::optional<int> decimalValue(const icu::UnicodeString& digits) {
    int value = 0;
    for (int32_t i = 0; i < digits.length();) {
        const UChar32 c = digits.char32At(i);
        const auto digit = u_charDigitValue(c);
        if (digit < 0) return std::nullopt;
        value = value * 10 + digit;
        // Some scripts' digits take two UTF-16 units, so the step follows the character's width.
        i += U16_LENGTH(c);
    }
    return value;
}

// "1.  word" anywhere in the text, not after a word character or a full stop; the numbers must
// be 1 to 24, each once.
Result<std::string, sealing::VaultError> scanNumberedWords(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // Compiled once and shared by later calls; the matcher holds the per-call state. A failed
    // compile stays null, so each later scan refuses as well.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode compileStatus = U_ZERO_ERROR;
        UParseError parseError{};
        // The lookbehind stops a match from starting inside a longer number: "123. word" gives
        // nothing, not 23, and "1.2. word" does not count as 2.
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(R"((?<![\w.])(\d{1,2})\.\s+([A-Za-z]+)\b)"), 0, parseError, compileStatus));
        return U_SUCCESS(compileStatus) ? std::move(compiled) : nullptr;
    }();
    if (!pattern) return refused();
    const auto unicodeText =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The matcher refers to this string instead of copying it, so the string must outlive it.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(unicodeText, status));
    if (U_FAILURE(status) || !matcher) return refused();

    std::array<std::optional<std::string>, kPhraseWords> words;
    std::size_t found = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const auto number = decimalValue(matcher->group(1, status));
        // A number out of range refuses the whole text instead of being skipped: a stray "25.
        // extra" is enough.
        if (U_FAILURE(status) || !number || *number < 1 || *number > static_cast<int>(kPhraseWords)) return refused();
        auto& slot = words[static_cast<std::size_t>(*number - 1)];
        if (slot) return refused();
        std::string word;
        // The root locale keeps "I" lowercasing to "i" even where the user's language, such as
        // Turkish, has another rule.
        matcher->group(2, status).toLower(icu::Locale::getRoot()).toUTF8String(word);
        if (U_FAILURE(status)) return refused();
        slot = std::move(word);
        ++found;
    }
    // Each match filled a different slot, so 24 matches mean no slot is empty and the dereference
    // below holds.
    if (U_FAILURE(status) || found != kPhraseWords) return refused();

    std::string phrase;
    for (const auto& word : words) phrase.append(phrase.empty() ? "" : " ").append(*word);
    if (!NotebookRecoveryEnvelope::recoveryEntropy(phrase)) return refused();
    return phrase;
}

}  // namespace

Result<std::string, sealing::VaultError> recoveryPhraseFromText(std::string_view text) {
    if (text.size() > kRecoveryTextSizeLimit) return refused();
    // Rebuilding the phrase from its entropy drops the input's own case and spacing.
    if (auto entropy = NotebookRecoveryEnvelope::recoveryEntropy(text)) return phraseOfEntropy(entropy->span());
    return scanNumberedWords(text);
}

Result<std::string, sealing::VaultError> recoveryPhraseFromPDF(std::span<const std::uint8_t> data) {
    // This limit also keeps the size within int for the cast below.
    if (data.size() > kRecoveryPdfSizeLimit) return refused();
    // Poppler reports through a global handler; silence it so a malformed file is not written to
    // the program's error output.
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size())));
    if (!document || document->is_locked() || document->pages() != 1) return refused();
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page) return refused();
    const auto bytes = page->text().to_utf8();
    if (bytes.empty()) return refused();
    // The page's text must still pass the text size limit there.
    return recoveryPhraseFromText(std::string_view(bytes.data(), bytes.size()));
}

}  // namespace rizi::vault
