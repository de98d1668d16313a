/*
 * Decodes, classifies, normalises, trims and searches UTF-8 text, taking character data from ICU.
 * Scalar loops read through nextScalar and whole-string operations go through toIcu; both turn
 * ill-formed bytes into U+FFFD instead of failing, while wellFormedSequenceLength checks the raw
 * bytes and reports them. Search compares texts after one shared fold, applied scalar by scalar,
 * and foldForSearch also records which source bytes each folded byte came from, so matches come
 * back as byte ranges of the caller's text. Grapheme functions share one break iterator per
 * thread, which has to be given its text before each use.
 */
#include "base/unicode.hpp"

#include "base/contracts.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace rizi::unicode {
namespace {

// Reads one scalar at `index` and advances past it. Ill-formed input advances past one
// maximal ill-formed subsequence (ICU's rule) and reads as U+FFFD.
char32_t nextScalar(std::string_view text, std::size_t& index) {
    // Callers must pass an index below the text's size. U8_NEXT then consumes at least one byte,
    // which is what makes the decoding loops end, and it leaves `c` negative for ill-formed input.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t length = text.size();
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    return c < 0 ? kReplacementCharacter : static_cast<char32_t>(c);
}

// Surrogates (U+D800 to U+DFFF) are code points but not scalars, so they have no UTF-8 encoding.
bool isValidScalar(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

std::uint32_t categoryMask(char32_t c) {
    // Values past the Unicode range count as unassigned, so the class tests answer false for them.
    // The result has a single category bit set, which lets a caller test several categories with
    // one AND.
    if (c > 0x10FFFF) {
        return U_GC_CN_MASK;
    }
    return static_cast<std::uint32_t>(U_GET_GC_MASK(static_cast<UChar32>(c)));
}

// Combining marks that diacritic-insensitive matching ignores.
bool isIgnorableMark(char32_t c) {
    // Nonspacing and enclosing marks only. Spacing marks, which isMark also accepts, survive
    // folding and take part in matching.
    return (categoryMask(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0;
}

// ICU strings are indexed by int32_t; a note anywhere near 2 GiB is a caller bug.
icu::UnicodeString toIcu(std::string_view text) {
    RIZI_EXPECTS(text.size() <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()));
    // fromUTF8 replaces ill-formed sequences with U+FFFD.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

using NormalizerGetter = const icu::Normalizer2* (*)(UErrorCode&);

// The instances are owned by ICU and live for the whole process.
const icu::Normalizer2& normalizer(NormalizerGetter getter) {
    // ICU calls do nothing when handed a status that already holds a failure, so it must start as
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = getter(status);
    RIZI_ASSERT(U_SUCCESS(status) && instance != nullptr);
    return *instance;
}

std::string normalized(std::string_view text, NormalizerGetter getter) {
    const icu::Normalizer2& norm = normalizer(getter);
    UErrorCode status = U_ZERO_ERROR;
    // The text makes a round trip through UTF-16, so ill-formed bytes come back as U+FFFD even
    // where normalisation itself changes nothing.
    const icu::UnicodeString result = norm.normalize(toIcu(text), status);
    RIZI_ASSERT(U_SUCCESS(status));
    return toUtf8(result);
}

// Appends the search form of one scalar: decomposed, marks dropped, fully case folded.
void appendSearchFold(std::string& out, char32_t c) {
    if (c < 0x80) {  // the common case needs no ICU
        const char ascii = static_cast<char>(c);
        out.push_back(ascii >= 'A' && ascii <= 'Z' ? static_cast<char>(ascii - 'A' + 'a') : ascii);
        return;
    }
    // A mark standing alone in the source appends nothing, so a scalar may contribute no bytes at
    // all to the folded text.
    if (isIgnorableMark(c)) {
        return;
    }
    static const icu::Normalizer2& decomposer = normalizer(&icu::Normalizer2::getNFDInstance);
    icu::UnicodeString decomposed;
    // False means the scalar has no decomposition, in which case it stands for itself.
    if (!decomposer.getDecomposition(static_cast<UChar32>(c), decomposed)) {
        decomposed.setTo(static_cast<UChar32>(c));
    }
    icu::UnicodeString bases;
    // Keeps the base characters only: U+00E9 decomposes to "e" and U+0301, and just "e" is kept.
    // The step is one or two UTF-16 units, so surrogate pairs are read whole.
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 part = decomposed.char32At(i);
        if (!isIgnorableMark(static_cast<char32_t>(part))) {
            bases.append(part);
        }
        i += U16_LENGTH(part);
    }
    // Full folding can lengthen the text ("ß" becomes "ss"). Folding after the marks are gone
    // turns U+0130 into a plain "i", since its dot above was already dropped as a mark.
    bases.foldCase(U_FOLD_CASE_DEFAULT);
    // Keep the promise that marks vanish even if a folding ever introduces one.
    for (int32_t i = 0; i < bases.length();) {
        const UChar32 part = bases.char32At(i);
        if (!isIgnorableMark(static_cast<char32_t>(part))) {
            appendUtf8(out, static_cast<char32_t>(part));
        }
        i += U16_LENGTH(part);
    }
}

// Gives the same bytes as foldForSearch without the offset tables. The two must keep folding
// alike, because findAllInsensitive looks for a pattern made here in text made there.
std::string searchFoldedText(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    for (std::size_t i = 0; i < source.size();) {
        appendSearchFold(out, nextScalar(source, i));
    }
    return out;
}

}  // namespace

// --- Scalars ---------------------------------------------------------------------------

std::vector<char32_t> scalars(std::string_view text) {
    std::vector<char32_t> out;
    // The byte count is an upper bound, since each scalar uses up at least one byte.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        out.push_back(nextScalar(text, i));
    }
    return out;
}

std::size_t scalarCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        (void)nextScalar(text, i);
    }
    return count;
}

