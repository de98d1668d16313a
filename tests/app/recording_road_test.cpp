/*
 * Follows recordings from their start to their saved end and checks what the road leaves at each
 * point. The tests set the phase through setStarting() and setRecording(), or feed in transcript
 * revisions, transcription statuses and capture states, then pump main until the posted work is
 * done. A stop finishes capture and transcription, saves the transcript and lets the session go;
 * if the save fails, the session stays and a retry saves it. The computer is kept awake while the
 * phase is not idle, and transcript revisions of the recorded session arm a delayed save.
 */
#include "app/recording_road.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "model/save_and_flush.hpp"

#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// The recording road inside a real workspace, with the session road's services scripted.
class RecordingRoadTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    void TearDown() override { stopRig(); }
};

TEST_F(RecordingRoadTest, ARecordingIsKeptAwakeAndEndedByTheLockOrCutOffByAReset) {
    signInAndOpen();
    const auto record = [&] { return addSession(true); };
    // The session is set while the start is still under way, so the phase goes from starting to
    // recording with no idle moment between. A gap would release the hold and begin a second one.
    workspace->recordingRoad().setStarting(true);
    auto locked = record();
    workspace->recordingRoad().setRecording(locked);
    workspace->recordingRoad().setStarting(false);
    EXPECT_TRUE(awake.active);
    EXPECT_EQ(awake.begun, 1) << "one hold for the whole road";
    EXPECT_EQ(awake.reason, "Rizi Divirur session in progress");

    // Moves the clock away from the time of the start, so that the retention time checked below
    // must be the time of the lock.
    clock.advance(seconds(60));
    workspace->notebook().lockNotebook();
    // Checked before main is pumped: lockNotebook() ends the recording within the call, and the
    // rest of the lock follows as main runs.
    EXPECT_FALSE(locked->isActive());
    EXPECT_EQ(locked->transcriptionProcessingStateRawValue(), "postSession") << "its steps wait for the unlock";
    EXPECT_EQ(locked->transcriptRetentionStartedAt(), clock.now());
    EXPECT_TRUE(main.runUntil([&] { return !isLocking(); }));
    EXPECT_FALSE(workspace->recordingRoad().recording());
    EXPECT_FALSE(awake.active);

    run(vault->unlock());
    ASSERT_TRUE(completeUnlock());
    auto cutOff = record();
    workspace->recordingRoad().setRecording(cutOff);
    account.signIn("account-2");  // the binding resets without a lock
    EXPECT_TRUE(main.runUntil([&] { return !isOpen(); }));
    EXPECT_FALSE(cutOff->isActive());
    // The reset cuts the recording off, so it is marked for repair, whereas the lock above ended
    // its recording in order and left postSession.
    EXPECT_EQ(cutOff->transcriptionProcessingStateRawValue(), "repairRequired");
    EXPECT_TRUE(cutOff->transcriptRetentionStartedAt());
    EXPECT_FALSE(awake.active);
    EXPECT_TRUE(workspace->notebook().allSessions().empty());
    EXPECT_EQ(workspace->navigation().section(), "clients");
}

