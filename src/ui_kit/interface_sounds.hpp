#pragma once

// The interface's short sound effects (opening a record, going back, moving client facts,
// expanding a card). One process-wide player: every file read, levelling step and sound server
// call runs on its own serial audio queue, so the main thread never waits for audio. A burst of
// requests is coalesced to its newest one, and navigation sounds never pile up. Whether a sound
// may be heard at all is the workspace's decision; it calls play() only when it may.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "ui_kit/sound_output.hpp"
#include "ui_kit/wav_reader.hpp"

namespace rizi::ui_kit {

class InterfaceSounds final {
public:
    enum class Effect { recordOpen, back, factDrop, cardExpand, factReorder, factTrash };
    static constexpr std::array<Effect, 6> kAllEffects = {Effect::recordOpen, Effect::back,        Effect::factDrop,
                                                          Effect::cardExpand, Effect::factReorder, Effect::factTrash};

    [[nodiscard]] static std::string_view rawValue(Effect effect);
    [[nodiscard]] static std::optional<Effect> effectFromRawValue(std::string_view rawValue);
    // The sound file (with the extension "wav"); drop and expand share the record sound.
    [[nodiscard]] static std::string_view resourceName(Effect effect);
    // Fact effects cut off whatever is sounding and are never held back by it.
    [[nodiscard]] static bool isFactEffect(Effect effect);

    struct Environment {
        // Runs the player's audio work; null gives the player a serial queue of its own, as the
        // program wants. An injected executor is for tests: it must not run the player's work
        // while the player is being destroyed.
        Executor* audioQueue = nullptr;
        // Makes the output on the audio queue (it may post its own work there). Default: the
        // sound server.
        std::function<std::unique_ptr<SoundOutput>(Executor& audioQueue)> makeOutput;
        // Where the sound files are. Default: interfaceSoundsDirectory().
        std::filesystem::path soundsDirectory;
        // The monotonic clock the request ages and the gap between sounds are measured on.
        // Default: the continuous clock.
        std::function<ContinuousInstant()> uptime;
    };

    // The program's one player, created (and its sounds loaded in the background) on first use
    // and kept until the process ends.
    [[nodiscard]] static InterfaceSounds& shared();

    InterfaceSounds();
    explicit InterfaceSounds(Environment environment);
    ~InterfaceSounds();
    InterfaceSounds(const InterfaceSounds&) = delete;
    InterfaceSounds& operator=(const InterfaceSounds&) = delete;

    // Main thread. Never waits for audio: records the request and, unless a drain is already
    // queued, queues one. Ignored while the application is not the active one.
    void play(Effect effect);
    // Main thread. Cancels every request not yet played and stops every sound.
    void stopAll();
    // Main thread. Follows the application's activation (views/application_activity.hpp);
    // starts inactive.
    void setApplicationActive(bool active);

private:
    struct Request {
        Effect effect;
        ContinuousInstant time;
        std::uint64_t generation;
    };

    // Audio queue only.
    void preloadAll();
    void loadEffect(Effect effect);
    void drainPending();
    void playNow(Effect effect);
    void stopPlayers();

    std::unique_ptr<SerialQueue> ownedQueue_;
    Executor& audioQueue_;
    std::function<std::unique_ptr<SoundOutput>(Executor&)> makeOutput_;
    std::filesystem::path soundsDirectory_;
    std::function<ContinuousInstant()> uptime_;
    std::atomic<bool> applicationActive_{false};

    std::mutex requestLock_;
    std::uint64_t requestGeneration_ = 0;  // requests and cancellations so far
    std::optional<Request> pending_;       // the newest request the audio queue has not taken
    bool playScheduled_ = false;           // a drain is queued or running

    // Audio queue only.
    std::unique_ptr<SoundOutput> output_;
    std::map<Effect, std::unique_ptr<SoundPlayer>> players_;
    std::map<Effect, float> gains_;
    std::optional<ContinuousInstant> lastStart_;  // absent: no sound has started yet

    Lifetime lifetime_;
};

// Where the program's sound files are: "share/rizi-divirur/sounds" beside the folder of the
// executable, in the installed layout and in the build tree alike.
[[nodiscard]] std::filesystem::path interfaceSoundsDirectory();

// Every effect peaks at this fraction of full scale, unless that would take a volume above
// kMaximumSoundGain (-1 dB).
inline constexpr float kLevelledSoundPeak = 0.025f;
inline constexpr float kMaximumSoundGain = 0.8912509f;

// The largest absolute sample over every channel and frame; absent when a sample is not finite.
[[nodiscard]] std::optional<float> soundPeak(const SoundClip& clip);
// The volume that brings `peak` to the levelled peak (capped), lowered by 1 dB more for `back`.
// 0 for a peak that is 0 or not a finite positive number.
[[nodiscard]] float levelledGain(float peak, InterfaceSounds::Effect effect);

struct LevelledSound {
    SoundClip clip;
    float gain = 0;
};

// Reads and levels one sound file. Absent when the file cannot be read, is empty or longer than
// 2 seconds, holds a sample that is not finite, or is silent.
[[nodiscard]] std::optional<LevelledSound> loadLevelledSound(const std::filesystem::path& file,
                                                             InterfaceSounds::Effect effect);

}  // namespace rizi::ui_kit
