/*
 * Drives the transcription service through whole runs with a scripted recognizer, diarizer and
 * naming service, a fake clock and a hand-run executor. A run prepares the recognizer, opens over
 * a chunk stream, takes chunks, and is finished once the stream has ended. Results become lines
 * that are published in bursts, and the speaker pass then stores turns and names on the session.
 * Work moves only when a test runs the executor or advances the clock, so a script has to be set
 * before the step that uses it. The tests check the service's own state as well as what it wrote
 * to the session.
 */
#include "transcription/local_transcription_service.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/log.hpp"
#include "base/task_handle.hpp"
#include "model/folder.hpp"
#include "model/in_memory_store.hpp"
#include "model/model_clock.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"
#include "transcription/speaker_decision.hpp"
#include "transcription/speaker_revision.hpp"

namespace rizi::transcription {
namespace {

using namespace std::chrono_literals;

// These two belong together: 5,120 samples in 0.32 s is 16,000 samples a second. Changing one
// without the other would put the audio length at odds with the offsets the tests expect.
constexpr std::size_t kServiceChunkSamples = 5'120;
constexpr double kServiceChunkSeconds = 0.32;

// A recognizer that answers from a script: the results it reports after each chunk (by index)
// and at the end of the stream, and how preparing and finishing go.
struct RecognizerScript {
    std::optional<SpeechRecognitionError> prepareFailure;
    Duration prepareTakes = Duration::zero();  // on the fake clock
    // Keyed by the chunk's position in its stream, counted from 0 for each transcription. A chunk
    // without an entry yields no results.
    std::map<std::size_t, std::vector<SessionSpeechResult>> afterChunk;
    std::vector<SessionSpeechResult> atEnd;
    std::optional<SpeechRecognitionError> failureAtEnd;
    // Both counters add up over every recognizer made from this script, since each one refers to
    // the same script.
    int prepares = 0;
    int stops = 0;
};

class ScriptedRecognizer final : public SessionSpeechRecognizing {
public:
    // Keeps references, so script and clock must outlive the recognizer, and a test can change the
    // script after the recognizer has been made.
    ScriptedRecognizer(RecognizerScript& script, FakeClock& clock) : script_(script), clock_(clock) {}
    Task<Result<void, SpeechRecognitionError>> prepare() override {
        ++script_.prepares;
        // With no delay there is no sleep at all, so running the executor is enough to finish a
        // preparation and the clock need not move.
        if (script_.prepareTakes > Duration::zero()) co_await clock_.sleep(script_.prepareTakes);
        if (script_.prepareFailure) co_return fail(*script_.prepareFailure);
        prepared_ = true;
        co_return Result<void, SpeechRecognitionError>();
    }
    Task<Result<void, SpeechRecognitionError>> transcribe(audio::ChunkStreamPtr stream, AudioHandler onAudio,
                                                          ResultHandler onResult) override {
        // Set only by a preparation that succeeded and cleared by a stop, so a stopped recognizer
        // has to be prepared again.
        if (!prepared_) co_return fail(SpeechRecognitionError::notPrepared());
        std::optional<audio::CaptureError> streamError;
        for (std::size_t index = 0;; ++index) {
            // The stream can end in two ways: an error, which is kept and reported after the last
            // results, or an empty value, which is the normal end.
            auto next = co_await stream->next();
            if (!next) {
                streamError = next.error();
                break;
            }
            if (!*next) break;
            // The audio goes out before the results that depend on it, so the service already has
            // this chunk's capture time when words from it need dates.
            onAudio(**next);
            // Indexing the map adds an empty list for a chunk that is not scripted, so the loop
            // simply does nothing for it.
            for (const auto& result : script_.afterChunk[index]) onResult(result);
        }
        // These results are reported even when the stream failed. If both failures are present,
        // the stream's wins over the scripted one.
        for (const auto& result : script_.atEnd) onResult(result);
        if (streamError) co_return fail(SpeechRecognitionError::stream(streamError->description()));
        if (script_.failureAtEnd) co_return fail(*script_.failureAtEnd);
        co_return Result<void, SpeechRecognitionError>();
    }
    Task<void> stop() override {
        ++script_.stops;
        prepared_ = false;
        co_return;
    }
    [[nodiscard]] std::string engineRawValue() const override { return "scripted"; }

private:
    RecognizerScript& script_;
    FakeClock& clock_;
    bool prepared_ = false;
};

// Turns after a delay on the fake clock, counting the calls and the audio each one got.
class ScriptedDiarizer final : public SpeakerDiarizing {
public:
    explicit ScriptedDiarizer(FakeClock& clock) : clock_(clock) {}
    Task<Result<std::vector<DiarizationTurn>, LocalDiarizationError>> diarize(std::vector<float> samples) override {
        // Counted before the delay, so a pass that is interrupted while waiting still shows up as
        // a call.
        sampleCounts.push_back(samples.size());
        if (takes > Duration::zero()) co_await clock_.sleep(takes);
        // Read only after the delay, and copied, so one answer serves any number of passes.
        co_return answer;
    }
    Result<std::vector<DiarizationTurn>, LocalDiarizationError> answer = std::vector<DiarizationTurn>{};
    Duration takes = Duration::zero();
    std::vector<std::size_t> sampleCounts;

private:
    FakeClock& clock_;
};

// Answers at once and keeps each request, so a test can check what the service asked as well as
// what it did with the reply.
class ScriptedDecision final : public SpeakerDecisionServicing {
public:
    Task<Result<SpeakerNames, std::string>> decideSpeakers(SpeakerDecisionRequest request) override {
        requests.push_back(std::move(request));
        co_return answer;
    }
    Result<SpeakerNames, std::string> answer = SpeakerNames{};
    std::vector<SpeakerDecisionRequest> requests;
};

SessionSpeechResult speech(std::string text, double start, double end, bool isFinal,
                           std::vector<SessionSpeechResult::Word> words = {}) {
    return SessionSpeechResult{std::move(text), start, end, isFinal, std::move(words)};
}

class LocalTranscriptionServiceTest : public ::testing::Test {
protected:
    LocalTranscriptionServiceTest() {
        // Ties the clock to the executor, so that advancing time also runs the work it wakes. Many
        // tests check results directly after an advance.
        clock.drive(main);
        // This is a global pointer to a member of the fixture, so the destructor has to clear it
        // before the clock goes away.
        model::setModelClock(&clock);
        session->setId(Uuid::random());
        revisionConnection = service.changed.connect([this] { ++changes; });
        revisedConnection =
            service.revised.connect([this](const std::vector<model::TranscriptItem>& items, std::int64_t from) {
                revisions.push_back({items, from});
            });
    }
    ~LocalTranscriptionServiceTest() override {
        // A run left open ends here, so that its tasks unwind rather than wait on a stream forever.
        service.stopTranscription();
        // The stop only asks the tasks to end; they unwind here, while the clock and the other
        // members they use still exist.
        main.runUntilIdle();
        model::setModelClock(nullptr);
    }

