#include "audio/session_audio_capture.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_test_signals.hpp"
#include "audio/click_player.hpp"
#include "audio/pulse_capture_stream.hpp"
#include "audio/pulse_connection.hpp"
#include "audio/sound_server_bed.hpp"
#include "base/task_handle.hpp"

namespace rizi::audio {
namespace {

using namespace std::chrono_literals;
using rizi::audio::testing::playTogether;
using rizi::audio::testing::toneAmplitude;
using rizi::audio::testing::ToneTrain;
using rizi::testing::pactl;
using rizi::testing::programRecordStreams;
using rizi::testing::soundBedName;

constexpr double kCaptureRate = 16'000;

// What a capture hands its owner, gathered from its queues.
class CaptureRecord final {
public:
    SessionAudioCapture::SamplesHandler samplesHandler() {
        return [this](std::span<const float> samples) {
            {
                std::lock_guard lock(mutex_);
                samples_.insert(samples_.end(), samples.begin(), samples.end());
            }
            changed_();
        };
    }
    SessionAudioCapture::ErrorHandler errorHandler() {
        return [this](const CaptureError& error) {
            {
                std::lock_guard lock(mutex_);
                if (errors_.empty()) samplesAtFirstError_ = samples_.size();
                errors_.push_back(error);
            }
            changed_();
        };
    }
    SessionAudioCapture::DiagnosticHandler diagnosticHandler() {
        return [this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        };
    }

    // Checks `done` now and after every callback (and every 50 ms); false when `within` passed first.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds within = 10s) {
        return changes_.waitUntil(done, within);
    }

    std::size_t sampleCount() const {
        std::lock_guard lock(mutex_);
        return samples_.size();
    }
    std::vector<float> samples() const {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    std::vector<CaptureError> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    std::size_t samplesAtFirstError() const {
        std::lock_guard lock(mutex_);
        return samplesAtFirstError_;
    }
    bool hasLine(std::string_view start) const {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [start](const std::string& line) { return line.compare(0, start.size(), start) == 0; });
    }
    std::string lines() const {
        std::lock_guard lock(mutex_);
        std::string all;
        for (const auto& line : lines_) all += line + "\n";
        return all;
    }

private:
    rizi::testing::WakeCounter changes_;
    const std::function<void()> changed_ = changes_.wake();
    mutable std::mutex mutex_;
    std::vector<float> samples_;
    std::vector<CaptureError> errors_;
    std::size_t samplesAtFirstError_ = 0;
    std::vector<std::string> lines_;
};

// Polls the server until the capture's streams are gone.
bool captureStreamsGone(std::chrono::milliseconds within = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (programRecordStreams() == 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

// The amplitude of `frequency` in each window of `window` samples.
std::vector<double> captureBandLevels(const std::vector<float>& samples, double frequency, std::size_t window) {
    std::vector<double> levels;
    for (std::size_t first = 0; first + window <= samples.size(); first += window) {
        levels.push_back(toneAmplitude(std::span<const float>(samples.data() + first, window), frequency));
    }
    return levels;
}

double captureLoudest(const std::vector<double>& levels) {
    return levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
}

// Puts a change to the bed back when the test leaves, however it leaves.
struct BedUndo {
    std::string arguments;  // for pactl; empty: nothing
    ~BedUndo() {
        if (!arguments.empty()) (void)pactl(arguments);
    }
};

class SessionAudioCaptureOnSoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rizi::testing::insideSoundBed())
            GTEST_SKIP() << "needs the sound server of tests/support/with_pulseaudio.sh";
    }

    std::unique_ptr<SessionAudioCapture> makeCapture() {
        return std::make_unique<SessionAudioCapture>(clock, record.samplesHandler(), record.errorHandler(),
                                                     record.diagnosticHandler());
    }

    // Runs the start to its end, moving the fake clock on by `step` whenever it waits for it.
    Result<void, CaptureError> start(SessionAudioCapture& capture, std::string inputID = {},
                                     Duration step = seconds(0.1)) {
        auto handle = spawn(main, capture.start(std::move(inputID)));
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!handle.isDone() && std::chrono::steady_clock::now() < deadline) {
            if (!main.runUntil([&] { return handle.isDone(); }, 20ms)) clock.advance(step);
        }
        if (!handle.hasValue()) {
            ADD_FAILURE() << "the start did not end with a value";
            return fail(CaptureError(AudioCaptureError::couldNotStartEngine("the start did not end")));
        }
        return handle.value();
    }

    void stop(SessionAudioCapture& capture) {
        auto handle = spawn(main, capture.stop());
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }, 30s)) << "stop did not return";
    }

    // Waits until at least `count` more samples than now have arrived.
    bool waitForSamples(std::size_t count) {
        const std::size_t target = record.sampleCount() + count;
        return record.waitUntil([&] { return record.sampleCount() >= target; });
    }

    FakeClock clock;
    ManualExecutor main;
    CaptureRecord record;
};

