/*
 * Tests the path from diarization turns to speaker labels: turns are laid over timed words,
 * neighbouring words of one speaker form runs, and runs become transcript lines. The earlier tests
 * call SpeakerRevision directly with hand-built lines and turns, including its JSON form and the
 * carrying over of names. The later ones go through a session, whose transcript, diarization state
 * and stored bytes decide what speakerAttributedTranscriptItems returns, and they inspect and
 * alter the cache it leaves there. Turns number speakers from 0 while labels count from 1, so
 * speaker 0 reads as "Speaker 1".
 */
#include "transcription/speaker_revision.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/records_fixture.hpp"

namespace rizi::transcription {
namespace {

using model::Bytes;
using model::TranscriptItem;
using model::WordTiming;

// NaN compares false with everything, so a check such as end <= start does not catch it. The cases
// below use it in a turn and in a word.
constexpr double kRevisionNaN = std::numeric_limits<double>::quiet_NaN();
// Labels are the speaker number plus one, and adding one here would overflow a signed 64-bit
// integer. A turn with this speaker therefore has no label and has to be dropped.
constexpr std::int64_t kLargestSpeaker = std::numeric_limits<std::int64_t>::max();
// Held as std::string so that std::vector{kUnknown, kUnknown} deduces a vector of strings, the
// type speakersOf returns.
const std::string kUnknown(kUnknownSpeaker);

// Every call draws a new id, so a test that checks ids or compares timings must keep the words it
// built instead of building them again.
WordTiming timedWord(std::string text, double start, double end) {
    return WordTiming{Uuid::random(),
                      std::move(text),
                      start,
                      end,
                      Date::fromReferenceSeconds(start),
                      Date::fromReferenceSeconds(end)};
}

// The line starts out as "Speaker 1", so an expected kUnknown shows that the label was replaced
// and not merely left alone. Passing nullopt gives a line without timings, which is distinct from
// one with an empty list.
TranscriptItem lineOf(std::string text, std::optional<std::vector<WordTiming>> words, double timestamp = 0) {
    TranscriptItem item;
    item.id = Uuid::random();
    item.text = std::move(text);
    item.speaker = "Speaker 1";
    item.timestamp = timestamp;
    item.wordTimings = std::move(words);
    // The "live-" prefix sets this apart from the "diarized-" ids that split lines receive, so a
    // comparison shows whether a line was split.
    item.segmentId = "live-" + item.id.toString();
    return item;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// If encoding fails, the test is marked as failed but goes on with empty bytes, so the missing
// result is never dereferenced.
Bytes encoded(const SpeakerRevision& revision) {
    auto text = json::encodeText(revision);
    EXPECT_TRUE(text.hasValue());
    return bytesOf(text.hasValue() ? *text : "");
}

struct WordLabelCase {
    const char* name;
    std::vector<DiarizationTurn> turns;
    double wordStart;
    double wordEnd;
    std::string expected;
};

// Each case has a single word, so the one resulting line carries that word's label. A speaker's
// share is the union of their turns inside the word, divided by its length. It must exceed one
// half, and exactly one speaker may do so.
TEST(SpeakerRevisionTest, AWordBelongsToTheOneSpeakerWhoseTurnsCoverMoreThanHalfOfIt) {
    // The stretch 0 to 0.3 given twice covers 0.3 of the word; adding the turns up would give 0.6
    // and name a speaker. Turns 0 to 0.6 and 0.4 to 1 both pass one half, so neither speaker wins.
    // For the word at 50, the turns starting at 1 and 3 have ended, yet the one starting at 0
    // still reaches it. Among the unusable turns only {0.2, 0.9, 2} counts, covering 0.7.
    const std::vector<WordLabelCase> cases = {
        {"exactly half", {{0, 0.5, 0}}, 0, 1, kUnknown},
        {"a little more than half", {{0, 0.51, 0}}, 0, 1, "Speaker 1"},
        {"turns that only touch the word", {{0, 1, 0}, {2, 3, 0}}, 1, 2, kUnknown},
        {"one speaker's overlapping turns of 40 % each, 60 % together",
         {{0, 0.4, 0}, {0.2, 0.6, 0}},
         0,
         1,
         "Speaker 1"},
        {"the same stretch twice counts once", {{0, 0.3, 0}, {0, 0.3, 0}}, 0, 1, kUnknown},
        {"two speakers at 60 % each", {{0, 0.6, 0}, {0.4, 1, 1}}, 0, 1, kUnknown},
        {"a long early turn reaches past short later ones", {{0, 100, 1}, {1, 2, 0}, {3, 4, 0}}, 50, 51, "Speaker 2"},
        {"turns given out of order", {{3, 4, 0}, {0.2, 0.9, 2}, {1, 2, 0}}, 0, 1, "Speaker 3"},
        {"unusable turns are left out",
         {{0, 1, -1}, {0, 1, kLargestSpeaker}, {kRevisionNaN, 1, 0}, {0.9, 0.1, 0}, {0.2, 0.9, 2}},
         0,
         1,
         "Speaker 3"},
        {"a word without duration", {{0, 1, 0}}, 0.5, 0.5, kUnknown},
        {"a word without a time", {{0, 1, 0}}, kRevisionNaN, 0.5, kUnknown},
        {"no turns", {}, 0, 1, kUnknown},
    };
    for (const auto& c : cases) {
        const auto item = lineOf("word", std::vector{timedWord("word", c.wordStart, c.wordEnd)});
        const auto attributed = SpeakerRevision::apply({item}, c.turns);
        // Fatal, because the next line indexes the result.
        ASSERT_EQ(attributed.size(), 1u) << c.name;
        EXPECT_EQ(attributed[0].speaker, c.expected) << c.name;
    }
}

TEST(SpeakerRevisionTest, ALineWhoseWordsChangeSpeakerSplitsIntoRuns) {
    // Café, I THINK… so!  —  words labelled 1, 1, 2, 1.
    auto words = std::vector{timedWord("cafe", 10.2, 10.5), timedWord("i", 10.6, 10.9), timedWord("think", 11.1, 11.4),
                             timedWord("so", 11.6, 11.9)};
    // The line starts at 10.0 but its first word at 10.2, so the timestamps below show that a run
    // takes its time from its first word. The words lack the accent, capitals and punctuation of
    // the text, so the runs' texts must be cut from the line itself.
    auto item = lineOf("Café, I THINK… so!", words, 10.0);
    // Set away from the usual value to show that every run inherits the flag.
    item.isPartial = true;
    const std::vector<DiarizationTurn> turns = {{10, 11, 0}, {11, 11.5, 1}, {11.5, 12, 0}};

    const auto runs = SpeakerRevision::apply({item}, turns);

    ASSERT_EQ(runs.size(), 3u);
    // Line id plus first word id keeps the segments of one line distinct, and both come from the
    // input, so they do not depend on when the split is made.
    const auto segment = [&](const WordTiming& first) {
        return "diarized-" + item.id.toString() + "-" + first.id.toString();
    };
    // The first run keeps the line's id, and later runs take the id of their first word.
    EXPECT_EQ(runs[0].id, item.id);
    EXPECT_EQ(runs[0].text, "Café, I");
    EXPECT_EQ(runs[0].speaker, "Speaker 1");
    EXPECT_EQ(runs[0].timestamp, 10.2);
    EXPECT_EQ(runs[0].wordTimings, (std::vector{words[0], words[1]}));
    EXPECT_EQ(runs[0].segmentId, segment(words[0]));

    EXPECT_EQ(runs[1].id, words[2].id);
    EXPECT_EQ(runs[1].text, "THINK…");
    EXPECT_EQ(runs[1].speaker, "Speaker 2");
    EXPECT_EQ(runs[1].timestamp, 11.1);
    EXPECT_EQ(runs[1].wordTimings, (std::vector{words[2]}));
    EXPECT_EQ(runs[1].segmentId, segment(words[2]));

    // The same speaker as the first run, yet a line of its own: only neighbouring words are
    // joined, so the order of speech is kept.
    EXPECT_EQ(runs[2].id, words[3].id);
    EXPECT_EQ(runs[2].text, "so!");
    EXPECT_EQ(runs[2].speaker, "Speaker 1");
    EXPECT_EQ(runs[2].segmentId, segment(words[3]));
    for (const auto& run : runs) EXPECT_TRUE(run.isPartial);

    // One speaker throughout: the line stays whole, only its speaker changes.
    const auto whole = SpeakerRevision::apply({item}, {{10, 12, 1}});
    // Copied from the input, so the "live-" segment id, the 10.0 timestamp and the partial flag
    // must all survive.
    auto expected = item;
    expected.speaker = "Speaker 2";
    EXPECT_EQ(whole, std::vector{expected});
}

// One turn from 0 to 100 covers every word, so the label depends on the alignment alone. Text and
// timed words must pair up in order with none left over on either side, while case, accents and
// punctuation are ignored.
TEST(SpeakerRevisionTest, OnlyALineWhoseWordsAreItsTextIsAttributed) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
        bool aligned;
    };
    // The dashes in the third case do not count as a word, but the digits in "Hello 42" do,
    // leaving one without a timing. An empty timed word matches nothing.
    const std::vector<Case> cases = {
        {"Hello, wörld!", {"hello", "WORLD"}, true},
        {"nai\u0308ve cafe\u0301.", {"naive", "café"}, true},  // accents as combining marks
        {"  \"Hello\" -- world...", {"Hello", "world"}, true},
        {"Hello there world", {"hello", "world"}, false},
        {"Hello world", {"hello", "planet"}, false},
        {"Hello world again", {"hello", "world"}, false},
        {"Hello 42", {"hello"}, false},
        {"Hello world", {"world", "hello"}, false},
        {"Hello world", {"hello", ""}, false},
    };
    for (const auto& c : cases) {
        std::vector<WordTiming> words;
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            words.push_back(timedWord(c.words[i], static_cast<double>(i), static_cast<double>(i) + 0.5));
        }
        const auto item = lineOf(c.text, words);
        const auto attributed = SpeakerRevision::apply({item}, {{0, 100, 0}});
        ASSERT_EQ(attributed.size(), 1u) << c.text;
        EXPECT_EQ(attributed[0].speaker, c.aligned ? "Speaker 1" : kUnknown) << c.text;
        // A line that fails to align loses only its speaker; its text and timings stay.
        EXPECT_EQ(attributed[0].text, item.text);
        EXPECT_EQ(attributed[0].wordTimings, item.wordTimings);
    }
    // Missing timings and an empty list are treated alike: there is no word to attribute, so the
    // speaker is unknown.
    for (const auto& words : {std::optional<std::vector<WordTiming>>(), std::optional(std::vector<WordTiming>())}) {
        const auto attributed = SpeakerRevision::apply({lineOf("Hello", words)}, {{0, 100, 0}});
        ASSERT_EQ(attributed.size(), 1u);
        EXPECT_EQ(attributed[0].speaker, kUnknown);
    }
}

