/*
 * Runs AudioCaptureService once without a sound server and otherwise on a private PulseAudio
 * server, and checks its chunk stream, meter and state through starting, muting, pausing,
 * stopping, failing and overflowing. A start hands out a stream; a reader task on `main` drains it
 * into a shared ServiceChunkReading, which the tests watch while they let `main` run. Sound gets
 * in through command-line players aimed at the server's sinks, so these tests run in real time. On
 * the server, make() comes before any start, and a stop has to complete before the next start is
 * accepted.
 */
#include "audio/audio_capture_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_test_signals.hpp"
#include "audio/sound_server_bed.hpp"
#include "base/task_handle.hpp"
#include "support/temp_dir.hpp"

namespace rizi::audio {
namespace {

using rizi::testing::pactl;
using rizi::testing::soundBedName;

// The played tone and the amplitude measurement both use this frequency; if they differed, the
// checks for an absent tone would pass whatever was recorded.
constexpr double kServiceToneFrequency = 1000.0;

// What a reader of the chunk stream got, and how the stream ended.
struct ServiceChunkReading {
    std::vector<AudioChunk> chunks;
    // Set last, after the chunks and the error are in place, so a test that sees it true can read
    // both.
    bool ended = false;
    // Stays empty when the stream ends normally.
    std::optional<CaptureError> error;
};

// Both arguments are taken by value, so the coroutine keeps the stream and the reading alive even
// after the test has dropped its own pointers.
Task<void> readServiceChunks(ChunkStreamPtr stream, std::shared_ptr<ServiceChunkReading> reading) {
    for (;;) {
        // There are three outcomes: a failure ends the stream with an error, an empty optional
        // ends it normally, and a value is the next chunk.
        auto next = co_await stream->next();
        if (!next) {
            reading->error = next.error();
            break;
        }
        if (!next->has_value()) break;
        reading->chunks.push_back(std::move(**next));
    }
    reading->ended = true;
}

// Every chunk's position counts the samples up to its end; all but the last are whole.
void expectServicePositionsCountSamples(const std::vector<AudioChunk>& chunks) {
    std::size_t total = 0;
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        const auto count = chunks[index].samples.size();
        if (index + 1 < chunks.size()) {
            EXPECT_EQ(count, AudioInferenceChunker::kChunkSampleCount) << "chunk " << index;
        }
        EXPECT_GT(count, 0u) << "chunk " << index;
        total += count;
        // The position is the end of the chunk in seconds at 16,000 samples a second. Whole chunks
        // of 5,120 samples end at 0.32 and 0.64; a last chunk of 1,600 would then end at 11,840 /
        // 16,000 = 0.74. Samples lost or counted twice would shift every later position.
        EXPECT_DOUBLE_EQ(chunks[index].filePosition, static_cast<double>(total) / 16'000.0) << "chunk " << index;
    }
}

// Measures each chunk in [from, to) by itself and keeps the largest amplitude, so a short tone is
// not thinned out by the quiet around it. `to` is cut to the number of chunks, and an empty range
// gives 0.
double loudestServiceTone(const std::vector<AudioChunk>& chunks, std::size_t from, std::size_t to) {
    double loudest = 0;
    for (std::size_t index = from; index < std::min(to, chunks.size()); ++index) {
        loudest = std::max(loudest, testing::toneAmplitude(chunks[index].samples, kServiceToneFrequency));
    }
    return loudest;
}

// The bed's microphone comes back however a test ends.
struct ServiceMicrophoneRestore {
    // As a destructor this also runs when a failed ASSERT leaves the test early, so the tests that
    // follow find their microphone again.
    ~ServiceMicrophoneRestore() {
        const std::string microphone = soundBedName("RIZI_TEST_MICROPHONE");
        // With the microphone still there, loading the module again would only add another source.
        // Otherwise it is rebuilt on the monitor of the room sink, which is how sound played into
        // the room reaches the microphone.
        if (pactl("list short sources").text.find(microphone) != std::string::npos) return;
        (void)pactl("load-module module-remap-source source_name=" + microphone +
                    " master=" + soundBedName("RIZI_TEST_ROOM_SINK") + ".monitor");
        (void)pactl("set-default-source " + microphone);
    }
};

// ---- Without a sound server --------------------------------------------------------------------------

TEST(AudioCaptureService, WithoutTheSoundServerThereIsNoPermissionAndAStartChangesNothing) {
    // The server address below names a socket in this new, empty folder, so nothing can be
    // listening there.
    rizi::testing::TempDir folder;
    const char* previous = std::getenv("PULSE_SERVER");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string kept = previous ? previous : "";
    ::setenv("PULSE_SERVER", ("unix:" + (folder / "no-server").string()).c_str(), 1);
    // Tells an unset variable from an empty one and puts back whichever it was; otherwise later
    // tests in this process would look for the missing server. Declared before the service, it is
    // destroyed after it, so the service lives its whole life with the changed address.
    struct Restore {
        bool had;
        std::string value;
        ~Restore() { had ? (void)::setenv("PULSE_SERVER", value.c_str(), 1) : (void)::unsetenv("PULSE_SERVER"); }
    } restore{previous != nullptr, kept};

    FakeClock clock;
    ManualExecutor main;
    WorkerPool worker(1);
    AppAudioSessionCoordinator coordinator;
    AudioCaptureService service({.clock = &clock, .main = &main, .worker = &worker, .coordinator = &coordinator});
    int changes = 0;
    // Connected before `main` runs for the first time, so that both of the changes awaited below
    // are counted.
    auto counted = service.changed.connect([&changes] { ++changes; });
    // Creation asks the server and lists the inputs, both off the main thread.
    ASSERT_TRUE(main.runUntil([&] { return changes == 2; }));
    EXPECT_FALSE(service.hasPermission());
    EXPECT_TRUE(service.availableInputs().empty());

    auto asked = spawn(main, service.requestMicrophonePermissionIfNeeded());
    ASSERT_TRUE(main.runUntil([&] { return asked.isDone(); }));
    EXPECT_FALSE(asked.value());

    auto started = spawn(main, service.startRecording());
    ASSERT_TRUE(main.runUntil([&] { return started.isDone(); }));
    ASSERT_FALSE(started.value());
    EXPECT_EQ(started.value().error().description(), "Microphone permission is required to record a session.");
    EXPECT_EQ(changes, 2) << "a refusal changes nothing";
    EXPECT_FALSE(service.isRecording());
    EXPECT_EQ(service.captureState(), RecordingCaptureState::idle);

    // A stop without a recording completes at once.
    int completions = 0;
    // `main` is not run between this call and the check, so the completion has to run inside the
    // call itself.
    service.stopRecording([&completions] { ++completions; });
    EXPECT_EQ(completions, 1);
}

// ---- On the private sound server (tests/support/with_pulseaudio.sh) ---------------------------------

class AudioCaptureServiceOnSoundServer : public ::testing::Test {
protected:
    // A skip here leaves out the test body, but GoogleTest still calls TearDown, which is why
    // TearDown has to cope with a service that was never made.
    void SetUp() override {
        if (!rizi::testing::insideSoundBed())
            GTEST_SKIP() << "needs the sound server of tests/support/with_pulseaudio.sh";
    }

