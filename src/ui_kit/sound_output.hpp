#pragma once

// Where the interface sounds go. The player makes one SoundPlayer per effect and keeps it; all
// calls on an output and its players come from the player's one audio queue.

#include <memory>
#include <string>

#include "ui_kit/wav_reader.hpp"

namespace rizi::ui_kit {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // The scale applied to every sample from the next start on.
    virtual void setVolume(float volume) = 0;
    // Plays the sound from its beginning, cutting off this player's earlier start. False when it
    // could not start (no sound server, for one); nothing is playing then.
    [[nodiscard]] virtual bool start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isPlaying() = 0;
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // A player prepared for `clip`; null when this output cannot play it. `name` labels the sound
    // for the sound server's stream list. Every player must be gone before its output.
    [[nodiscard]] virtual std::unique_ptr<SoundPlayer> makePlayer(SoundClip clip, const std::string& name) = 0;
};

}  // namespace rizi::ui_kit