TEST_F(RecordingRoadTest, ABurstOfTranscriptRevisionsIsSavedOnceTwoSecondsAfterItsFirst) {
    signInAndOpen();
    auto& context = *storage->mainContext();
    auto session = addSession(true);
    std::vector<model::TranscriptItem> items;
    const auto revise = [&](const std::string& text) {
        // The new item's start time is its index. The whole list is passed on each call, together
        // with the index of its last item: 0 for one item, 2 for three.
        items.push_back(model::TranscriptItem{Uuid::random(), text, "Speaker 1", double(items.size())});
        // As the transcription writes a revision into the session it records.
        (void)session->applyLiveTranscriptItems(items, static_cast<std::int64_t>(items.size()) - 1);
    };

    revise("not recording yet");
    EXPECT_FALSE(workspace->recordingRoad().isSaveDue()) << "nothing is recorded: no save";
    // Drops the line written before the recording, so that the three revisions to come give the
    // three segments counted after the save.
    items.clear();
    workspace->recordingRoad().setRecording(session);
    ASSERT_TRUE(completeUnlock());  // the session's insertion is saved by the checkpoint below
    revise("Good morning.");
    EXPECT_TRUE(workspace->recordingRoad().isSaveDue());
    // The save is timed from the first revision, and later ones do not push it back. Revisions
    // fall at 0, 0.5 and 1.0 s; at 1.9 s the context still has changes, and at 2.0 s the save is
    // due. Timed from the last revision it would come at 3.0 s.
    clock.advance(seconds(0.5));
    revise("How was the week?");
    clock.advance(seconds(0.5));
    revise("Better, mostly.");
    clock.advance(seconds(0.9));
    main.runUntilIdle();
    EXPECT_TRUE(context.hasChanges()) << "1.9 s after the first revision nothing is saved yet";
    clock.advance(seconds(0.1));
    EXPECT_TRUE(main.runUntil([&] { return !context.hasChanges(); })) << "saved 2.0 s after the first revision";
    EXPECT_EQ(session->segments().size(), 3U);

    revise("A new line after the save.");
    EXPECT_TRUE(workspace->recordingRoad().isSaveDue()) << "the next revision arms a new save";
    clock.advance(seconds(2));
    EXPECT_TRUE(main.runUntil([&] { return !context.hasChanges(); }));

    // A lock saves through its own checkpoint; no transcript save is left to land after it.
    revise("Said just before the lock.");
    // Makes sure that a save is armed; otherwise the check after the lock would pass without the
    // lock having cancelled anything.
    ASSERT_TRUE(workspace->recordingRoad().isSaveDue());
    workspace->notebook().lockNotebook();
    EXPECT_FALSE(workspace->recordingRoad().isSaveDue());
    revise("Said as the lock began.");
    EXPECT_FALSE(workspace->recordingRoad().isSaveDue()) << "the lock's checkpoint saves it";
    EXPECT_TRUE(main.runUntil([&] { return vault->phase() != Phase::unlocked; }));
}

TEST_F(RecordingRoadTest, AFailedStopSaveKeepsTheRecordingAndTheRetrySavesTheFirstAttemptsTranscript) {
    signInAndOpen();
    auto session = addSession(true);
    workspace->recordingRoad().setRecording(session);
    standIns.lines = {model::TranscriptItem{Uuid::random(), "Kept in memory.", "Speaker 1", 0.0}};
    // Writes the new session out while the store is still free, so the save that fails further
    // down is the stop's own.
    auto first = spawn(main, model::saveAndFlush(*storage->mainContext()));
    ASSERT_TRUE(main.runUntil([&] { return first.isDone(); }));

    sqlite3* other = nullptr;  // another connection holds the write lock
    const auto file = storage->paths()->rootDirectory / vault::kStoreFileName;
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, where a plain BEGIN would take it at the
    // first write. Until the ROLLBACK no other connection can write to the file.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto stopped = spawn(main, workspace->recordingRoad().stopRecording());
    ASSERT_TRUE(main.runUntil([&] { return stopped.isDone(); }));
    // A failed save leaves the road ready for another try: the session is still the recording, the
    // finishing phase is over, and the notice tells that a stopped session needs saving.
    EXPECT_FALSE(stopped.value());
    EXPECT_EQ(workspace->recordingRoad().recording(), session);
    EXPECT_FALSE(isFinishing());
    EXPECT_TRUE(workspace->notebook().persistenceNotice().stoppedSessionNeedsSave);
    EXPECT_TRUE(workspace->notebook().persistenceNotice().message.has_value());

    run(workspace->account().signOut());
    EXPECT_TRUE(account.isAuthenticated()) << "nothing is signed out while the recording is not saved";
    // The lock has to be given back before the retry, whose save would otherwise fail as the
    // stop's did.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Capture and transcription have finished: the service may hold nothing any more, and the
    // retry must neither run them again nor save their empty list over the final transcript.
    standIns.lines.clear();
    standIns.calls.clear();
    run(workspace->recordingRoad().retryStoppedSessionSave());
    EXPECT_EQ(workspace->recordingRoad().recording(), nullptr);
    EXPECT_EQ(workspace->notebook().persistenceNotice(), PersistenceNotice{});
    EXPECT_FALSE(workspace->recordingRoad().isRetryingPersistence());
    for (const char* step : {"audio.finish", "transcription.finish"}) {
        EXPECT_THAT(standIns.calls, ::testing::Not(::testing::Contains(std::string(step)))) << step;
    }
    // standIns.lines is empty by now, so this text can come only from what the first stop put into
    // the session.
    ASSERT_EQ(session->segments().size(), 1U);
    EXPECT_EQ(session->segments().front()->text(), "Kept in memory.");
    EXPECT_FALSE(session->isActive());
    clock.advance(seconds(1));  // the retention sweep after the stop pauses between sessions
    EXPECT_TRUE(main.runUntil(
        [&] { return !workspace->notebook().isSweepingTranscripts() && !storage->mainContext()->hasChanges(); }));
}