void appendUtf8(std::string& out, char32_t scalar) {
    // Surrogates and values past U+10FFFF are written as U+FFFD, so what is appended is
    // well-formed whatever the input.
    const char32_t c = isValidScalar(scalar) ? scalar : kReplacementCharacter;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // The lead byte carries the high bits and each following byte six more. U+00E9 gives 0xC0
        // | 3 = C3, then 0x80 | 0x29 = A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // U+1F600 becomes F0 9F 98 80: the shifts by 18, 12, 6 and 0 leave 0, 1F, 18 and 0 as
        // payloads.
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string fromScalars(std::span<const char32_t> input) {
    std::string out;
    out.reserve(input.size());
    for (const char32_t c : input) {
        appendUtf8(out, c);
    }
    return out;
}

namespace {

// Building a break iterator loads rules; keep one per thread since they are not shareable.
icu::BreakIterator& characterBreaks() {
    // The lambda runs once in each thread, on first use. The iterator remembers its text and
    // position between calls, so a caller must set both before reading boundaries.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        RIZI_ASSERT(U_SUCCESS(status) && made != nullptr);
        return made;
    }();
    return *iterator;
}

}  // namespace

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    auto& iterator = characterBreaks();
    const icu::UnicodeString icuText = toIcu(text);
    iterator.setText(icuText);
    std::size_t count = 0;
    iterator.first();
    // Position 0 is the first boundary, so each further boundary closes one cluster. For "e"
    // followed by U+0301 the only further one is at 2, giving a count of 1.
    while (iterator.next() != icu::BreakIterator::DONE) {
        ++count;
    }
    // Drop the reference to the local string before it goes away.
    iterator.setText(icu::UnicodeString());
    return count;
}

std::string firstGrapheme(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    auto& iterator = characterBreaks();
    const icu::UnicodeString icuText = toIcu(text);
    iterator.setText(icuText);
    iterator.first();
    // This is an offset in UTF-16 units, not bytes, so it can cut `icuText` but not `text`.
    const std::int32_t end = iterator.next();
    iterator.setText(icu::UnicodeString());
    std::string out;
    icuText.tempSubString(0, end == icu::BreakIterator::DONE ? icuText.length() : end).toUTF8String(out);
    return out;
}

// --- Character classes -----------------------------------------------------------------

bool isLetter(char32_t c) {
    return (categoryMask(c) & U_GC_L_MASK) != 0;
}

bool isMark(char32_t c) {
    return (categoryMask(c) & U_GC_M_MASK) != 0;
}

bool isNumber(char32_t c) {
    return (categoryMask(c) & U_GC_N_MASK) != 0;
}

bool isPunctuation(char32_t c) {
    return (categoryMask(c) & U_GC_P_MASK) != 0;
}

