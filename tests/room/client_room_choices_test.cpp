/*
 * Room choices act as a view over a user defaults store: a read falls back to a default without
 * writing it, and a setter announces a change when the value differs from the one in effect. The
 * pendant style is matched against known names on reading, while the rug style comes back as
 * stored text. The last case goes through a file, so that a second object has to find what the
 * first one wrote.
 */
#include "room/client_room_choices.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace rizi::room {
namespace {

TEST(ClientRoomChoicesTest, AFirstLaunchHangsTheLitWovenShadeOverTheRedMedallion) {
    store::InMemoryUserDefaults defaults;
    const ClientRoomChoices choices(defaults);
    EXPECT_EQ(choices.pendantStyle(), ClientPendantStyle::woven);
    EXPECT_TRUE(choices.isPendantOn());
    EXPECT_EQ(choices.rugStyle(), "redMedallion");
    EXPECT_TRUE(defaults.keys().empty());  // reading writes nothing back
}

TEST(ClientRoomChoicesTest, AStoredFixtureThatNamesNoneIsWornAsTheWovenShadeAndKept) {
    store::InMemoryUserDefaults defaults;
    // Near misses: a capital letter, no text, a leading blank and a shortened name. Matching
    // neither trims nor ignores case.
    for (const char* stored : {"Brass", "", " brass", "opal"}) {
        defaults.setString(ClientRoomChoices::kPendantStyleKey, stored);
        EXPECT_EQ(ClientRoomChoices(defaults).pendantStyle(), ClientPendantStyle::woven) << stored;
        EXPECT_EQ(defaults.string(ClientRoomChoices::kPendantStyleKey), stored);
    }
    // Rug text is not checked on reading, unlike the pendant's, so code that uses it has to cope
    // with an unknown name.
    defaults.setString(kRugStyleKey, "persian");
    EXPECT_EQ(ClientRoomChoices(defaults).rugStyle(), "persian");  // no cell is selected for it
}

TEST(ClientRoomChoicesTest, ChoicesAreToldOnlyWhenAStoredValueChanges) {
    store::InMemoryUserDefaults defaults;
    ClientRoomChoices choices(defaults);
    int told = 0;
    auto connection = choices.changed.connect([&] { ++told; });
    // The setter compares with the value in effect, not with the stored key: nothing is stored
    // yet, and setting the default still stays silent.
    choices.setPendantOn(true);  // already on by default
    EXPECT_EQ(told, 0);
    choices.setPendantOn(false);
    choices.setPendantOn(false);
    EXPECT_EQ(told, 1);
    choices.choosePendantStyle(ClientPendantStyle::brass);
    choices.choosePendantStyle(ClientPendantStyle::brass);
    EXPECT_EQ(told, 2);
    choices.chooseRugStyle("woven");
    choices.chooseRugStyle("woven");
    EXPECT_EQ(told, 3);
    EXPECT_EQ(choices.pendantStyle(), ClientPendantStyle::brass);
    EXPECT_FALSE(choices.isPendantOn());
    EXPECT_EQ(choices.rugStyle(), "woven");
}

TEST(ClientRoomChoicesTest, ChoicesOutliveARestart) {
    const rizi::testing::TempDir directory;
    const auto file = directory.path() / "preferences.json";
    {
        // The inner scope destroys the first store before the file is opened again, so the values
        // below have to come from disk.
        store::FileUserDefaults defaults(file);
        ClientRoomChoices choices(defaults);
        choices.choosePendantStyle(ClientPendantStyle::opalGlobe);
        choices.setPendantOn(false);
        choices.chooseRugStyle("woven");
    }
    store::FileUserDefaults reopened(file);
    const ClientRoomChoices choices(reopened);
    EXPECT_EQ(choices.pendantStyle(), ClientPendantStyle::opalGlobe);
    EXPECT_FALSE(choices.isPendantOn());
    EXPECT_EQ(choices.rugStyle(), "woven");
}

}  // namespace
}  // namespace rizi::room
