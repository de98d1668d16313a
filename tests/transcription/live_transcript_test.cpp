/*
 * Checks how timed speech results build up a transcript line by line, and how words keep their
 * identifiers when a stretch is recognised again. Results go through applyResult together with a
 * function that turns run seconds into dates; the tests then read the lines, the lowest changed
 * index, the text revision and the latest end. Taking the changed index also clears it, so tests
 * take it between steps to see the effect of the next step alone. The later tests call
 * reconcileWordTimings directly, which matches words by their tokens: shared ends first, then the
 * middle, by a table or greedily depending on size.
 */
#include "transcription/live_transcript.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "transcription/speaker_revision.hpp"

namespace rizi::transcription {
namespace {

using model::TranscriptItem;
using model::WordTiming;

// Every ordered comparison with NaN is false, and infinity is greater than any finite start. A
// plain "end <= start" check would let both through, so they need cases of their own.
constexpr double kLiveNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLiveInfinity = std::numeric_limits<double>::infinity();
const Date kRunStart = Date::fromUnixSeconds(1'700'000'000);

// The run's seconds as dates from a fixed recording start.
Date atRunSecond(double seconds) {
    return kRunStart.addingSeconds(seconds);
}

SessionSpeechResult resultOf(std::string text, double start, double end, bool isFinal,
                             std::vector<SessionSpeechResult::Word> words = {}) {
    return SessionSpeechResult{std::move(text), start, end, isFinal, std::move(words)};
}

// A line as it would come from an earlier run: it has a start but no word timings, and its segment
// id lacks the "live-" prefix that lines made during a run get.
TranscriptItem storedLine(std::string text, double timestamp) {
    TranscriptItem item;
    item.id = Uuid::random();
    item.text = std::move(text);
    item.speaker = "Speaker 1";
    item.timestamp = timestamp;
    item.segmentId = "stored";
    return item;
}

std::vector<std::string> textsOf(const LiveTranscript& transcript) {
    std::vector<std::string> texts;
    for (const auto& item : transcript.items()) texts.push_back(item.text);
    return texts;
}

std::vector<Uuid> wordIds(const TranscriptItem& item) {
    std::vector<Uuid> ids;
    // A line may have no word timings at all; it then yields an empty list instead of reading an
    // empty optional.
    for (const auto& word : item.wordTimings.value_or(std::vector<WordTiming>{})) ids.push_back(word.id);
    return ids;
}

// Word i runs from second i to i + 0.5, so word 2 covers 2.0 to 2.5. Every word gets a fresh
// random id, so an id found in two lists must have been carried over.
std::vector<WordTiming> wordsNamed(const std::vector<std::string>& texts) {
    std::vector<WordTiming> words;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto second = static_cast<double>(i);
        words.push_back(
            WordTiming{Uuid::random(), texts[i], second, second + 0.5, atRunSecond(second), atRunSecond(second + 0.5)});
    }
    return words;
}

TEST(LiveTranscriptTest, AResultWithoutAUsableTimeRangeChangesNothing) {
    // In order: an empty range, a reversed one, an undefined start and an endless end.
    const std::vector<std::pair<double, double>> ranges = {{1, 1}, {2, 1}, {kLiveNaN, 2}, {1, kLiveInfinity}};
    for (const auto& [start, end] : ranges) {
        LiveTranscript transcript;
        EXPECT_FALSE(transcript.applyResult(resultOf("hello", start, end, true), atRunSecond)) << start << " " << end;
        EXPECT_TRUE(transcript.items().empty());
        // Not even the end of such a result is remembered. A well-formed result that is dropped
        // for overlapping a final line does move this value.
        EXPECT_EQ(transcript.latestResultEnd(), 0);
        EXPECT_EQ(transcript.textRevision(), 0);
        EXPECT_FALSE(transcript.changedFrom());
    }
}

TEST(LiveTranscriptTest, RevisionsOfOneStretchKeepTheLineAndTheWordsThatStayTheSame) {
    // The stored line takes index 0, so the live line is at index 1 and a changed index of 1 shows
    // that the stored line was left out of the change.
    LiveTranscript transcript({storedLine("Before the run.", 0)});

    ASSERT_TRUE(transcript.applyResult(resultOf(" so I \n", 1.0, 2.0, false, {{"so", 1.0, 1.4}, {"I", 1.5, 1.9}}),
                                       atRunSecond));
    ASSERT_EQ(transcript.items().size(), 2u);
    // A copy, because the next result changes the list and a reference into it could dangle or
    // show the new line.
    const TranscriptItem first = transcript.items()[1];
    EXPECT_EQ(first.text, "so I");
    EXPECT_EQ(first.speaker, kUnknownSpeaker);
    EXPECT_EQ(first.timestamp, 1.0);
    EXPECT_TRUE(first.isPartial);
    EXPECT_EQ(first.segmentId, "live-" + first.id.toString());
    ASSERT_TRUE(first.wordTimings);
    EXPECT_EQ((*first.wordTimings)[1].word, "I");
    EXPECT_EQ((*first.wordTimings)[1].startTimecode, atRunSecond(1.5));
    EXPECT_EQ((*first.wordTimings)[1].endTimecode, atRunSecond(1.9));
    EXPECT_EQ(transcript.takeChangedFrom(), 1);

    ASSERT_TRUE(transcript.applyResult(
        resultOf("so I think", 1.0, 2.2, false, {{"so", 1.0, 1.4}, {"I think", 1.5, 2.2}}), atRunSecond));
    ASSERT_EQ(transcript.items().size(), 2u);
    const TranscriptItem second = transcript.items()[1];
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.segmentId, first.segmentId);
    EXPECT_EQ(wordIds(second)[0], wordIds(first)[0]);
    EXPECT_NE(wordIds(second)[1], wordIds(first)[1]);

