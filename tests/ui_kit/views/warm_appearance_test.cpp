/*
 * Checks the look of windows, sheets and content surfaces by rendering them into images and
 * comparing single pixels with colours worked out here from the same recipe. The expected values
 * are kept as doubles and compared within a small tolerance, which leaves room for rounding in the
 * painting. Other tests measure the contrast of palette colours and follow a change of scheme
 * through menus, dialogs and tool tips. The application's palette is state shared by the whole
 * process, so the test that changes it sets the desktop's palette again at its end.
 */
#include "ui_kit/views/warm_appearance.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace rizi::ui_kit {
namespace {

// Colour channels on a scale of 0 to 255, as doubles so that several blends in a row do not add up
// rounding errors.
struct Channels {
    double red;
    double green;
    double blue;
};

// What the wall should look like at a pixel, worked out here from the look's own recipe: the
// wall colour, the two corner glows fading linearly to clear, and the texture multiplied in.
Channels expectedWall(int x, int y, double width, double height) {
    Channels c{231, 213, 202};
    // Lays a colour over the opaque one so far. Red 231 under a glow of 255 at 0.14 becomes 231 *
    // 0.86 + 255 * 0.14 = 234.4.
    const auto over = [&](Channels glow, double alpha) {
        c = {c.red * (1 - alpha) + glow.red * alpha, c.green * (1 - alpha) + glow.green * alpha,
             c.blue * (1 - alpha) + glow.blue * alpha};
    };
    // Distances are measured from the pixel's centre, hence the half.
    const double px = x + 0.5;
    const double py = y + 0.5;
    const double longer = std::max(width, height);
    const double toTopRight = std::hypot(px - width, py);
    const double toBottomLeft = std::hypot(px, py - height);
    // Both glows are scaled by the longer side: at 400 by 300 this one reaches 340 pixels and the
    // next 320. Beyond that the maximum with 0 keeps the strength from going negative.
    over({255, 0.96 * 255, 0.90 * 255}, 0.14 * std::max(0.0, 1 - toTopRight / (0.85 * longer)));
    over({0.43 * 255, 0.31 * 255, 0.24 * 255}, 0.09 * std::max(0.0, 1 - toBottomLeft / (0.8 * longer)));
    const auto& bytes = WarmPalette::wallTexture().rgba;
    // The texture repeats every 160 pixels and has four bytes per pixel, so a row takes 640 bytes.
    // Only the first channel is read, as the texture is grey.
    const double grey = bytes.at(static_cast<std::size_t>((y % 160) * 640 + (x % 160) * 4));
    // Multiplying at 5.5 % strength: grey 255 changes nothing, while grey 217 gives 1 - 0.055 * 38
    // / 255 = 0.992, which takes 231 down to about 229.
    const double multiply = 1 - 0.055 * (1 - grey / 255);
    return {c.red * multiply, c.green * multiply, c.blue * multiply};
}

// Starts from a transparent image, so a spot the widget leaves unpainted keeps alpha 0 and fails
// the alpha check in expectPixel.
QImage renderOnClear(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

void expectPixel(const QImage& image, int x, int y, Channels expected, double tolerance) {
    const QColor actual = image.pixelColor(x, y);
    SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
    EXPECT_NEAR(actual.red(), expected.red, tolerance);
    EXPECT_NEAR(actual.green(), expected.green, tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue, tolerance);
    EXPECT_EQ(actual.alpha(), 255);
}

TEST(WarmAppearanceTest, TextureImageShowsTheGeneratedBytes) {
    const QImage& image = wallTextureImage();
    EXPECT_EQ(image.size(), QSize(160, 160));
    EXPECT_EQ(image.pixel(0, 0), qRgb(217, 217, 217));
    EXPECT_EQ(image.pixel(3, 0), qRgb(244, 244, 244));
    // The first pixel of the second row: a wrong row length in the image would show here.
    EXPECT_EQ(image.pixel(0, 1), qRgb(250, 250, 250));
    EXPECT_EQ(image.pixel(159, 159), qRgb(224, 224, 224));
}

TEST(WarmAppearanceTest, LightWorkspaceShowsTheTexturedWall) {
    // Both settings are held to the same expectation, so reducing transparency must leave the
    // light wall as it is.
    for (const bool reduceTransparency : {false, true}) {
        WorkspaceBackground background;
        background.setReduceTransparency(reduceTransparency);
        background.resize(400, 300);
        const QImage image = renderOnClear(background);

        // The darkest texture grey in view shows the texture is there; the corners show the glows.
        int darkestX = 0;
        int darkestY = 0;
        for (int y = 0; y < 160; ++y) {
            for (int x = 0; x < 160; ++x) {
                if (wallTextureImage().pixelColor(x, y).red() <
                    wallTextureImage().pixelColor(darkestX, darkestY).red()) {
                    darkestX = x;
                    darkestY = y;
                }
            }
        }
        // The last probe lies one tile to the right, to see that the texture repeats. It moves
        // down by only 100, because a darkest row of 159 plus a full tile would be 319, outside
        // the 300 rows.
        for (const QPoint probe : {QPoint(399, 0), QPoint(0, 299), QPoint(200, 150), QPoint(darkestX, darkestY),
                                   QPoint(darkestX + 160, darkestY + 100)}) {
            expectPixel(image, probe.x(), probe.y(), expectedWall(probe.x(), probe.y(), 400, 300), 2);
        }
        const QColor topRight = image.pixelColor(399, 0);
        const QColor bottomLeft = image.pixelColor(0, 299);
        // By the recipe green is about 217 above and 201 below before the texture, so a gap of 10
        // needs both glows.
        EXPECT_GT(topRight.green() - bottomLeft.green(), 10) << "warm glow above, brown shade below";
    }
}

TEST(WarmAppearanceTest, DarkWorkspaceIsTheWindowColourWithAnAccentWash) {
    const QColor accent(0, 100, 255);
    for (const bool reduceTransparency : {false, true}) {
        WorkspaceBackground background;
        QPalette palette = background.palette();
        // The wash takes its accent from the palette's highlight colour.
        palette.setColor(QPalette::Highlight, accent);
        background.setPalette(palette);
        background.setColorScheme(ColorScheme::dark);
        background.setReduceTransparency(reduceTransparency);
        background.resize(300, 200);
        const QImage image = renderOnClear(background);

        SCOPED_TRACE(reduceTransparency ? "reduce transparency" : "with wash");
        // The wash runs from the top-left to the bottom-right corner, from 5.5 % accent to clear.
        const auto expected = [&](int x, int y) {
            // Projects the pixel onto the diagonal, 0 at the top left and 1 at the bottom right.
            // For (160, 100) this is 68250 / 130000 = 0.525, so the accent's strength is 0.055 *
            // 0.475 = 0.026 and blue rises from 45 to about 50.5.
            const double along = ((x + 0.5) * 300 + (y + 0.5) * 200) / (300.0 * 300 + 200 * 200);
            const double alpha = reduceTransparency ? 0 : 0.055 * std::clamp(1 - along, 0.0, 1.0);
            return Channels{45 + (accent.red() - 45) * alpha, 45 + (accent.green() - 45) * alpha,
                            45 + (accent.blue() - 45) * alpha};
        };
        for (const QPoint probe : {QPoint(0, 0), QPoint(160, 100), QPoint(299, 199)}) {
            expectPixel(image, probe.x(), probe.y(), expected(probe.x(), probe.y()), 1.5);
        }
        const QColor corner = image.pixelColor(0, 0);
        // Compares two truths, so it fails both when the wash is missing and when it stays on
        // under reduced transparency. With the wash, blue is clearly above red in this corner.
        EXPECT_EQ(reduceTransparency, corner.red() == corner.blue()) << "one flat colour only without the wash";
    }
}

TEST(WarmAppearanceTest, WindowsAndSheetsTakeTheSchemesBackground) {
    QPalette darkPalette;
    darkPalette.setColor(QPalette::Window, QColor(30, 30, 30));
    darkPalette.setColor(QPalette::WindowText, Qt::white);
    EXPECT_EQ(colorSchemeOf(darkPalette), ColorScheme::dark);
    EXPECT_EQ(colorSchemeOf(QPalette(Qt::white)), ColorScheme::light);

    for (const auto& [scheme, expected] :
         {std::pair{ColorScheme::light, QColor(231, 213, 202)}, std::pair{ColorScheme::dark, QColor(45, 45, 45)}}) {
        QMainWindow window;
        window.setCentralWidget(new QWidget);  // paints nothing of its own
        QDialog sheet(&window);
        for (QWidget* widget : {static_cast<QWidget*>(&window), static_cast<QWidget*>(&sheet)}) {
            applyWarmAppearance(*widget, scheme);
            widget->resize(320, 200);
            const QImage image = renderOnClear(*widget);
            // Exact equality at the centre and in the corner: these windows get the plain base
            // colour, with no glow, texture or wash.
            EXPECT_EQ(image.pixelColor(160, 100), expected) << widget->metaObject()->className();
            EXPECT_EQ(image.pixelColor(0, 0), expected);
        }
    }
}

// Converts to fractions from 0 to 1 for the contrast functions. Alpha is set to 1 whatever the
// colour had, so the contrast is worked out as if it were opaque.
Rgba rgba(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF(), 1.0};
}

TEST(WarmAppearanceTest, TheSchemesPaletteKeepsEveryTextReadableAndReachesMenusAndDialogs) {
    // Fusion's accent, which white words on it do not read well on, and a dark one.
    for (const QColor& accent : {QColor(48, 140, 198), QColor(20, 60, 120)}) {
        const QColor fill = accentUnderWhiteText(accent);
        EXPECT_GE(contrastRatio(rgba(fill), {1, 1, 1, 1}), kTextContrastMinimum) << accent.name().toStdString();
        // Hue runs from 0 to 1 round the circle, so 0.01 allows 3.6 degrees of drift from
        // darkening.
        EXPECT_NEAR(fill.hslHueF(), accent.hslHueF(), 0.01) << "the same hue";
    }
    EXPECT_EQ(accentUnderWhiteText(QColor(20, 60, 120)), QColor(20, 60, 120)) << "dark enough already";

    using Role = QPalette::ColorRole;
    // Each pair names a text role and the ground it is read on. Links appear twice, since they
    // must be readable on both window and base.
    const std::pair<Role, Role> textOnGround[] = {
        {Role::WindowText, Role::Window},
        {Role::Text, Role::Base},
        {Role::ButtonText, Role::Button},
        {Role::ToolTipText, Role::ToolTipBase},
        {Role::HighlightedText, Role::Highlight},
        {Role::PlaceholderText, Role::Base},
        {Role::Link, Role::Window},
        {Role::Link, Role::Base},
    };
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        // Uses the accent that is too light under white words, so the pair of highlighted text and
        // highlight passes only if the palette adjusts it.
        const QPalette palette = schemePalette(scheme, QColor(48, 140, 198));
        EXPECT_EQ(colorSchemeOf(palette), scheme);
        for (const auto& [text, ground] : textOnGround) {
            EXPECT_GE(contrastRatio(rgba(palette.color(text)), rgba(palette.color(ground))), kTextContrastMinimum)
                << text << " on " << ground;
        }
    }

