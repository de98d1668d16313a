/*
 * Checks when a session may be offered for analysis. Each row of one table changes a fresh
 * finished session and names the answer expected of isAnalysisAvailable. The rows cover the state
 * of speaker identification, repair, the end of the transcript, and the cached result of an
 * earlier preparation, where "found nothing" counts only while its stamp matches the session.
 */
#include <gtest/gtest.h>

#include <functional>

#include "model/records_fixture.hpp"

namespace rizi::completion {
namespace {

class AnalysisEligibilityTest : public model::testing::RecordsTest {
protected:
    // The starting point is eligible by itself, as the first row shows, so a false in another row
    // comes from that row's change alone.
    std::shared_ptr<model::TranscriptionSession> finished() {
        auto session = newSession();
        session->setIsActive(false);
        session->setTranscriptionProcessingStateRawValue("completed");
        session->setAudioDurationSeconds(600);
        session->applyTranscriptItems({model::testing::item("Hello", 1)});
        return session;
    }
};

TEST_F(AnalysisEligibilityTest, ASessionIsEligibleUntilAPreparationOfItsCurrentStateFoundNothing) {
    using Session = model::TranscriptionSession;
    const struct {
        const char* name;
        std::function<void(Session&)> make;
        bool eligible;
    } cases[] = {
        {"finished, never prepared", [](Session&) {}, true},
        {"speakers pending", [](Session& s) { s.setDiarizationStateRawValue("pending"); }, false},
        {"speakers being identified", [](Session& s) { s.setDiarizationStateRawValue("processing"); }, false},
        {"speakers pending, needs repair",
         [](Session& s) {
             // Pending speakers alone block the analysis, as in the row above; a needed repair
             // outranks them.
             s.setDiarizationStateRawValue("pending");
             s.setTranscriptionProcessingStateRawValue("repairRequired");
         },
         true},
        {"speakers failed", [](Session& s) { s.setDiarizationStateRawValue("failed"); }, true},
        {"shredded, though the cache says available",
         [](Session& s) {
             s.analysisEligibilityCache = model::AnalysisEligibilityCache{s.analysisSourceStamp(), true};
             s.setTranscriptShreddedAt(Date::fromReferenceSeconds(1));
         },
         false},
        {"retention ended", [](Session& s) { s.setTranscriptRetentionStartedAt(Date::fromReferenceSeconds(1)); },
         false},
        {"current cache found rows",
         [](Session& s) {
             s.analysisEligibilityCache = model::AnalysisEligibilityCache{s.analysisSourceStamp(), true};
         },
         true},
        {"current cache found nothing",
         [](Session& s) {
             s.analysisEligibilityCache = model::AnalysisEligibilityCache{s.analysisSourceStamp(), false};
         },
         false},
        {"cache found nothing for an older transcript",
         [](Session& s) {
             // The stamp is taken before the new lines arrive, so the cached "nothing" no longer
             // describes the session and is ignored.
             s.analysisEligibilityCache = model::AnalysisEligibilityCache{s.analysisSourceStamp(), false};
             s.applyTranscriptItems({model::testing::item("Later", 2)});
         },
         true},
        {"cache found nothing before a rename",
         [](Session& s) {
             // The name counts towards the stamp as well, so a rename outdates the cache though no
             // line changed.
             s.analysisEligibilityCache = model::AnalysisEligibilityCache{s.analysisSourceStamp(), false};
             s.setCustomName("Renamed");
         },
         true},
    };
    for (const auto& c : cases) {
        // A new session for each row, so no change carries over.
        auto session = finished();
        c.make(*session);
        EXPECT_EQ(session->isAnalysisAvailable(clock.now()), c.eligible) << c.name;
    }
}

}  // namespace
}  // namespace rizi::completion
