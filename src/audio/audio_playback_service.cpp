/*
 * Turns player events into playback states and signals listeners only on a real change. The event
 * handlers go through `setState`, which compares before it stores and emits; the clock does the
 * same with its own signal, so position and state are observed separately.
 */
#include "audio/audio_playback_service.hpp"

#include <string_view>
#include <utility>

#include "base/log.hpp"

namespace rizi::audio {
namespace {

constexpr std::string_view kPlaybackLogCategory = "AudioPlayback";

}  // namespace

AudioPlaybackState afterMediaServicesReset(const AudioPlaybackState& state, bool hasPlayableAsset) {
    if (std::holds_alternative<playback::Idle>(state) || std::holds_alternative<playback::Loading>(state)) {
        return state;
    }
    if (std::holds_alternative<playback::Failed>(state) && !hasPlayableAsset) return state;
    // Reached from waiting, ready, playing, paused and ended, and from a failure with an asset; a
    // stall's reason is lost here.
    return playback::Paused{};
}

void AudioPlaybackClock::setCurrentTime(double seconds) {
    if (currentTime_ == seconds) return;
    currentTime_ = seconds;
    changed_.emit();
}

void AudioPlaybackService::playerDidFinishPlaying() {
    // The state changes before the clock, so the first signal finds the old position still in
    // place.
    setState(playback::Ended{});
    clock_.setCurrentTime(0);
    log::info(kPlaybackLogCategory, "🏁 Playback finished");
}

void AudioPlaybackService::playerPlaybackStalled() {
    setState(playback::Waiting{"playbackStalled"});
    log::info(kPlaybackLogCategory, "⏳ Local playback stalled");
}

void AudioPlaybackService::playerFailedToPlay(const std::optional<std::string>& errorMessage) {
    std::string message = errorMessage.value_or("Playback failed");
    // The player's words may name the file, so the log keeps to the fact.
    log::error(kPlaybackLogCategory, "❌ Playback failed");
    // Cleared before the signal, so that listeners see no playable asset and a later reset leaves
    // the failure standing.
    hasPlayableAsset_ = false;
    setState(playback::Failed{std::move(message)});
}

void AudioPlaybackService::handleMediaServicesReset() {
    setState(afterMediaServicesReset(playbackState_, hasPlayableAsset_));
    log::warning(kPlaybackLogCategory, "⚠️ Audio media services reset; waiting for user playback");
}

void AudioPlaybackService::setState(AudioPlaybackState state) {
    // Payloads count: a second failure with another message is a change and emits again.
    if (playbackState_ == state) return;
    playbackState_ = std::move(state);
    changed_.emit();
}

}  // namespace rizi::audio