TEST_F(SessionAudioCaptureOnSoundServer, StartsOnBothSourcesSaysSoAndStopsTwiceLeavingNoStream) {
    auto capture = makeCapture();
    auto started = start(*capture, soundBedName("RIZI_TEST_MICROPHONE"));
    ASSERT_TRUE(started) << started.error().description() << "\n" << record.lines();
    EXPECT_EQ(programRecordStreams(), 2) << "one microphone stream and one of the computer's audio";

    for (const char* line : {"Microphone device type=PulseAudio; output settings=native",
                             "Microphone input/output configured", "System PCM format=",
                             "First microphone buffer: frames=", "Microphone first host timestamp finite; PCM accepted",
                             "Computer audio first host timestamp finite; PCM accepted",
                             "Startup passed: both audio sources delivering"}) {
        EXPECT_TRUE(record.hasLine(line)) << line << "\nin:\n" << record.lines();
    }
    EXPECT_TRUE(waitForSamples(1'600));

    stop(*capture);
    const std::size_t delivered = record.sampleCount();
    EXPECT_TRUE(captureStreamsGone());
    stop(*capture);
    EXPECT_EQ(record.sampleCount(), delivered);
    EXPECT_TRUE(record.errors().empty());
}

TEST_F(SessionAudioCaptureOnSoundServer, ACaptureDroppedWithoutStopLetsGoOfItsStreams) {
    auto capture = makeCapture();
    ASSERT_TRUE(start(*capture));
    EXPECT_GT(programRecordStreams(), 0);
    capture.reset();
    EXPECT_TRUE(captureStreamsGone());
}

// Each way a start fails, with the error it ends with; none reaches onError and nothing stays open.
TEST_F(SessionAudioCaptureOnSoundServer, EachFailedStartEndsWithItsErrorAndLeavesNothingOpen) {
    const std::string microphoneName = soundBedName("RIZI_TEST_MICROPHONE");
    const std::string outputSink = soundBedName("RIZI_TEST_SOUND_SINK");
    const std::string roomMonitor = soundBedName("RIZI_TEST_ROOM_SINK") + ".monitor";
    struct Row {
        const char* what;
        std::string inputID;
        std::string change;  // pactl arguments before the start
        std::string undo;
        bool withoutServer;
        CaptureError expected;
        bool waitsForTheDeadline;
    };
    const std::vector<Row> rows{
        {"an input that is not there, though a default exists", "rizi_no_such_microphone", "", "", false,
         AudioDomainError::selectedMicrophoneUnavailable(), false},
        {"a monitor chosen by name", roomMonitor, "", "", false, AudioDomainError::selectedMicrophoneUnavailable(),
         false},
        {"no sound server", "", "", "", true, CaptureAccessIssue::microphone, false},
        {"a monitor as the default source", "", "set-default-source " + roomMonitor,
         "set-default-source " + microphoneName, false, AudioDomainError::selectedMicrophoneUnavailable(), false},
        {"the microphone suspended", "", "suspend-source " + microphoneName + " 1",
         "suspend-source " + microphoneName + " 0", false, AudioDomainError::microphoneNotDelivering(), true},
        {"the output suspended", "", "suspend-sink " + outputSink + " 1", "suspend-sink " + outputSink + " 0", false,
         CaptureAccessIssue::systemAudio, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BedUndo undo{row.undo};
        if (!row.change.empty()) {
            ASSERT_EQ(pactl(row.change).exitCode, 0);
        }
        const std::string server = std::getenv("PULSE_SERVER");
        if (row.withoutServer) ::setenv("PULSE_SERVER", "unix:/nonexistent/rizi-no-server", 1);

        auto capture = makeCapture();
        const ContinuousInstant before = clock.continuousNow();
        auto started = start(*capture, row.inputID, seconds(0.5));
        ::setenv("PULSE_SERVER", server.c_str(), 1);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), row.expected) << started.error().description();
        EXPECT_EQ(clock.continuousNow() - before >= seconds(12), row.waitsForTheDeadline);
        EXPECT_TRUE(record.errors().empty());
        EXPECT_TRUE(captureStreamsGone());
        capture.reset();
    }
}

TEST_F(SessionAudioCaptureOnSoundServer, ACancelledStartLetsGoOfEverythingBeforeItEnds) {
    const std::string microphoneName = soundBedName("RIZI_TEST_MICROPHONE");
    ASSERT_EQ(pactl("suspend-source " + microphoneName + " 1").exitCode, 0);
    BedUndo undo{"suspend-source " + microphoneName + " 0"};

    auto capture = makeCapture();
    auto handle = spawn(main, capture->start({}));
    // Waiting for the microphone, which never delivers.
    ASSERT_TRUE(record.waitUntil([&] {
        main.runUntil([] { return false; }, 10ms);
        return record.hasLine("Computer audio first host timestamp finite");
    }));
    handle.cancel();
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }, 30s));
    EXPECT_TRUE(handle.wasCancelled());
    EXPECT_TRUE(captureStreamsGone());
    EXPECT_TRUE(record.errors().empty());
}

