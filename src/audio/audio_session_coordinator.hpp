#pragma once

// Which part of the program owns audio. It decides nothing itself: the recording service sets
// `owner` to `recording` when its engine input restarts and back to `idle` when a recording
// finishes or is abandoned; since that input path is dormant, `owner` stays `idle`. One
// instance, made by the service graph and handed to the recording and playback services.

#include <atomic>

namespace rizi::audio {

enum class AppAudioSessionOwner { idle, inputDiscovery, recording, playback };

class AppAudioSessionCoordinator final {
public:
    std::atomic<AppAudioSessionOwner> owner{AppAudioSessionOwner::idle};
};

}  // namespace rizi::audio
