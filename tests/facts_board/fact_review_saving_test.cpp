/*
 * Checks the board's rules that need no widget: saving and removing facts in a review, the emoji's
 * sparkles, and the choice of chip to scroll to. Inputs that would vary, such as random draws,
 * elapsed time and chip frames, are passed in by the tests, so the results can be worked out by
 * hand. Ids are random, so facts are matched through the variables that hold them and the expected
 * lists compare texts.
 */
#include "facts_board/fact_review_saving.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "facts_board/fact_emoji_sparkles.hpp"
#include "facts_board/suggestion_reveal.hpp"

namespace rizi::facts_board {
namespace {

using Kind = model::ClientFactSuggestion::Kind;

// Lists the saved facts in their order; suggestions are left out, so a pending addition has to be
// checked separately.
std::vector<std::string> texts(const model::ClientFactReview& review) {
    std::vector<std::string> found;
    for (const auto& fact : review.facts) found.push_back(fact.text);
    return found;
}

// The editor's save of a new fact, a retried one, an edit of a saved fact and of a pending
// addition, and an edit of a fact that has gone.
TEST(FactReviewSavingTest, TheEditorsSaveAddsOnceEditsInPlaceAndRefusesAGoneFact) {
    const model::ClientFact dog{Uuid::random(), "🐕", "Has a dog"};
    const model::ClientFact tea{Uuid::random(), "🍵", "Drinks green tea"};
    const model::ClientFact violin{Uuid::random(), "🎻", "Plays the violin"};
    model::ClientFactReview review;
    review.facts = {dog, tea};
    model::ClientFactSuggestion addition;
    // The suggestion's id differs from its fact's id. The pending addition case edits by
    // violin.id, the fact's.
    addition.id = Uuid::random();
    addition.kind = Kind::add;
    addition.fact = violin;
    review.suggestions = {addition};

    const model::ClientFact fresh{Uuid::random(), "🏃", "Runs"};
    const struct {
        const char* name;
        model::ClientFact saved;
        bool isNew;
        // No value means the save is refused, which is different from a save that leaves the facts
        // as they were.
        std::optional<std::vector<std::string>> facts;
        std::optional<std::string> suggested;  // the pending addition's text afterwards
    } cases[] = {
        {"new", fresh, true, std::vector<std::string>{"Has a dog", "Drinks green tea", "Runs"}, "Plays the violin"},
        {"retried new",
         {dog.id, "🐕", "Has two dogs"},
         true,
         std::vector<std::string>{"Has two dogs", "Drinks green tea"},
         "Plays the violin"},
        {"edited",
         {tea.id, "🍵", "Drinks black tea"},
         false,
         std::vector<std::string>{"Has a dog", "Drinks black tea"},
         "Plays the violin"},
        {"unchanged", dog, false, std::vector<std::string>{"Has a dog", "Drinks green tea"}, "Plays the violin"},
        {"pending addition",
         {violin.id, "🎻", "Plays the cello"},
         false,
         std::vector<std::string>{"Has a dog", "Drinks green tea"},
         "Plays the cello"},
        {"gone", {Uuid::random(), "🐈", "Has a cat"}, false, std::nullopt, std::nullopt},
    };
    for (const auto& saving : cases) {
        SCOPED_TRACE(saving.name);
        // Every case starts from the same review: "Runs", added by the first, is not expected in
        // the second.
        const auto changed = reviewSavingFact(review, saving.saved, saving.isNew);
        ASSERT_EQ(changed.has_value(), saving.facts.has_value());
        // A refused save returns no review, so there is nothing more to compare.
        if (!changed) continue;
        EXPECT_EQ(texts(*changed), *saving.facts);
        ASSERT_EQ(changed->suggestions.size(), 1U);
        EXPECT_EQ(changed->suggestions[0].fact.text, *saving.suggested);
    }

    // A removal keeps the order of the rest; an unknown id changes nothing.
    EXPECT_EQ(texts(reviewRemovingFact(review, dog.id)), (std::vector<std::string>{"Drinks green tea"}));
    EXPECT_EQ(texts(reviewRemovingFact(review, Uuid::random())), texts(review));
}

TEST(FactEmojiSparklesTest, ThreeToFiveDotsFlyOutFadeAndAreGoneAfterSixTenths) {
    for (const double draw : {0.0, 1.5, 2.999}) {
        // The range 0 to 3 marks the draw for the count, and other ranges get their middle. The
        // fraction is dropped, so 0, 1.5 and 2.999 give 3, 4 and 5 dots.
        const auto particles = seedSparkles([&](double low, double high) {
            return low == 0 && high == 3 ? draw : (low + high) / 2;  // the count's draw, else the middle
        });
        EXPECT_EQ(particles.size(), 3U + static_cast<std::size_t>(draw));
        EXPECT_DOUBLE_EQ(particles[1].angle, 2.399);
        EXPECT_DOUBLE_EQ(particles[0].speed, 41.5);
    }
    // With angle 0 the dot flies along x alone, so a change in y comes from falling.
    const std::vector<SparkleParticle> one = {{0, 40, 3}};
    const auto start = sparkleDots(one, 0, 48, 48);
    ASSERT_EQ(start.size(), 1U);
    // 24 is the middle of the 48 wide box, and the dot starts 9 from it.
    EXPECT_DOUBLE_EQ(start[0].x, 24 + 9) << "just outside the glyph";
    EXPECT_DOUBLE_EQ(start[0].opacity, 0) << "fading in";
    // At 0.3 half of the 0.6 seconds is left. The dot is then near x 48.37 and y 26.16, with an
    // opacity of about 0.28.
    const auto later = sparkleDots(one, 0.3, 48, 48);
    EXPECT_NEAR(later[0].x, 24 + 9 + (1 - std::exp(-1.2)) * 0.55 * 40, 1e-9);
    EXPECT_NEAR(later[0].y, 24 + 24 * 0.09, 1e-9) << "falling";
    EXPECT_NEAR(later[0].opacity, std::pow(0.5, 1.4) * 0.75, 1e-9);
    // The end is exclusive: at exactly 0.6 no dot is returned, not one with opacity 0.
    EXPECT_TRUE(sparkleDots(one, 0.6, 48, 48).empty());
}

// Four suggestion chips 30 high in four rows 6 apart, a plain chip first, and 100 visible: the
// windows ending at the third and the fourth chip each hold three centres, and the later wins.
TEST(SuggestionRevealTest, TheChipShowingTheMostSuggestionsWinsTiesGoingToTheLater) {
    // The plain chip takes ids[0], so the suggestions are ids[1] to ids[4].
    const Uuid plain = Uuid::random();
    std::vector<Uuid> ids{plain};
    std::set<Uuid> suggested;
    std::map<Uuid, FlowFrame> frames{{plain, {0, 0, 50, 30}}};
    for (int row = 0; row < 4; ++row) {
        ids.push_back(Uuid::random());
        suggested.insert(ids.back());
        frames[ids.back()] = {60, row * 36.0, 80, 30};
    }
    // The centres lie at 15, 51, 87 and 123. The window ending at the third chip spans 2 to 102
    // and holds the first three; the one ending at the fourth spans 38 to 138 and holds the last
    // three.
    EXPECT_EQ(revealTarget(ids, suggested, frames, 100), ids[4]);
    EXPECT_EQ(revealTarget(ids, suggested, frames, 30), ids[4]) << "one centre each: the last";
    EXPECT_EQ(revealTarget(ids, suggested, frames, 0), std::nullopt);
    EXPECT_EQ(revealTarget(ids, {}, frames, 100), std::nullopt) << "no suggestion chips";
    // The second suggestion is not the winner, yet its missing frame alone withholds the target,
    // since the counts would be incomplete.
    frames.erase(ids[2]);
    EXPECT_EQ(revealTarget(ids, suggested, frames, 100), std::nullopt) << "a chip not laid out yet";
}

}  // namespace
}  // namespace rizi::facts_board
