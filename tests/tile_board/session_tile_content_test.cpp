// What a tile is about without drawing it: its title by the label, the built-in and card
// templates; the library read from its stored text; the one-block resize and its edges.

#include "tile_board/session_tile_content.hpp"

#include <gtest/gtest.h>

#include "model/session_insight_kind.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using Tile = Layout::Tile;

Layout contentThreeCards() {
    return Layout::standardLayout(Layout::defaultHeaderTints()).detachingTranscript();
}

TEST(SessionTileContentTest, TitlesFromLabelsTemplatesAndCards) {
    auto libraryTemplate = model::InsightTemplate::makeNew();
    libraryTemplate.title = "Risk review";
    auto cardTemplate = model::InsightTemplate::makeNew();
    cardTemplate.title = "Homework";
    model::SessionInsightEnvelope envelope;
    envelope.cards.push_back(model::SessionInsightCard::placeholder(cardTemplate));

    Layout layout = Layout::defaultLayout();
    layout.labels["summary"] = "My summary";
    struct Case {
        std::string id;
        std::string expected;
    };
    const Case cases[] = {
        {"summary", "My summary"},
        {"clinicalNote", model::defaultTitle(model::SessionInsightKind::clinicalNote)},
        {"actionItems", model::defaultTitle(model::SessionInsightKind::actionItems)},
        {cardTemplate.id.toString(), "Homework"},
        {libraryTemplate.id.toString(), "Risk review"},
        {Uuid::random().toString(), "Transcript"},  // a template gone everywhere
        {"transcript", "Transcript"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sessionTileTitle(layout, c.id, envelope, {libraryTemplate}), c.expected) << c.id;
}

TEST(SessionTileContentTest, StepResizeEdges) {
    const Layout standard = contentThreeCards();
    // The top row is full: growing a tile pushes a neighbour down.
    const auto taller = steppingTileSize(standard, "summary", 0, 1);
    ASSERT_TRUE(taller);
    EXPECT_TRUE(taller->isValid());
    EXPECT_FALSE(steppingTileSize(standard, "actionItems", 1, 0));  // at the right edge
    EXPECT_FALSE(steppingTileSize(standard, "summary", 0, -1));     // one row high
    EXPECT_FALSE(steppingTileSize(standard, "missing", 1, 0));

    // Six blocks cannot hold a 3 × 2 tile beside others.
    Layout full = standard;
    full.tiles = {{"clinicalNote", 0, 0, 2, 2}, {"summary", 2, 0, 1, 1}, {"actionItems", 2, 1, 1, 1}};
    EXPECT_FALSE(steppingTileSize(full, "clinicalNote", 1, 0));
}

}  // namespace
}  // namespace rizi::tile_board
