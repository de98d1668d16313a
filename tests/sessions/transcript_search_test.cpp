/*
 * Checks the search within a transcript: which lines match, how stepping moves among them, and
 * which characters are highlighted. The tests pass the current lines to each call that needs
 * results, and after changing the query they call selectFirstResult to move the selection. Signals
 * report values that really changed, while a separate navigation counter asks for a scroll even
 * when the selection stays where it was. The highlight functions are static and need only a text
 * and a query.
 */
#include "sessions/transcript_search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rizi::sessions {
namespace {

// Results are lists of these identifiers, so every line needs one of its own.
model::TranscriptItem searchLine(std::string text) {
    model::TranscriptItem item;
    item.id = Uuid::random();
    item.text = std::move(text);
    item.speaker = "Client";
    return item;
}

struct TranscriptSearchTest : ::testing::Test {
    TranscriptSearchTest() {
        lines = {searchLine("My Résumé was out of date."), searchLine("Nothing here."),
                 searchLine("RESUME the list, resume it, Resume again."), searchLine("We can resume next week.")};
        connections.push_back(state.selectedResultChanged.connect([this] { ++selectionNotices; }));
        connections.push_back(state.navigationRequested.connect([this] { ++navigationNotices; }));
        connections.push_back(state.queryChanged.connect([this] { ++queryNotices; }));
    }
    // Looks into the current list, so after an erase the same index names another line.
    Uuid id(std::size_t index) const { return lines[index].id; }

