/*
 * Feeds texts and byte spans to recoveryPhraseFromText and recoveryPhraseFromPDF and checks what
 * comes back. The texts are mostly built from kPhrase: phraseWords splits it, and numbered writes
 * the words out again in a given order of numbers. An accepted text must come back as kPhrase
 * itself, in lower case with single spaces, whatever stood around the words. Most refused texts
 * differ from a good one in a single point, so each shows one ground for refusal.
 */
#include "vault/recovery_phrase.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault/recovery_words.hpp"

namespace rizi::vault {
namespace {

const char* const kPhrase =
    "legal winner thank year wave sausage worth useful legal winner thank year wave sausage worth useful legal "
    "winner thank year wave sausage worth title";

std::vector<std::string> phraseWords() {
    std::vector<std::string> words;
    std::string current;
    // The added space ends the last word; without it "title" would stay in current and never be
    // pushed.
    for (const char c : std::string(kPhrase) + " ") {
        if (c == ' ') {
            words.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return words;
}

// "1.  legal" and so on, one per line, in the order given (1-based numbers).
std::string numbered(const std::vector<int>& order, const std::string& separator = ".  ") {
    const auto words = phraseWords();
    std::string text;
    for (const int number : order) {
        // Number 1 takes words[0]. The index is unchecked, so the order may only hold 1 to 24.
        text += std::to_string(number) + separator + words[static_cast<std::size_t>(number - 1)] + "\n";
    }
    return text;
}

std::vector<int> oneToTwentyFour() {
    std::vector<int> order;
    for (int i = 1; i <= 24; ++i) order.push_back(i);
    return order;
}

TEST(RecoveryPhraseTest, ReadsTheWordsFromTypedOrNumberedText) {
    std::string upperLines;
    for (const auto& word : phraseWords()) {
        std::string upper = word;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        upperLines += upper + "\n";
    }
    // Seventeen before one: the numbers give the order, not the text.
    auto shuffled = oneToTwentyFour();
    std::swap(shuffled[0], shuffled[16]);
    std::string leadingZeros = numbered(oneToTwentyFour());
    // Replaces just the "1" of the first line, which then reads "01.  legal".
    leadingZeros.replace(0, 1, "01");

    const std::string accepted[] = {
        kPhrase,
        upperLines,
        numbered(oneToTwentyFour()),
        numbered(shuffled),
        leadingZeros,
        "Rizi Divirur\nNotebook recovery words\nAccount: a@b.example\n" + numbered(oneToTwentyFour(), ".\t") +
            "These 24 words are your secret.",
    };
    for (const auto& text : accepted) {
        const auto phrase = recoveryPhraseFromText(text);
        ASSERT_TRUE(phrase) << text;
        EXPECT_EQ(*phrase, kPhrase) << text;
    }
}

TEST(RecoveryPhraseTest, RefusesWhatIsNotExactlyTwentyFourNumberedWords) {
    auto withoutEleven = oneToTwentyFour();
    // Index 10 holds the number 11, so 23 lines are left with a gap between 10 and 12.
    withoutEleven.erase(withoutEleven.begin() + 10);
    auto elevenTwice = oneToTwentyFour();
    elevenTwice.push_back(11);
    std::string noSpace = numbered(oneToTwentyFour());
    // The first match is the start of the text, which becomes "1.legal"; "11.  " and "21.  " come
    // later.
    noSpace.replace(noSpace.find("1.  "), 4, "1.");
    std::string afterLetter = numbered(oneToTwentyFour());
    afterLetter.insert(0, "x");
    auto wrongChecksum = numbered(oneToTwentyFour());
    // "title" occurs only as word 24, so the numbering stays complete and the words alone are at
    // fault.
    wrongChecksum.replace(wrongChecksum.find("title"), 5, "zoo");

    const std::string refused[] = {
        "",
        "no numbered words here",
        numbered(withoutEleven),
        numbered(elevenTwice),
        numbered(oneToTwentyFour()) + "25.  legal\n",
        numbered(oneToTwentyFour()) + "0.  legal\n",
        noSpace,
        afterLetter,
        wrongChecksum,
        std::string(kPhrase) + std::string(kRecoveryTextSizeLimit, ' '),
    };
    for (const auto& text : refused) {
        const auto phrase = recoveryPhraseFromText(text);
        // Prints the start only, because the last text is longer than kRecoveryTextSizeLimit.
        ASSERT_FALSE(phrase) << text.substr(0, 200);
        EXPECT_EQ(phrase.error(), sealing::VaultError::invalidEnvelope);
    }
}

TEST(RecoveryPhraseTest, RefusesDataThatIsNoPdfOrTooLarge) {
    const std::string notPdf = kPhrase;
    // One byte over the limit.
    const std::vector<std::uint8_t> large(kRecoveryPdfSizeLimit + 1, ' ');
    EXPECT_FALSE(recoveryPhraseFromPDF(std::span(reinterpret_cast<const std::uint8_t*>(notPdf.data()), notPdf.size())));
    EXPECT_FALSE(recoveryPhraseFromPDF({}));
    EXPECT_FALSE(recoveryPhraseFromPDF(large));
}

}  // namespace
}  // namespace rizi::vault
