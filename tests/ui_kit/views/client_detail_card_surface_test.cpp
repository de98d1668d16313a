/*
 * Paints a card surface onto a transparent image and samples single pixels to tell which fill,
 * corner and shadow were drawn. The surface's last two flags choose the case: outside the client
 * room the fallback colour is used, inside it a solid fill when transparency is reduced, and
 * otherwise a blurred, lightened copy of the image passed as the background.
 */
#include "ui_kit/views/client_detail_card_surface.hpp"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::ui_kit {
namespace {

QImage card(const ClientDetailCardSurface& surface, ColorScheme scheme, const QImage* behind = nullptr) {
    // The card covers x 20 to 220 and y 20 to 160, which leaves a 40-pixel strip below for a
    // shadow. On a transparent start, alpha 0 means that nothing was painted there.
    QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintClientDetailCardSurface(painter, QRectF(20, 20, 200, 140), surface, scheme, behind);
    return image;
}

TEST(ClientDetailCardSurfaceTest, OutsideTheClientRoomTheFallbackIsUsedWhateverTheSetting) {
    const QColor fallback(10, 120, 200);
    for (const bool reduce : {false, true}) {
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QImage image = card({12, fallback, false, reduce}, scheme);
            EXPECT_EQ(image.pixelColor(120, 90), fallback) << reduce;
            EXPECT_EQ(image.pixelColor(120, 175).alpha(), 0) << "no shadow";
            EXPECT_EQ(image.pixelColor(21, 21).alpha(), 0) << "the corner is rounded";
        }
    }
}

TEST(ClientDetailCardSurfaceTest, ReducedTransparencyGivesASolidFill) {
    const QColor fallback(10, 120, 200);
    // The fallback differs from both expected colours, so a match proves that it was not used.
    EXPECT_EQ(card({12, fallback, true, true}, ColorScheme::light).pixelColor(120, 90),
              toQColor(WarmPalette::surfaceColor));
    EXPECT_EQ(card({12, fallback, true, true}, ColorScheme::dark).pixelColor(120, 90),
              toQColor(systemWindowBackground(ColorScheme::dark)));
}

TEST(ClientDetailCardSurfaceTest, TheGlassIsAFrostedBlurOfTheRoomBehind) {
    // Behind the card: a hard red and blue split down its middle.
    QImage behind(200, 140, QImage::Format_ARGB32_Premultiplied);
    behind.fill(QColor(220, 30, 30));
    {
        // The inner block ends this painter before the image is read as a background.
        QPainter painter(&behind);
        painter.fillRect(QRect(100, 0, 100, 140), QColor(30, 30, 220));
    }
    const QColor fallback(10, 120, 200);
    const QImage light = card({12, fallback, true, false}, ColorScheme::light, &behind);
    // Left stays reddish, right bluish, and the split is softened.
    EXPECT_GT(light.pixelColor(40, 90).red(), light.pixelColor(40, 90).blue());
    EXPECT_GT(light.pixelColor(200, 90).blue(), light.pixelColor(200, 90).red());
    // The split at x 100 of the background lands at 120 here, so these samples lie 4 pixels to
    // either side. Unblurred, their reds would be 220 and 30 in the background, 190 apart.
    const QColor left = light.pixelColor(116, 90);
    const QColor right = light.pixelColor(124, 90);
    EXPECT_LT(std::abs(left.red() - right.red()), 60);
    // Frosted: lighter than the room behind it.
    EXPECT_GT(light.pixelColor(40, 90).lightness(), QColor(220, 30, 30).lightness());
    // The warm shadow falls below the card in the light scheme only.
    EXPECT_GT(light.pixelColor(120, 168).alpha(), 0);
    // The same point 8 pixels below the card that showed a shadow in light has to stay empty in
    // dark.
    const QImage dark = card({12, fallback, true, false}, ColorScheme::dark, &behind);
    EXPECT_EQ(dark.pixelColor(120, 168).alpha(), 0);
    EXPECT_LT(dark.pixelColor(40, 90).lightness(), light.pixelColor(40, 90).lightness());
}

}  // namespace
}  // namespace rizi::ui_kit
