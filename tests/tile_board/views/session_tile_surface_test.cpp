/*
 * Paints a session tile's surface into an off-screen image and reads single pixels back, covering
 * the choice of flat or glass, the tinted header band, the corner radius and the shadow. The tests
 * share paintSurface, which puts the surface on an opaque grey with room around it. Expected
 * colours are mixed by over from the same layers the surface should lay down, then compared by
 * expectColor with a small tolerance. Pixel positions in the tests follow from kSurfaceBounds and
 * a band height of 44, so a change to either moves them.
 */
#include "tile_board/views/session_tile_surface.hpp"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include "ui_kit/views/client_detail_card_surface.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::tile_board {
namespace {

using ui_kit::ColorScheme;
using ui_kit::Rgba;

// An opaque mid grey behind the surface, so translucent glass shows as a change of it.
constexpr Rgba kBackdrop = Rgba::fromBytes(128, 128, 128);
// Spans x 20 to 180 and y 20 to 120 in a 200 by 150 image, which leaves 30 rows of backdrop below
// for a shadow to show in.
const QRectF kSurfaceBounds(20, 20, 160, 100);

// Bounds and radius are in points, while the returned image is indexed in device pixels: at ratio
// 2, point (100, 64) is pixel (200, 128).
QImage paintSurface(model::SessionHeaderTint tint, double cornerRadius, const SessionTileSurfaceSetting& setting,
                    qreal pixelRatio = 1) {
    QImage image(QSize(200, 150) * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter opens, because it makes the painter scale points to device
    // pixels.
    image.setDevicePixelRatio(pixelRatio);
    image.fill(QColor::fromRgbF(kBackdrop.red, kBackdrop.green, kBackdrop.blue));
    QPainter painter(&image);
    paintSessionTileSurface(painter, kSurfaceBounds, tint, cornerRadius, setting);
    return image;
}

// The tolerance of 1.5 steps out of 255 absorbs rounding from 8-bit blending: a channel may be one
// step off, not two. Alpha is not compared.
void expectColor(const QImage& image, QPoint pixel, const Rgba& expected) {
    const QColor actual = image.pixelColor(pixel);
    SCOPED_TRACE(testing::Message() << "pixel " << pixel.x() << "," << pixel.y());
    EXPECT_NEAR(actual.redF(), expected.red, 1.5 / 255);
    EXPECT_NEAR(actual.greenF(), expected.green, 1.5 / 255);
    EXPECT_NEAR(actual.blueF(), expected.blue, 1.5 / 255);
}

// Layers are listed from the bottom up, since each one is composited onto the result so far;
// swapping two translucent layers changes the colour.
Rgba over(const Rgba& bottom, std::initializer_list<Rgba> layers) {
    Rgba result = bottom;
    for (const Rgba& layer : layers) result = ui_kit::composited(layer, result);
    return result;
}

TEST(SessionTileSurfaceTest, EachStyleShowsItsBodyAndItsTintedBand) {
    constexpr Rgba blue{0.32, 0.52, 0.76, 1};
    constexpr Rgba paper = Rgba::fromBytes(240, 226, 216);
    constexpr Rgba white{1, 1, 1, 1};
    constexpr Rgba textDark = Rgba::fromBytes(30, 30, 30);
    struct Case {
        const char* name;
        SessionTileSurfaceSetting setting;
        SessionTileSurfaceStyle style;
        Rgba body;
        Rgba band;
    };
    // The glass wears the client room's frost, as the room's cards do.
    const auto frost = [](ColorScheme scheme) {
        const QColor c = ui_kit::clientRoomGlassFrost(scheme);
        return Rgba{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    };
    // The paper wash belongs to the light glass body alone. The glass bands below are mixed from
    // frost and tint without it, so a tinted header replaces the wash rather than covering it.
    const Rgba lightGlass = over(kBackdrop, {frost(ColorScheme::light), paper.withOpacity(0.18)});
    const Rgba darkGlass = over(kBackdrop, {frost(ColorScheme::dark)});
    // The setting's values are scheme, plant, reduced transparency. Flat bands use blue at 0.16 in
    // light and 0.20 in dark; over white, red becomes 0.84 + 0.16 × 0.32 = 0.891.
    const Case cases[] = {
        {"flat light",
         {ColorScheme::light, false, false},
         SessionTileSurfaceStyle::flat,
         white,
         over(white, {blue.withOpacity(0.16)})},
        {"flat dark",
         {ColorScheme::dark, false, false},
         SessionTileSurfaceStyle::flat,
         textDark,
         over(textDark, {blue.withOpacity(0.20)})},
        // Reduce Transparency changes nothing without a plant.
        {"flat light, reduced",
         {ColorScheme::light, false, true},
         SessionTileSurfaceStyle::flat,
         white,
         over(white, {blue.withOpacity(0.16)})},
        // In front of a plant the flat surface stands in for glass.
        {"plant light, reduced",
         {ColorScheme::light, true, true},
         SessionTileSurfaceStyle::flat,
         paper,
         over(paper, {blue.withOpacity(0.16)})},
        {"plant dark, reduced",
         {ColorScheme::dark, true, true},
         SessionTileSurfaceStyle::flat,
         ui_kit::systemWindowBackground(ColorScheme::dark),
         over(ui_kit::systemWindowBackground(ColorScheme::dark), {blue.withOpacity(0.20)})},
        {"glass light",
         {ColorScheme::light, true, false},
         SessionTileSurfaceStyle::glass,
         lightGlass,
         over(kBackdrop, {frost(ColorScheme::light), blue.withOpacity(0.20)})},
        {"glass dark",
         {ColorScheme::dark, true, false},
         SessionTileSurfaceStyle::glass,
         darkGlass,
         over(kBackdrop, {frost(ColorScheme::dark), blue.withOpacity(0.20)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sessionTileSurfaceStyle(c.setting), c.style);
        const QImage tinted = paintSurface(model::SessionHeaderTint::blue, 14, c.setting);
        expectColor(tinted, {100, 20 + 20}, c.band);
        // The band covers rows 20 to 63, so this is its last row and the next check reads the
        // first row of the body. Column 100 is mid-tile, clear of the rounded corners.
        expectColor(tinted, {100, 20 + 43}, c.band);
        expectColor(tinted, {100, 20 + 44}, c.body);
        expectColor(tinted, {100, 110}, c.body);
        // Clear: no band, and in glass the header wears the body's glass, so it reads as one piece.
        const QImage clear = paintSurface(model::SessionHeaderTint::clear, 14, c.setting);
        expectColor(clear, {100, 30}, c.body);
        expectColor(clear, {100, 110}, c.body);
    }
}

TEST(SessionTileSurfaceTest, TheBandIsFortyFourPointsAtEveryPixelRatio) {
    // The flat style is opaque and even, so the pixels below can be compared exactly, without a
    // tolerance.
    const SessionTileSurfaceSetting setting{ColorScheme::dark, false, false};
    const QImage image = paintSurface(model::SessionHeaderTint::red, 14, setting, 2);
    // At ratio 2 the band ends at device row 128: row 127 is its last and row 128 starts the body.
    // A band measured in device pixels would end at row 84 and fail here.
    const QColor band = image.pixelColor(200, 2 * (20 + 44) - 1);
    const QColor body = image.pixelColor(200, 2 * (20 + 44));
    EXPECT_EQ(band, image.pixelColor(200, 2 * 20 + 1));
    EXPECT_EQ(body, image.pixelColor(200, 2 * 110));
    EXPECT_NE(band, body);
    EXPECT_GT(band.redF(), body.redF());  // red at 0.20 over the dark text background
}

TEST(SessionTileSurfaceTest, CornersFollowTheRadiusAndOnlyLightGlassCastsAShadow) {
    // With radius 14 the corner arc is centred on (34, 34). This pixel's centre is 12.5 away on
    // both axes, about 17.7 in all, so it lies outside the arc; with radius 0 it is covered.
    const QPoint corner(21, 21);
    const QPoint belowCentre(100, 120 + 6);
    const QPoint edgeMiddle(20, 70);
    for (const auto& setting : {SessionTileSurfaceSetting{ColorScheme::light, false, false},
                                SessionTileSurfaceSetting{ColorScheme::light, true, false},
                                SessionTileSurfaceSetting{ColorScheme::dark, true, false}}) {
        SCOPED_TRACE(testing::Message() << "plant " << setting.hasPlant << " dark "
                                        << (setting.scheme == ColorScheme::dark));
        const QImage rounded = paintSurface(model::SessionHeaderTint::clear, 14, setting);
        expectColor(rounded, corner, kBackdrop);
        // Compares the first column inside the left edge with a point outside at the same height,
        // so rounding must not eat into the straight part of the side.
        EXPECT_NE(rounded.pixelColor(edgeMiddle), rounded.pixelColor(10, 70));
        const QImage square = paintSurface(model::SessionHeaderTint::clear, 0, setting);
        EXPECT_NE(square.pixelColor(corner), rounded.pixelColor(corner));

        const QColor below = rounded.pixelColor(belowCentre);
        // The plant flag can stand for glass here because the three settings leave reduced
        // transparency off; with it on, a plant gives the flat style.
        const bool shadowed = setting.hasPlant && setting.scheme == ColorScheme::light;
        if (shadowed) {
            // The shadow brown, faint: darker than the grey, and warmer (more red than blue).
            EXPECT_LT(below.lightnessF(),
                      QColor::fromRgbF(kBackdrop.red, kBackdrop.green, kBackdrop.blue).lightnessF());
            // The backdrop has equal red and blue, so a neutral grey or black shadow would fail
            // this.
            EXPECT_GT(below.red(), below.blue());
        } else {
            expectColor(rounded, belowCentre, kBackdrop);
        }
    }
}

}  // namespace
}  // namespace rizi::tile_board