    void TearDown() override {
        // A test that ended early may still be recording, so the recording is stopped while the
        // service exists. Then the service goes, the readers are cancelled, and a last run of
        // `main` lets the work already queued finish while the fixture's members are alive.
        if (service && service->isRecording()) stop();
        service.reset();
        for (const auto& reader : readers) reader.cancel();
        main.runUntilIdle();
    }

    // The preferred input is passed as a function that reads the fixture's field, so a test can
    // change the field after make() and affect the next start. Returns once permission is known,
    // since a start without it is refused.
    void make(AudioCaptureService::Options options = {}) {
        service = std::make_unique<AudioCaptureService>(
            AudioCaptureService::Dependencies{
                .clock = &clock,
                .main = &main,
                .worker = &worker,
                .coordinator = &coordinator,
                .preferredInput = [this] { return preferredInput; },
            },
            options);
        ASSERT_TRUE(main.runUntil([&] { return service->hasPermission(); }));
    }

    // Runs `main` until the start has finished. If the task gave no value, the caller gets a
    // failure instead, so it only has to look at the result.
    Result<ChunkStreamPtr, CaptureError> start() {
        auto started = spawn(main, service->startRecording());
        EXPECT_TRUE(main.runUntil([&] { return started.isDone(); }));
        return started.hasValue() ? started.value() : fail(CaptureError(AudioCaptureError::couldNotStartEngine("")));
    }

