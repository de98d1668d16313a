#pragma once

// What the program holds of playing a recorded file back: the playback states, the playback
// clock, and how the service's state answers the player's four events (played to the end,
// stalled, failed, the sound system reset). Nothing creates the service yet and no recording
// file exists to play, so loading, playing, pausing and seeking are not here, nor a player.
// Main thread only.

#include <optional>
#include <string>
#include <variant>

#include "base/signal.hpp"

namespace rizi::audio {

namespace playback {
struct Waiting {
    std::optional<std::string> reason;
    friend bool operator==(const Waiting&, const Waiting&) = default;
};
struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
};
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
struct Loading {
    friend bool operator==(const Loading&, const Loading&) = default;
};
struct Ready {
    friend bool operator==(const Ready&, const Ready&) = default;
};
struct Playing {
    friend bool operator==(const Playing&, const Playing&) = default;
};
struct Paused {
    friend bool operator==(const Paused&, const Paused&) = default;
};
struct Ended {
    friend bool operator==(const Ended&, const Ended&) = default;
};
}  // namespace playback

// Two states are equal when their cases and their payloads are.
using AudioPlaybackState = std::variant<playback::Waiting, playback::Failed, playback::Idle, playback::Loading,
                                        playback::Ready, playback::Playing, playback::Paused, playback::Ended>;

// After the sound system reset, whatever was loaded waits paused for the user; a failure stays
// one unless there is something to play, and idle or loading stay as they are.
[[nodiscard]] AudioPlaybackState afterMediaServicesReset(const AudioPlaybackState& state, bool hasPlayableAsset);

// Where playback stands, in seconds.
class AudioPlaybackClock final {
public:
    [[nodiscard]] double currentTime() const { return currentTime_; }
    void setCurrentTime(double seconds);
    [[nodiscard]] Signal<>& changed() { return changed_; }

private:
    double currentTime_ = 0;
    Signal<> changed_;
};

class AudioPlaybackService final {
public:
    [[nodiscard]] const AudioPlaybackState& playbackState() const { return playbackState_; }
    [[nodiscard]] double duration() const { return duration_; }
    [[nodiscard]] bool isSeeking() const { return isSeeking_; }
    [[nodiscard]] bool hasPlayableAsset() const { return hasPlayableAsset_; }
    [[nodiscard]] AudioPlaybackClock& clock() { return clock_; }
    // Fires when the state changes.
    [[nodiscard]] Signal<>& changed() { return changed_; }

    // The file played to its end: back to the start.
    void playerDidFinishPlaying();
    void playerPlaybackStalled();
    // The file could not be played to its end; `errorMessage` is the player's, when it gave one.
    void playerFailedToPlay(const std::optional<std::string>& errorMessage);
    void handleMediaServicesReset();

private:
    void setState(AudioPlaybackState state);

    AudioPlaybackState playbackState_ = playback::Idle{};
    double duration_ = 0;
    bool isSeeking_ = false;
    AudioPlaybackClock clock_;
    bool hasPlayableAsset_ = false;
    Signal<> changed_;
};

}  // namespace rizi::audio