    ASSERT_TRUE(transcript.applyResult(
        resultOf("So, I think.", 1.0, 2.2, true, {{"So,", 1.0, 1.4}, {"i THINK.", 1.5, 2.2}}), atRunSecond));
    ASSERT_EQ(transcript.items().size(), 2u);
    const TranscriptItem settled = transcript.items()[1];
    EXPECT_EQ(settled.id, first.id);
    EXPECT_EQ(settled.segmentId, first.segmentId);
    EXPECT_FALSE(settled.isPartial);
    EXPECT_EQ(settled.text, "So, I think.");
    EXPECT_EQ(wordIds(settled), wordIds(second));
    EXPECT_EQ(transcript.textRevision(), 3);
    EXPECT_EQ(transcript.takeChangedFrom(), 1);
    EXPECT_EQ(transcript.latestResultEnd(), 2.2);
}

TEST(LiveTranscriptTest, AResultOverlappingAFinalLineIsDropped) {
    LiveTranscript transcript;
    ASSERT_TRUE(transcript.applyResult(resultOf("settled", 4, 5.5, true), atRunSecond));
    const auto before = transcript.items();
    (void)transcript.takeChangedFrom();

    // The final line covers 4 to 5.5 and this result 5 to 6, so they share half a second. The
    // result is refused whole, not trimmed to the free part, yet the latest end still moves to 6.
    EXPECT_FALSE(transcript.applyResult(resultOf("late", 5, 6, false), atRunSecond));
    EXPECT_EQ(transcript.items(), before);
    EXPECT_EQ(transcript.latestResultEnd(), 6);
    EXPECT_EQ(transcript.textRevision(), 1);
    EXPECT_FALSE(transcript.changedFrom());
}

TEST(LiveTranscriptTest, AResultReplacesEveryVolatileLineItOverlapsInTheFirstOnesPlace) {
    LiveTranscript transcript({storedLine("stored", 0.5)});
    ASSERT_TRUE(transcript.applyResult(resultOf("one", 1, 2, false), atRunSecond));
    // This starts exactly where "one" ends. Touching ranges do not overlap, so both lines stay.
    ASSERT_TRUE(transcript.applyResult(resultOf("two", 2, 3, false), atRunSecond));
    ASSERT_TRUE(transcript.applyResult(resultOf("later", 4, 5, false), atRunSecond));
    const TranscriptItem one = transcript.items()[1];
    (void)transcript.takeChangedFrom();

    // 1.5 to 2.5 cuts into "one" (1 to 2) and "two" (2 to 3) but not into "later" (4 to 5). The
    // merged line inherits the identity of "one" but takes its start from the new result.
    ASSERT_TRUE(transcript.applyResult(resultOf("one two", 1.5, 2.5, false), atRunSecond));
    EXPECT_EQ(textsOf(transcript), (std::vector<std::string>{"stored", "one two", "later"}));
    EXPECT_EQ(transcript.items()[1].id, one.id);
    EXPECT_EQ(transcript.items()[1].segmentId, one.segmentId);
    EXPECT_EQ(transcript.items()[1].timestamp, 1.5);
    EXPECT_EQ(transcript.takeChangedFrom(), 1);

    // Only spaces: the lines it overlaps go, and no line comes in their place.
    ASSERT_TRUE(transcript.applyResult(resultOf(" \n ", 1.8, 2.0, false), atRunSecond));
    EXPECT_EQ(textsOf(transcript), (std::vector<std::string>{"stored", "later"}));
    // The index is that of the removed line, although "later" has moved into it by now.
    EXPECT_EQ(transcript.takeChangedFrom(), 1);
}

TEST(LiveTranscriptTest, LinesStoredBeforeTheRunAreNeverReplaced) {
    LiveTranscript transcript({storedLine("stored one", 1), storedLine("stored two", 3)});

    ASSERT_TRUE(transcript.applyResult(resultOf("over both", 0.5, 4, true), atRunSecond));
    EXPECT_EQ(textsOf(transcript), (std::vector<std::string>{"over both", "stored one", "stored two"}));

    // A new line goes after earlier lines and before lines that start at the same time; the
    // final line further back is not examined although its range covers the result.
    ASSERT_TRUE(transcript.applyResult(resultOf("at three", 3, 3.5, false), atRunSecond));
    EXPECT_EQ(textsOf(transcript), (std::vector<std::string>{"over both", "stored one", "at three", "stored two"}));
    // The mark has not been taken since the first result went in at index 0. The second went in at
    // index 2, and the lower of the two is kept.
    EXPECT_EQ(transcript.takeChangedFrom(), 0);
}

TEST(LiveTranscriptTest, OnlyTheLinesAroundTheResultAreExamined) {
    LiveTranscript live({storedLine("stored", 5)});
    // The volatile line covers 0 to 10 but sorts by its start, so it stands before the stored line
    // at 5.
    ASSERT_TRUE(live.applyResult(resultOf("long volatile", 0, 10, false), atRunSecond));
    ASSERT_EQ(textsOf(live), (std::vector<std::string>{"long volatile", "stored"}));

    // The volatile line's range reaches into the result, but the stored line lies in between.
    ASSERT_TRUE(live.applyResult(resultOf("after", 6, 7, false), atRunSecond));
    EXPECT_EQ(textsOf(live), (std::vector<std::string>{"long volatile", "stored", "after"}));

    // The line just before the result's start is examined.
    ASSERT_TRUE(live.applyResult(resultOf("revised", 6.5, 8, false), atRunSecond));
    EXPECT_EQ(textsOf(live), (std::vector<std::string>{"long volatile", "stored", "revised"}));
}

TEST(LiveTranscriptTest, FinalizingMakesEveryVolatileLineFinalInPlace) {
    LiveTranscript transcript({storedLine("stored", 0)});
    ASSERT_TRUE(transcript.applyResult(resultOf("one", 1, 2, false), atRunSecond));
    ASSERT_TRUE(transcript.applyResult(resultOf("two", 2, 3, true), atRunSecond));
    ASSERT_TRUE(transcript.applyResult(resultOf("three", 3, 4, false), atRunSecond));
    auto expected = transcript.items();
    expected[1].isPartial = false;
    expected[3].isPartial = false;
    (void)transcript.takeChangedFrom();

    EXPECT_TRUE(transcript.finalizePartialItems());
    EXPECT_EQ(transcript.items(), expected);
    // The three results account for three revisions; finalising adds one for each of the two lines
    // it changed.
    EXPECT_EQ(transcript.textRevision(), 5);
    EXPECT_EQ(transcript.takeChangedFrom(), 1);

    EXPECT_FALSE(transcript.finalizePartialItems());
    EXPECT_FALSE(transcript.changedFrom());
    // Finalised lines block later results over their audio.
    EXPECT_FALSE(transcript.applyResult(resultOf("again", 1.5, 1.8, false), atRunSecond));
}

TEST(ReconcileWordTimingsTest, NewWordsTakeTheIdentifiersOfMatchingOldWords) {
    struct Case {
        const char* name;
        std::vector<std::string> old;
        std::vector<std::string> fresh;
        std::vector<std::optional<std::size_t>> takes;  // old index per new word
    };
    // Shared words at both ends are paired first. In the subsequence case that leaves "x b"
    // against "b y", so the new "b" takes old index 2 and "y" keeps its own id. In the tie case
    // either word could be matched but not both, as matches must keep their order; passing over
    // the old "a" lets the new "b" match.
    const std::vector<Case> cases = {
        {"a changed last word", {"so", "I", "think"}, {"So", "I", "thought"}, {0, 1, std::nullopt}},
        {"a common suffix", {"well", "you", "know"}, {"oh", "you", "know"}, {std::nullopt, 1, 2}},
        {"a word put in the middle", {"I", "think", "so"}, {"I", "really", "think", "so"}, {0, std::nullopt, 1, 2}},
        {"middles matched by subsequence",
         {"a", "x", "b", "c", "z"},
         {"a", "b", "y", "c", "z"},
         {0, 2, std::nullopt, 3, 4}},
        {"a tie skips the old word", {"a", "b"}, {"b", "a"}, {1, std::nullopt}},
        {"no old words", {}, {"new"}, {std::nullopt}},
    };
    for (const auto& c : cases) {
        const auto old = wordsNamed(c.old);
        const auto fresh = wordsNamed(c.fresh);
        const auto reconciled = reconcileWordTimings(old, fresh);
        ASSERT_EQ(reconciled.size(), fresh.size()) << c.name;
        for (std::size_t j = 0; j < fresh.size(); ++j) {
            // Only the id may come from the old word. Text and times must remain those of the new
            // one.
            auto expected = fresh[j];
            if (c.takes[j]) expected.id = old[*c.takes[j]].id;
            EXPECT_EQ(reconciled[j], expected) << c.name << " word " << j;
        }
    }
}

TEST(ReconcileWordTimingsTest, LargeMiddlesAreMatchedGreedily) {
    // Old middle a b c d …, new middle d a b c …: the subsequence keeps a b c; greedy matching
    // takes d first and then finds nothing after it.
    const auto middles = [](std::size_t oldSize, std::size_t newSize) {
        // The padding words differ between the lists, and so do the first and last words. No
        // shared end is cut off, and the whole list counts as the middle.
        std::vector<std::string> old = {"a", "b", "c", "d"};
        std::vector<std::string> fresh = {"d", "a", "b", "c"};
        while (old.size() < oldSize) old.push_back("old" + std::to_string(old.size()));
        while (fresh.size() < newSize) fresh.push_back("new" + std::to_string(fresh.size()));
        return std::pair{wordsNamed(old), wordsNamed(fresh)};
    };
    const auto ids = [](const std::vector<WordTiming>& words) {
        std::vector<Uuid> out;
        for (std::size_t i = 0; i < 4; ++i) out.push_back(words[i].id);
        return out;
    };

    // The integer division gives 218, so 200 old words still go through the table, while 300 in
    // the pair below do not.
    const auto [oldTable, freshTable] = middles(200, 300);  // 200 <= 65536 / 300
    const auto byTable = reconcileWordTimings(oldTable, freshTable);
    EXPECT_EQ(ids(byTable), (std::vector{freshTable[0].id, oldTable[0].id, oldTable[1].id, oldTable[2].id}));

    const auto [oldGreedy, freshGreedy] = middles(300, 300);  // 300 > 65536 / 300
    const auto greedily = reconcileWordTimings(oldGreedy, freshGreedy);
    EXPECT_EQ(ids(greedily), (std::vector{oldGreedy[3].id, freshGreedy[1].id, freshGreedy[2].id, freshGreedy[3].id}));
}

// Two words match when these tokens are equal. A combining accent counts as a mark and stays as it
// is, and "½" counts as a number, while apostrophes, hyphens and percent signs are dropped.
TEST(ReconcileWordTimingsTest, AWordTokenIsItsLowerCasedLettersMarksAndNumbers) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Hello,", "hello"}, {"don't", "dont"},   {"ÉCOLE", "école"}, {"e\u0301", "e\u0301"},
        {"42%", "42"},       {"½-time", "½time"}, {"...", ""},
    };
    for (const auto& [word, token] : cases) EXPECT_EQ(wordToken(word), token) << word;
}

}  // namespace
}  // namespace rizi::transcription
