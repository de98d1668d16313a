/*
 * Tests the UTF-8 text helpers: trimming, counting, character classes, folding and normalisation,
 * insensitive search and word splitting. Most tests walk a table of inputs and expected results
 * and print the input on failure. Two rules run through them: ill-formed bytes decode as U+FFFD
 * instead of failing, and ranges are byte offsets into the caller's text with an exclusive end.
 * Search builds on folding, so a match found in folded text must be mapped back to the source
 * bytes it came from.
 */
#include "base/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace rizi::unicode {
namespace {

// --- Trimming --------------------------------------------------------------------------

struct TrimCase {
    std::string_view input;
    std::string_view expected;
};

TEST(UnicodeTrimTest, TrimsSeparatorsAndNewlinesOnlyAtTheEnds) {
    const TrimCase cases[] = {
        {" \t\n hello world \r\n", "hello world"},
        {"\u00A0\u2029note\u2028\u0085\v\f", "note"},
        {"\u3000\u2003indented\u202F", "indented"},
        {"  inner \u00A0\n space  ", "inner \u00A0\n space"},
        {"\u200Bword\u200B", "\u200Bword\u200B"},  // a format character, not a space
        {" \u200B ", "\u200B"},
        {"", ""},
        {" \n\u00A0\u2029 ", ""},
        {"x", "x"},
        {" \xFF a\xC0 ", "\uFFFD a\uFFFD"},  // ill-formed bytes are kept as U+FFFD
    };
    // Trimming an ill-formed input changes it even where nothing is cut, since the stray bytes
    // come back as three-byte replacement characters.
    for (const auto& c : cases) {
        EXPECT_EQ(trimmingWhitespaceAndNewlines(c.input), c.expected) << c.input;
    }
}

TEST(UnicodeTrimTest, WhitespaceOrNewlineSetDiffersFromWhiteSpaceProperty) {
    for (const char32_t c : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00A0', U'\u1680', U'\u2007',
                             U'\u2028', U'\u2029', U'\u3000'}) {
        EXPECT_TRUE(isWhitespaceOrNewline(c)) << static_cast<unsigned>(c);
    }
    // 0x110000 is one past the last code point; such a value must get a plain false.
    for (const char32_t c : {U'\u200B', U'\uFEFF', U'\u001F', U'a', U'\0', char32_t{0x110000}}) {
        EXPECT_FALSE(isWhitespaceOrNewline(c)) << static_cast<unsigned>(c);
    }
}

// --- Scalars, graphemes and encoding ---------------------------------------------------

struct CountCase {
    // The number of code points after decoding, with each ill-formed piece counted as one
    // replacement character. Graphemes are what a reader sees as single characters, so in these
    // rows they never outnumber the scalars.
    std::string_view text;
    std::size_t scalars;
    std::size_t graphemes;
};

TEST(UnicodeCountTest, CountsScalarsAndGraphemes) {
    // The family is four people and three joiners, 7 scalars in one grapheme. Regional indicators
    // pair up from the left, so three of them give one flag and one left over. E2 82 is the valid
    // start of a longer sequence and is replaced as a unit, whereas C0, or ED followed by A0,
    // can't begin a valid sequence, so each byte is replaced alone.
    const CountCase cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {"e\u0301", 2, 1},
        {"\U0001F44B\U0001F3FD", 2, 1},                                        // waving hand, skin tone
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 7, 1},  // family ZWJ sequence
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 4, 2},                    // two flags
        {"\U0001F1E9\U0001F1EA\U0001F1EB", 3, 2},                              // a flag and a lone indicator
        {"\r\n", 2, 1},
        {"\u1100\u1161\u11A8", 3, 1},  // conjoining jamo form one syllable
        {"a\xFF"
         "b",
         3, 3},
        {"\xE2\x82", 1, 1},          // truncated sequence: one replacement
        {"\xC0\xAF", 2, 2},          // overlong form: each byte replaced
        {"\xED\xA0\x80", 3, 3},      // encoded surrogate
        {"\xF4\x90\x80\x80", 4, 4},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scalarCount(c.text), c.scalars) << c.text;
        // The count and the decoded list must agree, so both are held to the same number.
        EXPECT_EQ(scalars(c.text).size(), c.scalars) << c.text;
        EXPECT_EQ(graphemeCount(c.text), c.graphemes) << c.text;
    }
}