    // Starts and reads the stream as it comes.
    std::shared_ptr<ServiceChunkReading> startReading() {
        auto stream = start();
        EXPECT_TRUE(stream) << (stream ? "" : stream.error().description());
        auto reading = std::make_shared<ServiceChunkReading>();
        if (stream) {
            readers.push_back(spawn(main, readServiceChunks(stream.value(), reading)));
        } else {
            // Marks the reading as over after a failed start, so that waiting for chunks returns
            // at once and does not run into its time limit.
            reading->ended = true;
        }
        return reading;
    }

    // The end of the stream also ends the wait, so the count is checked again afterwards. With
    // `count` 3 and a stream that ends after 2 chunks, the wait succeeds but the result is false.
    bool waitForChunks(const ServiceChunkReading& reading, std::size_t count) {
        return main.runUntil([&] { return reading.chunks.size() >= count || reading.ended; }) &&
               reading.chunks.size() >= count;
    }

    // Stops and waits for the completion; how often it ran.
    int stop() {
        int completions = 0;
        service->stopRecording([&completions] { ++completions; });
        EXPECT_TRUE(main.runUntil([&] { return completions > 0; }));
        // The wait above ends with the first completion; running what is left gives a wrong second
        // one the chance to be counted. Callers expect 1.
        main.runUntilIdle();
        return completions;
    }

    // Polls the server, because the streams may disappear from its list a little after the service
    // has let go of them.
    bool waitForRecordStreams(int count) {
        return main.runUntil([&] { return rizi::testing::programRecordStreams() == count; }, std::chrono::seconds(10));
    }

    // Plays a spoken sentence (flite) into `sink` while the main executor runs, and returns the
    // loudest levels the meter showed meanwhile, read as often as work arrives.
    InputLevels loudestLevelsWhileSpeaking(const std::string& sink) {
        const auto speech = folder / "speech.wav";
        // The sentence is spoken into a file once per test and reused for each later playback, as
        // the folder belongs to the fixture.
        if (!std::filesystem::exists(speech)) {
            EXPECT_EQ(rizi::testing::runShell("flite -t 'I have been sleeping badly since the move, and the mornings "
                                              "are the worst part of the day.' -o " +
                                              rizi::testing::shellQuoted(speech.string()))
                          .exitCode,
                      0);
        }
        // Written by the player's thread and read by the waiting one, hence atomic.
        std::atomic<bool> played{false};
        // The player blocks until the sound has been played, so it gets its own thread; on this
        // one `main` could not run and the meter could not be watched.
        std::thread player([&] {
            EXPECT_EQ(
                rizi::testing::runShell("paplay --device=" + sink + " " + rizi::testing::shellQuoted(speech.string()))
                    .exitCode,
                0);
            played = true;
            // Empty work that only wakes `main`, so that the condition is looked at again. It is
            // posted after `played` is set; the other way round the wake-up could still find it
            // false.
            main.post([] {});
        });
        InputLevels loudest;
        main.runUntil([&] {
            const InputLevels now = service->inputLevels();
            // The two peaks are kept apart and may come from different moments, so one source's
            // peak never hides the other's.
            loudest.microphone = std::max(loudest.microphone, now.microphone);
            loudest.computerAudio = std::max(loudest.computerAudio, now.computerAudio);
            return played.load();
        });
        // The thread uses this function's local variables by reference, so it has to end before
        // they go; destroying an unjoined std::thread would also end the program.
        player.join();
        return loudest;
    }

    // The loudest levels over the next `chunks` chunks.
    InputLevels loudestLevelsOver(const ServiceChunkReading& reading, std::size_t chunks) {
        InputLevels loudest;
        // Counts from the chunks already read: with 5 there and 3 asked for, it waits for 8. A
        // stream that ends sooner also stops the wait.
        const std::size_t until = reading.chunks.size() + chunks;
        main.runUntil([&] {
            const InputLevels now = service->inputLevels();
            loudest.microphone = std::max(loudest.microphone, now.microphone);
            loudest.computerAudio = std::max(loudest.computerAudio, now.computerAudio);
            return reading.chunks.size() >= until || reading.ended;
        });
        return loudest;
    }

