// Finding, reading and levelling the interface's sound files.

#include <algorithm>
#include <cmath>
#include <system_error>

#include "ui_kit/interface_sounds.hpp"

#ifndef RIZI_SOUNDS_RELATIVE_DIR
#error "RIZI_SOUNDS_RELATIVE_DIR (the sounds folder relative to the executable's folder) comes from src/CMakeLists.txt"
#endif

namespace rizi::ui_kit {

std::filesystem::path interfaceSoundsDirectory() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // An unreadable link yields an empty path rather than an exception;
    // InterfaceSounds::loadEffect then loads nothing.
    if (error) return {};
    return (executable.parent_path() / RIZI_SOUNDS_RELATIVE_DIR).lexically_normal();
}

std::optional<float> soundPeak(const SoundClip& clip) {
    float peak = 0;
    for (const float sample : clip.samples) {
        // Checked before the comparison, because std::max(peak, NaN) returns peak and would hide
        // the bad sample.
        if (!std::isfinite(sample)) return std::nullopt;
        peak = std::max(peak, std::fabs(sample));
    }
    return peak;
}

float levelledGain(float peak, InterfaceSounds::Effect effect) {
    if (!std::isfinite(peak) || !(peak > 0)) return 0;
    // A peak of 0.5 gets gain 0.05; a peak of 0.01 would need 2.5 and is held at the cap.
    float gain = std::min(kLevelledSoundPeak / peak, kMaximumSoundGain);
    // Going back sits 1 dB under the others.
    if (effect == InterfaceSounds::Effect::back) gain *= kMaximumSoundGain;
    return gain;
}

std::optional<LevelledSound> loadLevelledSound(const std::filesystem::path& file, InterfaceSounds::Effect effect) {
    auto clip = readWav(file);
    if (!clip) return std::nullopt;
    const std::size_t frames = clip->frameCount();
    // Exactly two seconds is still accepted.
    if (frames < 1 || frames > 2 * static_cast<std::size_t>(clip->sampleRate)) return std::nullopt;
    const auto peak = soundPeak(*clip);
    if (!peak) return std::nullopt;
    const float gain = levelledGain(*peak, effect);
    if (!(gain > 0)) return std::nullopt;
    // The samples stay unscaled; the gain travels beside them and is applied as the player's
    // volume.
    return LevelledSound{std::move(clip).value(), gain};
}

}  // namespace rizi::ui_kit
