/*
 * Exercises how suggestions about a client become saved facts or recorded decisions. Suggestions
 * enter a review directly or by merging, are resolved one by one or together, and leave behind
 * decision keys that later merges consult. Those keys rest on normalised text, so the
 * normalisation is checked first. The last test covers storing a review in a folder, where data
 * that cannot be read blocks the write.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/client_fact_review.hpp"
#include "model/folder.hpp"
#include "support/bytes.hpp"

namespace rizi::model {
namespace {

using Kind = model::ClientFactSuggestion::Kind;
using model::ClientFact;

// Fixed ids, because the expected decision keys below spell the session out.
const Uuid kSession = *Uuid::parse("B0000000-0000-4000-8000-000000000002");
const Uuid kOtherSession = *Uuid::parse("C0000000-0000-4000-8000-000000000003");

// Each call draws a new id, so two facts with the same text are still different facts.
ClientFact fact(std::string text, std::string emoji = "🐕") {
    return ClientFact{Uuid::random(), std::move(emoji), std::move(text)};
}

// The id is random but is not part of the decision key. Two additions with equivalent text,
// session and hash therefore share a key.
model::ClientFactSuggestion suggestion(Kind kind, ClientFact proposed, const Uuid& session = kSession,
                                       std::string hash = "h1") {
    return model::ClientFactSuggestion{.id = Uuid::random(),
                                       .kind = kind,
                                       .fact = std::move(proposed),
                                       .sessionID = session,
                                       .transcriptHash = std::move(hash),
                                       .reason = "Said so",
                                       .sourceSegmentID = "S-1",
                                       .originalDecisionKey = std::nullopt,
                                       .originalFact = std::nullopt};
}

// The proposal keeps the id and emoji of the saved fact and changes its text; originalFact records
// the version that it was made against.
model::ClientFactSuggestion update(const ClientFact& saved, std::string text) {
    auto made = suggestion(Kind::update, ClientFact{saved.id, saved.emoji, std::move(text)});
    made.originalFact = saved;
    return made;
}

TEST(FactTextTest, NormalisationFoldsCaseAccentsSpaceAndOuterPunctuation) {
    // In the third case the run of spaces and the newline each become one space and the final full
    // stop goes, but the comma inside stays: "mom died, 2020". Text made of punctuation alone
    // becomes empty.
    const struct {
        const char* text;
        const char* normalised;
    } cases[] = {
        {"Café", "cafe"},
        {"CAFE", "cafe"},
        {"  Mom   died,\n2020. ", "mom died, 2020"},
        {"\"Three sisters!\"", "three sisters"},
        {"...", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizedFactText(c.text), c.normalised) << c.text;
}

TEST(FactTextTest, DecisionKeysNameKindFactTextSessionAndHash) {
    const auto saved = fact("Has a dog");
    // The parts are kind, fact id, normalised text, session and hash. An addition leaves the id
    // empty, since its fact is not saved yet and a new proposal would carry another id.
    EXPECT_EQ(suggestion(Kind::add, fact("Has a Dog.")).decisionKey(),
              "add||has a dog|B0000000-0000-4000-8000-000000000002|h1");
    EXPECT_EQ(suggestion(Kind::remove, saved).decisionKey(),
              "remove|" + saved.id.toString() + "|has a dog|B0000000-0000-4000-8000-000000000002|h1");
    auto edited = suggestion(Kind::add, fact("x"));
    edited.originalDecisionKey = "before";
    // A key kept from before an edit takes precedence over the one computed from the current text.
    EXPECT_EQ(edited.effectiveKey(), "before");
}

TEST(ClientFactReviewOperationsTest, AcceptingAnEquivalentAdditionRecordsTheDecisionAndAddsNothing) {
    model::ClientFactReview review;
    review.facts = {fact("Mom died in 2020")};
    // Added after the fact, so the prune of the merge does not see it first.
    const auto proposed = suggestion(Kind::add, fact("  MOM   dièd in 2020!"));
    review.suggestions = {proposed};
    // Both texts normalise to "mom died in 2020", so accepting adds no second fact. The decision
    // is recorded all the same.
    review.resolveSuggestion(proposed.id, true);
    EXPECT_EQ(review.facts.size(), 1U);
    EXPECT_TRUE(review.suggestions.empty());
    EXPECT_TRUE(review.decisions.contains(proposed.decisionKey()));
}

TEST(ClientFactReviewOperationsTest, AFinalAnswerReplacesTheSessionsUneditedSuggestionsOnly) {
    model::ClientFactReview review;
    auto edited = suggestion(Kind::add, fact("Edited by hand"));
    // A kept original key marks the suggestion as edited, which protects it from the merge below.
    edited.originalDecisionKey = "add||edited|x|h0";
    const auto older = suggestion(Kind::add, fact("Older proposal"));
    const auto otherSession = suggestion(Kind::add, fact("From another session"), kOtherSession);
    review.suggestions = {older, edited, otherSession};

    // The last argument, false, makes this a final answer for kSession. The older proposal of that
    // session goes, the edited one and the other session's stay in their order, and the new one is
    // added at the end.
    review.mergeSuggestions({suggestion(Kind::add, fact("New proposal"))}, kSession, false);
    std::vector<std::string> texts;
    for (const auto& s : review.suggestions) texts.push_back(s.fact.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Edited by hand", "From another session", "New proposal"}));
}

TEST(ClientFactReviewOperationsTest, LiveReviewsKeepADecisionAcrossTranscriptHashes) {
    for (const bool live : {true, false}) {
        model::ClientFactReview review;
        const auto first = suggestion(Kind::add, fact("Plays golf"), kSession, "H1");
        review.suggestions = {first};
        review.resolveSuggestion(first.id, false);
        // The rejected text is proposed again under hash H2. A live merge lets the decision made
        // under H1 stand and leaves 0 suggestions; a final one compares the hash too and leaves 1.
        review.mergeSuggestions({suggestion(Kind::add, fact("plays golf"), kSession, "H2")}, kSession, live);
        EXPECT_EQ(review.suggestions.size(), live ? 0U : 1U) << live;
    }
}

TEST(ClientFactReviewOperationsTest, MergeDropsDuplicatesAndRefreshesAPendingUpdateInPlace) {
    model::ClientFactReview review;
    const auto saved = fact("Has a dog");
    review.facts = {saved};
    const auto pendingUpdate = update(saved, "Has two dogs");
    review.suggestions = {pendingUpdate};

    // Four proposals meet one pending update. The two about tea normalise alike and leave one, the
    // update gives its text to the pending suggestion, and the removal is dropped, so two remain.
    review.mergeSuggestions({suggestion(Kind::add, fact("Likes tea")), suggestion(Kind::add, fact("likes TEA.")),
                             update(saved, "Has three dogs"), suggestion(Kind::remove, saved)},
                            kSession, true);
    ASSERT_EQ(review.suggestions.size(), 2U);
    EXPECT_EQ(review.suggestions[0].id, pendingUpdate.id);  // refreshed, same identity
    EXPECT_EQ(review.suggestions[0].fact.text, "Has three dogs");
    EXPECT_EQ(review.suggestions[1].fact.text, "Likes tea");  // the removal concerns an updated fact
}

TEST(ClientFactReviewOperationsTest, EditingASavedFactCarriesItsRemovalAndDropsItsUpdates) {
    model::ClientFactReview review;
    const auto saved = fact("Has a dog");
    review.facts = {saved};
    const auto removal = suggestion(Kind::remove, saved);
    const auto oldKey = removal.decisionKey();
    review.suggestions = {removal, update(saved, "Has a puppy")};

    const auto unchanged = review;
    // The result says whether the fact is known, not whether anything changed.
    EXPECT_TRUE(review.updateFact(saved));
    EXPECT_EQ(review, unchanged);  // an unchanged edit touches nothing

    const ClientFact edited{saved.id, "🐶", "Has an old dog"};
    // The pending update was made against the old text and is dropped. The removal still makes
    // sense, so it takes over the edited fact and remembers the key it had before.
    EXPECT_TRUE(review.updateFact(edited));
    ASSERT_EQ(review.suggestions.size(), 1U);
    EXPECT_EQ(review.suggestions[0].fact, edited);
    EXPECT_EQ(review.suggestions[0].originalDecisionKey, oldKey);
    EXPECT_TRUE(review.updateFact(saved));  // editing back does not bring the update back
    ASSERT_EQ(review.suggestions.size(), 1U);
    EXPECT_EQ(review.suggestions[0].kind, Kind::remove);
    // This fact has a new random id that the review does not hold, so the edit is refused.
    EXPECT_FALSE(review.updateFact(fact("Unknown")));

    // Starts afresh with a removal that has not been edited yet, to see what is recorded when such
    // a carried suggestion is answered.
    review.facts = {edited};
    auto carried = suggestion(Kind::remove, edited);
    review.suggestions = {carried};
    ASSERT_TRUE(review.updateFact(ClientFact{saved.id, "🐶", "Has an older dog"}));
    // Taken before resolving, which removes the suggestion. This key holds "has an older dog",
    // while the original one holds "has an old dog"; the answer is recorded under both, so either
    // text is recognised later.
    const auto carriedKey = review.suggestions.at(0).decisionKey();
    review.resolveSuggestion(review.suggestions.at(0).id, false);
    EXPECT_TRUE(review.decisions.contains(carried.decisionKey()));
    EXPECT_TRUE(review.decisions.contains(carriedKey));
}

TEST(ClientFactReviewOperationsTest, NeedsRerunOnlyForOldCompletedRunsWithoutATrace) {
    // A run without a version counts as old, like version 1; version 2 is recent enough.
    const auto run = [](bool completed, std::optional<std::int64_t> version) {
        model::ClientFactRun made;
        made.completed = completed;
        made.analysisVersion = version;
        return made;
    };
    model::ClientFactReview empty;
    model::ClientFactReview pending;
    pending.suggestions = {suggestion(Kind::add, fact("x"))};
    model::ClientFactReview decided;
    // The session is the fourth part of the key, after the empty fact id and the text. That is
    // enough of a trace to prevent a rerun.
    decided.decisions = {"add||x|" + kSession.toString() + "|h"};
    const struct {
        const char* name;
        // A reference, so the reviews above must outlive the table.
        const model::ClientFactReview& review;
        model::ClientFactRun run;
        bool expected;
    } cases[] = {
        {"old completed run", empty, run(true, std::nullopt), true},
        {"version 1", empty, run(true, 1), true},
        {"version 2", empty, run(true, 2), false},
        {"not completed", empty, run(false, std::nullopt), false},
        {"pending suggestion of the session", pending, run(true, std::nullopt), false},
        {"decision naming the session", decided, run(true, std::nullopt), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.review.needsRerun(kSession, c.run), c.expected) << c.name;
}

TEST(ClientFactReviewOperationsTest, ResolvingAllAppliesEveryKind) {
    model::ClientFactReview review;
    const auto kept = fact("Has a dog");
    const auto dropped = fact("Lives alone");
    review.facts = {kept, dropped};
    review.suggestions = {suggestion(Kind::add, fact("Plays golf")), suggestion(Kind::remove, dropped),
                          update(kept, "Has two dogs")};
    // Copied before anything is resolved, so acceptance and rejection start from the same state.
    auto rejected = review;

    review.resolveAll(true);
    EXPECT_TRUE(review.suggestions.empty());
    // The update changes the first fact in place, the removal takes out the second and the
    // addition goes to the end, whatever the order of the suggestions.
    ASSERT_EQ(review.facts.size(), 2U);
    EXPECT_EQ(review.facts[0].text, "Has two dogs");
    EXPECT_EQ(review.facts[1].text, "Plays golf");

    rejected.resolveAll(false);
    EXPECT_TRUE(rejected.suggestions.empty());
    EXPECT_EQ(rejected.facts.size(), 2U);
    // Rejecting leaves the facts alone but records one decision for each of the three suggestions.
    EXPECT_EQ(rejected.decisions.size(), 3U);
}

TEST(ClientFactReviewOperationsTest, UnreadableStoredFactsAreFlaggedAndNeverWrittenOver) {
    auto client = std::make_shared<model::Folder>();
    // Valid JSON, but facts is a string where a list is expected. Reading it gives an empty
    // review, so the separate flag is needed to tell it from a client without facts.
    const auto stored = rizi::testing::bytes(R"({"version":2,"facts":"a newer form"})");
    client->setClientFactsData(stored);
    EXPECT_TRUE(client->clientFactReview().facts.empty());
    EXPECT_TRUE(client->hasUnreadableClientFacts());

    model::ClientFactReview review;
    review.facts = {fact("Has a dog")};
    const auto written = client->setClientFactReview(review);
    ASSERT_FALSE(written);
    // The refusal comes back as a value and the stored bytes stay as they were, so a newer form is
    // not lost.
    EXPECT_EQ(written.error(), model::Folder::FactWriteRefusal::unreadableStoredFacts);
    EXPECT_EQ(client->clientFactsData(), stored);

    // Once the unreadable data is removed there is nothing left to protect, and the same write
    // succeeds.
    client->setClientFactsData(std::nullopt);
    EXPECT_FALSE(client->hasUnreadableClientFacts());
    EXPECT_TRUE(client->setClientFactReview(review));
    EXPECT_EQ(client->clientFactReview(), review);
}

}  // namespace
}  // namespace rizi::model
