/*
 * Drives the three repair steps over sessions, segments, clients and memberships left unfinished
 * or without an owner, and compares the state strings and owner ids afterwards. Both tests build
 * their records through the shared fixture and repair them in place in the same context. One
 * pushes a table of session states through a single repair, then saves and repairs again to show
 * that nothing is left to change. The other repairs first without and then with an account id.
 * Recordings are looked up in a temporary folder, so a test decides which audio exists by writing
 * files there.
 */
#include "store/notebook_repair.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "model/records_fixture.hpp"
#include "support/temp_dir.hpp"

namespace rizi::store {
namespace {

using model::testing::item;

class NotebookRepairTest : public model::testing::RecordsTest {
protected:
    // Runs the steps in one fixed order and does not save, so a test can still ask the context
    // whether the repair changed anything.
    void repair(const std::optional<std::string>& owner = "account-1") {
        NotebookRepair::markInterruptedDiarization(context);
        NotebookRepair::closeInterruptedSessions(context, locator);
        NotebookRepair::assignMissingOwners(context, owner);
    }

    rizi::testing::TempDir recordings;
    // Builds a path without checking the disk: "gone.m4a" gives a path to nothing, while an unset
    // or empty name gives no path at all.
    RecordingLocator locator = [this](const std::optional<std::string>& name) -> std::optional<std::filesystem::path> {
        if (!name || name->empty()) return std::nullopt;
        return recordings / *name;
    };
};

TEST_F(NotebookRepairTest, SessionsLeftRecordingOrIdentifyingSpeakers) {
    std::ofstream(recordings / "kept.m4a") << "audio";
    struct Case {
        const char* name;
        bool active;
        const char* processing;
        const char* diarization;
        std::optional<std::string> audio;
        const char* processingAfter;
        const char* diarizationAfter;
    };
    // Active sessions end up inactive, and the audio decides the rest: kept.m4a turns "processing"
    // into "repairRequired", while without a file "processing" becomes "postSession" and "idle"
    // stays. Speaker identification that was pending or processing fails either way.
    const Case cases[] = {
        {"recording, file on disk", true, "processing", "notRequested", "kept.m4a", "repairRequired", "notRequested"},
        {"recording, no file, idle", true, "idle", "notRequested", std::nullopt, "idle", "notRequested"},
        // Nothing to transcribe again from: the steps after the session are left to run.
        {"recording, no file, processing", true, "processing", "notRequested", "gone.m4a", "postSession",
         "notRequested"},
        {"identifying after the session, no file", false, "postSession", "pending", std::nullopt, "postSession",
         "failed"},
        {"identifying after the session, with a file name", false, "postSession", "processing", "x.m4a", "postSession",
         "failed"},
        {"finished speakers stay", false, "completed", "completed", std::nullopt, "completed", "completed"},
    };
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions;
    for (const auto& c : cases) {
        auto session = newSession();
        session->setIsActive(c.active);
        session->setTranscriptionProcessingStateRawValue(c.processing);
        session->setDiarizationStateRawValue(c.diarization);
        session->setAudioFileName(c.audio);
        sessions.push_back(session);
    }
    ASSERT_TRUE(context.save());
    // Read from the first session but compared with others too, which works because the clock is
    // not advanced while they are built.
    const Date lastChange = sessions.front()->updatedAt();
    clock.advance(seconds(60));

    repair();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto& session = sessions[i];
        EXPECT_FALSE(session->isActive()) << c.name;
        EXPECT_EQ(session->transcriptionProcessingStateRawValue(), c.processingAfter) << c.name;
        EXPECT_EQ(session->diarizationStateRawValue(), c.diarizationAfter) << c.name;
        if (std::string(c.diarizationAfter) == "failed") {
            EXPECT_EQ(session->diarizationErrorMessage(), "Speaker identification was interrupted.");
        }
        // Retention counts from the last change before the repair, not from the repair itself 60
        // seconds later.
        if (c.active) {
            EXPECT_EQ(session->transcriptRetentionStartedAt(), lastChange) << c.name;
        }
    }
    EXPECT_EQ(sessions.back()->updatedAt(), lastChange) << "an untouched session keeps its last change";

    // Saving clears the pending changes, so any found below come from the second repair.
    ASSERT_TRUE(context.save());
    repair();
    EXPECT_FALSE(context.hasChanges()) << "a second repair finds nothing to do";
}

TEST_F(NotebookRepairTest, OwnersGoToOwnerlessRecordsOnly) {
    auto ownerless = newSession("");
    ownerless->setOwnerUserID(std::nullopt);
    ownerless->applyTranscriptItems({item("hello", 0)});
    auto owned = newSession("account-1");
    owned->applyTranscriptItems({item("hi", 0)});
    owned->segments().front()->setOwnerUserID(std::nullopt);
    auto client = newClient("Ada");
    client->setOwnerUserID(std::nullopt);
    // This membership joins an ownerless client to an owned session, and still receives the owner
    // below.
    link(client, owned)->setOwnerUserID(std::nullopt);

    repair(std::nullopt);
    EXPECT_EQ(ownerless->ownerUserID(), std::nullopt) << "no account, no owners";

    repair("account-9");
    EXPECT_EQ(ownerless->ownerUserID(), "account-9");
    EXPECT_EQ(ownerless->segments().front()->ownerUserID(), "account-9");
    EXPECT_EQ(owned->segments().front()->ownerUserID(), std::nullopt) << "children of an owned session are left";
    EXPECT_EQ(client->ownerUserID(), "account-9");
    EXPECT_EQ(client->memberships().front()->ownerUserID(), "account-9");
}

}  // namespace
}  // namespace rizi::store
