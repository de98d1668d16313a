/*
 * Types into a search bar, presses its buttons and checks both the bar's own labels and the search
 * state it shares with its surroundings. The query goes from the field into the state, the state
 * and the lines give the count, and Return or a button moves the selected result and raises the
 * navigation request. The last test places a second bar on the same state into a window, to tell
 * clicks inside the bar from clicks outside.
 */
#include "sessions/views/transcript_search_bar.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "support/widget_input.hpp"

namespace rizi::sessions {
namespace {

model::TranscriptItem barLine(std::string text) {
    model::TranscriptItem item;
    item.id = Uuid::random();
    item.speaker = "Client";
    item.text = std::move(text);
    return item;
}

struct TranscriptSearchBarTest : ::testing::Test {
    // Members are built in the order of their declaration, not of this list: the bar is given the
    // state and the lines, so it must stay declared after both.
    TranscriptSearchBarTest()
        : lines{barLine("I felt anxious."), barLine("Then calm."), barLine("ANXIETY again, anxiety always."),
                barLine("Less anxious now.")},
          bar(state, lines) {
        state.setExpanded(true);
        bar.resize(360, 38);
        bar.show();
    }
    QLineEdit& field() { return bar.searchField().field(); }
    // isHidden() tells whether the label itself was hidden, whatever its parents do, so the answer
    // does not depend on the bar being on screen.
    bool showsCount() { return !bar.countLabel().isHidden(); }

    TranscriptSearchState state;
    std::vector<model::TranscriptItem> lines;
    TranscriptSearchBar bar;
};

TEST_F(TranscriptSearchBarTest, TypingShowsThePositionAndReturnStepsOn) {
    EXPECT_FALSE(showsCount());
    EXPECT_TRUE(bar.previousButton().isHidden());
    EXPECT_EQ(bar.layout()->contentsMargins().right(), 0);

    // Three of the four lines match. The third holds the word twice but counts as one passage.
    testing::type(field(), QStringLiteral("anxi"));
    EXPECT_EQ(state.query(), "anxi");
    ASSERT_TRUE(showsCount());
    EXPECT_EQ(bar.countLabel().text(), QStringLiteral("1 of 3"));  // nothing selected yet
    EXPECT_EQ(bar.countLabel().accessibleName(), QStringLiteral("Matching passage 1 of 3"));
    EXPECT_EQ(bar.layout()->contentsMargins().right(), 10);
    EXPECT_EQ(bar.previousButton().toolTip(), QStringLiteral("Previous matching passage"));
    EXPECT_EQ(bar.nextButton().accessibleName(), QStringLiteral("Next matching passage"));

    // Without a selection the first match already counts as the current one, so Return goes to the
    // second, which is lines[2]. Two clicks on Next then reach the third and wrap to the first,
    // and Previous wraps back: four steps, four navigation requests.
    testing::pressKey(field(), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(state.selectedResult(), lines[2].id);
    EXPECT_EQ(bar.countLabel().text(), QStringLiteral("2 of 3"));
    testing::click(bar.nextButton());
    testing::click(bar.nextButton());
    EXPECT_EQ(state.selectedResult(), lines[0].id);  // wrapped
    testing::click(bar.previousButton());
    EXPECT_EQ(bar.countLabel().text(), QStringLiteral("3 of 3"));
    EXPECT_EQ(state.navigationRequest(), 4);
}

TEST_F(TranscriptSearchBarTest, NoResultsDisableTheButtonsAndReturn) {
    testing::type(field(), QStringLiteral("sleep"));
    EXPECT_EQ(bar.countLabel().text(), QStringLiteral("No results"));
    EXPECT_EQ(bar.countLabel().accessibleName(), QStringLiteral("No matching passages"));
    EXPECT_FALSE(bar.previousButton().isEnabled());
    EXPECT_FALSE(bar.nextButton().isEnabled());
    // The request number must stay at 0: a Return without results is not a step.
    testing::pressKey(field(), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(state.navigationRequest(), 0);
}

TEST_F(TranscriptSearchBarTest, ABlankQueryIsNoQueryAndCollapsingEmptiesTheField) {
    testing::type(field(), QStringLiteral("   "));
    EXPECT_EQ(state.query(), "   ");  // kept as typed
    EXPECT_FALSE(showsCount());
    EXPECT_TRUE(bar.nextButton().isHidden());

    testing::type(field(), QStringLiteral("calm"));
    EXPECT_EQ(bar.countLabel().text(), QStringLiteral("1 of 1"));
    state.setExpanded(false);
    EXPECT_TRUE(field().text().isEmpty());
    EXPECT_FALSE(showsCount());
}

TEST_F(TranscriptSearchBarTest, OnlyClicksInsideTheExpandedBarAreInside) {
    QWidget window;
    window.resize(600, 400);
    auto* hosted = new TranscriptSearchBar(state, lines, &window);
    hosted->setGeometry(100, 20, 300, 38);
    QWidget* content = new QWidget(&window);
    content->setGeometry(0, 100, 600, 300);
    window.show();
    // The middle of the 300 by 38 bar, (250, 39) in the window; the outside point is (10, 110),
    // below the bar.
    const QPointF inside = hosted->mapToGlobal(QPointF(150, 19));
    const QPointF outside = content->mapToGlobal(QPointF(10, 10));

    EXPECT_TRUE(hosted->containsEvent(hosted, inside));
    EXPECT_TRUE(hosted->containsEvent(content, inside));  // the receiver only names the window
    EXPECT_FALSE(hosted->containsEvent(content, outside));
    EXPECT_FALSE(hosted->containsEvent(&bar, inside));  // another window
    EXPECT_FALSE(transcriptSearchContainsEvent(state, nullptr, content, inside));

    // Deleting the bar clears the QPointer and takes it off the window's children, so data() is
    // null in the call below and the window does not delete it again.
    QPointer<QWidget> gone = new TranscriptSearchBar(state, lines, &window);
    delete gone.data();
    EXPECT_FALSE(transcriptSearchContainsEvent(state, gone.data(), content, inside));

    state.setExpanded(false);
    EXPECT_FALSE(hosted->containsEvent(hosted, inside));
}

}  // namespace
}  // namespace rizi::sessions