TEST_F(RecordingRoadTest, AFailedTranscriptionOrALostMicrophoneStopsTheRecordingAndKeepsItsText) {
    signInAndOpen();
    auto first = addSession(true);
    workspace->recordingRoad().setRecording(first);
    standIns.lines = {model::TranscriptItem{Uuid::random(), "Kept.", "Speaker 1", 0.0}};
    // A ready status leaves the error empty, so the message checked below comes from the failed
    // one.
    workspace->recordingRoad().transcriptionStatusChanged({transcription::LocalTranscriptionStatus::Kind::ready, ""});
    EXPECT_EQ(workspace->error(), std::nullopt);
    workspace->recordingRoad().transcriptionStatusChanged(
        {transcription::LocalTranscriptionStatus::Kind::failed, "The model stopped."});
    EXPECT_EQ(workspace->error(),
              std::optional<std::string>(
                  "Transcription stopped. The text captured so far has been kept. The model stopped."));
    // Nothing in this test calls stopRecording(). The failed status itself starts the stop, which
    // finishes as main runs.
    EXPECT_TRUE(main.runUntil([&] { return workspace->recordingRoad().recording() == nullptr; }));
    EXPECT_FALSE(first->isActive());
    EXPECT_EQ(first->segments().size(), 1U);

    auto second = addSession(true);
    workspace->recordingRoad().setRecording(second);
    workspace->setError(std::nullopt);
    // Holds the second stop in its finishing phase for a second, so that another failed state can
    // arrive during it.
    standIns.captureFinishTime = seconds(1);
    workspace->recordingRoad().captureStateChanged(RecordingCaptureState::interrupted);
    EXPECT_EQ(workspace->error(), std::nullopt) << "an interruption is not a failure";
    workspace->recordingRoad().captureStateChanged(RecordingCaptureState::failed);
    EXPECT_EQ(workspace->error(),
              std::optional<std::string>(
                  "The microphone disconnected and could not reconnect. The text captured so far has been kept."));
    main.runUntilIdle();
    ASSERT_TRUE(isFinishing());
    workspace->setError(std::nullopt);
    workspace->recordingRoad().captureStateChanged(RecordingCaptureState::failed);
    EXPECT_EQ(workspace->error(), std::nullopt) << "a stop under way: no second message";
    clock.advance(seconds(1));
    EXPECT_TRUE(main.runUntil([&] { return workspace->recordingRoad().recording() == nullptr && !isFinishing(); }));
    EXPECT_FALSE(second->isActive());
}

TEST_F(RecordingRoadTest, TheCaptureServicesFailedStateReachesTheRoadOnce) {
    signInAndOpen();
    auto session = addSession(true);
    workspace->recordingRoad().setRecording(session);
    // The states come in through the scripted audio service here, so this also covers the road's
    // link to that service, which a direct captureStateChanged() call passes by.
    standIns.audio.publish(RecordingCaptureState::recording);
    EXPECT_EQ(workspace->error(), std::nullopt);
    standIns.audio.publish(RecordingCaptureState::failed);
    EXPECT_EQ(workspace->error(), std::optional<std::string>(std::string(kMicrophoneLostText)));
    workspace->setError(std::nullopt);
    standIns.audio.publish(RecordingCaptureState::failed);  // another value changed, not the state
    EXPECT_EQ(workspace->error(), std::nullopt);
    EXPECT_TRUE(main.runUntil([&] { return workspace->recordingRoad().recording() == nullptr && !isFinishing(); }));
    EXPECT_FALSE(session->isActive());
}