    // The application's palette reaches the windows that take no colours of their own.
    const QPalette before = QApplication::palette();
    applyApplicationColorScheme(ColorScheme::dark);
    QMenu menu;
    QDialog dialog;
    for (const QWidget* window : {static_cast<QWidget*>(&menu), static_cast<QWidget*>(&dialog)}) {
        EXPECT_EQ(colorSchemeOf(window->palette()), ColorScheme::dark) << window->metaObject()->className();
    }
    // Reads the tool tip palette afresh on each call, so the same check serves before and after
    // the change of scheme.
    const auto tipIsDark = [] {
        return relativeLuminance(rgba(QToolTip::palette().color(QPalette::ToolTipBase))) <
               relativeLuminance(rgba(QToolTip::palette().color(QPalette::ToolTipText)));
    };
    EXPECT_TRUE(tipIsDark()) << "tool tips";
    EXPECT_EQ(colorSchemeOf(desktopPalette()), colorSchemeOf(before)) << "the desktop's own is kept";
    // Those already there follow a change of scheme.
    applyApplicationColorScheme(ColorScheme::light);
    // Lets pending events run, so that the menu and dialog made under the dark scheme have taken
    // the new palette before they are checked.
    QApplication::processEvents();
    EXPECT_EQ(colorSchemeOf(menu.palette()), ColorScheme::light);
    EXPECT_EQ(colorSchemeOf(dialog.palette()), ColorScheme::light);
    EXPECT_FALSE(tipIsDark());
    // Later tests in this process would otherwise start with the light scheme's palette.
    QApplication::setPalette(desktopPalette());
}