    // The fatal assertions end only this helper, not the test that called it. A failed preparation
    // is therefore reported here while the test carries on.
    void prepare() {
        auto handle = spawn(main, service.prepareModel());
        main.runUntilIdle();
        ASSERT_TRUE(handle.isDone());
        ASSERT_TRUE(handle.value());
    }

    // Prepares, opens a run over a new stream and returns the stream.
    audio::ChunkStreamPtr start(std::optional<Date> recordingStart = std::nullopt) {
        prepare();
        auto stream = audio::ChunkStream::create(188);
        // A fatal assertion needs a function without a return value, so this one can only record
        // the failure.
        EXPECT_TRUE(service.startTranscription(stream, session, recordingStart));
        // Lets the run get as far as waiting for its first chunk.
        main.runUntilIdle();
        return stream;
    }

    // The next chunk of the stream, made now; `late` seconds after its capture.
    void send(const audio::ChunkStreamPtr& stream, double late = 0) {
        // Counts from 1, so the offset sent along is the end of the chunk's audio: 0.32 for the
        // first chunk and 0.64 for the second. The count belongs to the fixture and goes on if a
        // test opens another stream.
        ++sent;
        stream->send(audio::AudioChunk{std::vector<float>(kServiceChunkSamples, 0.1F), sent * kServiceChunkSeconds,
                                       clock.now().addingSeconds(-late)});
        main.runUntilIdle();
    }

