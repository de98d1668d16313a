#pragma once

// Unicode text helpers. Text is UTF-8 in std::string / std::string_view, code points are
// char32_t. Ill-formed UTF-8 never fails: each maximal ill-formed subsequence reads as
// U+FFFD, and text produced from such input carries U+FFFD in its place.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rizi::unicode {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// --- Scalars ---------------------------------------------------------------------------

[[nodiscard]] std::vector<char32_t> scalars(std::string_view text);
[[nodiscard]] std::size_t scalarCount(std::string_view text);
// Length of the well-formed UTF-8 sequence starting at text[index] (1 for ASCII), or 0 when
// the bytes there are ill-formed: overlong forms, surrogates, beyond U+10FFFF, truncated.
[[nodiscard]] std::size_t wellFormedSequenceLength(std::string_view text, std::size_t index);
[[nodiscard]] bool isWellFormedUtf8(std::string_view text);
// Surrogates and values past U+10FFFF are written as U+FFFD.
void appendUtf8(std::string& out, char32_t scalar);
[[nodiscard]] std::string fromScalars(std::span<const char32_t> scalars);

// Extended grapheme clusters: what a reader counts as one character.
[[nodiscard]] std::size_t graphemeCount(std::string_view text);
// The first of them, with its marks; empty for empty text.
[[nodiscard]] std::string firstGrapheme(std::string_view text);

// --- Character classes -----------------------------------------------------------------

[[nodiscard]] bool isLetter(char32_t c);       // general category L*
[[nodiscard]] bool isMark(char32_t c);         // general category M*
[[nodiscard]] bool isNumber(char32_t c);       // general category N*
[[nodiscard]] bool isPunctuation(char32_t c);  // general category P*
[[nodiscard]] bool isWhitespace(char32_t c);   // White_Space property

// Separators (Zs, Zl, Zp) plus U+0009..U+000D and U+0085: the set trimmed from user text.
// Format characters such as U+200B ZERO WIDTH SPACE are not in it.
[[nodiscard]] bool isWhitespaceOrNewline(char32_t c);
[[nodiscard]] std::string trimmingWhitespaceAndNewlines(std::string_view text);

// Outside text (a server's error message) made fit to store and show: control characters and
// the bidirectional marks, embeddings, overrides and isolates dropped (white space controls
// become spaces), and no more than `maximumScalars` kept, "…" marking a cut.
[[nodiscard]] std::string displayExcerpt(std::string_view text, std::size_t maximumScalars);

// --- Case folding and normalisation ----------------------------------------------------

[[nodiscard]] std::string caseFolded(std::string_view text);
// Full Unicode lower-casing with the root locale: the result never depends on the user's
// language settings (no Turkish dotless i).
[[nodiscard]] std::string lowercased(std::string_view text);  // full folding: "Straße" -> "strasse"
[[nodiscard]] std::string nfc(std::string_view text);
[[nodiscard]] std::string nfd(std::string_view text);
[[nodiscard]] std::string nfkd(std::string_view text);

// --- Case- and diacritic-insensitive matching ------------------------------------------

// Text folded for searching, with every byte of `text` mapped back to the half-open byte
// range [sourceStart[i], sourceEnd[i]) of the source scalar it came from.
struct FoldedText {
    std::string text;
    std::vector<std::size_t> sourceStart;
    std::vector<std::size_t> sourceEnd;
};

// Per source scalar: canonical decomposition, combining marks (Mn, Me) dropped, full case
// folding of the rest. A combining mark contributes no bytes.
[[nodiscard]] FoldedText foldForSearch(std::string_view source);

// Byte offsets into the source text, half-open.
struct TextRange {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Non-overlapping matches, left to right. A range ends after any combining marks that follow
// the last matched scalar, so "e" found in "e\u0301" covers the accent too. A needle that folds
// to nothing matches nowhere.
[[nodiscard]] std::vector<TextRange> findAllInsensitive(std::string_view haystack, std::string_view needle);
[[nodiscard]] bool containsInsensitive(std::string_view haystack, std::string_view needle);
[[nodiscard]] bool equalsInsensitive(std::string_view a, std::string_view b);

// The form `containsInsensitive` compares (as `foldForSearch`, without the byte map): one text
// matched against many needles is folded once, and `find` on the folded forms answers as
// `containsInsensitive` does, for needles that fold to something.
[[nodiscard]] std::string searchFolded(std::string_view text);

// --- Words -----------------------------------------------------------------------------

// The first word at or after byte `from`: a maximal run of scalars none of which has the
// White_Space property. An empty range at the end of the text when there is none.
[[nodiscard]] TextRange nextWord(std::string_view text, std::size_t from);

// The words of a text in order, as views into it: nothing is copied, so text kept in a buffer
// that its owner wipes leaves no copy behind. Ill-formed bytes are not white space; they stay
// in their word as they are.
class Words {
public:
    class iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        iterator(std::string_view text, TextRange word) : text_(text), word_(word) {}

        [[nodiscard]] std::string_view operator*() const { return text_.substr(word_.start, word_.end - word_.start); }
        iterator& operator++() {
            word_ = nextWord(text_, word_.end);
            return *this;
        }
        iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        // Iterators of one text are equal when they stand at the same word.
        friend bool operator==(const iterator& a, const iterator& b) { return a.word_ == b.word_; }

    private:
        std::string_view text_;
        TextRange word_;
    };

    explicit Words(std::string_view text) : text_(text) {}
    [[nodiscard]] iterator begin() const { return {text_, nextWord(text_, 0)}; }
    [[nodiscard]] iterator end() const { return {text_, TextRange{text_.size(), text_.size()}}; }

private:
    std::string_view text_;
};

[[nodiscard]] inline Words words(std::string_view text) {
    return Words(text);
}

}  // namespace rizi::unicode