TEST(WarmAppearanceTest, ContentSurfaceFillAndHairline) {
    struct Case {
        ColorScheme scheme;
        Channels inside;
    };
    // Over white: light shows the surface colour; dark shows the window colour at 45 %.
    const double darkOverWhite = 45 * 0.45 + 255 * 0.55;
    // The dark value is 45 * 0.45 + 255 * 0.55 = 160.5, which is why the image is filled with
    // white first.
    for (const Case& c : {Case{ColorScheme::light, {240, 226, 216}},
                          Case{ColorScheme::dark, {darkOverWhite, darkOverWhite, darkOverWhite}}}) {
        QImage image(200, 100, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own scope, so it has finished with the image before pixels
            // are read.
            QPainter painter(&image);
            paintContentSurface(painter, QRectF(0, 0, 200, 100), 12, c.scheme);
        }
        const double ink = c.scheme == ColorScheme::light ? 0 : 255;
        // The hairline is 5 % black in light and 5 % white in dark: red 240 becomes 228, while
        // 160.5 becomes about 165.2.
        const auto edge = [&](double channel) { return channel * 0.95 + ink * 0.05; };
        SCOPED_TRACE(c.scheme == ColorScheme::light ? "light" : "dark");
        expectPixel(image, 100, 50, c.inside, 1);
        expectPixel(image, 100, 0, {edge(c.inside.red), edge(c.inside.green), edge(c.inside.blue)}, 1.5);
        expectPixel(image, 0, 50, {edge(c.inside.red), edge(c.inside.green), edge(c.inside.blue)}, 1.5);
        // The corner's circle has its centre at (12, 12), and this pixel's centre is about 14.8
        // away, more than the radius of 12. Nothing may be painted here, so the tolerance is 0.
        expectPixel(image, 1, 1, {255, 255, 255}, 0);  // outside the rounded corner
    }
}

