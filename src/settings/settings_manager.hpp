#pragma once

// The program-wide preferences that belong to no notebook: interface sounds, the preferred
// microphone and the appearance. They live in the plain user defaults, so they outlast
// sign-out and apply before any notebook opens.

#include <string>
#include <string_view>

#include "base/signal.hpp"
#include "store/user_defaults.hpp"

namespace rizi::settings {

enum class AppAppearance { system, light, dark };

[[nodiscard]] std::string_view rawValue(AppAppearance appearance);

inline constexpr std::string_view kInterfaceSoundEnabledKey = "interfaceSoundEnabled";
inline constexpr std::string_view kPreferredAudioInputKey = "preferredAudioInputUID";
inline constexpr std::string_view kPreferredAppearanceKey = "preferredAppearance";

class SettingsManager final {
public:
    explicit SettingsManager(store::UserDefaults& defaults);

    // Fires after each change, once the new value is stored.
    Signal<> changed;

    [[nodiscard]] bool soundEnabled() const { return soundEnabled_; }
    void setSoundEnabled(bool enabled);
    [[nodiscard]] AppAppearance appearance() const { return appearance_; }
    void setAppearance(AppAppearance appearance);
    // Empty means the system's default input.
    [[nodiscard]] const std::string& preferredAudioInputUID() const { return preferredAudioInputUID_; }
    void setPreferredAudioInputUID(std::string uid);

private:
    store::UserDefaults& defaults_;
    bool soundEnabled_;
    std::string preferredAudioInputUID_;
    AppAppearance appearance_;
};

}  // namespace rizi::settings