TEST(UnicodeCountTest, IllFormedInputReadsAsReplacementCharacters) {
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \x82 escape.
    EXPECT_EQ(scalars("a\xFF\xE2\x82"
                      "b"),
              (std::vector<char32_t>{U'a', kReplacementCharacter, kReplacementCharacter, U'b'}));
    const std::string bad =
        "a\xFF"
        "b";
    // Every transformation decodes its input the same way, so the bad byte turns into U+FFFD in
    // each, and the letters around it survive.
    EXPECT_EQ(caseFolded(bad), "a\uFFFDb");
    EXPECT_EQ(nfc(bad), "a\uFFFDb");
    EXPECT_EQ(nfd(bad), "a\uFFFDb");
    EXPECT_EQ(nfkd(bad), "a\uFFFDb");
    EXPECT_EQ(foldForSearch(bad).text, "a\uFFFDb");
}

TEST(UnicodeEncodeTest, RoundTripsScalarsAndReplacesNonScalars) {
    const std::vector<char32_t> text{U'A', U'\u00E9', U'\u20AC', U'\U0001F600', U'\0', U'\U0010FFFF'};
    const std::string utf8 = fromScalars(text);
    // The NUL is added as a single char, because a literal converted to std::string would end at
    // it. The round trip shows that the encoder and decoder go by length and not by a terminator.
    EXPECT_EQ(utf8, std::string("A\u00E9\u20AC\U0001F600") + '\0' + "\U0010FFFF");
    EXPECT_EQ(scalars(utf8), text);

    std::string out;
    // D800 is a surrogate and 110000 lies past the last code point; neither can be encoded in
    // UTF-8, so each becomes U+FFFD.
    appendUtf8(out, char32_t{0xD800});
    appendUtf8(out, char32_t{0x110000});
    EXPECT_EQ(out, "\uFFFD\uFFFD");
}

// --- Character classes -----------------------------------------------------------------

struct ClassCase {
    char32_t c;
    // The expected answers in the order the checks below ask for them. No row sets more than one,
    // and a row with none set is a character outside all five classes.
    bool letter, mark, number, punctuation, whitespace;
};