// In front of the client room's plant the content surface is that room's card surface: solid
// warm under Reduce Transparency, else frosted glass over what lies behind, never the fallback;
// the hairline stays in every case.
TEST(WarmAppearanceTest, ContentSurfaceInTheClientRoomIsTheRoomsCard) {
    // Paints the same card over the same green for each room, so differences between the images
    // come from the room's settings alone.
    const auto draw = [](const ContentSurfaceRoom& room) {
        QImage image(200, 100, QImage::Format_ARGB32);
        image.fill(QColor(30, 90, 60));  // the room behind the card
        QPainter painter(&image);
        paintContentSurface(painter, QRectF(0, 0, 200, 100), 12, ColorScheme::light, room);
        return image;
    };
    const Channels warm{240, 226, 216};
    const auto edge = [](double channel) { return channel * 0.95; };
    // Solid means that the green behind leaves no trace: the expected colours are those of the
    // light surface, hairline included.
    const QImage solid = draw({.hasPlant = true, .reduceTransparency = true});
    expectPixel(solid, 100, 50, warm, 1);
    expectPixel(solid, 100, 0, {edge(warm.red), edge(warm.green), edge(warm.blue)}, 1.5);

    // Frosted: the room's green shows through, lightened, where the fallback would hide it.
    const QImage glass = draw({.hasPlant = true});
    const QColor through = glass.pixelColor(100, 50);
    EXPECT_GT(through.green(), through.red() - 60);
    // The bare green has a lightness of 60, so the glass must brighten what lies behind it.
    EXPECT_GT(through.lightness(), QColor(30, 90, 60).lightness());
    // An empty room has no plant and gets the fallback, which the glass must differ from at the
    // same pixel.
    EXPECT_NE(through, draw({}).pixelColor(100, 50));
}

}  // namespace
}  // namespace rizi::ui_kit