TEST(SpeakerRevisionTest, StoredSpeakerDataReadsAsARevisionAnOlderTurnListOrNothing) {
    const SpeakerRevision revision{{{0, 1.5, 0}, {1.5, 3, 1}}, {{"Speaker 2", "Dana"}}};
    const auto stored = encoded(revision);
    // Comparing the exact text pins the field order and the way whole numbers are written, such as
    // 0.0.
    EXPECT_EQ(std::string(stored.begin(), stored.end()),
              R"({"turns":[{"start":0.0,"end":1.5,"speaker":0},{"start":1.5,"end":3.0,"speaker":1}],)"
              R"("names":{"Speaker 2":"Dana"}})");

    struct Case {
        const char* name;
        std::optional<Bytes> data;
        SpeakerRevision expected;
    };
    // Decoding has no error result: input that fits neither form gives an empty revision. Nothing
    // is salvaged either, so an object with good turns but no names yields no turns.
    const std::vector<Case> cases = {
        {"a revision", stored, revision},
        {"a bare list of turns", bytesOf(R"([{"start":0,"end":1.5,"speaker":0}])"), {{{0, 1.5, 0}}, {}}},
        {"no data", std::nullopt, {}},
        {"a revision without names", bytesOf(R"({"turns":[{"start":0,"end":1,"speaker":0}]})"), {}},
        {"a turn without a speaker", bytesOf(R"([{"start":0,"end":1}])"), {}},
        {"names that are not text", bytesOf(R"({"turns":[],"names":{"Speaker 1":2}})"), {}},
        {"not JSON", bytesOf("turns"), {}},
        {"empty bytes", Bytes{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SpeakerRevision::decode(c.data), c.expected) << c.name;
}

TEST(SpeakerRevisionTest, ANewSpeakerTakesTheNameOfTheOnePreviousSpeakerItMatchesBothWays) {
    const SpeakerNames previousNames = {{"Speaker 1", "Ann"}, {"Speaker 2", "Ben"}};
    struct Case {
        const char* name;
        std::vector<DiarizationTurn> turns;
        std::vector<DiarizationTurn> previous;
        SpeakerNames expected;
    };
    // In the first case previous coverage ends at 20, so new speaker 0 is measured on 10 to 20
    // only and matches previous speaker 1 fully; counting up to 40 would leave 10 of 30 seconds.
    // For 85 %, the new turn lies wholly inside the old one but fills 8.5 of its 10 seconds. As 8
    // of 10 fails, the limit lies between the two. Two equal matches give no name, since neither
    // can be preferred.
    const std::vector<Case> cases = {
        {"renumbered speakers keep their names; time after the previous coverage is left out",
         {{0, 10, 1}, {10, 20, 0}, {20, 40, 0}, {25, 30, 2}},
         {{0, 10, 0}, {10, 20, 1}},
         {{"Speaker 2", "Ann"}, {"Speaker 1", "Ben"}}},
        {"a match of 85 % both ways", {{0, 8.5, 0}}, {{0, 10, 0}, {10, 20, 2}}, {{"Speaker 1", "Ann"}}},
        {"a match of 80 % one way", {{0, 8, 0}}, {{0, 10, 0}, {10, 20, 2}}, {}},
        {"two previous speakers match", {{0, 10, 0}}, {{0, 10, 0}, {0, 10, 1}}, {}},
        {"the matched previous speaker had no name", {{0, 10, 0}}, {{0, 10, 2}}, {}},
        {"no previous turns", {{0, 10, 0}}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerRevision::carryOver(c.turns, c.previous, previousNames), c.expected) << c.name;
    }
}

class SpeakerAttributedTranscriptTest : public model::testing::RecordsTest {
protected:
    // Two one-word lines, at 0.2 to 0.8 and 1.2 to 1.8, so the turns {0, 1} and {1, 2} used below
    // cover one line each.
    SpeakerAttributedTranscriptTest() {
        session->applyTranscriptItems({lineOf("Hello.", std::vector{timedWord("Hello", 0.2, 0.8)}, 0.2),
                                       lineOf("Hi!", std::vector{timedWord("Hi", 1.2, 1.8)}, 1.2)});
    }

    static std::vector<std::string> speakersOf(const std::vector<TranscriptItem>& items) {
        std::vector<std::string> speakers;
        for (const auto& item : items) speakers.push_back(item.speaker);
        return speakers;
    }

    // Its initialiser runs before the constructor body, which already adds lines to it.
    std::shared_ptr<model::TranscriptionSession> session = newSession();
};

TEST_F(SpeakerAttributedTranscriptTest, ASessionWithoutSpeakerDataIsPlainOnlyWhileSpeakersWereNeverAskedFor) {
    EXPECT_EQ(speakerAttributedTranscriptItems(*session), session->transcriptItems());
    // The plain path returns the transcript as it is and stores nothing.
    EXPECT_FALSE(session->speakerAttributedTranscriptCache);

    session->setDiarizationStateRawValue("failed");
    EXPECT_EQ(speakersOf(speakerAttributedTranscriptItems(*session)), (std::vector{kUnknown, kUnknown}));
    ASSERT_TRUE(session->speakerAttributedTranscriptCache);
    // Absent speaker data is stored as part of the cache key, so it can be compared like any other
    // value.
    EXPECT_FALSE(session->speakerAttributedTranscriptCache->speakerData);
}

TEST_F(SpeakerAttributedTranscriptTest, NamesReplaceTheLabelsTheyName) {
    session->setDiarizationStateRawValue("completed");
    // Turn speaker 1 becomes the label "Speaker 2", which the names map to "Dana". "Speaker 1" has
    // no entry and keeps its label.
    session->setSpeakerDiarizationData(encoded({{{0, 1, 0}, {1, 2, 1}}, {{"Speaker 2", "Dana"}}}));
    EXPECT_EQ(speakersOf(speakerAttributedTranscriptItems(*session)), (std::vector<std::string>{"Speaker 1", "Dana"}));

    // Speaker data of a state that was never asked for is still applied.
    session->setDiarizationStateRawValue("notRequested");
    EXPECT_EQ(speakersOf(speakerAttributedTranscriptItems(*session)), (std::vector<std::string>{"Speaker 1", "Dana"}));
}

TEST_F(SpeakerAttributedTranscriptTest, TheCacheServesWhileTheTranscriptAndTheSpeakerDataStayTheSame) {
    session->setDiarizationStateRawValue("completed");
    const auto data = encoded({{{0, 1, 0}, {1, 2, 1}}, {}});
    session->setSpeakerDiarizationData(data);
    const auto first = speakerAttributedTranscriptItems(*session);
    ASSERT_TRUE(session->speakerAttributedTranscriptCache);
    EXPECT_EQ(session->speakerAttributedTranscriptCache->source, session->transcriptItems());
    EXPECT_EQ(session->speakerAttributedTranscriptCache->speakerData, data);
    EXPECT_EQ(session->speakerAttributedTranscriptCache->items, first);

    // A marked cache shows whether it was served or recomputed.
    const auto mark = [&] { session->speakerAttributedTranscriptCache->items[0].speaker = "cached"; };
    mark();
    // Setting equal bytes again must not drop the cache: what counts is the content, not the act
    // of setting.
    session->setSpeakerDiarizationData(data);
    EXPECT_EQ(speakerAttributedTranscriptItems(*session)[0].speaker, "cached");

    // The turns are unchanged and only a name is new, but the stored bytes differ, which is enough
    // to recompute.
    session->setSpeakerDiarizationData(encoded({{{0, 1, 0}, {1, 2, 1}}, {{"Speaker 1", "Ann"}}}));
    EXPECT_EQ(speakerAttributedTranscriptItems(*session)[0].speaker, "Ann");

    mark();
    // Altering the cached source stands in for a changed transcript: it no longer equals the
    // session's, so the marked items are replaced.
    session->speakerAttributedTranscriptCache->source[1].text = "Hi there!";
    EXPECT_EQ(speakerAttributedTranscriptItems(*session)[0].speaker, "Ann");
}

}  // namespace
}  // namespace rizi::transcription