// Each change while recording ends the capture once, after what was mixed so far, and lets go
// of both streams without waiting for the owner.
TEST_F(SessionAudioCaptureOnSoundServer, EachChangeWhileRecordingFailsTheCaptureOnceAfterItsSamples) {
    const std::string microphoneName = soundBedName("RIZI_TEST_MICROPHONE");
    const std::string outputSink = soundBedName("RIZI_TEST_SOUND_SINK");
    const std::string roomSink = soundBedName("RIZI_TEST_ROOM_SINK");
    struct Row {
        const char* what;
        std::string change;
        std::string undo;
        AudioDomainError expected;
    };
    const std::vector<Row> rows{
        {"the microphone suspended", "suspend-source " + microphoneName + " 1",
         "suspend-source " + microphoneName + " 0", AudioDomainError::microphoneDisconnected()},
        {"the microphone's module unloaded", "unload-module module-remap-source",
         "load-module module-remap-source source_name=" + microphoneName + " master=" + roomSink +
             ".monitor && pactl set-default-source " + microphoneName,
         AudioDomainError::microphoneDisconnected()},
        {"another default sink", "set-default-sink " + roomSink, "set-default-sink " + outputSink,
         AudioDomainError::audioOutputChanged()},
        {"the output suspended", "suspend-sink " + outputSink + " 1", "suspend-sink " + outputSink + " 0",
         AudioDomainError::audioOutputChanged()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CaptureRecord rowRecord;
        auto capture = std::make_unique<SessionAudioCapture>(clock, rowRecord.samplesHandler(),
                                                             rowRecord.errorHandler(), rowRecord.diagnosticHandler());
        ASSERT_TRUE(start(*capture)) << rowRecord.lines();
        const std::size_t before = rowRecord.sampleCount();
        ASSERT_TRUE(rowRecord.waitUntil([&] { return rowRecord.sampleCount() >= before + 1'600; }));

        BedUndo undo{row.undo};
        const auto changed = pactl(row.change);
        ASSERT_EQ(changed.exitCode, 0) << changed.text;
        ASSERT_TRUE(rowRecord.waitUntil([&] { return !rowRecord.errors().empty(); }));
        EXPECT_TRUE(captureStreamsGone()) << "the streams are let go at the failure";

        stop(*capture);
        const auto errors = rowRecord.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors.front(), CaptureError(row.expected)) << errors.front().description();
        EXPECT_TRUE(rowRecord.hasLine("Capture failure: " + row.expected.message));
        // The failure flushed the mix before it was reported; nothing came after.
        EXPECT_GT(rowRecord.samplesAtFirstError(), before);
        EXPECT_EQ(rowRecord.sampleCount(), rowRecord.samplesAtFirstError());
    }
}

TEST_F(SessionAudioCaptureOnSoundServer, TheWatchdogFailsACaptureWhoseSourcesFellSilent) {
    const char* daemon = std::getenv("RIZI_TEST_SOUND_SERVER_PID");
    ASSERT_NE(daemon, nullptr);
    const pid_t server = static_cast<pid_t>(std::atoi(daemon));
    auto capture = makeCapture();
    ASSERT_TRUE(start(*capture));
    ASSERT_TRUE(waitForSamples(1'600));

    // A stopped server delivers nothing, and tells nothing either.
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    struct Continue {
        pid_t server;
        ~Continue() { (void)::kill(server, SIGCONT); }
    } resume{server};
    bool failed = false;
    for (int round = 0; round < 20 && !failed; ++round) {
        clock.advance(seconds(2));
        failed = record.waitUntil([&] { return !record.errors().empty(); }, 500ms);
    }
    ASSERT_TRUE(failed) << "the watchdog never fired";
    (void)::kill(server, SIGCONT);

    stop(*capture);
    const auto errors = record.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), CaptureError(AudioDomainError::captureStoppedReceivingSamples()));
    EXPECT_TRUE(captureStreamsGone());
}

// A 1 kHz tone in the room and a 3 kHz one on the computer's output, muted and not: muting
// silences the room alone and leaves as much of the output's tone as before.
TEST_F(SessionAudioCaptureOnSoundServer, MutingSilencesTheMicrophoneAndKeepsTheComputersAudio) {
    const std::vector<ToneTrain> tones{
        {soundBedName("RIZI_TEST_ROOM_SINK"), 44'100, 1, 1'000, 0.5F, 1, 0.6},
        {soundBedName("RIZI_TEST_SOUND_SINK"), 48'000, 2, 3'000, 0.5F, 1, 0.6},
    };
    std::vector<std::size_t> outputWindows;
    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "not muted");
        CaptureRecord runRecord;
        SessionAudioCapture capture(clock, runRecord.samplesHandler(), runRecord.errorHandler(),
                                    runRecord.diagnosticHandler());
        ASSERT_TRUE(start(capture));
        capture.setMuted(muted);
        ASSERT_EQ(playTogether(tones), "");
        stop(capture);

        // Windows of 10 ms hold whole cycles of both tones, so neither leaks into the other.
        const std::vector<float> samples = runRecord.samples();
        const auto room = captureBandLevels(samples, 1'000, 160);
        const auto output = captureBandLevels(samples, 3'000, 160);
        if (muted) {
            EXPECT_LT(captureLoudest(room), 0.01);
        } else {
            EXPECT_GT(captureLoudest(room), 0.4);
        }
        EXPECT_GT(captureLoudest(output), 0.4);
        outputWindows.push_back(static_cast<std::size_t>(
            std::count_if(output.begin(), output.end(), [](double level) { return level > 0.25; })));
    }
    ASSERT_EQ(outputWindows.size(), 2u);
    EXPECT_NEAR(static_cast<double>(outputWindows[0]), static_cast<double>(outputWindows[1]), 2.0);
}

// The capture's own queue held up for 0.8 s (a machine too busy to run it) while a tone sounds
// in the room and another on the computer's output: both rings fill, and when the queue comes
// round both tones go into the mix as whole as when nothing held it up. Taking one source's
// backlog before the other's would push the mix's 0.3 s window past the other's samples of the
// same time.
TEST_F(SessionAudioCaptureOnSoundServer, AReaderThatFallsBehindLosesNeitherSource) {
    const std::vector<ToneTrain> tones{
        {soundBedName("RIZI_TEST_ROOM_SINK"), 44'100, 1, 1'000, 0.5F, 1, 0.6},
        {soundBedName("RIZI_TEST_SOUND_SINK"), 48'000, 2, 3'000, 0.5F, 1, 0.6},
    };
    std::vector<std::vector<std::size_t>> sounding;  // per run: windows of the room's tone, the output's
    for (const bool heldUp : {false, true}) {
        SCOPED_TRACE(heldUp ? "held up" : "not held up");
        CaptureRecord runRecord;
        std::atomic<bool> holdUp{false};
        const auto handler = runRecord.samplesHandler();
        SessionAudioCapture capture(
            clock,
            [&](std::span<const float> samples) {
                handler(samples);
                // The stall the test injects, on the capture's queue.
                if (holdUp.exchange(false)) std::this_thread::sleep_for(800ms);
            },
            runRecord.errorHandler(), runRecord.diagnosticHandler());
        ASSERT_TRUE(start(capture));
        ASSERT_TRUE(runRecord.waitUntil([&] { return runRecord.sampleCount() >= 1'600; }));
        holdUp = heldUp;
        ASSERT_EQ(playTogether(tones), "");
        stop(capture);
        EXPECT_FALSE(holdUp) << "the queue was never held up";
        EXPECT_TRUE(runRecord.errors().empty());

        const std::vector<float> samples = runRecord.samples();
        sounding.emplace_back();
        for (const double frequency : {1'000.0, 3'000.0}) {
            const auto levels = captureBandLevels(samples, frequency, 160);
            sounding.back().push_back(static_cast<std::size_t>(
                std::count_if(levels.begin(), levels.end(), [](double level) { return level > 0.25; })));
        }
    }
    ASSERT_EQ(sounding.size(), 2u);
    for (const std::size_t tone : {0u, 1u}) {
        SCOPED_TRACE(tone == 0 ? "the room's tone" : "the output's tone");
        EXPECT_GT(sounding[0][tone], 40u) << "the tone was not heard at all";
        EXPECT_NEAR(static_cast<double>(sounding[1][tone]), static_cast<double>(sounding[0][tone]), 2.0);
    }
}

// While paused a tone in the room is left out, and the stream goes on from before the pause to
// after it with no silence in between.
TEST_F(SessionAudioCaptureOnSoundServer, APauseLeavesItsSoundOutWithoutAGap) {
    auto capture = makeCapture();
    ASSERT_TRUE(start(*capture));

    // The computer plays a 3 kHz tone throughout.
    std::string backgroundFailure;
    std::thread background([&backgroundFailure] {
        backgroundFailure = playTogether({{soundBedName("RIZI_TEST_SOUND_SINK"), 48'000, 2, 3'000, 0.5F, 1, 5.0}});
    });
    ASSERT_TRUE(record.waitUntil([&] {
        const auto samples = record.samples();
        return samples.size() >= 1'600 && captureLoudest(captureBandLevels(samples, 3'000, 160)) > 0.4;
    }));

    // A probe on the microphone tells when the room's tone has passed through the server.
    auto connection = PulseConnection::open();
    ASSERT_TRUE(connection);
    auto microphone = (*connection)->findInputSource(soundBedName("RIZI_TEST_MICROPHONE"));
    ASSERT_TRUE(microphone && microphone->has_value());
    rizi::testing::WakeCounter wakes;
    auto probe = PulseCaptureStream::open(**connection, CaptureStreamKind::microphone, **microphone, wakes.wake());
    ASSERT_TRUE(probe);

    capture->setPaused(true);
    ASSERT_EQ(playTogether({{soundBedName("RIZI_TEST_ROOM_SINK"), 44'100, 1, 1'000, 0.5F, 1, 0.4}}), "");
    float peak = 0;
    std::size_t quietAfter = 0;
    SampleFragmentHeader header;
    std::vector<float> fragment;
    ASSERT_TRUE(wakes.waitUntil([&] {
        while ((*probe)->ring().read(header, fragment)) {
            for (const float sample : fragment) {
                peak = std::max(peak, std::abs(sample));
                quietAfter = peak > 0.2F && std::abs(sample) < 0.01F ? quietAfter + 1 : 0;
            }
        }
        // Half a second of quiet after it: the capture's own stream may trail the probe's on a
        // busy machine, and what it still holds of the tone must reach it before the resume.
        return quietAfter >= 44'100 / 2;
    })) << "the room's tone never passed";
    (*probe)->close();
    const std::size_t atResume = record.sampleCount();
    capture->setPaused(false);
    ASSERT_TRUE(waitForSamples(8'000));
    stop(*capture);
    background.join();
    EXPECT_EQ(backgroundFailure, "");

    const std::vector<float> samples = record.samples();
    EXPECT_LT(captureLoudest(captureBandLevels(samples, 1'000, 160)), 0.02) << "the paused tone came through";
    const auto sounding = [](float sample) { return std::abs(sample) > 0.05F; };
    const auto first = std::find_if(samples.begin(), samples.end(), sounding);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), sounding).base();
    ASSERT_LT(first, last);
    EXPECT_LT(static_cast<std::size_t>(first - samples.begin()), atResume) << "the tone began before the pause";
    EXPECT_GT(static_cast<std::size_t>(last - samples.begin()), atResume + 4'000) << "and went on after it";
    std::size_t longestQuiet = 0;
    std::size_t quiet = 0;
    for (auto at = first; at != last; ++at) {
        quiet = std::abs(*at) < 1e-3F ? quiet + 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
    }
    // The pause lasted more than 0.6 s. Each source resumes at its own first fragment, so a
    // fragment or two (10 ms each, more when the machine is busy) may pass with one source alone.
    EXPECT_LT(longestQuiet, 1'600u) << "the pause left a silence";
    EXPECT_TRUE(record.errors().empty());
}

// Where each burst begins, in seconds: the first 1 ms window of a band at half the bursts'
// level after at least 50 ms below it.
std::vector<double> captureBurstOnsets(const std::vector<float>& samples, double frequency) {
    const std::vector<double> levels = captureBandLevels(samples, frequency, 16);
    std::vector<double> onsets;
    std::size_t quiet = 50;
    for (std::size_t window = 0; window < levels.size(); ++window) {
        if (levels[window] >= 0.25) {
            if (quiet >= 50) onsets.push_back(static_cast<double>(window * 16) / kCaptureRate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

std::string captureOnsetList(const std::vector<double>& onsets) {
    std::ostringstream list;
    for (const double onset : onsets) list << " " << onset;
    return list.str();
}

// Bursts that the room and the computer's output begin together: a 1 kHz train in the room and
// a 3 kHz one on the output, twelve bursts 0.2 s apart.
constexpr int kAlignmentBursts = 12;

std::vector<ToneTrain> captureAlignmentTrains() {
    return {
        {soundBedName("RIZI_TEST_ROOM_SINK"), 44'100, 1, 1'000, 0.5F, kAlignmentBursts, 0.02, 0.2, 0.2, 0.4},
        {soundBedName("RIZI_TEST_SOUND_SINK"), 48'000, 2, 3'000, 0.5F, kAlignmentBursts, 0.02, 0.2, 0.2, 0.4},
    };
}

// The median distance, in ms, between the output's and the room's onsets of the same bursts,
// beyond `started` (how much later the server started the output's train than the room's);
// every offset goes to the report.
double captureMedianOffset(const std::vector<double>& room, const std::vector<double>& output, double started,
                           std::ostringstream& report) {
    std::vector<double> magnitudes;
    for (std::size_t index = 0; index < room.size() && index < output.size(); ++index) {
        const double offset = (output[index] - room[index] - started) * 1'000;
        report << " " << offset;
        magnitudes.push_back(std::abs(offset));
    }
    if (magnitudes.empty()) return std::numeric_limits<double>::infinity();
    std::nth_element(magnitudes.begin(), magnitudes.begin() + magnitudes.size() / 2, magnitudes.end());
    return magnitudes[magnitudes.size() / 2];
}

// The two sources are placed by when their samples were captured: bursts that the room and the
// computer's output begin together line up in the mix, as far apart as the server started them.
// This checks alignment, not speed.
TEST_F(SessionAudioCaptureOnSoundServer, BurstsStartedTogetherInTheRoomAndOnTheOutputLineUp) {
    auto capture = makeCapture();
    ASSERT_TRUE(start(*capture));
    ASSERT_TRUE(waitForSamples(1'600));
    std::vector<double> started;
    ASSERT_EQ(playTogether(captureAlignmentTrains(), &started), "");
    stop(*capture);

    const std::vector<float> samples = record.samples();
    const std::vector<double> room = captureBurstOnsets(samples, 1'000);
    const std::vector<double> output = captureBurstOnsets(samples, 3'000);
    ASSERT_EQ(room.size(), static_cast<std::size_t>(kAlignmentBursts));
    ASSERT_EQ(output.size(), static_cast<std::size_t>(kAlignmentBursts));
    std::ostringstream report;
    const double median = captureMedianOffset(room, output, started[1] - started[0], report);
    std::cout << "server started the output's train " << (started[1] - started[0]) * 1'000
              << " ms after the room's; output minus room onset beyond that, ms:" << report.str() << "\n";
    EXPECT_LT(median, 10.0) << "offsets in ms:" << report.str();
    EXPECT_TRUE(record.errors().empty());
}

// After an interruption the bed's null sinks render at once the time they owe, and the sources
// hand over what they held in a rush, the microphone in fragments of a millisecond; on a busy
// machine that takes a while. A train played meanwhile would partly go into that owed time, so
// the capture counts as settled once its samples have come no faster than about real time for a
// quarter of a second, and then for a second more of them.
bool captureSettled(CaptureRecord& record, std::chrono::seconds within = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    auto since = std::chrono::steady_clock::now();
    std::size_t counted = record.sampleCount();
    for (;;) {
        std::this_thread::sleep_for(250ms);
        const auto now = std::chrono::steady_clock::now();
        const std::size_t count = record.sampleCount();
        const double seconds = std::chrono::duration<double>(now - since).count();
        if (count > counted && static_cast<double>(count - counted) <= 1.5 * kCaptureRate * seconds) break;
        if (now >= deadline) return false;
        since = now;
        counted = count;
    }
    const std::size_t settled = record.sampleCount();
    return record.waitUntil([&] { return record.sampleCount() >= settled + 16'000; });
}

// The sound server stops one source or both for a while and then resumes them, with no notice
// to the capture. Bursts played after it still line up, and they sit in the stream where the
// time since the bursts before it puts them: neither source is placed off by the time it lost.
TEST_F(SessionAudioCaptureOnSoundServer, AnInterruptionOfTheServerLeavesBothSourcesInPlace) {
    struct Row {
        const char* what;
        std::function<std::string()> interrupt;
    };
    const std::vector<Row> rows{
        {"the microphone stops and resumes", [] { return rizi::testing::suspendRoomFor(1'500ms); }},
        {"the server stalls", [] { return rizi::testing::stallServerFor(4'000ms); }},
        {"the microphone stops, then the server stalls while it is back",
         [] {
             const std::string suspended = rizi::testing::suspendRoomFor(700ms);
             std::this_thread::sleep_for(300ms);
             return suspended.empty() ? rizi::testing::stallServerFor(700ms) : suspended;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CaptureRecord rowRecord;
        SessionAudioCapture capture(clock, rowRecord.samplesHandler(), rowRecord.errorHandler(),
                                    rowRecord.diagnosticHandler());
        ASSERT_TRUE(start(capture)) << rowRecord.lines();
        ASSERT_TRUE(rowRecord.waitUntil([&] { return rowRecord.sampleCount() >= 1'600; }));
        std::vector<double> before;
        ASSERT_EQ(playTogether(captureAlignmentTrains(), &before), "");
        ASSERT_EQ(row.interrupt(), "");
        // Both sources deliver again, at their own pace, before the second trains start.
        ASSERT_TRUE(captureSettled(rowRecord));
        std::vector<double> after;
        ASSERT_EQ(playTogether(captureAlignmentTrains(), &after), "");
        stop(capture);

        const std::vector<float> samples = rowRecord.samples();
        const std::vector<double> room = captureBurstOnsets(samples, 1'000);
        const std::vector<double> output = captureBurstOnsets(samples, 3'000);
        ASSERT_EQ(room.size(), 2u * kAlignmentBursts) << "room onsets, s:" << captureOnsetList(room) << "\n"
                                                      << rowRecord.lines();
        ASSERT_EQ(output.size(), 2u * kAlignmentBursts) << "output onsets, s:" << captureOnsetList(output) << "\n"
                                                        << rowRecord.lines();
        for (const int half : {0, 1}) {
            const auto first = static_cast<std::ptrdiff_t>(half * kAlignmentBursts);
            const std::vector<double>& started = half == 0 ? before : after;
            std::ostringstream report;
            const double median = captureMedianOffset(
                {room.begin() + first, room.begin() + first + kAlignmentBursts},
                {output.begin() + first, output.begin() + first + kAlignmentBursts}, started[1] - started[0], report);
            EXPECT_LT(median, 10.0) << (half == 0 ? "before" : "after") << "; offsets in ms:" << report.str();
        }
        // The trains are as far apart in the stream as the server started them, give or take
        // the block a null sink renders ahead (it changes as players come and go): far less than
        // the interruption itself.
        std::cout << "room trains " << after[0] - before[0] << " s apart, in the stream "
                  << room[kAlignmentBursts] - room[0] << " s; output trains " << after[1] - before[1]
                  << " s apart, in the stream " << output[kAlignmentBursts] - output[0] << " s\n";
        EXPECT_NEAR(room[kAlignmentBursts] - room[0], after[0] - before[0], 0.5);
        EXPECT_NEAR(output[kAlignmentBursts] - output[0], after[1] - before[1], 0.5);
        EXPECT_TRUE(rowRecord.errors().empty());
    }
}

}  // namespace
}  // namespace rizi::audio