bool isWhitespace(char32_t c) {
    return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool isWhitespaceOrNewline(char32_t c) {
    // Tab, line feed, vertical tab, form feed, carriage return and U+0085 are control characters
    // by category, so the separator mask below would miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    return (categoryMask(c) & U_GC_Z_MASK) != 0;
}

namespace {

// Marks that reorder or reverse the text around them when shown.
bool isBidirectionalControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string displayExcerpt(std::string_view text, std::size_t maximumScalars) {
    std::string out;
    std::size_t kept = 0;
    for (const char32_t c : scalars(text)) {
        // Skipped before the limit is checked, so these marks neither use up the allowance nor
        // bring on an ellipsis.
        if (isBidirectionalControl(c)) continue;
        // Checked before the scalar is added, so a text of exactly the maximum length gets no
        // ellipsis. "abc" with a maximum of 2 gives "ab…": the ellipsis comes on top of the limit.
        if (kept == maximumScalars) {
            out += "\u2026";
            break;
        }
        if (isControl(c)) {
            // Control characters that are white space each become one counted space; the others
            // vanish uncounted. "a", tab, "b", U+0001, "c" with a maximum of 4 gives "a bc".
            if (!isWhitespaceOrNewline(c)) continue;
            out += ' ';
        } else {
            appendUtf8(out, c);
        }
        ++kept;
    }
    return out;
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
    // The starting values form an empty range, which stays empty if no scalar is worth keeping.
    // For "  a b" and a newline the range ends as 2 to 5, inner space included.
    std::size_t keepStart = text.size();
    std::size_t keepEnd = 0;
    bool wellFormed = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = nextScalar(text, i);
        // A genuine U+FFFD in the source also decodes to this value, so the bytes are compared to
        // tell it from a decoding error.
        if (c == kReplacementCharacter && text.substr(at, i - at) != "\xEF\xBF\xBD") {
            wellFormed = false;
        }
        if (!isWhitespaceOrNewline(c)) {
            keepStart = std::min(keepStart, at);
            keepEnd = i;
        }
    }
    if (keepStart >= keepEnd) {
        return {};
    }
    const std::string_view kept = text.substr(keepStart, keepEnd - keepStart);
    if (wellFormed) {
        return std::string(kept);
    }
    // Ill-formed bytes are not white space and so are always inside the kept range; re-encoding
    // replaces them with U+FFFD.
    std::string out;
    for (std::size_t i = 0; i < kept.size();) {
        appendUtf8(out, nextScalar(kept, i));
    }
    return out;
}

// --- Case folding and normalisation ----------------------------------------------------

std::string caseFolded(std::string_view text) {
    // Unlike the search fold this keeps diacritics: "É" becomes "é", not "e".
    icu::UnicodeString icuText = toIcu(text);
    icuText.foldCase(U_FOLD_CASE_DEFAULT);
    return toUtf8(icuText);
}

std::string nfc(std::string_view text) {
    return normalized(text, &icu::Normalizer2::getNFCInstance);
}

std::string nfd(std::string_view text) {
    return normalized(text, &icu::Normalizer2::getNFDInstance);
}

std::string nfkd(std::string_view text) {
    return normalized(text, &icu::Normalizer2::getNFKDInstance);
}

// --- Case- and diacritic-insensitive matching ------------------------------------------

FoldedText foldForSearch(std::string_view source) {
    FoldedText folded;
    folded.text.reserve(source.size());
    folded.sourceStart.reserve(source.size());
    folded.sourceEnd.reserve(source.size());
    for (std::size_t i = 0; i < source.size();) {
        const std::size_t start = i;
        const char32_t c = nextScalar(source, i);
        appendSearchFold(folded.text, c);
        // Both tables hold one entry per folded byte, and resize fills only the entries this
        // scalar added. "aß" folds to "ass" with starts 0, 1, 1 and ends 1, 3, 3.
        folded.sourceStart.resize(folded.text.size(), start);
        folded.sourceEnd.resize(folded.text.size(), i);
    }
    return folded;
}

std::vector<TextRange> findAllInsensitive(std::string_view haystack, std::string_view needle) {
    const std::string pattern = searchFoldedText(needle);
    // A needle that is empty or made only of ignorable marks folds to nothing and matches nowhere.
    if (pattern.empty()) {
        return {};
    }
    const FoldedText folded = foldForSearch(haystack);
    const std::string_view text = folded.text;
    std::vector<TextRange> matches;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t at = text.find(pattern, from);
        if (at == std::string_view::npos) {
            break;
        }
        TextRange range{folded.sourceStart[at], folded.sourceEnd[at + pattern.size() - 1]};
        // Skip the rest of a scalar whose folding the match ended inside, so source ranges never
        // overlap ("s" twice in "ß" is one match).
        from = at + pattern.size();
        while (from < text.size() && folded.sourceStart[from] < range.end) {
            ++from;
        }
        // Source scalars that folded to nothing are combining marks on the last matched scalar.
        range.end = from < text.size() ? folded.sourceStart[from] : haystack.size();
        matches.push_back(range);
    }
    return matches;
}

