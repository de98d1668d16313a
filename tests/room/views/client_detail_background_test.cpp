#include "room/views/client_detail_background.hpp"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::room {
namespace {

using ui_kit::ColorScheme;

QImage render(const ClientDetailBackground& background, ColorScheme scheme, QSize size = {1000, 700}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    background.paint(painter, QSizeF(size), scheme);
    return image;
}

ClientDetailBackground plantOnly() {
    return {false, true, false, false, std::nullopt, 62};
}

TEST(ClientDetailBackgroundTest, ThePlantStandsInItsBoxByTheTrailingWall) {
    // 1000 by 700 under a clearance of 62: the box is 412 by 618 from x 570; the pot's centre line
    // is at 570 + 0.858 × 412 and its foot at 62 + 0.953 × 618.
    const QImage image = render(plantOnly(), ColorScheme::light);
    const int footX = static_cast<int>(570 + 0.858 * 412);
    const int potY = static_cast<int>(62 + 0.953 * 618 - 30);
    EXPECT_EQ(image.pixelColor(footX, potY).alpha(), 255);
    EXPECT_LT(image.pixelColor(footX, potY).lightness(), 110);  // the dark pot
    // Leaves reach up into the box, nothing grows above its top or past the wall's 18 points.
    int leafy = 0;
    for (int y = 62; y < 300; y += 4)
        for (int x = 570; x < 982; x += 4) leafy += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    EXPECT_GT(leafy, 100);
    for (int x = 0; x < 1000; x += 5) EXPECT_EQ(image.pixelColor(x, 55).alpha(), 0) << x;
    for (int y = 0; y < 560; y += 5) EXPECT_EQ(image.pixelColor(990, y).alpha(), 0) << y;  // above the shadows
    // Its contact shadow lies on the floor just past the pot's sides.
    const int shadowY = static_cast<int>(62 + 0.953 * 618);
    EXPECT_GT(image.pixelColor(footX - 30, shadowY + 1).alpha(), 0);
}

TEST(ClientDetailBackgroundTest, TooTallAClearanceLeavesNoPlant) {
    ClientDetailBackground tall = plantOnly();
    tall.topClearance = 700;
    const QImage image = render(tall, ColorScheme::light);
    for (int y = 0; y < 700; y += 7)
        for (int x = 0; x < 1000; x += 7) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
}

TEST(ClientDetailBackgroundTest, TheWallTextureShowsOnlyInTheLightScheme) {
    const ClientDetailBackground room{true, false, true, true, std::nullopt, 62};
    EXPECT_EQ(render(room, ColorScheme::light).pixelColor(10, 10).alpha(), 255);
    // In the dark the top leading corner is beyond the glow: nothing there.
    EXPECT_EQ(render(room, ColorScheme::dark).pixelColor(10, 10).alpha(), 0);
    // The baseboard and the wall need the surface.
    const ClientDetailBackground bare{false, false, true, true, std::nullopt, 62};
    const QImage nothing = render(bare, ColorScheme::light);
    EXPECT_EQ(nothing.pixelColor(10, 10).alpha(), 0);
    EXPECT_EQ(nothing.pixelColor(500, 700 - 80 - 40).alpha(), 0);
}

TEST(ClientDetailBackgroundTest, AHorizonBelowTheRoomLeavesNoFloorAndTheBaseboardOnTheBottom) {
    const ClientDetailBackground room{true, false, true, false, 750.0, 62};
    const QImage image = render(room, ColorScheme::dark);
    EXPECT_GT(image.pixelColor(300, 700 - 40).alpha(), 200);  // the baseboard's lower half
    EXPECT_EQ(image.pixelColor(300, 700 - 92 - 8).alpha(), 0);
}

// --- The card surface ------------------------------------------------------------------------

}  // namespace
}  // namespace rizi::room
