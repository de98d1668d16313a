/*
 * Keeps three preferences in memory and in the user defaults. The constructor reads them once;
 * after that the getters answer from memory, and a setter changes the member, stores the value and
 * then signals, so a listener finds both in agreement.
 */
#include "settings/settings_manager.hpp"

#include "base/enum_table.hpp"

namespace rizi::settings {

namespace {

// These texts are what gets stored; changing one would make values saved earlier fall back to the
// system appearance.
constexpr auto kAppearances = enumTable<AppAppearance>({
    {AppAppearance::system, "system"},
    {AppAppearance::light, "light"},
    {AppAppearance::dark, "dark"},
});

// A missing or unknown stored value follows the system.
AppAppearance appearanceFromRaw(const std::optional<std::string>& raw) {
    return raw ? kAppearances.fromRaw(*raw).value_or(AppAppearance::system) : AppAppearance::system;
}

}  // namespace

std::string_view rawValue(AppAppearance appearance) {
    return kAppearances.toRaw(appearance);
}

// Held by reference, so the defaults must outlive this object. With nothing stored, sounds are on.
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
