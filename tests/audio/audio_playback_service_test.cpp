/*
 * Covers how playback state answers a reset of the sound system and the player's own events. The
 * first test puts the reset rule through a table as a plain function of the old state and whether
 * something can be played; the second sends events to one service in sequence, each step starting
 * from the state the last one left, and counts the change signals.
 */
#include "audio/audio_playback_service.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace rizi::audio {
namespace {

using namespace playback;

TEST(AudioPlaybackService, AResetOfTheSoundSystemLeavesWhatWasLoadedPaused) {
    struct Case {
        AudioPlaybackState before;
        bool hasPlayableAsset;
        AudioPlaybackState after;
    };
    // `Failed` stands here twice because the flag decides its outcome: it becomes `Paused` with
    // something to play and keeps its message without. `Waiting` pauses either way, while `Idle`
    // and `Loading` stay as they are.
    const std::vector<Case> cases = {
        {Waiting{}, false, Paused{}},
        {Waiting{"playbackStalled"}, true, Paused{}},
        {Ready{}, true, Paused{}},
        {Playing{}, true, Paused{}},
        {Paused{}, true, Paused{}},
        {Ended{}, true, Paused{}},
        {Failed{"Playback failed"}, true, Paused{}},
        {Failed{"Playback failed"}, false, Failed{"Playback failed"}},
        {Idle{}, true, Idle{}},
        {Loading{}, true, Loading{}},
    };
    for (const auto& [before, hasPlayableAsset, after] : cases) {
        EXPECT_EQ(afterMediaServicesReset(before, hasPlayableAsset), after)
            << "from case " << before.index() << (hasPlayableAsset ? " with" : " without") << " something to play";
    }
}

TEST(AudioPlaybackService, ThePlayersEventsMoveItsState) {
    AudioPlaybackService service;
    int changes = 0;
    auto connection = service.changed().connect([&] { ++changes; });
    EXPECT_EQ(service.playbackState(), AudioPlaybackState(Idle{}));

    service.playerPlaybackStalled();
    EXPECT_EQ(service.playbackState(), AudioPlaybackState(Waiting{"playbackStalled"}));
    // The reason is part of the value, so a stall does not equal a plain wait.
    EXPECT_NE(service.playbackState(), AudioPlaybackState(Waiting{}));
    service.handleMediaServicesReset();
    EXPECT_EQ(service.playbackState(), AudioPlaybackState(Paused{}));

    // A position other than zero is set first, so the check for 0.0 below shows that finishing
    // rewinds the clock.
    service.clock().setCurrentTime(42.5);
    service.playerDidFinishPlaying();
    EXPECT_EQ(service.playbackState(), AudioPlaybackState(Ended{}));
    EXPECT_EQ(service.clock().currentTime(), 0.0);

    // Without a message from the player, the state carries the general text.
    service.playerFailedToPlay(std::nullopt);
    EXPECT_EQ(service.playbackState(), AudioPlaybackState(Failed{"Playback failed"}));
    service.handleMediaServicesReset();  // nothing to play
    EXPECT_EQ(service.playbackState(), AudioPlaybackState(Failed{"Playback failed"}));
    service.playerFailedToPlay("The file could not be decoded.");
    EXPECT_EQ(service.playbackState(), AudioPlaybackState(Failed{"The file could not be decoded."}));
    EXPECT_FALSE(service.hasPlayableAsset());
    // The stall, the first reset, the finish and the two failures make five. The reset that left
    // `Failed` as it was sent no signal, nor did setting the clock's time.
    EXPECT_EQ(changes, 5);
}

}  // namespace
}  // namespace rizi::audio