    TranscriptSearchState state;
    std::vector<model::TranscriptItem> lines;
    // Declared after state and therefore destroyed before it.
    std::vector<Connection> connections;
    int selectionNotices = 0;
    int navigationNotices = 0;
    int queryNotices = 0;
};

// Query and text are both folded: a plain query finds the accented word, and an accented query
// finds the plain one. Blanks around the query are dropped.
TEST_F(TranscriptSearchTest, MatchesIgnoreCaseAndAccentsOneResultPerLineInOrder) {
    const std::vector<Uuid> expected{id(0), id(2), id(3)};
    EXPECT_EQ(TranscriptSearchState::matches(lines, "resume"), expected);
    EXPECT_EQ(TranscriptSearchState::matches(lines, "  RÉSUMÉ\n"), expected);
    EXPECT_EQ(TranscriptSearchState::matches(lines, "resume the"), (std::vector<Uuid>{id(2)}));  // inner space counts
    // The last entry is an em space, so trimming has to know blanks outside ASCII too.
    for (const char* blank : {"", "   ", "\n\t ", "\u2003"}) {
        EXPECT_TRUE(TranscriptSearchState::matches(lines, blank).empty()) << blank;
    }
    // Width still counts: full-width letters are other letters.
    EXPECT_TRUE(TranscriptSearchState::matches(lines, "\uFF52\uFF45\uFF53\uFF55\uFF4D\uFF45").empty());
}

// Choosing the first result is not a navigation: the three steps forward and the one back alone
// bring the counter to 4.
TEST_F(TranscriptSearchTest, StepsThroughTheResultsAndWrapsBothWays) {
    state.setQuery("resume");
    state.selectFirstResult(lines);
    EXPECT_EQ(state.selectedResult(), id(0));

    std::vector<Uuid> visited;
    for (int i = 0; i < 3; ++i) {
        state.step(lines, +1);
        visited.push_back(*state.selectedResult());
    }
    EXPECT_EQ(visited, (std::vector<Uuid>{id(2), id(3), id(0)}));  // next from the last is the first
    state.step(lines, -1);
    EXPECT_EQ(state.selectedResult(), id(3));  // previous from the first is the last
    EXPECT_EQ(state.navigationRequest(), 4);
    EXPECT_EQ(navigationNotices, 4);
}

// Without a usable selection the position is 0, so +1 goes to the second result and -1 wraps round
// to the last.
TEST_F(TranscriptSearchTest, StepsWithNothingSelectedCountFromTheFirstResult) {
    state.setQuery("resume");
    EXPECT_EQ(state.position(TranscriptSearchState::matches(lines, state.query())), 0u);
    state.step(lines, +1);
    EXPECT_EQ(state.selectedResult(), id(2));  // next skips to the second

    state.setSelectedResult(id(1));  // a line that is no result counts as position 0
    state.step(lines, -1);
    EXPECT_EQ(state.selectedResult(), id(3));
}

// Both steps wrap onto the only result. The counter still reaches 2, which lets a view scroll back
// to a line the user has moved away from.
TEST_F(TranscriptSearchTest, ASingleResultStaysSelectedButStillAsksForAScroll) {
    state.setQuery("nothing");
    state.selectFirstResult(lines);
    const int noticesBefore = selectionNotices;
    state.step(lines, +1);
    state.step(lines, -1);
    EXPECT_EQ(state.selectedResult(), id(1));
    EXPECT_EQ(selectionNotices, noticesBefore);  // unchanged values notify nobody
    EXPECT_EQ(state.navigationRequest(), 2);
}

// A step without results must leave the counter at 0 as well, or a scroll would be asked for with
// no line to go to.
TEST_F(TranscriptSearchTest, NoResultsOrNoQueryMakeSteppingDoNothing) {
    for (const char* query : {"", "  ", "absent"}) {
        state.setQuery(query);
        state.step(lines, +1);
        state.step(lines, -1);
        EXPECT_FALSE(state.selectedResult().has_value()) << query;
        EXPECT_EQ(state.navigationRequest(), 0) << query;
    }
    EXPECT_FALSE(TranscriptSearchState().hasQuery());
    state.setQuery(" \n");
    EXPECT_FALSE(state.hasQuery());
}

TEST_F(TranscriptSearchTest, AChangedQueryStartsAgainFromItsFirstResult) {
    state.setQuery("resume");
    state.selectFirstResult(lines);
    state.step(lines, +1);
    ASSERT_EQ(state.selectedResult(), id(2));

    state.setQuery("next week");
    state.selectFirstResult(lines);
    EXPECT_EQ(state.selectedResult(), id(3));
    state.setQuery("   ");
    state.selectFirstResult(lines);
    EXPECT_FALSE(state.selectedResult().has_value());

    // Three texts were new so far: "resume", "next week" and the blanks.
    state.setQuery("   ");
    EXPECT_EQ(queryNotices, 3);  // the same text again notifies nobody
}

// The return value tells whether the selection had to move, not whether there is one.
TEST_F(TranscriptSearchTest, ChangedLinesKeepASelectionThatIsStillAResult) {
    state.setQuery("resume");
    state.setSelectedResult(id(2));
    EXPECT_FALSE(state.keepSelectionAmongResults(lines));
    EXPECT_EQ(state.selectedResult(), id(2));

    lines.erase(lines.begin() + 2);
    EXPECT_TRUE(state.keepSelectionAmongResults(lines));
    EXPECT_EQ(state.selectedResult(), id(0));

    state.setQuery(" ");  // a blank query leaves the selection to the query change
    EXPECT_FALSE(state.keepSelectionAmongResults(lines));
}

// Collapsing and resetForAnotherTranscript both clear the query and the selection, but the latter
// leaves the search expanded.
TEST_F(TranscriptSearchTest, CollapsingOrTurningToAnotherTranscriptClearsQueryAndSelection) {
    int expandedNotices = 0;
    const Connection watch = state.expandedChanged.connect([&] { ++expandedNotices; });
    state.setExpanded(true);
    state.setQuery("resume");
    state.setSelectedResult(id(0));
    // Expanding what is already expanded changes nothing: no second notice, and the query
    // survives.
    state.setExpanded(true);
    EXPECT_EQ(expandedNotices, 1);
    EXPECT_EQ(state.query(), "resume");

    state.setExpanded(false);
    EXPECT_FALSE(state.isExpanded());
    EXPECT_EQ(state.query(), "");
    EXPECT_FALSE(state.selectedResult().has_value());

    state.setExpanded(true);
    state.setQuery("resume");
    state.setSelectedResult(id(0));
    state.resetForAnotherTranscript();
    EXPECT_TRUE(state.isExpanded());
    EXPECT_EQ(state.query(), "");
    EXPECT_FALSE(state.selectedResult().has_value());
}

// Each pair in utf16 is a start and a length, counted in UTF-16 units.
struct HighlightCase {
    const char* name;
    std::string text;
    std::string query;
    std::vector<std::string> highlighted;  // the text under each range, as written
    std::vector<Utf16Range> utf16;
};

// The emoji takes two UTF-16 units and the space one, so the first match starts at 3. It is 5 long
// and three characters follow, so the next starts at 3 + 5 + 3 = 11. A combining accent belongs to
// its letter, which makes a match 5 units long for the four-letter query "CAFE".
TEST(TranscriptHighlightTest, RangesCoverTheCharactersAsWritten) {
    const std::vector<HighlightCase> cases{
        {"accents and case",
         "Résumé, RESUME, resume",
         " resume ",
         {"Résumé", "RESUME", "resume"},
         {{0, 6}, {8, 6}, {16, 6}}},
        {"decomposed accent kept whole", "cafe\u0301 au lait", "CAFE", {"cafe\u0301"}, {{0, 5}}},
        {"after astral and multi-byte text",
         "\U0001F600 naïve — Naive",
         "naive",
         {"naïve", "Naive"},
         {{3, 5}, {11, 5}}},
        {"three in one line", "no, no, no", "no", {"no", "no", "no"}, {{0, 2}, {4, 2}, {8, 2}}},
        {"adjacent occurrences", "abab", "ab", {"ab", "ab"}, {{0, 2}, {2, 2}}},
        {"overlap keeps the earlier", "aaa", "aa", {"aa"}, {{0, 2}}},
        {"blank query", "resume", " \n", {}, {}},
        {"empty text", "", "resume", {}, {}},
        {"full width is not ASCII", "\uFF52\uFF45\uFF53\uFF55\uFF4D\uFF45 resume", "resume", {"resume"}, {{7, 6}}},
    };
    for (const HighlightCase& c : cases) {
        const auto ranges = TranscriptSearchState::highlightRanges(c.text, c.query);
        std::vector<std::string> under;
        // These ranges are byte offsets with an exclusive end, unlike the pairs of start and
        // length compared below.
        for (const auto& range : ranges) under.push_back(c.text.substr(range.start, range.end - range.start));
        EXPECT_EQ(under, c.highlighted) << c.name;
        EXPECT_EQ(TranscriptSearchState::highlightUtf16Ranges(c.text, c.query), c.utf16) << c.name;
    }
}

}  // namespace
}  // namespace rizi::sessions
