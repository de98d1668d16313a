#include "settings/settings_manager.hpp"

namespace rizi::settings {

std::string_view rawValue(AppAppearance appearance) {
    switch (appearance) {
    case AppAppearance::light:
        return "light";
    case AppAppearance::dark:
        return "dark";
    case AppAppearance::system:
        break;
    }
    return "system";
}

namespace {

AppAppearance appearanceFromRaw(const std::optional<std::string>& raw) {
    for (auto candidate : {AppAppearance::system, AppAppearance::light, AppAppearance::dark}) {
        if (raw && *raw == rawValue(candidate)) return candidate;
    }
    return AppAppearance::system;
}

}  // namespace

SettingsManager::SettingsManager(store::UserDefaults& defaults)
    : defaults_(defaults),
      soundEnabled_(defaults.boolean(kInterfaceSoundEnabledKey).value_or(true)),
      preferredAudioInputUID_(defaults.string(kPreferredAudioInputKey).value_or("")),
      appearance_(appearanceFromRaw(defaults.string(kPreferredAppearanceKey))) {}

void SettingsManager::setSoundEnabled(bool enabled) {
    soundEnabled_ = enabled;
    defaults_.setBoolean(kInterfaceSoundEnabledKey, enabled);
    changed.emit();
}

void SettingsManager::setAppearance(AppAppearance appearance) {
    appearance_ = appearance;
    defaults_.setString(kPreferredAppearanceKey, std::string(rawValue(appearance)));
    changed.emit();
}

void SettingsManager::setPreferredAudioInputUID(std::string uid) {
    preferredAudioInputUID_ = std::move(uid);
    // Choosing the default input stores an empty text, never a removal.
    defaults_.setString(kPreferredAudioInputKey, preferredAudioInputUID_);
    changed.emit();
}

}  // namespace rizi::settings
