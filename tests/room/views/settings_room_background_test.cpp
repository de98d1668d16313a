#include "room/views/settings_room_background.hpp"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include "room/room_floor.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::room {
namespace {

using ui_kit::ColorScheme;

QImage shot(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(SettingsRoomBackgroundTest, ThePortraitTheLampAndTheFloorStandWhereTheSceneSays) {
    SettingsRoomBackground room;
    room.resize(1000, 700);
    const QImage image = shot(room);
    // Scale 1, 700 high: the portrait's centre at (875, 180), the floor from y 596.
    const QColor portrait = image.pixelColor(875, 180);
    const QColor wallBeside = image.pixelColor(700, 180);
    EXPECT_NE(portrait, wallBeside);
    EXPECT_LT(portrait.lightness(), wallBeside.lightness());  // the dark painting on a pale wall
    // The baseboard's edge: the wall above 504 differs from the board below it.
    EXPECT_NE(image.pixel(300, 490), image.pixel(300, 540));
    // Under the floor line the floor, the runner and no wallpaper.
    EXPECT_EQ(image.pixelColor(10, 690).alpha(), 255);
    // Every pixel is drawn.
    for (int y = 0; y < 700; y += 35)
        for (int x = 0; x < 1000; x += 50) ASSERT_EQ(image.pixelColor(x, y).alpha(), 255) << x << "," << y;
}

TEST(SettingsRoomBackgroundTest, AtAnotherScaleTheRoomShrinksFromItsTopLeadingCorner) {
    SettingsRoomBackground full;
    full.resize(1000, 700);
    SettingsRoomBackground shrunk;
    shrunk.resize(1000, 700);
    shrunk.setRoomScale(0.8);
    EXPECT_DOUBLE_EQ(shrunk.room().width, 1250);
    EXPECT_DOUBLE_EQ(shrunk.room().sceneTop(), -105);
    // The portrait's centre: (875, 355) in room units, (700, 284) on screen.
    const QImage image = shot(shrunk);
    EXPECT_LT(image.pixelColor(700, 284).lightness(), image.pixelColor(560, 284).lightness());
    EXPECT_NE(shot(full), image);
}

TEST(SettingsRoomBackgroundTest, TheOverflowShowsTheRoomOnlyLeftOfTheView) {
    SettingsRoomBackground plain;
    plain.resize(1000, 700);
    SettingsRoomBackground wider;
    wider.resize(1240, 700);
    wider.setLeadingOverflow(240);
    wider.setRoomOriginX(240);
    // The same scene, 240 points further right, with more room to its left.
    const QImage a = shot(plain);
    const QImage b = shot(wider);
    EXPECT_EQ(a.pixel(875, 180), b.pixel(875 + 240, 180));
    EXPECT_EQ(b.pixelColor(100, 300).alpha(), 255);
}

TEST(SettingsSurfacesTest, DarkRemovesTheViewportAndReducedTransparencyDrawsNoGlass) {
    const auto paint = [](auto surface, ColorScheme scheme, bool reduce) {
        QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        surface(painter, QRectF(20, 20, 160, 120), scheme, reduce, nullptr);
        return image;
    };
    const auto viewport = [](QPainter& p, const QRectF& r, ColorScheme s, bool t, const QImage* b) {
        paintSettingsViewportSurface(p, r, s, t, b);
    };
    const auto glass = [](QPainter& p, const QRectF& r, ColorScheme s, bool t, const QImage* b) {
        paintSettingsGlassSurface(p, r, s, t, b);
    };
    // Dark: no column panel at all.
    EXPECT_EQ(paint(viewport, ColorScheme::dark, false).pixelColor(100, 80).alpha(), 0);
    EXPECT_EQ(paint(viewport, ColorScheme::dark, true).pixelColor(100, 80).alpha(), 0);
    // Light with reduced transparency: the warm fill behind the column, the faint black behind
    // sections.
    EXPECT_EQ(paint(viewport, ColorScheme::light, true).pixel(100, 80),
              ui_kit::toQColor(ui_kit::WarmPalette::surfaceColor).rgba());
    EXPECT_EQ(paint(glass, ColorScheme::light, true).pixelColor(100, 80).alpha(), qRound(0.035 * 255));
    // Dark with reduced transparency: the opaque dark panel colour.
    EXPECT_EQ(paint(glass, ColorScheme::dark, true).pixel(100, 80), ui_kit::toQColor(kSettingsDarkPanel).rgba());
    // Dark glass is tinted with that colour, translucent over what lies behind.
    const QColor tinted = paint(glass, ColorScheme::dark, false).pixelColor(100, 80);
    EXPECT_GT(tinted.alpha(), 0);
    EXPECT_LT(tinted.alpha(), 255);
    // Both shapes have rounded corners.
    EXPECT_EQ(paint(viewport, ColorScheme::light, true).pixelColor(21, 21).alpha(), 0);
    EXPECT_EQ(paint(glass, ColorScheme::dark, true).pixelColor(20, 20).alpha(), 0);
}

}  // namespace
}  // namespace rizi::room
