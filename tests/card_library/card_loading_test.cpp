// When a session's transcript counts as still finishing and when its cards are drawn as
// loading, over real session records.

#include "card_library/card_loading.hpp"

#include <gtest/gtest.h>

#include "model/analysis_caches.hpp"
#include "model/session_store_fixture.hpp"

namespace rizi::card_library {
namespace {

using model::InsightJobState;
using model::SessionInsightKind;

// Adds nothing of its own; the base fixture supplies newSession and the clock that the test uses.
class CardLoadingTest : public model::session_store_testing::SessionStoreTest {};

// Finishing is decided first: shredding or a needed repair rules it out, post-session processing
// brings it on, and pending or running speakers bring it on only when the session is not active.
// For loading, an active session never shows it and a finishing one does even over a ready or
// failed card. Otherwise the session must be analysable and the card absent, queued or generating.
TEST_F(CardLoadingTest, TranscriptFinishingAndCardLoading) {
    // `card` is the Summary card's state, none for no card.
    const struct {
        const char* name;
        bool active;
        // The processing and speaker states are raw text, so the table can hold values that match
        // no known state, such as "somethingNew" or a capitalised "Pending". Neither counts as
        // finishing.
        const char* processing;
        const char* speakers;
        bool shredded;
        bool analysable;
        std::optional<InsightJobState> card;
        // Expected results for the two functions. They differ in both directions: an active
        // post-session record is finishing but not loading, and a settled session with a queued
        // card is loading but not finishing.
        bool finishing;
        bool loading;
    } cases[] = {
        {"post-session", false, "postSession", "completed", false, true, InsightJobState::ready, true, true},
        {"post-session while active", true, "postSession", "completed", false, true, std::nullopt, true, false},
        {"speakers pending", false, "completed", "pending", false, true, InsightJobState::ready, true, true},
        {"speakers running", false, "idle", "processing", false, true, InsightJobState::failed, true, true},
        {"speakers compared exactly", false, "completed", "Pending", false, true, InsightJobState::ready, false, false},
        {"speakers pending while recording", true, "idle", "pending", false, true, std::nullopt, false, false},
        {"needs repair", false, "repairRequired", "pending", false, true, InsightJobState::ready, false, false},
        {"shredded", false, "postSession", "pending", true, true, InsightJobState::queued, false, false},
        {"unknown processing text", false, "somethingNew", "completed", false, true, InsightJobState::ready, false,
         false},
        {"no card, analysable", false, "completed", "completed", false, true, std::nullopt, false, true},
        {"no card, nothing to analyse", false, "completed", "completed", false, false, std::nullopt, false, false},
        {"queued", false, "completed", "completed", false, true, InsightJobState::queued, false, true},
        {"generating", false, "completed", "completed", false, true, InsightJobState::generating, false, true},
        {"queued, nothing to analyse", false, "completed", "completed", false, false, InsightJobState::queued, false,
         false},
        {"queued while recording", true, "idle", "completed", false, true, InsightJobState::queued, false, false},
        {"ready", false, "completed", "completed", false, true, InsightJobState::ready, false, false},
        {"stale", false, "completed", "completed", false, true, InsightJobState::stale, false, false},
        {"failed", false, "completed", "completed", false, true, InsightJobState::failed, false, false},
    };
    for (const auto& c : cases) {
        auto session = newSession(c.active, 2);
        session->setTranscriptionProcessingStateRawValue(c.processing);
        session->setDiarizationStateRawValue(c.speakers);
        if (c.shredded) session->setTranscriptShreddedAt(clock.now());
        // Plants a cached negative answer instead of emptying the transcript. Its stamp is taken
        // from the session after the states above are set, so the answer belongs to the record as
        // tested.
        if (!c.analysable)
            session->analysisEligibilityCache = model::AnalysisEligibilityCache{session->analysisSourceStamp(), false};
        // With no state given, the envelope is left alone, so the session has no Summary card at
        // all, which differs from having one that is queued.
        if (c.card) {
            auto card = model::SessionInsightCard::placeholder(model::defaultTemplate(SessionInsightKind::summary));
            card.state = *c.card;
            ASSERT_TRUE(session->updateInsightEnvelope(2, {card})) << c.name;
        }
        EXPECT_EQ(sessionTranscriptIsFinishing(*session), c.finishing) << c.name;
        // The same fake clock time goes into each call, so results do not depend on when the test
        // runs.
        EXPECT_EQ(sessionCardIsLoading(*session, SessionInsightKind::summary, clock.now()), c.loading) << c.name;
        // Another kind has no card here: it loads whenever the session can be analysed.
        if (!c.card && !c.active && !c.finishing)
            EXPECT_EQ(sessionCardIsLoading(*session, SessionInsightKind::clinicalNote, clock.now()),
                      session->isAnalysisAvailable(clock.now()))
                << c.name;
    }
}

}  // namespace
}  // namespace rizi::card_library
