/*
 * Checks the room's props from their pictures up to the stored choices. Artwork, lamp and rug are
 * first painted alone into transparent images and probed at points worked out from the scene's
 * geometry. The picker tests then click cells and read the user defaults, and the room tests open
 * the same pickers from the pieces in a whole room. A click on a cell writes through
 * ClientRoomChoices to the defaults, and pickers and room pieces follow from there. Each test that
 * makes a room declares its choices first, so that they outlive it.
 */
#include "room/views/room_prop_pickers.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "room/views/client_navigation_background.hpp"
#include "room/views/interactive_weather_window.hpp"
#include "room/views/room_artwork.hpp"
#include "room/views/room_pieces.hpp"
#include "support/temp_dir.hpp"
#include "support/widget_input.hpp"

namespace rizi::room {
namespace {

using rizi::testing::click;
using rizi::testing::clickAt;

TEST(RoomArtworkTest, EveryFixtureRugClockPlantAndChairHasItsOwnPicture) {
    std::vector<std::string> names{"ClientRedMedallionRug", "ClientWovenRug",      "ClientRusticClock",
                                   "ClientBirdOfParadise",  "ClientFiddleLeafFig", "ClientWingbackChair"};
    for (const auto style : kAllPendantStyles)
        for (const bool on : {true, false}) names.emplace_back(assetName(style, on));
    for (const auto& name : names) {
        const auto picture = roomPicture(name);
        // The picture is dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(picture.has_value()) << name;
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        picture->paintFitted(painter, QRectF(0, 0, 200, 200));
        painter.end();
        int covered = 0;
        for (int y = 0; y < 200; y += 4)
            for (int x = 0; x < 200; x += 4) covered += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        // Every fourth pixel each way gives 50 by 50, or 2500, samples. More than 200 of them
        // means that over 8 percent of the square is covered, which an empty or nearly empty
        // picture fails.
        EXPECT_GT(covered, 200) << name;
    }
    // Lit and unlit are different pictures.
    for (const auto style : kAllPendantStyles) EXPECT_NE(assetName(style, true), assetName(style, false));
}

// Paints the lamp alone on a transparent image, so that alpha shows where the fixture and its cord
// are.
QImage paintPendant(ClientPendantStyle style, bool on) {
    QImage image(1480, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ClientRoomPendant{{{1480, 1000}, 0, kRoomSceneSize}, style, on}.paint(painter, ui_kit::ColorScheme::light);
    return image;
}

TEST(ClientRoomPendantTest, TheFixtureHangsInItsFrameOnItsCord) {
    // Container 1000 high: the brass fixture in (849.68, 212.6, 270, 135) on a cord 3.5 wide at
    // x 982.93 reaching 240.95 down; the woven one in (879.68, 137.6, 210, 210).
    const QImage brass = paintPendant(ClientPendantStyle::brass, true);
    // The cord runs from x 982.93 to 986.43, so column 984 lies wholly inside it and columns 978
    // and 990 are clear of it. Row 100 is above the fixture's top at 212.6, so the shade plays no
    // part.
    EXPECT_EQ(brass.pixelColor(984, 100).alpha(), 255);  // the cord
    EXPECT_EQ(brass.pixelColor(990, 100).alpha(), 0);
    EXPECT_EQ(brass.pixelColor(978, 100).alpha(), 0);
    EXPECT_GT(brass.pixelColor(984, 300).alpha(), 200);  // inside the shade
    EXPECT_EQ(brass.pixelColor(984, 200).alpha(), 255);  // the cord above the shade
    EXPECT_EQ(brass.pixelColor(700, 300).alpha(), 0);
    const QImage woven = paintPendant(ClientPendantStyle::woven, true);
    EXPECT_EQ(woven.pixelColor(984, 100).alpha(), 255);
    EXPECT_GT(woven.pixelColor(984, 250).alpha(), 200);
    // The woven frame ends at 137.6 + 210 = 347.6, so row 360 is clear of it.
    EXPECT_EQ(woven.pixelColor(984, 360).alpha(), 0);  // below the fixture's frame
    // Unlit, the shade's opening is dark.
    EXPECT_LT(paintPendant(ClientPendantStyle::woven, false).pixelColor(984, 137 + 160).lightness(),
              woven.pixelColor(984, 137 + 160).lightness());
}

TEST(ClientRoomRugTest, TheRugLiesWithinItsProjectedCorners) {
    // Scene 1480 by 980, no shift: the far edge from (740, 5) to (1690, 5), the near edge from
    // (555.977, 100) to (1993.815, 100), the centre at (1238.83, 42.796).
    const ClientListRoomLayout layout{{2100, 980}, 0, kRoomSceneSize};
    // Paints the floor strip alone: 980 high less the floor line at 876 leaves 104. It is 2100
    // wide because the rug's near corner reaches x 1993.8, well past the scene's 1480.
    const auto render = [&](std::string_view style) {
        QImage image(2100, 104, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ClientRoomRug{layout, std::nullopt, kRugMaterialSize}.paint(painter, QPointF(0, 0), ui_kit::ColorScheme::light,
                                                                    style);
        return image;
    };
    const QImage medallion = render("redMedallion");
    // The centre falls at y 42.8 and not at 52.5, halfway between the edges, because the
    // projection shortens the far half of the rug.
    const QColor centre = medallion.pixelColor(1239, 43);
    EXPECT_EQ(centre.alpha(), 255);
    // The sides slant, so the limits depend on the row. On row 8 the left side is at 740 - 184 * 3
    // / 95, about 734, and the right at about 1700; on row 97 they are at about 562 and 1984.
    // These points lie some 18 to 30 inside.
    for (const QPoint inside : {QPoint(760, 8), QPoint(1670, 8), QPoint(580, 97), QPoint(1960, 97)})
        EXPECT_EQ(medallion.pixelColor(inside).alpha(), 255) << inside.x();
    // These lie at least 34 outside the slanted sides, or above the far edge at y 5. The limit is
    // 60 rather than 0, so a faint mark beside the rug is accepted.
    for (const QPoint outside : {QPoint(700, 8), QPoint(1740, 8), QPoint(520, 97), QPoint(2030, 97), QPoint(1239, 2)})
        EXPECT_LT(medallion.pixelColor(outside).alpha(), 60) << outside.x() << "," << outside.y();
    // The medallion is red near its border; the woven rug is jute all over.
    const QColor red = medallion.pixelColor(800, 30);
    EXPECT_GT(red.red(), red.green() + 40);
    const QColor jute = render("woven").pixelColor(1239, 43);
    EXPECT_GT(jute.red(), jute.blue());
    EXPECT_GT(jute.lightness(), red.lightness());
    // Any other stored text lies as the medallion.
    EXPECT_EQ(render("persian"), medallion);
}

// --- The pickers ------------------------------------------------------------------------------

TEST(PendantPickerTest, ACellStoresItsFixtureAndTheSwitchTheLight) {
    store::InMemoryUserDefaults defaults;
    defaults.setString(ClientRoomChoices::kPendantStyleKey, "chandelier");
    ClientRoomChoices choices(defaults);
    PendantPicker picker(choices);
    // A stored text that names no fixture shows the woven one as chosen, and writes nothing.
    EXPECT_TRUE(picker.cell(ClientPendantStyle::woven)->isSelected());
    EXPECT_EQ(defaults.string(ClientRoomChoices::kPendantStyleKey), "chandelier");
    // Nothing is stored for the light, and that counts as on.
    EXPECT_TRUE(picker.lightSwitch()->isChecked());
    EXPECT_EQ(picker.cell(ClientPendantStyle::opalGlobe)->text(), QStringLiteral("Opal Globe"));

    picker.show();
    click(*picker.cell(ClientPendantStyle::brass));
    EXPECT_EQ(defaults.string(ClientRoomChoices::kPendantStyleKey), "brass");
    EXPECT_TRUE(picker.cell(ClientPendantStyle::brass)->isSelected());
    EXPECT_FALSE(picker.cell(ClientPendantStyle::woven)->isSelected());
    EXPECT_TRUE(picker.isVisible());  // it stays open

    // Grabbed after brass was chosen, so the selection is the same in both sets of images and a
    // difference comes from the light.
    std::vector<QImage> lit;
    for (const auto style : kAllPendantStyles) lit.push_back(picker.cell(style)->grab().toImage());
    picker.lightSwitch()->click();
    EXPECT_EQ(defaults.boolean(ClientRoomChoices::kPendantIsOnKey), false);
    // Every cell now shows its fixture unlit.
    for (std::size_t index = 0; index < std::size(kAllPendantStyles); ++index)
        EXPECT_NE(picker.cell(kAllPendantStyles[index])->grab().toImage(), lit[index]) << index;
    EXPECT_TRUE(picker.cell(ClientPendantStyle::brass)->isSelected());  // the selection stays
    EXPECT_EQ(defaults.string(ClientRoomChoices::kPendantStyleKey), "brass");
}

// Unlike the lamp's picker, this one marks no cell for an unknown text, although the rug itself is
// then drawn as the medallion.
TEST(RugPickerTest, OnlyAnExactIdentifierSelectsACell) {
    store::InMemoryUserDefaults defaults;
    ClientRoomChoices choices(defaults);
    RugPicker picker(choices);
    EXPECT_TRUE(picker.cell("redMedallion")->isSelected());  // nothing stored: the default
    defaults.setString(kRugStyleKey, "Woven");
    // The text was written straight to the defaults, past `choices`, so the signal is sent by hand
    // to make the picker look again.
    choices.changed.emit();
    EXPECT_FALSE(picker.cell("redMedallion")->isSelected());
    EXPECT_FALSE(picker.cell("woven")->isSelected());

    picker.show();
    click(*picker.cell("woven"));
    EXPECT_EQ(defaults.string(kRugStyleKey), "woven");
    EXPECT_TRUE(picker.cell("woven")->isSelected());
    EXPECT_EQ(picker.cell("woven")->text(), QStringLiteral("Natural Weave"));
    EXPECT_TRUE(picker.isVisible());
}

// --- The room's clickable pieces ----------------------------------------------------------------

// The clients room at 1500 by 980 points, room scale 1, with a record's travel of 1500.
class ClientRoomPropsTest : public ::testing::Test {
protected:
    ClientRoomPropsTest() { clock.drive(main); }

    // The room is handed pointers to both kinds of choice. `choices` belongs to the calling test
    // and must outlive the returned room; `frames` belongs to the fixture and does so anyway.
    std::unique_ptr<ClientNavigationBackground> makeRoom(ClientRoomChoices& choices) {
        auto room = std::make_unique<ClientNavigationBackground>(animations);
        room->resize(1500, 980);
        room->setTravel(1500);
        room->setRoomChoices(&choices);
        room->setWindowFrames(&frames);
        room->show();
        return room;
    }

    ManualExecutor main;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, main};
    // The frame style has a store of its own, apart from the one each test gives to its lamp and
    // rug choices.
    store::InMemoryUserDefaults frameDefaults;
    WindowFrameStyleChoice frames{frameDefaults};
};

TEST_F(ClientRoomPropsTest, TheLampTheRugAndTheWindowOpenTheirPickers) {
    store::InMemoryUserDefaults defaults;
    ClientRoomChoices choices(defaults);
    const auto room = makeRoom(choices);

    // The lamp's button covers the woven fixture's frame: (879.68, 137.6, 210, 210) in a room
    // 980 high stands at y 117.6.
    PendantButton* lamp = room->pendantButton();
    EXPECT_NEAR(lamp->geometry().center().x(), 984.68, 1.5);
    // The frame from 879.68 to 1089.68 widens to whole points 879 to 1090, which makes 211. Hence
    // the tolerance of 1.
    EXPECT_NEAR(lamp->width(), 210, 1);  // whole points around the frame
    EXPECT_EQ(lamp->accessibleName(), QStringLiteral("Choose light fixture"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(lamp)->text(QAccessible::Value),
              QStringLiteral("Natural Weave, on"));
    click(*lamp);
    ASSERT_TRUE(lamp->isPickerOpen());
    // Each picker is hidden again before the next piece is tried.
    lamp->pendantPicker()->hide();

    // The rug answers on the rug alone: its centre (1238.83, 42.8 under the floor line 876).
    RugButton* rug = room->rugButton();
    const QPoint rugCentre(1239, 876 + 43);
    EXPECT_EQ(room->childAt(rugCentre), rug);
    // The button's rectangle must reach left to the near corner at x 556, so x 600 is inside it.
    // At 10 under the floor line, however, the rug itself begins at about x 730.
    const QPoint floorBeside(600, 876 + 10);  // on the floor, left of the rug's far corner
    EXPECT_NE(room->childAt(floorBeside), rug);
    // This click is sent to the button itself, past the childAt() lookup, so the button has to
    // turn it down on its own.
    clickAt(*rug, rug->mapFrom(room.get(), QPointF(floorBeside)));
    EXPECT_FALSE(rug->isPickerOpen());
    clickAt(*rug, rug->mapFrom(room.get(), QPointF(rugCentre)));
    ASSERT_TRUE(rug->isPickerOpen());
    rug->rugPicker()->hide();

    // The window: 600 by 450 from (102⅓, 200).
    InteractiveWeatherWindow* window = room->weatherWindow();
    // From 102.33 to 702.33 widens to 102 to 703, so the width is 601. The height stays 450
    // because both of its ends are whole.
    EXPECT_EQ(window->geometry(), QRect(102, 200, 601, 450));
    click(*window);
    EXPECT_TRUE(window->isPickerOpen());
    window->picker()->hide();
}

// Here the clicks enter at the native window and Qt finds the widget under them, so overlapping
// pieces and the rug's outline are tested as a user meets them.
TEST_F(ClientRoomPropsTest, ClicksThroughTheWindowReachOnlyTheRugItselfAndTheLamp) {
    store::InMemoryUserDefaults defaults;
    ClientRoomChoices choices(defaults);
    const auto room = makeRoom(choices);
    // The native window must be on screen before mouse events are sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(room.get()));
    QWindow* window = room->windowHandle();
    const auto anyPickerOpen = [&] {
        return room->pendantButton()->isPickerOpen() || room->rugButton()->isPickerOpen() ||
               room->weatherWindow()->isPickerOpen();
    };
    // On the floor beside the rug's far corner, inside the rug's bounds: nothing opens.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(600, 876 + 10));
    EXPECT_FALSE(anyPickerOpen());
    // On the rug.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(1239, 876 + 43));
    ASSERT_TRUE(room->rugButton()->isPickerOpen());
    room->rugButton()->picker()->hide();
    // On the lamp's shade.
    QTest::mouseClick(window, Qt::LeftButton, {}, room->pendantButton()->geometry().center());
    EXPECT_TRUE(room->pendantButton()->isPickerOpen());
    room->pendantButton()->picker()->hide();
}

TEST_F(ClientRoomPropsTest, OpeningARecordClosesTheLampsPickerAndTakesItsClicks) {
    store::InMemoryUserDefaults defaults;
    ClientRoomChoices choices(defaults);
    const auto room = makeRoom(choices);
    PendantButton* lamp = room->pendantButton();
    click(*lamp);
    ASSERT_TRUE(lamp->isPickerOpen());
    // With false as the second argument the room reaches its end state at once; the clock is not
    // advanced anywhere in this test.
    room->setShowsRecord(true, false);
    EXPECT_FALSE(lamp->isPickerOpen());
    EXPECT_FALSE(lamp->isVisible());
    // The window is out of the view: it neither animates nor takes clicks.
    EXPECT_FALSE(room->weatherWindow()->takesClicks());
    room->setShowsRecord(false, false);
    EXPECT_TRUE(lamp->isVisible());
    EXPECT_FALSE(lamp->isPickerOpen());  // not reopened
    EXPECT_TRUE(room->weatherWindow()->takesClicks());
}

TEST_F(ClientRoomPropsTest, AChoiceMadeInThePickerOutlivesARestart) {
    // Declared first, so it outlives both stores that use the file in it.
    const rizi::testing::TempDir directory;
    const auto file = directory.path() / "preferences.json";
    QImage before;
    {
        // The block is the first run of the program. At its end the room, the choices and the
        // store go in that order, before the file is opened a second time.
        store::FileUserDefaults defaults(file);
        ClientRoomChoices choices(defaults);
        const auto room = makeRoom(choices);
        // Taken with nothing stored: the woven lamp lit and the medallion rug. The picture after
        // the restart must differ from it.
        before = room->grab().toImage();
        click(*room->pendantButton());
        click(*room->pendantButton()->pendantPicker()->cell(ClientPendantStyle::brass));
        room->pendantButton()->pendantPicker()->lightSwitch()->click();
        click(*room->rugButton());
        click(*room->rugButton()->rugPicker()->cell("woven"));
        // The lamp's button follows the fixture at once.
        EXPECT_NEAR(room->pendantButton()->width(), 270, 1);
    }
    store::FileUserDefaults reopened(file);
    ClientRoomChoices choices(reopened);
    const auto room = makeRoom(choices);
    // 270 is the width of the brass fixture against 210 for the woven one, so the button's size
    // alone shows that the stored choice was read back.
    EXPECT_NEAR(room->pendantButton()->width(), 270, 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(room->pendantButton())->text(QAccessible::Value),
              QStringLiteral("Aged Brass, off"));
    EXPECT_EQ(choices.rugStyle(), "woven");
    EXPECT_NE(room->grab().toImage(), before);
}

}  // namespace
}  // namespace rizi::room
