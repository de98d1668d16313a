/*
 * Drives a recording's start inside a real workspace whose services are scripted and whose clock
 * moves only when a test moves it. A test shows a client, calls startSession, passes time, then
 * reads the recording road's phase and start state, the workspace's error, the stored sessions and
 * the log in standIns.calls. That log, the clock and the store are shared by all steps of a test,
 * so loops over cases must clear or restore what the last case left behind. Covered are the timing
 * of a good start, refusals before it begins, failures on the way, a transcription that does not
 * open, and a notebook that closes meanwhile.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "model/session_manager.hpp"
#include "model/session_tile_layout.hpp"
#include "model/therapist_profile.hpp"
#include "transcription/speech_recognizer.hpp"
#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Compared word for word with the workspace's error, so a change of the sentence in the workspace
// must be made here too. Four refusal cases share it: a foreign owner, a nested client, another
// folder type and a client that cannot be found.
constexpr std::string_view kClientGoneText =
    "This client is no longer available. Open a client record to start a session.";

// The start of a recorded session from a client's page, and the stop's board steps, inside a
// real workspace with the capture, transcription and other services scripted.
class SessionStartTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    void TearDown() override { stopRig(); }

    RecordingRoad& road() { return workspace->recordingRoad(); }
    RecordingPhase phase() { return road().state().phase; }
    // The notebook open on the clients screen with a client of the account shown.
    std::shared_ptr<model::Folder> showClient() {
        signInAndOpen();
        auto client = addClient(0).client;
        // Saved before the start, so that a later check for no unsaved changes speaks of the
        // session's record and not of this client.
        EXPECT_TRUE(storage->mainContext()->save());
        workspace->navigation().setSelectedClassID(client->id());
        main.runUntilIdle();
        // Cleared last: signing in and opening may log calls of their own, and the tests compare
        // the whole log of a start.
        standIns.calls.clear();
        return client;
    }
    // Lets the clock run in small steps until `done`; the store's writer works in real time
    // meanwhile, so a step waits a little for it.
    bool passTimeUntil(const std::function<bool()>& done) {
        // At most 600 steps of 0.05 s, which is 30 s of scripted time, so a condition that never
        // holds ends in a failed assertion and not in a hang. The condition is asked once more on
        // return, so one that comes true after the last step still counts.
        for (int step = 0; step < 600 && !done(); ++step) {
            if (main.runUntil(done, std::chrono::milliseconds(5))) break;
            clock.advance(seconds(0.05));
        }
        return done();
    }
    bool recording() { return phase() == RecordingPhase::recording; }
    // The sessions the open notebook's store holds.
    std::vector<std::shared_ptr<model::TranscriptionSession>> storedSessions() {
        return storage->mainContext()->fetch(model::FetchDescriptor<model::TranscriptionSession>{}).value();
    }
    // Matches a whole entry of the log, not a part of it.
    bool called(std::string_view call) {
        return std::find(standIns.calls.begin(), standIns.calls.end(), call) != standIns.calls.end();
    }
    // Moves the clock to `at` seconds after `click`.
    void advanceTo(ContinuousInstant click, double at) {
        // The target is counted from the click and not from the last stop: going to 3.19 and then
        // to 3.2 moves the clock by 0.01 s. A target already passed leaves the clock alone, so
        // time never runs backwards.
        const auto target = click + seconds(at);
        if (target > clock.continuousNow()) clock.advance(target - clock.continuousNow());
    }
};

TEST_F(SessionStartTest, AStartRecordsAfterItsPaceWithTheNewSessionSelectedAndStreamingIntoTheTranscription) {
    auto client = showClient();
    // Stored before the click, since the start hands this name on; it is expected back in
    // standIns.therapistName.
    ASSERT_TRUE(model::TherapistProfile::store(preferences, {"Dr. Ana Ruiz", ""}));
    // Two readings of the same moment: the pace and the capture are measured on the continuous
    // clock, while traceFinishingAt is published as a calendar date.
    const auto click = clock.continuousNow();
    const auto clickDate = clock.now();
    workspace->startSession(client->id());
    EXPECT_EQ(phase(), RecordingPhase::starting);
    EXPECT_TRUE(awake.active) << "the computer stays awake from the click";

    // Waited for while the scripted clock stands still, so the making of the record uses up none
    // of the 3.2 s measured below.
    ASSERT_TRUE(main.runUntil([&] { return road().startState().pendingSessionID.has_value(); }));
    // One hundredth of a second short of the pace. Together with the step to 3.2 this pins the
    // moment from both sides.
    advanceTo(click, 3.19);
    main.runUntilIdle();
    EXPECT_FALSE(road().startState().traceFinishingAt) << "the start lasts at least 3.2 s";
    EXPECT_FALSE(standIns.captureStartedAt);
    advanceTo(click, 3.2);
    ASSERT_TRUE(main.runUntil([&] { return road().startState().traceFinishingAt.has_value(); }));
    EXPECT_EQ(*road().startState().traceFinishingAt, clickDate.addingSeconds(3.2));
    EXPECT_FALSE(road().startState().isFinishingSessionStart);
    // The start ends in stages counted from the click: the trace finishes at 3.2 s, the finishing
    // state is on by 3.46 s (0.26 s later), and the capture begins at 3.7 s (another 0.24 s).
    advanceTo(click, 3.46);
    ASSERT_TRUE(main.runUntil([&] { return road().startState().isFinishingSessionStart; }));
    EXPECT_FALSE(standIns.captureStartedAt);
    advanceTo(click, 3.7);
    ASSERT_TRUE(main.runUntil([&] { return phase() == RecordingPhase::recording; }));
    // Exact equality works because the clock stands still while the executor runs; a capture begun
    // at an earlier stage would carry 3.2 or 3.46 s.
    EXPECT_EQ(*standIns.captureStartedAt, click + seconds(3.7));

    const auto session = road().recording();
    ASSERT_TRUE(session);
    EXPECT_EQ(road().startState(), SessionStartState{}) << "the start's published values are cleared";
    EXPECT_EQ(workspace->navigation().selectedSessionID(), session->id());
    ASSERT_TRUE(session->folder());
    EXPECT_EQ(session->folder()->id(), client->id());
    EXPECT_TRUE(session->isActive());
    EXPECT_EQ(standIns.therapistName, "Dr. Ana Ruiz");
    EXPECT_EQ(standIns.liveFactSession, session);
    // ElementsAre demands these calls, in this order and no others. Permission and the speech
    // model come before the capture, and the transcription starts only once the capture has.
    EXPECT_THAT(standIns.calls, ElementsAre("audio.permission", "transcription.prepare", "audio.start",
                                            "transcription.start", "facts.endLive", "facts.live", "library.reload"));
    EXPECT_TRUE(awake.active);
    EXPECT_THAT(storedSessions(), ElementsAre(session)) << "the record was saved before the capture began";
    EXPECT_FALSE(storage->mainContext()->hasChanges());
}

// Each case spoils one condition of a start that would otherwise go through. The phase must stay
// idle and the call log empty, so a refusal has to come before the microphone permission is asked
// for.
TEST_F(SessionStartTest, AStartIsRefusedSilentlyOrWithASentenceAndNothingIsMade) {
    struct Case {
        std::string name;
        // Gets the scripted services, the rig and the case's own client, so that a case can change
        // any one of them.
        std::function<void(ScriptedServices&, WorkspaceRig&, model::Folder&)> arrange;
        std::optional<std::string_view> error;  // none: silent
    };
    const std::vector<Case> cases = {
        {"an update asks the user", [](auto& s, auto&, auto&) { s.updateInteracting = true; },
         kFinishUpdateBeforeSessionText},
        {"an update installs", [](auto& s, auto&, auto&) { s.updateInstalling = true; },
         kFinishUpdateBeforeSessionText},
        {"an update reminder shows", [](auto& s, auto&, auto&) { s.updateReminder = true; },
         kFinishUpdateBeforeSessionText},
        {"the sessions screen", [](auto&, auto& rig, auto&) { rig.workspace->navigation().setSection("sessions"); },
         std::nullopt},
        {"another client selected",
         [](auto&, auto& rig, auto&) { rig.workspace->navigation().setSelectedClassID(Uuid::random()); }, std::nullopt},
        {"another account's client", [](auto&, auto&, auto& client) { client.setOwnerUserID("account-9"); },
         kClientGoneText},
        {"a client inside another folder",
         [](auto&, auto& rig, auto& client) {
             auto parent = std::make_shared<model::Folder>();
             parent->setId(Uuid::random());
             // The parent has the same owner as the client, so the nesting alone is what sets this
             // case apart.
             parent->setOwnerUserID("account-1");
             rig.storage->mainContext()->insert(parent);
             client.setParent(parent);
         },
         kClientGoneText},
        {"a folder of another kind", [](auto&, auto&, auto& client) { client.setFolderTypeRawValue("group"); },
         kClientGoneText},
        {"a client that is gone", [](auto& s, auto&, auto&) { s.findFolder = [](const Uuid&) { return nullptr; }; },
         kClientGoneText},
    };
    auto client = showClient();
    // Kept because the last case replaces the lookup with one that finds nothing; it is put back
    // after each case.
    const auto find = standIns.findFolder;
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        ScriptedServices& script = standIns;
        // A new client for each case, because some cases change its owner, parent or folder type
        // for good. The client from showClient stays untouched for the starts after the loop.
        auto fresh = addClient(0).client;
        // The section and the selection are set again before each case, since earlier cases leave
        // the sessions screen or a random client behind.
        workspace->navigation().setSection("clients");
        workspace->navigation().setSelectedClassID(fresh->id());
        refusal.arrange(script, *this, *fresh);
        // Emptied so that the sentence of the case before cannot pass for this one's.
        workspace->setError(std::nullopt);
        workspace->startSession(fresh->id());
        main.runUntilIdle();
        EXPECT_EQ(phase(), RecordingPhase::idle);
        // A case without a sentence is checked as well: the error must then be empty, which is
        // what silent means here.
        EXPECT_EQ(workspace->error(), refusal.error ? std::optional(std::string(*refusal.error)) : std::nullopt);
        EXPECT_TRUE(standIns.calls.empty()) << "nothing is asked of the capture";
        // An update flag left on would refuse the following cases for the wrong reason.
        standIns.updateInteracting = standIns.updateInstalling = standIns.updateReminder = false;
        standIns.findFolder = find;
    }

    // A backup setup that is due opens instead; whether it is needed is noted on every attempt.
    workspace->navigation().setSelectedClassID(client->id());
    // Between this attempt and the next only the middle flag changes, from false to true, and the
    // noted need for a setup changes from true to false with it.
    standIns.backupFlags = {true, false, false};
    standIns.backupDue = true;
    workspace->startSession(client->id());
    EXPECT_TRUE(standIns.backupShowsSetup);
    EXPECT_EQ(standIns.backupNeedsSetup, true);
    EXPECT_EQ(phase(), RecordingPhase::idle);
    standIns.backupFlags = {true, true, false};
    standIns.backupDue = false;

    // An owner that differs only in letter case is the account; a second click while it starts
    // does nothing.
    client->setOwnerUserID("ACCOUNT-1");
    workspace->startSession(client->id());
    EXPECT_EQ(standIns.backupNeedsSetup, false);
    EXPECT_EQ(phase(), RecordingPhase::starting);
    // Made while the phase is still starting. The single permission request counted below shows
    // that it did not begin a second start.
    workspace->startSession(client->id());
    ASSERT_TRUE(passTimeUntil([&] { return recording(); }));
    EXPECT_EQ(std::count(standIns.calls.begin(), standIns.calls.end(), "audio.permission"), 1);
    EXPECT_TRUE(awake.active);
}

// Fails the start at the permission, at the speech model and at the capture. Whichever step fails,
// the road must return to idle with no record, no unsaved change and the computer free to sleep.
TEST_F(SessionStartTest, AFailedStartDeletesItsRecordSaysWhyAndEndsAfterItsPace) {
    struct Case {
        std::string name;
        std::function<void(ScriptedServices&)> arrange;
        // A failure is told in one of two ways: a missing access sets this issue and leaves the
        // workspace's error empty, any other failure sets the error and leaves this empty.
        std::optional<audio::CaptureAccessIssue> issue;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"microphone refused", [](auto& s) { s.microphoneGranted = false; }, audio::CaptureAccessIssue::microphone, ""},
        {"speech model fails",
         [](auto& s) {
             s.modelAnswer = fail(transcription::SpeechRecognitionError::engine("The speech model is missing."));
         },
         std::nullopt, "The speech model is missing."},
        {"computer audio not allowed",
         [](auto& s) { s.captureStartFailure = audio::CaptureError(audio::CaptureAccessIssue::systemAudio); },
         audio::CaptureAccessIssue::systemAudio, ""},
        {"capture fails",
         [](auto& s) {
             s.captureStartFailure = audio::CaptureError(audio::AudioDomainError::microphoneNotDelivering());
         },
         std::nullopt, audio::CaptureError(audio::AudioDomainError::microphoneNotDelivering()).description()},
    };
    auto client = showClient();
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.name);
        // Every service is set back to success first, so that a case fails only at the step it
        // arranges.
        standIns.calls.clear();
        standIns.microphoneGranted = true;
        standIns.modelAnswer = Result<void, transcription::SpeechRecognitionError>{};
        standIns.captureStartFailure.reset();
        standIns.captureStartedAt.reset();
        failure.arrange(standIns);
        workspace->setError(std::nullopt);
        road().setCaptureAccessIssue(std::nullopt);
        const auto click = clock.continuousNow();
        workspace->startSession(client->id());
        main.runUntilIdle();
        advanceTo(click, 3.1);
        main.runUntilIdle();
        // The refused microphone is told only once the pace has passed.
        if (failure.name == "microphone refused") {
            EXPECT_FALSE(road().captureAccessIssue());
        }
        ASSERT_TRUE(passTimeUntil([&] { return phase() == RecordingPhase::idle; }));
        // A lower bound and not an exact time: the clock moves in steps of 0.05 s, and the
        // failures of the capture come only after the finishing stages, later than 3.2 s.
        EXPECT_GE(clock.continuousNow() - click, seconds(3.2)) << "a failed start still lasts its pace";
        EXPECT_EQ(road().captureAccessIssue(), failure.issue);
        EXPECT_EQ(workspace->error().value_or(""), failure.error);
        EXPECT_FALSE(road().recording());
        EXPECT_EQ(road().startState(), SessionStartState{});
        EXPECT_THAT(storedSessions(), IsEmpty()) << "the record is gone";
        EXPECT_FALSE(storage->mainContext()->hasChanges());
        EXPECT_FALSE(awake.active);
        EXPECT_THAT(standIns.calls, Not(Contains("transcription.start")));
        if (failure.name == "microphone refused") {
            // The log ends at the permission: after a refusal the speech model is not even
            // prepared.
            EXPECT_THAT(standIns.calls, ElementsAre("audio.permission"));
        }
    }
}

TEST_F(SessionStartTest, ATranscriptionThatDoesNotOpenStopsTheRecordingAndSaysWhy) {
    // The refusal is told by the answer alone, as when the status was already "failed" before and
    // no change of it reaches the workspace.
    struct Case {
        std::string name;
        transcription::LocalTranscriptionStatus refusal;
        // Expected right after the general sentence that the transcription stopped. The second
        // case's status carries no text of its own, yet the user must still be given a reason.
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a failed status with its reason",
         {transcription::LocalTranscriptionStatus::Kind::failed,
          std::string(transcription::kTranscriptionNotReadyText)},
         std::string(transcription::kTranscriptionNotReadyText)},
        {"a run still open",
         {transcription::LocalTranscriptionStatus::Kind::ready, ""},
         std::string(transcription::kTranscriptionNotReadyText)},
    };
    auto client = showClient();
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        standIns.calls.clear();
        standIns.transcriptionRefusal = refusal.refusal;
        workspace->setError(std::nullopt);
        // Selected anew for each case, because a start is refused silently unless its client is
        // the one selected.
        workspace->navigation().setSelectedClassID(client->id());
        workspace->startSession(client->id());
        // Idle alone would also be true of a start that gave up early; the logged call proves that
        // the refusal came from the transcription.
        ASSERT_TRUE(passTimeUntil([&] { return called("transcription.start") && phase() == RecordingPhase::idle; }));
        EXPECT_EQ(workspace->error().value_or(""), std::string(kTranscriptionStoppedText) + refusal.reason);
        EXPECT_FALSE(road().recording());
        EXPECT_EQ(std::count(standIns.calls.begin(), standIns.calls.end(), "audio.finish"), 1)
            << "the capture stopped once, right after the refusal";
        EXPECT_THAT(standIns.calls, Not(Contains("facts.live"))) << "nothing follows a transcript that never comes";
        EXPECT_FALSE(awake.active);
        // Waited for and not checked at once, as the save of the stopped session may end after the
        // phase has become idle.
        EXPECT_TRUE(main.runUntil([&] { return !storage->mainContext()->hasChanges(); }));
    }
    const auto stored = storedSessions();
    // Unlike a failed start, which deletes its record, a stop after the capture began keeps it:
    // two cases leave two sessions, neither of them active.
    ASSERT_EQ(stored.size(), cases.size()) << "each stopped session is kept";
    for (const auto& session : stored) EXPECT_FALSE(session->isActive());
}

TEST_F(SessionStartTest, NavigatingDuringTheStartKeepsTheUsersChoice) {
    auto client = showClient();
    workspace->startSession(client->id());
    main.runUntilIdle();
    // A random id that belongs to no session, so it can only still be selected at the end if the
    // start left the selection alone.
    const auto chosen = Uuid::random();
    workspace->navigation().setSelectedSessionID(chosen);
    ASSERT_TRUE(passTimeUntil([&] { return recording(); }));
    EXPECT_EQ(workspace->navigation().selectedSessionID(), chosen);
}

TEST_F(SessionStartTest, ALockOrAnAccountChangeDuringTheStartDeletesItsRecordAndSaysNothing) {
    auto client = showClient();
    for (bool lock : {true, false}) {
        SCOPED_TRACE(lock ? "the notebook locks" : "another account signs in");
        standIns.captureStartedAt.reset();
        workspace->navigation().setSelectedClassID(client->id());
        workspace->startSession(client->id());
        ASSERT_TRUE(main.runUntil([&] { return road().startState().pendingSessionID.has_value(); }));
        // 3.3 s lies between the end of the pace at 3.2 s and the capture at 3.7 s, so the
        // notebook closes while the start is finishing.
        clock.advance(seconds(3.3));  // the record is saved and the pace is over
        main.runUntilIdle();
        if (lock) {
            workspace->notebook().lockNotebook();
        } else {
            account.signIn("account-2");
        }
        ASSERT_TRUE(main.runUntil([&] { return !isOpen(); }));
        // Takes the clock to 4.3 s, past the 3.7 s at which the capture would have begun, so a
        // start that had not been cancelled would show itself.
        clock.advance(seconds(1));
        main.runUntilIdle();
        EXPECT_EQ(phase(), RecordingPhase::idle);
        EXPECT_EQ(road().startState(), SessionStartState{});
        EXPECT_FALSE(workspace->error());
        EXPECT_FALSE(standIns.captureStartedAt) << "the capture never started";

        // The record was made in the first account's notebook, so that account has to be back
        // before its store can be looked at.
        if (!lock) account.signIn("account-1");
        main.runUntilIdle();
        run(vault->unlock());
        ASSERT_TRUE(completeUnlock());
        EXPECT_THAT(storedSessions(), IsEmpty()) << "the started record did not outlive the notebook's closing";
    }
}

}  // namespace
}  // namespace rizi::app