TEST_F(RecordingRoadTest, ALiveFactAnalysisGetsTheTranscriptSavedOnlyForTheRecordingSession) {
    signInAndOpen();
    auto session = addSession(true);
    // Gives back the finished handle and not its value, because a refusal shows as a cancelled
    // task, while a failure of the speakers shows as an error inside the result.
    const auto prepare = [&](std::shared_ptr<model::TranscriptionSession> which) {
        auto handle = spawn(main, workspace->recordingRoad().prepareLiveTranscript(std::move(which)));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle;
    };
    EXPECT_TRUE(prepare(session).wasCancelled()) << "nothing records";
    workspace->recordingRoad().setRecording(session);
    // Being active is not enough: the session has to be the one the road records.
    EXPECT_TRUE(prepare(addSession(true)).wasCancelled()) << "another session";
    standIns.finalizingSpeakers = true;
    EXPECT_TRUE(prepare(session).wasCancelled()) << "speakers are being finalised";
    standIns.finalizingSpeakers = false;

    standIns.speakersAnswer = 42.5;
    auto prepared = prepare(session);
    // There are two layers: hasValue() tells that the task ran to its end, and the inner value()
    // is the scripted speakers' answer, passed on unchanged.
    ASSERT_TRUE(prepared.hasValue());
    EXPECT_EQ(prepared.value().value(), 42.5);
    EXPECT_FALSE(storage->mainContext()->hasChanges()) << "the transcript so far is saved";
    standIns.speakersAnswer = fail(std::string("No audio yet."));
    EXPECT_EQ(prepare(session).value().error(), "No audio yet.");
}

// The road's steps as the start and the stop set them: the phase each leaves, and whether the
// computer is kept awake then.
TEST_F(RecordingRoadTest, EachStepLeavesOnePhaseAndTheComputerAwakeUntilIdle) {
    signInAndOpen();
    auto& road = workspace->recordingRoad();
    const auto session = addSession(true);
    using enum RecordingPhase;
    struct Step {
        const char* label;
        std::function<void()> act;
        RecordingPhase phase;
        bool hasSession;
    };
    // The rows run in order on one road, and each starts from the phase the row before it left, so
    // moving or dropping a row changes what the later ones test.
    const std::vector<Step> steps = {
        {"the start begins", [&] { road.setStarting(true); }, starting, false},
        {"its session is made", [&] { road.setRecording(session); }, starting, true},
        {"the start ends", [&] { road.setStarting(false); }, recording, true},
        {"a second end of the start changes nothing", [&] { road.setStarting(false); }, recording, true},
        {"the session is let go", [&] { road.setRecording(nullptr); }, idle, false},
        {"a start that fails", [&] { road.setStarting(true); }, starting, false},
        {"ends with nothing recording", [&] { road.setStarting(false); }, idle, false},
        {"a recording set directly", [&] { road.setRecording(session); }, recording, true},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(road.state().phase, step.phase) << step.label;
        EXPECT_EQ(road.recording() != nullptr, step.hasSession) << step.label;
        EXPECT_EQ(awake.active, step.phase != idle) << step.label;
    }
    // Rows one to five share one hold, which row six releases. The failed start is the second, and
    // the recording set directly in the last row is the third.
    EXPECT_EQ(awake.begun, 3) << "one hold per stretch of work";

    // The stop finishes that session; the road is idle once its save has landed.
    standIns.captureFinishTime = seconds(1);
    // The last row left the session recording, so this stop has something to finish.
    auto stopping = spawn(main, road.stopRecording());
    main.runUntilIdle();
    // Phase and session are compared together: the session is still held while finishing, so that
    // it can be kept if the save fails.
    EXPECT_EQ(road.state(), (RecordingState{finishing, session}));
    clock.advance(seconds(1));
    ASSERT_TRUE(main.runUntil([&] { return stopping.isDone(); }));
    EXPECT_TRUE(stopping.value());
    EXPECT_EQ(road.state(), RecordingState{});
    EXPECT_FALSE(awake.active);
}

}  // namespace
}  // namespace rizi::app