    // Plays `toneSeconds` of a 1 kHz tone at half scale into the room, then `silenceSeconds` of
    // silence, and returns when the server has played all of it.
    void playIntoTheRoom(double toneSeconds, double silenceSeconds) {
        const auto path = folder / "room.raw";
        const auto toneFrames = static_cast<std::size_t>(toneSeconds * 44'100);
        // The frames start as zeros and only the first part is overwritten. For 1.0 and 0.5
        // seconds that is 44,100 frames of tone and 22,050 of silence, 66,150 in all.
        std::vector<float> frames(toneFrames + static_cast<std::size_t>(silenceSeconds * 44'100), 0.0F);
        for (std::size_t index = 0; index < toneFrames; ++index) {
            frames[index] = 0.5F * static_cast<float>(std::sin(2 * std::numbers::pi * kServiceToneFrequency *
                                                               static_cast<double>(index) / 44'100.0));
        }
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the player opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(frames.data()),
                   static_cast<std::streamsize>(frames.size() * sizeof(float)));
        // This blocks the calling thread, and `main` does not run meanwhile. What was captured
        // during the playback reaches the tests only when they run `main` afterwards.
        ASSERT_EQ(rizi::testing::runShell("pacat --playback --raw --format=float32le --rate=44100 --channels=1 "
                                          "--device=" +
                                          soundBedName("RIZI_TEST_ROOM_SINK") + " " +
                                          rizi::testing::shellQuoted(path.string()))
                      .exitCode,
                  0);
    }

    // Members are destroyed in reverse order, so the readers and the service go before the
    // coordinator, the worker, the executor and the clock that the service was given pointers to.
    rizi::testing::TempDir folder;
    SystemClock clock;
    ManualExecutor main;
    WorkerPool worker{1};
    AppAudioSessionCoordinator coordinator;
    std::string preferredInput;
    std::unique_ptr<AudioCaptureService> service;
    std::vector<TaskHandle<void>> readers;
};

TEST_F(AudioCaptureServiceOnSoundServer, CreationFindsTheServerAndItsMicrophone) {
    make();
    // make() waits only for the permission; the list of inputs may arrive later and needs its own
    // wait.
    ASSERT_TRUE(main.runUntil([&] { return !service->availableInputs().empty(); }));
    ASSERT_EQ(service->availableInputs().size(), 1u);
    EXPECT_EQ(service->availableInputs().front().id, soundBedName("RIZI_TEST_MICROPHONE"));
    auto asked = spawn(main, service->requestMicrophonePermissionIfNeeded());
    ASSERT_TRUE(main.runUntil([&] { return asked.isDone(); }));
    EXPECT_TRUE(asked.value());
}

TEST_F(AudioCaptureServiceOnSoundServer, AStartIsRefusedWhileAnotherStartsRunsOrStops) {
    make();
    const auto refused = [](const Result<ChunkStreamPtr, CaptureError>& result) {
        return !result && result.error().is(AudioCaptureError::Kind::alreadyRecording) &&
               result.error().description() == "Audio capture is already running.";
    };

    // While starting: the second start, begun right after the first, is refused at once.
    auto first = spawn(main, service->startRecording());
    // Both starts are begun before the test waits for either, so the second meets one that has not
    // finished. The first has to win and the second has to get the refusal.
    auto whileStarting = spawn(main, service->startRecording());
    ASSERT_TRUE(main.runUntil([&] { return first.isDone() && whileStarting.isDone(); }));
    ASSERT_TRUE(first.hasValue() && first.value()) << first.value().error().description();
    EXPECT_TRUE(refused(whileStarting.value()));
    auto reading = std::make_shared<ServiceChunkReading>();
    readers.push_back(spawn(main, readServiceChunks(first.value().value(), reading)));

    // While recording: refused, and the recording goes on untouched.
    ASSERT_TRUE(waitForChunks(*reading, 1));
    EXPECT_TRUE(refused(start()));
    EXPECT_TRUE(service->isRecording());
    // The target is worked out after the refused start, so two further chunks show that the
    // running capture went on after it.
    EXPECT_TRUE(waitForChunks(*reading, reading->chunks.size() + 2));
    EXPECT_FALSE(reading->ended);

    // While stopping: refused until the stop has completed.
    int completions = 0;
    service->stopRecording([&completions] { ++completions; });
    // `main` is not run between the stop and this start, so the start falls into the stop.
    auto whileStopping = spawn(main, service->startRecording());
    ASSERT_TRUE(main.runUntil([&] { return whileStopping.isDone() && completions == 1; }));
    EXPECT_TRUE(refused(whileStopping.value()));

    // The stop's completion is the point from which a new start is accepted. The recording begun
    // here is stopped by TearDown.
    auto afterwards = start();
    EXPECT_TRUE(afterwards) << afterwards.error().description();
}

TEST_F(AudioCaptureServiceOnSoundServer, AStopEndsTheStreamNormallyOnceAndLeavesNothingBehind) {
    make();
    auto reading = startReading();
    EXPECT_TRUE(service->isRecording());
    EXPECT_EQ(service->captureState(), RecordingCaptureState::recording);
    EXPECT_EQ(rizi::testing::programRecordStreams(), 2) << "the microphone and the computer's audio";
    ASSERT_TRUE(waitForChunks(*reading, 3));
    // Mute and pause are switched on just before the stop, so the checks below show that stopping
    // clears them and the next recording does not inherit them.
    service->setInputMuted(true);
    service->setRecordingPaused(true);
    EXPECT_TRUE(service->isInputMuted());
    EXPECT_TRUE(service->isRecordingPaused());

    EXPECT_EQ(stop(), 1);
    // The stop's completion and the end of the stream reach the test separately, so the reader
    // gets its own wait before its chunks are judged.
    ASSERT_TRUE(main.runUntil([&] { return reading->ended; }));
    EXPECT_FALSE(reading->error.has_value()) << reading->error->description();
    expectServicePositionsCountSamples(reading->chunks);
    ASSERT_GE(reading->chunks.size(), 3u);
    EXPECT_DOUBLE_EQ(reading->chunks[0].filePosition, 0.32);
    EXPECT_FALSE(service->isRecording());
    EXPECT_FALSE(service->isInputMuted());
    EXPECT_FALSE(service->isRecordingPaused());
    EXPECT_EQ(service->captureState(), RecordingCaptureState::idle);
    EXPECT_EQ(service->droppedInferenceChunks(), 0);
    EXPECT_EQ(coordinator.owner.load(), AppAudioSessionOwner::idle);
    // Checked without waiting, unlike in the failure tests: once a stop has completed, the server
    // already lists no recording stream of this program.
    EXPECT_EQ(rizi::testing::programRecordStreams(), 0);

    // A second stop has nothing to stop: its completion runs at once.
    int completions = 0;
    service->stopRecording([&completions] { ++completions; });
    EXPECT_EQ(completions, 1);
}

TEST_F(AudioCaptureServiceOnSoundServer, AFailedStartLeavesTheServiceAsItWas) {
    make();
    // Set after make(), which works because the service asks for the preferred input again when it
    // starts.
    preferredInput = "no_such_microphone";
    auto started = start();
    ASSERT_FALSE(started);
    const auto* domain = started.error().as<AudioDomainError>();
    ASSERT_NE(domain, nullptr) << started.error().description();
    EXPECT_EQ(domain->code, 1);

    EXPECT_FALSE(service->isRecording());
    EXPECT_EQ(service->captureState(), RecordingCaptureState::idle);
    EXPECT_EQ(coordinator.owner.load(), AppAudioSessionOwner::idle);
    // A start that fails halfway must give back what it had already opened, so the count has to
    // come down to 0 without any stop.
    EXPECT_TRUE(waitForRecordStreams(0));

    // Nothing of the failed start is held: the next start, on the default input, records.
    preferredInput.clear();
    auto reading = startReading();
    EXPECT_TRUE(waitForChunks(*reading, 1));
}

TEST_F(AudioCaptureServiceOnSoundServer, ACaptureFailureEndsTheStreamButTheRecordingWaitsForItsStop) {
    make();
    // Declared before the microphone is taken away, so it comes back on every way out of this
    // test.
    ServiceMicrophoneRestore restore;
    auto reading = startReading();
    ASSERT_TRUE(waitForChunks(*reading, 2));

    // Takes the microphone's source from the server in the middle of the recording, which the
    // capture meets as a failure of its device.
    ASSERT_EQ(pactl("unload-module module-remap-source").exitCode, 0);
    ASSERT_TRUE(main.runUntil([&] { return reading->ended; }));
    ASSERT_TRUE(reading->error.has_value()) << "the stream ended normally";
    const auto* domain = reading->error->as<AudioDomainError>();
    ASSERT_NE(domain, nullptr) << reading->error->description();
    EXPECT_EQ(domain->code, 4);
    expectServicePositionsCountSamples(reading->chunks);

    // The recording is over only when the workspace says so; the devices are given back now.
    EXPECT_TRUE(service->isRecording());
    EXPECT_TRUE(waitForRecordStreams(0));
    // The failed capture still counts as a recording, so a new one is refused until stop() has
    // run, although no device is held any more.
    EXPECT_TRUE(start().error().is(AudioCaptureError::Kind::alreadyRecording));
    EXPECT_EQ(stop(), 1);
    EXPECT_FALSE(service->isRecording());
    EXPECT_EQ(service->captureState(), RecordingCaptureState::idle);
}

TEST_F(AudioCaptureServiceOnSoundServer, PausedTimeIsLeftOutAndPositionsGoOnWhereTheyStopped) {
    make();
    auto reading = startReading();
    ASSERT_TRUE(waitForChunks(*reading, 2));

    service->setRecordingPaused(true);
    // Handles the chunks already on their way, so that `beforePause` does not miss those made
    // before the pause.
    main.runUntilIdle();
    const std::size_t beforePause = reading->chunks.size();
    // A second of tone in the room while paused, then half a second of quiet for it to pass.
    playIntoTheRoom(1.0, 0.5);
    // Brings in whatever arrived while the playback blocked `main`. Only then does `paused` count
    // all that came during the pause.
    main.runUntilIdle();
    const std::size_t paused = reading->chunks.size();
    service->setRecordingPaused(false);
    // Three chunks after resuming give a tone that was held back during the pause the chance to
    // show up, before the stop ends the stream.
    ASSERT_TRUE(waitForChunks(*reading, paused + 3));
    EXPECT_EQ(stop(), 1);
    ASSERT_TRUE(main.runUntil([&] { return reading->ended; }));

    const auto& chunks = reading->chunks;
    expectServicePositionsCountSamples(chunks);
    // The tone is played at half scale, so an amplitude below 0.01 means that practically none of
    // it got in.
    EXPECT_LT(loudestServiceTone(chunks, 0, chunks.size()), 0.01) << "the paused tone was recorded";
    // At most the samples the pause flushed make one more chunk.
    EXPECT_LE(paused, beforePause + 1);
    // Across the pause, one chunk follows the other in position while more than the paused
    // second passed between their making.
    bool pauseSeen = false;
    for (std::size_t index = 1; index < chunks.size(); ++index) {
        // Chunks of 0.32 seconds are normally made about that far apart, so a gap of a second or
        // more can only be the pause. The positions were checked above to run on without a gap, so
        // the time passed but was not counted.
        if (chunks[index].timestamp.secondsSince(chunks[index - 1].timestamp) >= 1.0) pauseSeen = true;
    }
    EXPECT_TRUE(pauseSeen);
}

TEST_F(AudioCaptureServiceOnSoundServer, AMutedMicrophoneKeepsChunksFlowingWithoutItsSound) {
    make();
    auto reading = startReading();
    ASSERT_TRUE(waitForChunks(*reading, 1));

    service->setInputMuted(true);
    main.runUntilIdle();
    // Remembers how many chunks came before the muted playback, so that the next wait asks for new
    // ones: with its microphone muted the recording still has to deliver chunks.
    const std::size_t muted = reading->chunks.size();
    playIntoTheRoom(1.0, 0.5);
    ASSERT_TRUE(waitForChunks(*reading, muted + 4));
    service->setInputMuted(false);
    main.runUntilIdle();
    // The boundary for the second half: the tone is looked for only in chunks after this one, and
    // everything before it has to be free of the tone.
    const std::size_t unmuted = reading->chunks.size();
    EXPECT_LT(loudestServiceTone(reading->chunks, 0, unmuted), 0.01) << "the muted microphone was heard";

    // The same tone once unmuted is heard.
    playIntoTheRoom(1.0, 0.5);
    // The tone reaches the reader some time after the player ends, so the amplitude is measured
    // again as chunks arrive. The bound of 0.1 is well below the half scale played and ten times
    // the bound used for silence.
    EXPECT_TRUE(
        main.runUntil([&] { return loudestServiceTone(reading->chunks, unmuted, reading->chunks.size()) > 0.1; }));
    EXPECT_EQ(stop(), 1);
}

// ---- The meter --------------------------------------------------------------------------------------

TEST_F(AudioCaptureServiceOnSoundServer, TheMeterRisesForSpeechOnItsOwnSourceAndStaysLowInSilence) {
    // The shell's `command -v` fails when the program is not installed; the test is then skipped,
    // since it needs real speech.
    if (rizi::testing::runShell("command -v flite").exitCode != 0) GTEST_SKIP() << "needs flite";
    make();
    auto reading = startReading();
    ASSERT_TRUE(waitForChunks(*reading, 1));
    EXPECT_EQ(service->captureState(), RecordingCaptureState::recording);

    // A second of a silent room and a silent computer.
    const InputLevels silent = loudestLevelsOver(*reading, 3);
    EXPECT_LT(silent.microphone, 0.05F);
    EXPECT_LT(silent.computerAudio, 0.05F);

    // Speech in the room reaches the microphone's meter alone, speech the computer plays its own.
    // After speech the meter falls back (each reading keeps a tenth of the one before); the
    // capture hands sound on a little after the player ends, so each source's turn starts once
    // the last one's tail has left the meter.
    const auto fallsBack = [&] {
        // Waits until both sources are low, so that neither leaves a rest for the next
        // measurement. With a tenth kept each time, a level of 0.8 falls to 0.08 and then to
        // 0.008, which is below the bound after two silent readings.
        return main.runUntil([&] {
            const InputLevels now = service->inputLevels();
            return now.microphone < 0.05F && now.computerAudio < 0.05F;
        });
    };
    const InputLevels room = loudestLevelsWhileSpeaking(soundBedName("RIZI_TEST_ROOM_SINK"));
    // The bounds lie far apart on purpose: speech has to pass 0.3 on its own source while the
    // other stays below 0.05, so sound credited to the wrong source fails one check or the other.
    EXPECT_GT(room.microphone, 0.3F);
    EXPECT_LT(room.computerAudio, 0.05F);
    EXPECT_TRUE(fallsBack());
    const InputLevels computer = loudestLevelsWhileSpeaking(soundBedName("RIZI_TEST_SOUND_SINK"));
    EXPECT_GT(computer.computerAudio, 0.3F);
    EXPECT_LT(computer.microphone, 0.05F);

    EXPECT_TRUE(fallsBack());
    EXPECT_EQ(stop(), 1);
    // Exactly zero, not merely low: stopping clears the meter and does not leave it to fall back
    // by itself.
    EXPECT_EQ(service->inputLevels().microphone, 0.0F);
    EXPECT_EQ(service->inputLevels().computerAudio, 0.0F);
}

TEST_F(AudioCaptureServiceOnSoundServer, AMutedMicrophoneAndAPausedRecordingReadNothing) {
    if (rizi::testing::runShell("command -v flite").exitCode != 0) GTEST_SKIP() << "needs flite";
    make();
    auto reading = startReading();
    ASSERT_TRUE(waitForChunks(*reading, 1));

    service->setInputMuted(true);
    // Settles the work already queued before speaking, so the peak does not pick up a reading from
    // before the mute.
    main.runUntilIdle();
    const InputLevels muted = loudestLevelsWhileSpeaking(soundBedName("RIZI_TEST_ROOM_SINK"));
    // Compared with exactly 0, since a muted source may not be metered at all; a silent but open
    // microphone is only required to stay below 0.05.
    EXPECT_EQ(muted.microphone, 0.0F) << "a muted microphone was metered";
    // The computer's audio is still heard while the microphone is muted.
    const InputLevels mutedComputer = loudestLevelsWhileSpeaking(soundBedName("RIZI_TEST_SOUND_SINK"));
    EXPECT_GT(mutedComputer.computerAudio, 0.3F);
    // Unmuted before the pause, so that the zero for the microphone below comes from the pause and
    // not from the mute.
    service->setInputMuted(false);

    service->setRecordingPaused(true);
    main.runUntilIdle();
    // Plays into the sink that was just metered above 0.3, so the zero for the computer's audio
    // can only come from the pause.
    const InputLevels paused = loudestLevelsWhileSpeaking(soundBedName("RIZI_TEST_SOUND_SINK"));
    EXPECT_EQ(paused.microphone, 0.0F);
    EXPECT_EQ(paused.computerAudio, 0.0F);
    service->setRecordingPaused(false);
    EXPECT_EQ(stop(), 1);
}

TEST_F(AudioCaptureServiceOnSoundServer, AFullStreamGivesTheDevicesBackAndTheRecordingStopsLater) {
    constexpr std::size_t kSmallCapacity = 3;
    make({.streamCapacity = kSmallCapacity});
    // Uses start() and not startReading(), so no reader takes chunks out and the stream fills.
    auto stream = start();
    ASSERT_TRUE(stream) << stream.error().description();

    // Nobody reads: the fourth chunk is refused.
    ASSERT_TRUE(main.runUntil([&] { return service->droppedInferenceChunks() == 1; }));
    EXPECT_TRUE(waitForRecordStreams(0));
    EXPECT_TRUE(service->isRecording());
    // As after a capture failure, the devices are free but the recording is not over, and a new
    // start is refused until the stop.
    EXPECT_TRUE(start().error().is(AudioCaptureError::Kind::alreadyRecording));

    auto reading = std::make_shared<ServiceChunkReading>();
    // A reader that comes late still gets the three chunks that fitted, and the error only after
    // them: what was accepted before the overflow is not lost.
    readers.push_back(spawn(main, readServiceChunks(stream.value(), reading)));
    ASSERT_TRUE(main.runUntil([&] { return reading->ended; }));
    EXPECT_EQ(reading->chunks.size(), kSmallCapacity);
    ASSERT_TRUE(reading->error.has_value());
    EXPECT_TRUE(reading->error->is(AudioCaptureError::Kind::transcriptionOverloaded));
    EXPECT_NE(reading->error->description().find("the audio on this computer"), std::string::npos);

    EXPECT_EQ(stop(), 1);
    // The stop keeps the number of dropped chunks, so it can still be read afterwards; it goes
    // back to 0 with the next start.
    EXPECT_EQ(service->droppedInferenceChunks(), 1);
    EXPECT_FALSE(service->isRecording());

    // The next recording counts its own drops.
    auto next = startReading();
    EXPECT_EQ(service->droppedInferenceChunks(), 0);
    EXPECT_TRUE(waitForChunks(*next, 1));
}

// Whatever became of the capture before, and even when the service goes during the stop, the
// stop's completion runs once: a finishing session or a quit waiting for it never hangs.
TEST_F(AudioCaptureServiceOnSoundServer, AStopCompletesOnceWhenTheServiceGoesDuringIt) {
    struct Case {
        const char* label;
        std::size_t streamCapacity;
        bool overloaded;  // the stream filled and the devices were given back before the stop
    };
    const std::vector<Case> cases = {
        {"a healthy recording", InferenceChunkStream::kCapacity, false},
        {"a recording whose stream overloaded", 3, true},
    };
    for (const auto& c : cases) {
        // Each case needs a service of its own, because the case before has destroyed its service.
        make({.streamCapacity = c.streamCapacity});
        std::shared_ptr<ServiceChunkReading> reading;
        if (c.overloaded) {
            // The stream is not given to a reader, so with room for 3 chunks it overflows and the
            // count of dropped chunks becomes 1.
            ASSERT_TRUE(start()) << c.label;
            ASSERT_TRUE(main.runUntil([&] { return service->droppedInferenceChunks() == 1; })) << c.label;
        } else {
            reading = startReading();
            ASSERT_TRUE(waitForChunks(*reading, 1)) << c.label;
        }
        int completions = 0;
        service->stopRecording([&completions] { ++completions; });
        // The service goes before `main` has run again, while the stop may still be in progress.
        // The completion therefore cannot depend on the service being there.
        service.reset();
        EXPECT_TRUE(main.runUntil([&] { return completions > 0; })) << c.label;
        // Runs what is left, so that a second completion would show in the exact count below.
        main.runUntilIdle();
        EXPECT_EQ(completions, 1) << c.label;
        // The overloaded case has no reader. For the healthy one, the stream has to end without an
        // error although its service is gone.
        if (reading) {
            ASSERT_TRUE(main.runUntil([&] { return reading->ended; })) << c.label;
            EXPECT_FALSE(reading->error.has_value()) << c.label;
        }
        // The audio session and the server's streams are given back even though the service no
        // longer exists to do it.
        EXPECT_EQ(coordinator.owner.load(), AppAudioSessionOwner::idle) << c.label;
        EXPECT_TRUE(waitForRecordStreams(0)) << c.label;
    }
}

}  // namespace
}  // namespace rizi::audio