bool containsInsensitive(std::string_view haystack, std::string_view needle) {
    const std::string pattern = searchFoldedText(needle);
    // The emptiness test is needed because `find` reports an empty pattern as present at 0.
    return !pattern.empty() && searchFoldedText(haystack).find(pattern) != std::string::npos;
}

bool equalsInsensitive(std::string_view a, std::string_view b) {
    return searchFoldedText(a) == searchFoldedText(b);
}

std::string searchFolded(std::string_view text) {
    return searchFoldedText(text);
}

// --- Words -----------------------------------------------------------------------------

namespace {

// ASCII white space is the common separator; the rest asks ICU.
bool isWordBreakingSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return isWhitespace(c);
}

}  // namespace

// `from` is a byte offset that should lie on a scalar boundary, such as the end of the previous
// word. In "  hi there", 0 gives 2 to 4, and 4 then gives 5 to 10. When no word is left, the range
// is empty and sits at the text's size.
TextRange nextWord(std::string_view text, std::size_t from) {
    std::size_t i = std::min(from, text.size());
    while (i < text.size()) {
        const std::size_t at = i;
        if (!isWordBreakingSpace(nextScalar(text, i))) {
            std::size_t end = i;
            while (end < text.size()) {
                // Decodes ahead on a copy, so `end` stays in front of the space that stops the
                // word.
                std::size_t next = end;
                if (isWordBreakingSpace(nextScalar(text, next))) break;
                end = next;
            }
            return {at, end};
        }
    }
    return {text.size(), text.size()};
}

// Returns 0 for a stray, truncated or otherwise ill-formed sequence, and also at or past the end
// of the text.
std::size_t wellFormedSequenceLength(std::string_view text, std::size_t index) {
    if (index >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[index]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Only the second byte has a range that depends on the lead. After E0 and F0 the raised
    // minimum rejects overlong forms, after ED the lowered maximum rejects surrogates, and after
    // F4 it stops at U+10FFFF. ED A0 80 would be U+D800 and fails because A0 exceeds 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms, so they fall through to the 0 below, as do
    // continuation bytes and F5 upwards.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - index < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[index + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

bool isWellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = wellFormedSequenceLength(text, i);
        // Must return before the addition: a length of 0 would leave `i` in place forever. Empty
        // text passes as well-formed.
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string lowercased(std::string_view text) {
    RIZI_EXPECTS(text.size() <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()));
    // fromUTF8 reads ill-formed sequences as U+FFFD.
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (source.isEmpty()) {
        return {};
    }
    // Lower-casing can lengthen a string (U+0130 becomes two code points); retry once with
    // the size ICU reports.
    std::u16string buffer(static_cast<std::size_t>(source.length()) + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToLower(buffer.data(), static_cast<int32_t>(buffer.size()), source.getBuffer(),
                                            source.length(), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU returns the full length it needs, so the second attempt fits. Twenty
            // U+0130 start with 28 units, need 40, and succeed on the retry.
            buffer.assign(static_cast<std::size_t>(length), u'\0');
            continue;
        }
        // A result that exactly fills the buffer leaves no room for a terminator, which ICU
        // reports as a warning that still counts as success. The string is therefore built from
        // `length`.
        RIZI_ENSURES(U_SUCCESS(status));
        std::string out;
        icu::UnicodeString(buffer.data(), length).toUTF8String(out);
        return out;
    }
    RIZI_ENSURES(false);
    return {};
}

}  // namespace rizi::unicode
