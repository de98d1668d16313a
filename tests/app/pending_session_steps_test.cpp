/*
 * Checks that sessions left unfinished when a notebook closed are finished at its next opening.
 * The tests give sessions an unfinished state by hand, send the notebook through lockAndUnlock()
 * and read the results back with reopened() by id. The scripted services note the steps asked of
 * them in standIns.calls, which the helper empties between the lock and the unlock, so the calls
 * read afterwards belong to the opening alone. One test follows a recording ended by a lock; the
 * other puts a table of stored states through a single opening.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/recording_road.hpp"
#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// Sessions whose recording ended without the steps after it (a lock, a quit, a crash), in a real
// notebook that is locked and opened again, with the session road's services scripted.
class PendingSessionStepsTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    void TearDown() override { stopRig(); }

    // Drives one full close and reopen: pumps main until the lock has ended, unlocks the vault,
    // completes the opening, and then drains main so that work the opening left queued has run
    // before the test looks.
    void lockAndUnlock() {
        workspace->notebook().lockNotebook();
        ASSERT_TRUE(main.runUntil([&] { return !isLocking(); }));
        ASSERT_FALSE(isOpen());
        standIns.calls.clear();
        run(vault->unlock());
        ASSERT_TRUE(completeUnlock()) << workspace->error().value_or("");
        main.runUntilIdle();
    }
    // Fetches again from the main context, so the tests read the session as it is after the
    // opening and not through a pointer kept from before the lock. A failed fetch and an unknown
    // id both give nullptr.
    std::shared_ptr<model::TranscriptionSession> reopened(const Uuid& id) {
        auto sessions = storage->mainContext()->fetch<model::TranscriptionSession>();
        if (!sessions) return nullptr;
        auto found = std::find_if(sessions->begin(), sessions->end(), [&](const auto& s) { return s->id() == id; });
        return found == sessions->end() ? nullptr : *found;
    }
    long count(const std::string& call) const { return std::count(standIns.calls.begin(), standIns.calls.end(), call); }
};

TEST_F(PendingSessionStepsTest, ARecordingEndedByTheLockGetsItsTitleCardsAndPreparationAfterTheUnlock) {
    signInAndOpen();
    auto [client, ignored] = addClient(0);
    auto session = addSession(true);
    link(client, session);
    // The opening has to settle these two states separately: the transcript ends as completed
    // while the speaker pass ends as failed.
    session->setTranscriptionProcessingStateRawValue("processing");
    session->setDiarizationStateRawValue("pending");
    // The lock comes before the stop would have made the live line final.
    session->applyTranscriptItems(
        {model::TranscriptItem{Uuid::random(), "I slept badly.", "Unknown speaker", 0.0, true}});
    workspace->recordingRoad().setRecording(session);
    const auto id = session->id();

    lockAndUnlock();
    const auto finished = reopened(id);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->isActive());
    EXPECT_EQ(finished->transcriptionProcessingStateRawValue(), "completed");
    const auto lines = finished->transcriptItems();
    ASSERT_EQ(lines.size(), 1U) << "the live lines are kept";
    EXPECT_FALSE(lines.front().isPartial) << "and made final, as the title and the cards read final lines only";
    EXPECT_EQ(finished->diarizationStateRawValue(), "failed") << "its speaker pass was cut off with the audio";
    // Comparing the whole list fixes the order and also rules out extra calls.
    EXPECT_EQ(standIns.calls, (std::vector<std::string>{"title", "facts.schedule", "boardCards", "library.reload",
                                                        "imports.resumed", "upNext"}));

    lockAndUnlock();
    EXPECT_EQ(count("title"), 0) << "a finished session is not finished again";
    EXPECT_EQ(count("boardCards"), 0);
}

TEST_F(PendingSessionStepsTest, WhatAQuitOrACrashLeftIsFinishedAtTheNextOpeningAndNothingElse) {
    signInAndOpen();
    // The last row of the table names this file. With its audio on disk that session comes back as
    // repairRequired, while the first row, also interrupted but without a file, is completed.
    std::ofstream(storage->paths()->recordingsDirectory / "kept.m4a") << "audio";
    auto [client, ignored] = addClient(0);
    struct Case {
        const char* name;
        bool active;
        const char* processing;
        const char* diarization;
        std::optional<std::string> audio;
        const char* owner;
        const char* processingAfter;   // "completed" from "postSession": its steps ran at the opening
        const char* diarizationAfter;  // what the opening leaves of its speakers
    };
    const Case cases[] = {
        {"killed while recording", true, "processing", "pending", std::nullopt, "account-1", "completed", "failed"},
        {"killed during the stop's speaker pass", false, "postSession", "processing", std::nullopt, "account-1",
         "completed", "failed"},
        {"stopped for a quit", false, "postSession", "completed", std::nullopt, "account-1", "completed", "completed"},
        {"finished long ago", false, "completed", "completed", std::nullopt, "account-1", "completed", "completed"},
        {"another account's", false, "postSession", "completed", std::nullopt, "account-2", "postSession", "completed"},
        {"killed while recording, its file kept", true, "processing", "notRequested", "kept.m4a", "account-1",
         "repairRequired", "notRequested"},
    };
    std::vector<Uuid> ids;
    for (const auto& c : cases) {
        auto session = addSession(c.active);
        // The row owned by account-2 must come back still in postSession, as the opening finishes
        // sessions of the signed-in account.
        session->setOwnerUserID(std::string(c.owner));
        session->setTranscriptionProcessingStateRawValue(c.processing);
        session->setDiarizationStateRawValue(c.diarization);
        session->setAudioFileName(c.audio);
        link(client, session);
        // Kept in table order, so ids[i] is the session of cases[i] after the reopening.
        ids.push_back(session->id());
    }

    lockAndUnlock();
    long finished = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto session = reopened(ids[i]);
        ASSERT_TRUE(session) << c.name;
        EXPECT_FALSE(session->isActive()) << c.name;
        EXPECT_EQ(session->transcriptionProcessingStateRawValue(), c.processingAfter) << c.name;
        EXPECT_EQ(session->diarizationStateRawValue(), c.diarizationAfter) << c.name;
        // Counts the rows whose steps ran at this opening. Rows one to three move to completed,
        // row four was there already, row five stays in postSession and row six ends in
        // repairRequired, so finished is 3.
        if (std::string(c.processing) != "completed" && std::string(c.processingAfter) == "completed") ++finished;
    }
    EXPECT_EQ(count("title"), finished);
    EXPECT_EQ(count("boardCards"), finished);
    EXPECT_EQ(count("facts.schedule"), finished);
    EXPECT_EQ(count("upNext"), 1) << "one preparation for the client of all three";
}

}  // namespace
}  // namespace rizi::app
