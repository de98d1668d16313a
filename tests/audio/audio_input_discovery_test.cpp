/*
 * Drives the discovery of microphones through a PulseAudio server, first with no server to reach
 * and then against the private test bed. Two hand-run executors split each asynchronous request:
 * `main` carries the waiting caller and `worker` does the listing, so a fresh list needs a turn of
 * `main`, one of `worker` and one more of `main` before it can be read. The fake clock moves only
 * when a test advances it, which makes the age of a kept list exact.
 */
#include "audio/audio_input_discovery.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/pulse_connection.hpp"
#include "audio/sound_server_bed.hpp"
#include "base/task_handle.hpp"
#include "support/temp_dir.hpp"

namespace rizi::audio {
namespace {

using rizi::testing::pactl;
using rizi::testing::soundBedName;

bool listsInput(const std::vector<AudioInput>& inputs, const std::string& id) {
    return std::any_of(inputs.begin(), inputs.end(), [&id](const AudioInput& input) { return input.id == id; });
}

TEST(AudioInputDiscovery, WithoutAServerThereAreNoInputs) {
    rizi::testing::TempDir folder;
    // Nothing is created at this path in the new folder, so no socket can answer there, even on a
    // machine that runs a sound server.
    const std::string server = "unix:" + (folder / "no-server").string();
    FakeClock clock;
    ManualExecutor main;
    ManualExecutor worker;
    AudioInputDiscovery discovery(clock, worker, server);

    EXPECT_FALSE(isSoundServerReachable(server));
    EXPECT_TRUE(discovery.enumerateInputs().empty());
    auto inputs = spawn(main, discovery.inputs());
    main.runUntilIdle();
    worker.runUntilIdle();
    main.runUntilIdle();
    ASSERT_TRUE(inputs.hasValue());
    EXPECT_TRUE(inputs.value().empty());
}

// ---- On the private sound server (tests/support/with_pulseaudio.sh) ---------------------------------

class AudioInputDiscoveryOnSoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so the bodies can count on
        // the bed's names.
        if (!rizi::testing::insideSoundBed())
            GTEST_SKIP() << "needs the sound server of tests/support/with_pulseaudio.sh";
    }
};

TEST_F(AudioInputDiscoveryOnSoundServer, ListsTheMicrophoneInServerOrderAndNoMonitor) {
    FakeClock clock;
    ManualExecutor worker;
    AudioInputDiscovery discovery(clock, worker);
    const std::vector<AudioInput> inputs = discovery.enumerateInputs();

    // The bed's one source that is not a monitor; its description is the server's.
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].id, soundBedName("RIZI_TEST_MICROPHONE"));
    EXPECT_FALSE(inputs[0].name.empty());
    EXPECT_FALSE(inputs[0].isBuiltIn);
    EXPECT_EQ(inputs[0].portType, "PulseAudio");
}

TEST_F(AudioInputDiscoveryOnSoundServer, KeepsAListFiveSecondsAndSharesTheListingInFlight) {
    FakeClock clock;
    ManualExecutor main;
    ManualExecutor worker;  // listings run only when the test says so
    AudioInputDiscovery discovery(clock, worker);

    // Two callers at once: one listing, one list.
    auto first = spawn(main, discovery.inputs());
    auto second = spawn(main, discovery.inputs());
    main.runUntilIdle();
    // Both requests are already waiting when the worker first runs, and the count of jobs it ran
    // is 1, so the second caller joined the first one's listing.
    EXPECT_EQ(worker.runUntilIdle(), 1u);
    main.runUntilIdle();
    ASSERT_TRUE(first.hasValue() && second.hasValue());
    EXPECT_EQ(first.value(), second.value());
    EXPECT_TRUE(listsInput(first.value(), soundBedName("RIZI_TEST_MICROPHONE")));

    // A source that arrives after the listing shows only once the list is 5 s old.
    const auto loaded = pactl("load-module module-null-source source_name=rizi_test_plugged_in");
    ASSERT_EQ(loaded.exitCode, 0) << loaded.text;
    // The destructor unloads the module even when a later ASSERT leaves the test early, so the
    // extra source does not stay in the server for other tests. It comes after the exit code check
    // because `pactl` prints the module's index only when the load succeeded.
    struct Unload {
        std::string module;
        ~Unload() { (void)pactl("unload-module " + module); }
    } unload{loaded.text};

    clock.advance(seconds(4.9));
    auto early = spawn(main, discovery.inputs());
    main.runUntilIdle();
    // The worker has not been run since the request, so an empty queue means the answer came from
    // the kept list.
    EXPECT_EQ(worker.pendingCount(), 0u) << "a list 4.9 s old was listed again";
    ASSERT_TRUE(early.hasValue());
    EXPECT_EQ(early.value(), first.value());

    // 4.9 s and 0.1 s make 5 s, so a list exactly that old is already listed anew.
    clock.advance(seconds(0.1));
    auto late = spawn(main, discovery.inputs());
    main.runUntilIdle();
    worker.runUntilIdle();
    main.runUntilIdle();
    ASSERT_TRUE(late.hasValue());
    EXPECT_TRUE(listsInput(late.value(), "rizi_test_plugged_in"));
}

}  // namespace
}  // namespace rizi::audio
