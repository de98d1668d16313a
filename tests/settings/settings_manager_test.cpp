/*
 * Builds settings managers on in-memory defaults to check the fallback values, and that a change
 * is in the store by the time observers are told.
 */
#include <gtest/gtest.h>

#include "settings/settings_manager.hpp"

namespace rizi::settings {
namespace {

TEST(SettingsManagerTest, FirstStartAndUnreadableValuesFallBackToTheDefaults) {
    store::InMemoryUserDefaults empty;
    SettingsManager fresh(empty);
    EXPECT_TRUE(fresh.soundEnabled());
    EXPECT_EQ(fresh.preferredAudioInputUID(), "");
    EXPECT_EQ(fresh.appearance(), AppAppearance::system);

    store::InMemoryUserDefaults odd;
    odd.setString(kInterfaceSoundEnabledKey, "false");  // a text, not a Boolean
    // Names are matched exactly: "Dark" is not "dark" and falls back to the system appearance like
    // an unknown word.
    for (const char* raw : {"Dark", "LIGHT", "sepia", ""}) {
        odd.setString(kPreferredAppearanceKey, raw);
        SettingsManager manager(odd);
        EXPECT_TRUE(manager.soundEnabled());
        EXPECT_EQ(manager.appearance(), AppAppearance::system) << raw;
    }
}

TEST(SettingsManagerTest, ChangesAreStoredBeforeObserversHear) {
    store::InMemoryUserDefaults defaults;
    SettingsManager manager(defaults);
    std::vector<std::string> seen;
    // Reads the store, not the manager, so each entry shows what was saved when the signal came.
    // The first ends in 1 because no sound value is stored yet; the third repeats the second
    // because the audio input is not part of the text.
    auto connection = manager.changed.connect([&] {
        seen.push_back(defaults.string(kPreferredAppearanceKey).value_or("-") + "/" +
                       std::to_string(defaults.boolean(kInterfaceSoundEnabledKey).value_or(true)));
    });
    manager.setAppearance(AppAppearance::dark);
    manager.setSoundEnabled(false);
    manager.setPreferredAudioInputUID("");
    EXPECT_EQ(seen, (std::vector<std::string>{"dark/1", "dark/0", "dark/0"}));
    EXPECT_EQ(defaults.string(kPreferredAudioInputKey), "") << "the default input is an empty text, not a removal";

    SettingsManager reread(defaults);
    EXPECT_FALSE(reread.soundEnabled());
    EXPECT_EQ(reread.appearance(), AppAppearance::dark);
}

}  // namespace
}  // namespace rizi::settings
