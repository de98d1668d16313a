#include "audio/pulse_capture_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/pulse_connection.hpp"
#include "audio/sound_server_bed.hpp"
#include "support/temp_dir.hpp"

namespace rizi::audio {
namespace {

using rizi::testing::pactl;
using rizi::testing::soundBedName;
using rizi::testing::WakeCounter;

class PulseCaptureStreamOnSoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rizi::testing::insideSoundBed())
            GTEST_SKIP() << "needs the sound server of tests/support/with_pulseaudio.sh";
        auto opened = PulseConnection::open();
        ASSERT_TRUE(opened) << opened.error();
        connection = std::move(opened).value();
    }

    PulseSource microphone() {
        auto found = connection->findInputSource(soundBedName("RIZI_TEST_MICROPHONE"));
        EXPECT_TRUE(found && found.value()) << "the bed's microphone is missing";
        return found && found.value() ? *found.value() : PulseSource{};
    }

    std::unique_ptr<PulseConnection> connection;
    WakeCounter wakes;
};

TEST_F(PulseCaptureStreamOnSoundServer, LooksUpTheMicrophoneAndTheOutputsMonitor) {
    const std::string microphoneName = soundBedName("RIZI_TEST_MICROPHONE");
    const std::string roomMonitor = soundBedName("RIZI_TEST_ROOM_SINK") + ".monitor";
    EXPECT_TRUE(isSoundServerReachable());

    auto inputs = connection->inputSources();
    ASSERT_TRUE(inputs) << inputs.error();
    ASSERT_EQ(inputs->size(), 1u);
    EXPECT_EQ(inputs->front().name, microphoneName);
    EXPECT_FALSE(inputs->front().isMonitor());
    EXPECT_EQ(inputs->front().sampleFormat.rate, 44'100u);
    EXPECT_EQ(inputs->front().sampleFormat.channels, 1u);

    // Looked up by name, a monitor is no microphone, and an unknown name is no failure.
    for (const std::string& name : {roomMonitor, std::string("no_such_source")}) {
        auto found = connection->findInputSource(name);
        ASSERT_TRUE(found) << found.error();
        EXPECT_FALSE(found->has_value()) << name;
    }

    auto fallback = connection->defaultSource();
    ASSERT_TRUE(fallback && fallback->has_value());
    EXPECT_EQ((*fallback)->name, microphoneName);
    EXPECT_FALSE((*fallback)->isMonitor());

    auto output = connection->defaultSinkMonitor();
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->name, soundBedName("RIZI_TEST_SOUND_SINK") + ".monitor");
    EXPECT_TRUE(output->isMonitor());
    EXPECT_EQ(output->sampleFormat.rate, 48'000u);
    EXPECT_EQ(output->sampleFormat.channels, 2u);
    EXPECT_EQ(output->channelMap.channels, 2u);

    // A default source that is a monitor is reported as one.
    ASSERT_EQ(pactl("set-default-source " + roomMonitor).exitCode, 0);
    auto monitorDefault = connection->defaultSource();
    (void)pactl("set-default-source " + microphoneName);
    ASSERT_TRUE(monitorDefault && monitorDefault->has_value());
    EXPECT_EQ((*monitorDefault)->name, roomMonitor);
    EXPECT_TRUE((*monitorDefault)->isMonitor());
}

TEST_F(PulseCaptureStreamOnSoundServer, AToneInTheRoomArrivesThroughTheMicrophoneWithRisingStamps) {
    // Half a second of a 1 kHz tone at half scale, in the room sink's own format.
    rizi::testing::TempDir folder;
    const auto tonePath = folder / "tone.raw";
    {
        std::vector<float> tone(22'050);
        for (std::size_t index = 0; index < tone.size(); ++index) {
            tone[index] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * index / 44'100.0));
        }
        std::ofstream(tonePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(tone.data()),
                   static_cast<std::streamsize>(tone.size() * sizeof(float)));
    }

    const ContinuousInstant opened = ContinuousClock::now();
    auto stream = PulseCaptureStream::open(*connection, CaptureStreamKind::microphone, microphone(), wakes.wake());
    ASSERT_TRUE(stream) << stream.error();
    auto& microphoneStream = *stream.value();
    EXPECT_EQ(microphoneStream.sampleFormat().format, PA_SAMPLE_FLOAT32LE);
    EXPECT_EQ(microphoneStream.sampleFormat().rate, 44'100u);
    EXPECT_EQ(microphoneStream.sampleFormat().channels, 1u);

    std::thread player([&tonePath] {
        (void)rizi::testing::runShell("pacat --playback --raw --format=float32le --rate=44100 --channels=1 --device=" +
                                      soundBedName("RIZI_TEST_ROOM_SINK") + " " +
                                      rizi::testing::shellQuoted(tonePath.string()));
    });

    // Read until the tone has come and gone: some fragments of it, then silence.
    std::vector<ContinuousInstant> stamps;
    float peak = 0;
    bool passed = false;
    SampleFragmentHeader header;
    std::vector<float> samples;
    const bool heard = wakes.waitUntil([&] {
        while (!passed && microphoneStream.ring().read(header, samples)) {
            EXPECT_FALSE(header.hole);
            EXPECT_EQ(samples.size(), header.frames);
            stamps.push_back(header.arrival);
            float fragmentPeak = 0;
            for (const float sample : samples) fragmentPeak = std::max(fragmentPeak, std::fabs(sample));
            passed = peak > 0.4f && fragmentPeak == 0;
            peak = std::max(peak, fragmentPeak);
        }
        return passed;
    });
    player.join();
    EXPECT_TRUE(heard) << "the tone never came and went; loudest sample " << peak;
    // The room stores 16-bit samples.
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    ASSERT_GE(stamps.size(), 2u);
    EXPECT_GE(stamps.front(), opened);
    EXPECT_LE(stamps.back(), ContinuousClock::now());
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
    EXPECT_LT(stamps.front(), stamps.back());
    EXPECT_FALSE(microphoneStream.events().any());
    EXPECT_EQ(microphoneStream.ring().overruns(), 0u);
}

// A server that stalled hands its whole backlog over at once, far faster than any owner reads
// it. The ring keeps all of it, for a stall as long as the capture's watchdog waits and a queue
// slow to come round after it, rather than dropping seconds of sound as a hole.
TEST_F(PulseCaptureStreamOnSoundServer, AStalledServersBacklogIsKeptWholeUntilTheOwnerReads) {
    auto output = connection->defaultSinkMonitor();
    ASSERT_TRUE(output) << output.error();
    auto stream = PulseCaptureStream::open(*connection, CaptureStreamKind::sessionAudio, *output, wakes.wake());
    ASSERT_TRUE(stream) << stream.error();
    SampleFragmentHeader header;
    std::vector<float> samples;
    ASSERT_TRUE(wakes.waitUntil([&] { return (*stream)->ring().read(header, samples); }));
    while ((*stream)->ring().read(header, samples)) {
    }

    // From here on nothing reads: 4.5 s of stall, and the owner away for a second after it,
    // while the server hands over what it owes.
    ASSERT_EQ(rizi::testing::stallServerFor(std::chrono::milliseconds(4'500)), "");
    std::this_thread::sleep_for(std::chrono::seconds(1));

    std::size_t kept = 0;
    std::size_t lost = 0;
    while ((*stream)->ring().read(header, samples)) (header.hole ? lost : kept) += header.frames;
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ((*stream)->ring().overruns(), 0u);
    EXPECT_GE(kept, 48'000u * 4) << "the backlog did not arrive";
}

// Starting on a source that is suspended already is no event: the stream just waits.
TEST_F(PulseCaptureStreamOnSoundServer, AStreamOnASuspendedSourceWaitsQuietlyForItToResume) {
    const std::string microphoneName = soundBedName("RIZI_TEST_MICROPHONE");
    ASSERT_EQ(pactl("suspend-source " + microphoneName + " 1").exitCode, 0);
    struct Resume {
        std::string name;
        ~Resume() { (void)pactl("suspend-source " + name + " 0"); }
    } resume{microphoneName};

    auto stream = PulseCaptureStream::open(*connection, CaptureStreamKind::microphone, microphone(), wakes.wake());
    ASSERT_TRUE(stream) << stream.error();
    // A question to the server is answered after every notice it sent before.
    ASSERT_TRUE(connection->defaultSinkName());
    SampleFragmentHeader header;
    std::vector<float> samples;
    EXPECT_FALSE((*stream)->ring().read(header, samples));

    ASSERT_EQ(pactl("suspend-source " + microphoneName + " 0").exitCode, 0);
    EXPECT_TRUE(wakes.waitUntil([&] { return (*stream)->ring().read(header, samples); }));
    EXPECT_FALSE((*stream)->events().any()) << "events " << (*stream)->events().bits;
}

// Each change to the server raises its event on the stream it ends, and on no other.
TEST_F(PulseCaptureStreamOnSoundServer, EachChangeOfTheServerRaisesItsEventOnItsStream) {
    const std::string microphoneName = soundBedName("RIZI_TEST_MICROPHONE");
    const std::string outputSink = soundBedName("RIZI_TEST_SOUND_SINK");
    const std::string roomSink = soundBedName("RIZI_TEST_ROOM_SINK");
    struct Case {
        const char* what;
        CaptureStreamKind stream;
        std::string change;  // pactl arguments
        CaptureStreamEvent event;
        std::string undo;  // pactl arguments that put the bed back
    };
    const std::vector<Case> cases{
        {"the microphone suspended", CaptureStreamKind::microphone, "suspend-source " + microphoneName + " 1",
         CaptureStreamEvent::suspended, "suspend-source " + microphoneName + " 0"},
        {"the microphone's module unloaded", CaptureStreamKind::microphone, "unload-module module-remap-source",
         CaptureStreamEvent::sourceRemoved,
         "load-module module-remap-source source_name=" + microphoneName + " master=" + roomSink +
             ".monitor && pactl set-default-source " + microphoneName},
        {"another default sink", CaptureStreamKind::sessionAudio, "set-default-sink " + roomSink,
         CaptureStreamEvent::defaultSinkChanged, "set-default-sink " + outputSink},
        {"the output suspended", CaptureStreamKind::sessionAudio, "suspend-sink " + outputSink + " 1",
         CaptureStreamEvent::suspended, "suspend-sink " + outputSink + " 0"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        auto output = connection->defaultSinkMonitor();
        ASSERT_TRUE(output) << output.error();
        auto microphoneStream =
            PulseCaptureStream::open(*connection, CaptureStreamKind::microphone, microphone(), wakes.wake());
        auto outputStream =
            PulseCaptureStream::open(*connection, CaptureStreamKind::sessionAudio, *output, wakes.wake());
        ASSERT_TRUE(microphoneStream && outputStream);
        auto watch = PulseServerWatch::start(*connection, {microphoneStream->get(), outputStream->get()});
        ASSERT_TRUE(watch) << watch.error();
        EXPECT_EQ((*watch)->defaultSinkAtStart(), outputSink);

        struct Undo {
            std::string arguments;
            ~Undo() { (void)pactl(arguments); }
        } undo{row.undo};
        const auto changed = pactl(row.change);
        ASSERT_EQ(changed.exitCode, 0) << changed.text;

        PulseCaptureStream& target = row.stream == CaptureStreamKind::microphone ? **microphoneStream : **outputStream;
        PulseCaptureStream& other = row.stream == CaptureStreamKind::microphone ? **outputStream : **microphoneStream;
        EXPECT_TRUE(wakes.waitUntil([&] { return target.events().has(row.event); }))
            << "events " << target.events().bits;
        // A question to the server is answered after every notice it sent before.
        ASSERT_TRUE(connection->defaultSinkName());
        EXPECT_FALSE(other.events().any()) << "events " << other.events().bits;
    }
}

}  // namespace
}  // namespace rizi::audio