    // The returned task need not be done: a diarizer with a delay keeps it waiting until the clock
    // moves, so callers check it themselves.
    TaskHandle<void> finish() {
        auto handle = spawn(main, service.finishTranscription());
        main.runUntilIdle();
        return handle;
    }

    struct Revision {
        std::vector<model::TranscriptItem> items;
        std::int64_t changedFrom;
    };

    ManualExecutor main;
    FakeClock clock;
    RecognizerScript script;
    ScriptedDiarizer diarizer{clock};
    // The service takes the addresses of the members above, so they must be declared before it and
    // thus destroyed after it. Both executor slots get the same executor, which keeps all work on
    // the test's thread. The factory makes a new recognizer on each call, always over the one
    // script.
    LocalTranscriptionService service{LocalTranscriptionService::Dependencies{
        &clock, &main, &main, &diarizer, [this] { return std::make_unique<ScriptedRecognizer>(script, clock); }}};
    std::shared_ptr<model::TranscriptionSession> session = std::make_shared<model::TranscriptionSession>();
    std::vector<Revision> revisions;
    int changes = 0;
    int sent = 0;
    Connection revisionConnection;
    Connection revisedConnection;
};

TEST_F(LocalTranscriptionServiceTest, AStartWithoutAPreparedRecognizerOpensNoRunAndMarksTheSessionForRepair) {
    auto stream = audio::ChunkStream::create(188);
    // Nothing has been prepared yet. The refusal shows in two places: the service's status, and
    // the session, which keeps the message and its need for repair.
    EXPECT_FALSE(service.startTranscription(stream, session, std::nullopt));
    EXPECT_FALSE(service.isTranscribing());
    EXPECT_EQ(service.status(), (LocalTranscriptionStatus{LocalTranscriptionStatus::Kind::failed,
                                                          std::string(kTranscriptionNotReadyText)}));
    EXPECT_EQ(session->transcriptionProcessingStateRawValue(), "repairRequired");
    EXPECT_EQ(session->transcriptionErrorMessage(), std::string(kTranscriptionNotReadyText));

    // A run already open is left as it is.
    auto open = start();
    // This refusal has another cause, a run being open already. The engine and speaker states
    // checked below are those the open run wrote.
    EXPECT_FALSE(service.startTranscription(audio::ChunkStream::create(188), session, std::nullopt));
    EXPECT_TRUE(service.isTranscribing());
    EXPECT_EQ(session->transcriptionEngineRawValue(), "scripted");
    EXPECT_EQ(session->diarizationStateRawValue(), "pending");
}

TEST_F(LocalTranscriptionServiceTest, CallersShareOnePreparationAndAFailureIsShownUntilTheNextSucceeds) {
    script.prepareFailure = SpeechRecognitionError::missingAssets();
    auto first = spawn(main, service.prepareModel());
    // Both calls are queued before the executor runs, so the second finds the first one's
    // preparation under way and waits for the same outcome.
    auto second = spawn(main, service.prepareModel());
    main.runUntilIdle();
    EXPECT_EQ(script.prepares, 1);
    EXPECT_EQ(script.stops, 1);  // the failed recognizer is let go
    ASSERT_TRUE(first.isDone() && second.isDone());
    EXPECT_EQ(first.value().error(), SpeechRecognitionError::missingAssets());
    EXPECT_EQ(second.value().error(), SpeechRecognitionError::missingAssets());
    EXPECT_EQ(service.status().kind, LocalTranscriptionStatus::Kind::failed);
    EXPECT_EQ(service.status().message, SpeechRecognitionError::missingAssets().description());
    // The tier follows the preparation: after a failure the choice is to record first and
    // transcribe later, and the live tier is chosen once a preparation succeeds.
    EXPECT_EQ(service.selectedTier(), LocalTranscriptionTier::recordThenTranscribe);

    script.prepareFailure.reset();
    prepare();
    EXPECT_EQ(service.status().kind, LocalTranscriptionStatus::Kind::ready);
    EXPECT_EQ(service.selectedTier(), LocalTranscriptionTier::english);
    prepare();  // prepared already: nothing more is made
    // One failed preparation and one successful one; the last call found a prepared recognizer.
    EXPECT_EQ(script.prepares, 2);
}

TEST_F(LocalTranscriptionServiceTest, APreparationOvertakenByAStopKeepsNothing) {
    // The delay holds the preparation open, so that the stop arrives in the middle of it.
    script.prepareTakes = 2s;
    auto handle = spawn(main, service.prepareModel());
    main.runUntilIdle();
    service.stopTranscription();
    main.runUntilIdle();
    // Moves to the moment the preparation would have been done, to show that it has no late
    // effect.
    clock.advance(2s);
    EXPECT_TRUE(handle.wasCancelled());
    EXPECT_FALSE(service.isModelPrepared());
    EXPECT_EQ(service.status().kind, LocalTranscriptionStatus::Kind::preparing);  // never a failure
    EXPECT_EQ(script.stops, 1);                                                   // the recognizer is let go
}

TEST_F(LocalTranscriptionServiceTest, ABurstOfResultsIsPublishedOnceFromItsLowestChangedLine) {
    script.afterChunk[0] = {speech("hello", 0.0, 0.3, true)};
    script.afterChunk[2] = {speech("how are", 0.4, 0.8, false), speech("how are you", 0.4, 0.9, false),
                            speech("today", 1.0, 1.2, false)};
    auto stream = start();
    send(stream);
    EXPECT_TRUE(revisions.empty());
    // A change is published 150 ms after it arrives, not at once. The second burst below is
    // checked at 100 ms, when it must still be held back, and again after 50 ms more.
    clock.advance(150ms);
    ASSERT_EQ(revisions.size(), 1U);
    EXPECT_EQ(revisions[0].changedFrom, 0);
    send(stream);
    send(stream);
    clock.advance(100ms);
    EXPECT_EQ(revisions.size(), 1U);  // the burst waits for its throttle
    clock.advance(50ms);
    ASSERT_EQ(revisions.size(), 2U);
    EXPECT_EQ(revisions[1].changedFrom, 1);
    ASSERT_EQ(revisions[1].items.size(), 3U);
    EXPECT_EQ(revisions[1].items[1].text, "how are you");
    EXPECT_EQ(service.transcripts(), revisions[1].items);
    // Two publications give two revisions, although four results came in.
    EXPECT_EQ(session->transcriptObservation().revision(), 2) << "the run's session took each publication";
    EXPECT_EQ(session->cachedTranscriptItems(), std::optional(revisions[1].items));
    service.flushPublication();  // nothing new: nothing published
    EXPECT_EQ(revisions.size(), 2U);
}

TEST_F(LocalTranscriptionServiceTest, ProgressTicksFollowTheBacklogAndCarryTheCheckpoint) {
    struct Case {
        double late;
        LocalTranscriptionStatus::Kind expected;
    };
    auto stream = start();
    // Exactly one second of delay still counts as ready and anything above it as a backlog. The
    // third case shows that the status recovers by itself once chunks arrive promptly.
    for (const auto& [late, expected] : {Case{1.0, LocalTranscriptionStatus::Kind::ready},
                                         Case{1.01, LocalTranscriptionStatus::Kind::processingBacklog},
                                         Case{0.2, LocalTranscriptionStatus::Kind::ready}}) {
        send(stream, late);
        // The status is brought up to date by a periodic tick, which this advance reaches. The
        // half second is not added to the backlog: it remains the delay the chunk had on arrival.
        clock.advance(500ms);
        EXPECT_EQ(service.status().kind, expected) << late;
        EXPECT_NEAR(service.backlogSeconds(), late, 1e-6);  // dates carry about 0.1 µs
        // The checkpoint is the end of the audio received so far: 0.32, 0.64, then 0.96.
        EXPECT_DOUBLE_EQ(session->transcriptionCheckpointOffset(), sent * kServiceChunkSeconds);
    }
}

TEST_F(LocalTranscriptionServiceTest, WordDatesComeFromTheChunksCaptureTimesSoAPauseMovesThem) {
    const auto recordingStart = clock.now();
    // All three words lie in the second chunk, which is sent after the pause.
    script.afterChunk[1] = {speech("after the pause", 0.40, 0.60, true,
                                   {{"after", 0.40, 0.45}, {"the", 0.45, 0.50}, {"pause", 0.50, 0.60}})};
    auto stream = start(recordingStart);
    send(stream);
    clock.advance(60s);  // paused: the stream leaves this minute out
    const auto secondChunkMade = clock.now();
    send(stream);
    // Publishes at once, so the test need not advance the clock past the throttle.
    service.flushPublication();
    ASSERT_EQ(service.transcripts().size(), 1U);
    const auto& words = *service.transcripts()[0].wordTimings;
    // The second chunk covers 0.32 to 0.64 s of audio and was made when its last sample arrived.
    EXPECT_NEAR(words[0].startTimecode.secondsSinceReferenceDate(),
                secondChunkMade.addingSeconds(0.40 - 0.64).secondsSinceReferenceDate(), 1e-6);
    EXPECT_NEAR(words[2].endTimecode.secondsSinceReferenceDate(),
                secondChunkMade.addingSeconds(0.60 - 0.64).secondsSinceReferenceDate(), 1e-6);
}

TEST_F(LocalTranscriptionServiceTest, FinishingStoresTheSpeakersWithTheDecidedNamesAndClosesTheRun) {
    auto client = std::make_shared<model::Folder>();
    client->setName("Robin");
    auto decision = std::make_shared<ScriptedDecision>();
    // Only the first speaker gets a name; the second is left out of the answer and so out of the
    // stored names.
    decision->answer = SpeakerNames{{"Speaker 1", "Dr. Vale"}};
    service.setSpeakerDecisionService(decision);
    service.setTherapistName("Dr. Vale");
    // A provisional version of the first line. The final result at the end covers the same range
    // and replaces it, which is why only two lines remain.
    script.afterChunk[0] = {
        speech("how are you", 0.0, 0.3, false, {{"how", 0.0, 0.1}, {"are", 0.1, 0.2}, {"you", 0.2, 0.3}})};
    script.atEnd = {speech("how are you", 0.0, 0.3, true, {{"how", 0.0, 0.1}, {"are", 0.1, 0.2}, {"you", 0.2, 0.3}}),
                    speech("fine thanks", 0.35, 0.6, true, {{"fine", 0.35, 0.45}, {"thanks", 0.45, 0.6}})};
    // The first line, 0.0 to 0.3, falls in the first turn and the second line, 0.35 to 0.6, in the
    // second. Turns number their speakers from 0 while the labels count from 1.
    diarizer.answer = std::vector<DiarizationTurn>{{0.0, 0.32, 0}, {0.33, 0.64, 1}};
    auto stream = start();
    send(stream);
    send(stream);
    // Ending the stream lets the recognizer leave its loop and report its last results.
    stream->finish();
    auto finishing = finish();
    ASSERT_TRUE(finishing.isDone());

    EXPECT_FALSE(service.isTranscribing());
    EXPECT_EQ(service.status().kind, LocalTranscriptionStatus::Kind::ready);
    // One pass over the audio of both chunks, 10,240 samples.
    ASSERT_EQ(diarizer.sampleCounts, (std::vector<std::size_t>{2 * kServiceChunkSamples}));
    EXPECT_EQ(session->diarizationStateRawValue(), "completed");
    EXPECT_EQ(session->transcriptionProcessingStateRawValue(), "completed");
    const auto revision = SpeakerRevision::decode(session->speakerDiarizationData());
    EXPECT_EQ(revision.turns, (std::vector<DiarizationTurn>{{0.0, 0.32, 0}, {0.33, 0.64, 1}}));
    EXPECT_EQ(revision.names, (SpeakerNames{{"Speaker 1", "Dr. Vale"}}));
    ASSERT_EQ(decision->requests.size(), 1U);
    EXPECT_EQ(decision->requests[0].sessionID, session->id().toString());
    EXPECT_EQ(decision->requests[0].speakers, (std::vector<std::string>{"Speaker 1", "Speaker 2"}));

    const auto lines = service.transcripts();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_FALSE(lines[0].isPartial || lines[1].isPartial);
    // Turns are stored beside the lines, and this call works out each line's speaker from them.
    // The result is the neutral label; the decided names stay in their own map.
    const auto attributed = SpeakerRevision::apply(lines, revision.turns);
    EXPECT_EQ(attributed[0].speaker, "Speaker 1");
    EXPECT_EQ(attributed[1].speaker, "Speaker 2");
    EXPECT_EQ(script.stops, 1);
}

TEST_F(LocalTranscriptionServiceTest, FinishingWithoutUsableLinesSkipsTheSpeakers) {
    struct Case {
        const char* name;
        bool recognitionFails;
        const char* processingState;
        LocalTranscriptionStatus::Kind status;
    };
    for (const auto& [name, recognitionFails, processingState, status] :
         {Case{"no line", false, "completed", LocalTranscriptionStatus::Kind::ready},
          Case{"failed recognition", true, "repairRequired", LocalTranscriptionStatus::Kind::failed}}) {
        // Service and session are shared by both cases, so the script and the diarizer's calls are
        // reset to keep the first case out of the second.
        script = RecognizerScript{};
        if (recognitionFails) {
            // There is a line here, but recognition fails after it. The speaker pass is left out
            // all the same, so having lines is not enough.
            script.atEnd = {speech("kept", 0.0, 0.3, false)};
            script.failureAtEnd = SpeechRecognitionError::engine("The decoder stopped.");
        }
        diarizer.sampleCounts.clear();
        auto stream = start();
        send(stream);
        stream->finish();
        auto finishing = finish();
        ASSERT_TRUE(finishing.isDone()) << name;
        EXPECT_TRUE(diarizer.sampleCounts.empty()) << name;
        EXPECT_EQ(session->diarizationStateRawValue(), "notRequested") << name;
        EXPECT_EQ(session->transcriptionProcessingStateRawValue(), processingState) << name;
        EXPECT_EQ(service.status().kind, status) << name;
        if (recognitionFails) {
            EXPECT_EQ(session->transcriptionErrorMessage(), "The decoder stopped.");
            EXPECT_EQ(service.status().message, "The decoder stopped.");
            ASSERT_EQ(service.transcripts().size(), 1U);  // the lines so far stay, final
            EXPECT_FALSE(service.transcripts()[0].isPartial);
        }
        EXPECT_FALSE(service.isTranscribing()) << name;
    }
}

TEST_F(LocalTranscriptionServiceTest, AStopDuringDiarizationInterruptsThePassAndDropsItsTurns) {
    script.atEnd = {speech("hello there", 0.0, 0.3, true)};
    diarizer.answer = std::vector<DiarizationTurn>{{0.0, 0.3, 0}};
    // Keeps the pass waiting, so that the transcript is complete while the speakers are still
    // being worked out when the stop comes.
    diarizer.takes = 5s;
    auto stream = start();
    send(stream);
    stream->finish();
    auto finishing = finish();
    EXPECT_FALSE(finishing.isDone());
    EXPECT_EQ(session->diarizationStateRawValue(), "processing");
    service.stopTranscription();
    main.runUntilIdle();
    EXPECT_EQ(session->diarizationStateRawValue(), "failed");
    EXPECT_EQ(session->diarizationErrorMessage(), std::string(kSpeakerIdentificationInterruptedText));
    // Passes the end of the diarizer's delay. Even then its turn must not reach the session.
    clock.advance(5s);
    EXPECT_TRUE(finishing.isDone());
    EXPECT_FALSE(session->speakerDiarizationData().has_value());
    // Text and speakers have separate states: the interrupted pass fails the speakers only, as the
    // transcript was already done.
    EXPECT_EQ(session->transcriptionProcessingStateRawValue(), "completed");
}

TEST_F(LocalTranscriptionServiceTest, LivePassesAreSharedAndRedoneOnlyForNewAudioOrText) {
    script.afterChunk[0] = {speech("one", 0.0, 0.2, true)};
    script.afterChunk[1] = {speech("two", 0.4, 0.5, true)};
    diarizer.answer = std::vector<DiarizationTurn>{{0.0, 0.3, 0}};
    diarizer.takes = 1s;
    auto stream = start();
    send(stream);
    auto first = spawn(main, service.identifySpeakers(session, false));
    // Asked for before the first has run, so it joins that pass: one diarization serves both and
    // both get the same answer.
    auto joined = spawn(main, service.identifySpeakers(session, false));
    main.runUntilIdle();
    clock.advance(1s);
    ASSERT_TRUE(first.isDone() && joined.isDone());
    EXPECT_EQ(diarizer.sampleCounts.size(), 1U);
    // A pass answers with how far into the audio it reached, here the end of the one chunk sent.
    EXPECT_DOUBLE_EQ(*first.value(), kServiceChunkSeconds);
    EXPECT_DOUBLE_EQ(*joined.value(), kServiceChunkSeconds);

    // The earlier pass covered the same audio and text, so its answer still holds. The other flag
    // value makes no difference to that.
    auto unchanged = spawn(main, service.identifySpeakers(session, true));
    main.runUntilIdle();
    ASSERT_TRUE(unchanged.isDone());  // nothing new: at once, no diarization
    EXPECT_EQ(diarizer.sampleCounts.size(), 1U);

    send(stream);  // new audio and new text
    auto again = spawn(main, service.identifySpeakers(session, false));
    main.runUntilIdle();
    clock.advance(1s);
    ASSERT_TRUE(again.isDone());
    // The second pass gets the audio from the start of the run, both chunks, and not only the part
    // that is new.
    EXPECT_EQ(diarizer.sampleCounts, (std::vector<std::size_t>{kServiceChunkSamples, 2 * kServiceChunkSamples}));

    // The audio belongs to the run's own session, so a request for another session is cancelled
    // and not answered with an error.
    auto other = std::make_shared<model::TranscriptionSession>();
    auto refused = spawn(main, service.identifySpeakers(other, false));
    main.runUntilIdle();
    EXPECT_TRUE(refused.wasCancelled());
}

TEST_F(LocalTranscriptionServiceTest, AFailedDecisionMarksTheSpeakersFailedAndKeepsTheTranscript) {
    auto decision = std::make_shared<ScriptedDecision>();
    // Diarization itself succeeds here. A failure in the naming step alone is enough to fail the
    // speakers, and its sentence is handed on to the session unchanged.
    decision->answer = fail(std::string("The completion API returned an unexpected response."));
    service.setSpeakerDecisionService(decision);
    script.atEnd = {speech("hello", 0.0, 0.3, true, {{"hello", 0.0, 0.3}})};
    diarizer.answer = std::vector<DiarizationTurn>{{0.0, 0.32, 0}};
    auto stream = start();
    send(stream);
    stream->finish();
    auto finishing = finish();
    ASSERT_TRUE(finishing.isDone());
    EXPECT_EQ(session->diarizationStateRawValue(), "failed");
    EXPECT_EQ(session->diarizationErrorMessage(), "The completion API returned an unexpected response.");
    EXPECT_EQ(service.transcripts().size(), 1U);
    EXPECT_EQ(session->transcriptionProcessingStateRawValue(), "completed");
}

TEST_F(LocalTranscriptionServiceTest, APassSavesItsRevisionAndAFailedSaveIsRedoneInFullByTheNext) {
    auto store = std::make_shared<model::InMemoryDataStore>(model::appSchemaV1(), "Notebook-1");
    model::ModelContext context{std::make_shared<model::ModelContainer>(model::appSchemaV1(), store), &main};
    // The session has to be in a context, as otherwise a pass would have nowhere to save its
    // revision.
    context.insert(session);
    script.afterChunk[0] = {speech("hello", 0.0, 0.3, true, {{"hello", 0.0, 0.3}})};
    diarizer.answer = std::vector<DiarizationTurn>{{0.0, 0.32, 0}};
    auto stream = start();
    send(stream);

    // Only the next save fails, so the second pass can succeed without any change to the store.
    store->failNextSaves(1);
    auto failed = spawn(main, service.identifySpeakers(session, false));
    main.runUntilIdle();
    ASSERT_TRUE(failed.isDone());
    ASSERT_FALSE(failed.value());
    EXPECT_NE(failed.value().error().find("The disk is full."), std::string::npos);
    EXPECT_EQ(session->diarizationStateRawValue(), "failed");
    EXPECT_EQ(session->diarizationErrorMessage(), failed.value().error());

    auto saved = spawn(main, service.identifySpeakers(session, false));
    main.runUntilIdle();
    ASSERT_TRUE(saved.isDone() && saved.value());
    // No audio or text has come in since the first pass, which after a success would mean no new
    // diarization. The failed save is what forces the second call.
    EXPECT_EQ(diarizer.sampleCounts.size(), 2U);  // nothing of the failed pass counts as stored
    EXPECT_EQ(session->diarizationStateRawValue(), "completed");
    // The completed state was saved along with the turns and is not left waiting in the context.
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(LocalTranscriptionServiceTest, ARunOverStoredLinesGoesOnAfterTheirAudio) {
    model::TranscriptItem earlier;
    earlier.id = Uuid::random();
    earlier.text = "from before";
    earlier.speaker = "Speaker 1";
    earlier.timestamp = 4.0;
    earlier.wordTimings =
        std::vector<model::WordTiming>{{Uuid::random(), "from", 4.0, 4.5, clock.now(), clock.now()},
                                       {Uuid::random(), "before", 4.5, 5.0, clock.now(), clock.now()}};
    session->applyTranscriptItems({earlier});
    // The run's second 0 is placed at this checkpoint, not at the end of the last stored line,
    // which is 5.0. It has to be set before the run opens.
    session->setTranscriptionCheckpointOffset(6.0);
    script.atEnd = {speech("and now", 0.0, 0.3, true, {{"and", 0.0, 0.1}, {"now", 0.1, 0.3}})};
    diarizer.answer = std::vector<DiarizationTurn>{{0.0, 0.32, 0}};
    auto stream = start();
    ASSERT_EQ(service.transcripts().size(), 1U);
    send(stream);
    stream->finish();
    auto finishing = finish();
    ASSERT_TRUE(finishing.isDone());

    const auto lines = service.transcripts();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], earlier);  // never touched
    EXPECT_DOUBLE_EQ(lines[1].timestamp, 6.0);
    // The word ends at 0.3 in the run, which is 6.3 on the session's timeline. The line's start,
    // the turns and the new checkpoint are shifted by the same 6.0.
    EXPECT_DOUBLE_EQ((*lines[1].wordTimings)[1].endTime, 6.3);
    EXPECT_DOUBLE_EQ(session->transcriptionCheckpointOffset(), 6.0 + kServiceChunkSeconds);
    // The new turns sit on the session's timeline too: the old line gets no speaker from them.
    const auto revision = SpeakerRevision::decode(session->speakerDiarizationData());
    EXPECT_EQ(revision.turns, (std::vector<DiarizationTurn>{{6.0, 6.32, 0}}));
    const auto attributed = SpeakerRevision::apply(lines, revision.turns);
    // The line was stored with a speaker, but applying turns decides anew for every line, and no
    // turn covers 4.0 to 5.0.
    EXPECT_EQ(attributed[0].speaker, kUnknownSpeaker);
    EXPECT_EQ(attributed[1].speaker, "Speaker 1");
}

TEST_F(LocalTranscriptionServiceTest, StagesAreLoggedFromFiftyMilliseconds) {
    std::vector<std::string> lines;
    // The sink is shared by the whole process and this one writes to a local list. The previous
    // sink must be back in place before the test returns.
    const auto previous = log::setSinkForTesting([&](log::Level, std::string_view line) { lines.emplace_back(line); });
    // Read once, and the fake clock stands still, so the two ages are exactly 49 and 50 ms. The
    // limit itself counts as long enough to log.
    const auto now = clock.continuousNow();
    EXPECT_FALSE(service.logStage("transcript_update", now - 49ms));
    EXPECT_TRUE(service.logStage("transcript_update", now - 50ms));
    (void)log::setSinkForTesting(previous);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("stage=transcript_update"), std::string::npos);
}

}  // namespace
}  // namespace rizi::transcription
