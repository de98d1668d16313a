#pragma once

// Interface sounds through the sound server (the PulseAudio client library, which PipeWire
// serves too). Every call comes from the one audio queue; the library's own main-loop thread
// only runs its callbacks, which signal the queue or post to it and touch nothing of ours else.
// A missing or broken server never blocks the program: the sound is dropped and the first
// failure is logged, once until a sound plays again.

#include <memory>
#include <string>
#include <string_view>

#include "audio/pulse_main_loop.hpp"
#include "base/executor.hpp"
#include "ui_kit/sound_output.hpp"

namespace rizi::ui_kit {

class PulseAudioSoundOutput final : public SoundOutput {
public:
    // `queue` makes every call and receives the release of finished streams. An empty `server`
    // is the session's own server; a server is never started for us.
    explicit PulseAudioSoundOutput(Executor& queue, std::string server = {});
    ~PulseAudioSoundOutput() override;
    PulseAudioSoundOutput(const PulseAudioSoundOutput&) = delete;
    PulseAudioSoundOutput& operator=(const PulseAudioSoundOutput&) = delete;

    // Also connects to the server ahead of the first sound.
    [[nodiscard]] std::unique_ptr<SoundPlayer> makePlayer(SoundClip clip, const std::string& name) override;

private:
    class Player;

    // With the main loop locked: a ready connection, made now when there is none.
    [[nodiscard]] bool connectLocked();
    void reportFailureLocked(std::string_view message, const char* reason);

    Executor& queue_;
    audio::PulseMainLoop loop_;
    audio::PulseContext context_;  // declared after the loop: dropped before the loop stops
    bool failureLogged_ = false;
    int livePlayers_ = 0;
};

}  // namespace rizi::ui_kit