TEST(UnicodeClassTest, ClassifiesByGeneralCategoryAndWhiteSpace) {
    const ClassCase cases[] = {
        {U'a', true, false, false, false, false},
        {U'\u00DF', true, false, false, false, false},
        {U'\u05D0', true, false, false, false, false},  // Hebrew alef (Lo)
        {U'\u0301', false, true, false, false, false},  // Mn
        {U'\u0903', false, true, false, false, false},  // Devanagari visarga (Mc)
        {U'7', false, false, true, false, false},
        {U'\u0663', false, false, true, false, false},  // Arabic-Indic three (Nd)
        {U'\u2167', false, false, true, false, false},  // Roman numeral eight (Nl)
        {U'\u00BD', false, false, true, false, false},  // vulgar fraction (No)
        {U'!', false, false, false, true, false},
        {U'\u00BF', false, false, false, true, false},
        {U'\u3002', false, false, false, true, false},
        {U'-', false, false, false, true, false},
        {U'+', false, false, false, false, false},  // Sm, not punctuation
        {U' ', false, false, false, false, true},
        {U'\t', false, false, false, false, true},
        {U'\u00A0', false, false, false, false, true},
        {U'\u2028', false, false, false, false, true},
        {U'\u200B', false, false, false, false, false},
        {char32_t{0x110000}, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Names the code point in each failure, since the five checks alone wouldn't tell which
        // row broke.
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(isLetter(c.c), c.letter);
        EXPECT_EQ(isMark(c.c), c.mark);
        EXPECT_EQ(isNumber(c.c), c.number);
        EXPECT_EQ(isPunctuation(c.c), c.punctuation);
        EXPECT_EQ(isWhitespace(c.c), c.whitespace);
    }
}

// --- Folding and normalisation ---------------------------------------------------------

TEST(UnicodeNormalizeTest, FoldsAndNormalizes) {
    // Folding can change the length: the sharp s becomes two letters, so offsets in folded text
    // don't fit the source.
    EXPECT_EQ(caseFolded("Stra\u00DFe"), "strasse");
    // The lower-case word ends in the final form of sigma, which must fold to the same letter as
    // the other two forms.
    EXPECT_EQ(caseFolded("\u03A3\u0399\u03A3\u03A5\u03A6\u039F\u03A3"),
              caseFolded("\u03C3\u03B9\u03C3\u03C5\u03C6\u03BF\u03C2"));
    EXPECT_EQ(caseFolded("\uFB01"), "fi");

    EXPECT_EQ(nfd("\u00E9"), "e\u0301");
    EXPECT_EQ(nfc("e\u0301"), "\u00E9");
    EXPECT_EQ(nfc(nfd("caf\u00E9")), "caf\u00E9");
    // U+01D5 first gives U+00DC and a macron, then U+00DC gives U and a diaeresis, so one pass
    // over the mapping isn't enough.
    EXPECT_EQ(nfd("\u01D5"), "U\u0308\u0304");  // decomposes in two steps
    EXPECT_EQ(nfkd("\uFB01"), "fi");
    // One half becomes the digit 1, the fraction slash U+2044 and the digit 2.
    EXPECT_EQ(nfkd("\u00BD"),
              "1\u2044"
              "2");
    EXPECT_EQ(nfd("\uFB01"), "\uFB01");  // compatibility only, left alone by canonical forms
}

// --- Insensitive search ----------------------------------------------------------------

std::vector<std::string> matchedTexts(std::string_view haystack, std::string_view needle) {
    std::vector<std::string> out;
    for (const auto& range : findAllInsensitive(haystack, needle)) {
        // Checked before the cut, as substr throws if the start lies past the end of the haystack.
        EXPECT_LE(range.start, range.end);
        EXPECT_LE(range.end, haystack.size());
        out.emplace_back(haystack.substr(range.start, range.end - range.start));
    }
    return out;
}

struct SearchCase {
    std::string_view haystack;
    std::string_view needle;
    // The matched pieces of the haystack as written there, accents and case included, not their
    // folded form.
    std::vector<std::string> matches;
};

TEST(UnicodeSearchTest, FindsCaseAndDiacriticInsensitiveMatches) {
    // Two sharp s fold to "ssss", yet searching for "s" gives two matches: a source character
    // can't be split, so its second s is not a match of its own. A needle that is empty or
    // consists only of marks finds nothing.
    const SearchCase cases[] = {
        {"Mon R\u00E9sum\u00E9.", "resume", {"R\u00E9sum\u00E9"}},
        {"Mon R\u00E9sum\u00E9.", "RESUME", {"R\u00E9sum\u00E9"}},
        {"Mon Re\u0301sume\u0301.", "resume", {"Re\u0301sume\u0301"}},  // decomposed source
        {"Re\u0301sume\u0301", "r\u00E9sum\u00E9", {"Re\u0301sume\u0301"}},
        {"e\u0301\u0323x", "e", {"e\u0301\u0323"}},  // every trailing mark is covered
        {"Die Stra\u00DFe", "STRASSE", {"Stra\u00DFe"}},
        {"Die Strasse", "stra\u00DFe", {"Strasse"}},
        {"eine \uFB01le", "FILE", {"\uFB01le"}},
        {"\u0130stanbul", "istanbul", {"\u0130stanbul"}},
        {"\u01D5ber", "uber", {"\u01D5ber"}},
        {"\u03A3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2",
         "\u03A3\u0399\u03A3\u03A5\u03A6\u039F\u03A3",
         {"\u03A3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2"}},
        {"cafe\u0301 or cafe or CAF\u00C9", "caf\u00E9", {"cafe\u0301", "cafe", "CAF\u00C9"}},
        {"\u00DF\u00DF", "s", {"\u00DF", "\u00DF"}},  // one match per source scalar, never overlapping
        {"a\xFFResume", "r\u00E9sum\u00E9", {"Resume"}},
        {"abc", "abcd", {}},
        {"abc", "", {}},
        {"abc", "\u0301", {}},  // folds to nothing
        {"", "a", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchedTexts(c.haystack, c.needle), c.matches) << c.haystack << " / " << c.needle;
    }
}

TEST(UnicodeSearchTest, MatchesAreNonOverlappingLeftToRight) {
    // The search goes on from the end of the last match, so "aaaaa" gives 0-2 and 2-4, and the
    // fifth letter is left without a partner.
    EXPECT_EQ(findAllInsensitive("aaaaa", "AA"), (std::vector<TextRange>{{0, 2}, {2, 4}}));
    // Each accented letter takes two bytes, so the first word covers 2 + 1 + 2 = 5 bytes; the
    // space is at 5 and the second word runs from 6 to 9.
    EXPECT_EQ(findAllInsensitive("\u00E9t\u00E9 ETE", "ete"), (std::vector<TextRange>{{0, 5}, {6, 9}}));
}

TEST(UnicodeSearchTest, FoldedBytesMapToTheirSourceScalar) {
    // In bytes, A is 0-1, the sharp s 1-3, the accent 3-5 and the last letter 5-7. Both folded s
    // bytes point to 1-3, and the accent leaves no folded byte, so the map goes straight on to
    // 5-7. The two arrays hold one entry per folded byte.
    const FoldedText folded = foldForSearch("A\u00DF\u0301\u00C9");
    EXPECT_EQ(folded.text, "asse");
    EXPECT_EQ(folded.sourceStart, (std::vector<std::size_t>{0, 1, 1, 5}));
    EXPECT_EQ(folded.sourceEnd, (std::vector<std::size_t>{1, 3, 3, 7}));
}

TEST(UnicodeSearchTest, ContainsAndEqualsUseTheSameFolding) {
    EXPECT_TRUE(containsInsensitive("Die Stra\u00DFe", "STRASSE"));
    EXPECT_TRUE(containsInsensitive("Mon Re\u0301sume\u0301", "R\u00C9SUM\u00C9"));
    // The folded haystack has a double s, and folding doesn't merge repeated letters.
    EXPECT_FALSE(containsInsensitive("Die Strasse", "strase"));
    EXPECT_FALSE(containsInsensitive("abc", ""));

    EXPECT_TRUE(equalsInsensitive("R\u00E9sum\u00E9", "RESUME"));
    EXPECT_TRUE(equalsInsensitive("Stra\u00DFe", "STRASSE"));
    // A lone mark folds to nothing and so equals the empty string, although the empty string is
    // not counted as contained in any text above.
    EXPECT_TRUE(equalsInsensitive("", "\u0301"));
    EXPECT_FALSE(equalsInsensitive("resume", "resumes"));
}

// --- Words -----------------------------------------------------------------------------

std::vector<std::string_view> wordViews(std::string_view text) {
    std::vector<std::string_view> views;
    // The views point into the caller's text, so they stay usable after the loop, but only while
    // that text lives.
    for (const std::string_view word : words(text)) views.push_back(word);
    return views;
}

TEST(UnicodeWordsTest, CutsAtEveryWhiteSpaceScalarOnly) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> words;
    };
    const Case cases[] = {
        {"  Jo  Ann\tLee\n", {"Jo", "Ann", "Lee"}},
        {"Ann\u00A0Lee\u2028Jo\u0085x\u3000y", {"Ann", "Lee", "Jo", "x", "y"}},
        {"a\x1F"
         "b\u200Bc",
         {"a\x1F"
          "b\u200Bc"}},  // no White_Space property: inside the word
        {"e\u0301 \u00E9", {"e\u0301", "\u00E9"}},
        {"a\xFF b\xE2\x80", {"a\xFF", "b\xE2\x80"}},  // ill-formed bytes kept as they are
        {"one", {"one"}},
        {"", {}},
        {" \t\r\n\u00A0", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wordViews(c.text), c.words) << c.text;
    }
    // The words are the caller's bytes, not copies of them.
    const std::string secret = " alpha beta ";
    const auto views = wordViews(secret);
    ASSERT_EQ(views.size(), 2U);
    EXPECT_EQ(views[0].data(), secret.data() + 1);
    EXPECT_EQ(views[1].data(), secret.data() + 7);
    // The text is a space, alpha at 1-6, a space, beta at 7-11 and a last space, 12 bytes in all.
    // Starting at 6 skips the space and finds beta.
    EXPECT_EQ(nextWord(secret, 6), (TextRange{7, 11}));
    // Only the last space remains from 11, so the result is an empty range at the end of the text,
    // which is how a caller sees that no word is left.
    EXPECT_EQ(nextWord(secret, 11), (TextRange{12, 12}));
}

}  // namespace
}  // namespace rizi::unicode
