/*
 * Renders the document and sidebar buttons into images and compares single pixels with colours
 * worked out by hand, then presses and clicks them through synthetic mouse events. The expected
 * colours are built by laying the same translucent layers over a known grey, so a change to a
 * layer, its order or its opacity shows up as a wrong pixel. The press animation runs on a fake
 * clock that the fixture advances, which makes its halfway and final states repeatable. Sample
 * points are chosen to miss the label, the border or the shape, so they depend on the buttons'
 * padding and height.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "ui_kit/views/document_action_style.hpp"
#include "ui_kit/views/sidebar_action_button.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::ui_kit {
namespace {

// An opaque mid grey that differs from the accent, from white and from black, so a pixel of this
// exact colour means that nothing was painted there.
const QColor kBackground(128, 128, 128);
const QColor kAccent(30, 110, 220);

QImage renderOnBackground(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(kBackground);
    // DrawChildren without DrawWindowBackground keeps Qt from filling the widget's rectangle
    // first. With that fill, the pixels outside the rounded shape would no longer show
    // kBackground.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// `above` laid over `below` at `above`'s opacity times `opacity`.
QColor over(const QColor& below, const QColor& above, double opacity = 1.0) {
    // Example: the accent (30, 110, 220) at opacity 0.45 over the grey 128 gives 128 * 0.55 + 30 *
    // 0.45 = 83.9 for red, and (84, 120, 169) in all. The result is opaque and the alpha of
    // `below` is ignored, so layers have to be stacked from the bottom up.
    const double a = above.alphaF() * opacity;
    const auto mix = [a](int lower, int upper) { return static_cast<int>(std::lround(lower * (1 - a) + upper * a)); };
    return {mix(below.red(), above.red()), mix(below.green(), above.green()), mix(below.blue(), above.blue())};
}

void expectColor(const QImage& image, QPoint at, const QColor& expected, int tolerance = 2) {
    const QColor actual = image.pixelColor(at);
    SCOPED_TRACE(testing::Message() << "pixel " << at.x() << "," << at.y() << " is " << actual.name().toStdString()
                                    << ", expected " << expected.name().toStdString());
    EXPECT_NEAR(actual.red(), expected.red(), tolerance);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
}

// The pixel of the label area whose ink is strongest: the lightest one for light text, the
// darkest for dark text.
QColor strongestInk(const QImage& image, const QRect& area, bool lightText) {
    // Starts from the opposite extreme so that real ink replaces it. Antialiased glyph edges are
    // mixed with the body, so the most extreme pixel comes closest to the true text colour.
    QColor best = lightText ? QColor(0, 0, 0) : QColor(255, 255, 255);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (lightText ? c.lightness() > best.lightness() : c.lightness() < best.lightness()) best = c;
        }
    }
    return best;
}

// The buttons take their accent from the palette's Highlight role, so setting it makes the
// expected colour independent of the desktop theme.
void setAccent(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Highlight, kAccent);
    widget.setPalette(palette);
}

void sendMouse(QWidget& widget, QEvent::Type type, QPoint at) {
    // Qt reports the buttons still held after the event, hence none for a release. sendEvent
    // delivers at once, so the widget has reacted by the time this returns.
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

QFont labelFont(const QFont& base, double points) {
    QFont font = base;
    font.setPointSizeF(points);
    font.setWeight(QFont::Medium);
    return font;
}

class DocumentActionTest : public ::testing::Test {
protected:
    DocumentActionTest() { clock.drive(executor); }
    // The reduced-motion setting belongs to no button or fixture, so it is put back for the tests
    // that follow, even when a test stops early.
    ~DocumentActionTest() override { setReduceMotion(false); }

    void advance(double s) { clock.advance(seconds(s)); }

    ManualExecutor executor;
    FakeClock clock;
    // Declared after the clock and executor it refers to, so it is built after them and destroyed
    // first.
    AnimationClock animations{clock, executor};
};

TEST_F(DocumentActionTest, DrawsEachVariantWithItsSurfaceBorderLabelAndOpacity) {
    struct Case {
        bool prominent;
        bool reduceTransparency;
        bool enabled;
        ColorScheme scheme;
    };
    const Case cases[] = {
        {false, false, true, ColorScheme::light},  {false, true, true, ColorScheme::light},
        {false, false, false, ColorScheme::light}, {false, false, true, ColorScheme::dark},
        {true, false, true, ColorScheme::light},   {true, true, true, ColorScheme::light},
        {true, false, false, ColorScheme::light},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "prominent " << c.prominent << ", reduce transparency "
                                        << c.reduceTransparency << ", enabled " << c.enabled << ", dark "
                                        << (c.scheme == ColorScheme::dark));
        DocumentActionButton button(animations, QStringLiteral("Download"), c.prominent);
        setAccent(button);
        button.setColorScheme(c.scheme);
        button.setReduceTransparency(c.reduceTransparency);
        button.setEnabled(c.enabled);

        const QFontMetricsF metrics(labelFont(button.font(), 13));
        // 32 is 16 points of padding on each side, which is also where the label area sampled
        // below begins.
        EXPECT_EQ(button.sizeHint(),
                  QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance("Download") + 32)), 40));
        button.resize(button.sizeHint());
        const QImage image = renderOnBackground(button);

        QColor body;
        // Prominent wins over reduced transparency: its body is the plain accent either way.
        // Otherwise the body is either the solid control background or two translucent layers, the
        // faint foreground tint below the glass fill; swapping those two changes the colour.
        if (c.prominent) {
            body = kAccent;
        } else if (c.reduceTransparency) {
            body = toQColor(controlBackground(c.scheme));
        } else {
            body = over(over(kBackground, toQColor(primaryForeground(c.scheme).withOpacity(0.045))),
                        toQColor(glassFill(c.scheme)));
        }
        const QColor edge = c.prominent ? body : over(body, toQColor(primaryForeground(c.scheme).withOpacity(0.08)));
        // Disabling fades the finished button as a whole: body, border and label are combined
        // first and then laid over the background at 0.45. Fading each layer separately would let
        // the body show through the label and give other colours.
        const double opacity = c.enabled ? 1.0 : 0.45;
        // x = 4 lies between the border and the label, which starts at 16, so only the body is
        // seen. The next two points sit on the top and bottom border rows.
        expectColor(image, {4, 20}, over(kBackground, body, opacity));
        expectColor(image, {button.width() / 2, 0}, over(kBackground, edge, opacity));
        expectColor(image, {button.width() / 2, 39}, over(kBackground, edge, opacity));
        expectColor(image, {0, 0}, kBackground);  // outside the rounded corner

        const bool lightText = c.prominent || c.scheme == ColorScheme::dark;
        const QColor text = lightText ? QColor(Qt::white) : QColor(Qt::black);
        const QColor ink = strongestInk(image, QRect(16, 8, button.width() - 32, 24), lightText);
        const QColor expectedInk = over(kBackground, over(body, text), opacity);
        // Thin strokes may never cover a whole pixel, so the ink gets a wider tolerance than the
        // flat areas.
        EXPECT_NEAR(ink.red(), expectedInk.red(), 12);
        EXPECT_NEAR(ink.green(), expectedInk.green(), 12);
        EXPECT_NEAR(ink.blue(), expectedInk.blue(), 12);
    }
}

TEST_F(DocumentActionTest, PressingShrinksTheButtonUnlessMotionIsReduced) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        setReduceMotion(reduced);
        // The label has to make the button at least 67 pixels wide: the edge moves in by 1.5% of
        // the width, and only a full pixel of that empties column 0.
        DocumentActionButton button(animations, QStringLiteral("Review"));
        button.resize(button.sizeHint());
        const QColor restingEdge = renderOnBackground(button).pixelColor(0, 20);
        ASSERT_NE(restingEdge, kBackground);

        sendMouse(button, QEvent::MouseButtonPress, {20, 20});
        ASSERT_TRUE(button.isDown());
        // 0.075 s falls inside the animation and the further 0.1 s lies past its end, so a new
        // duration must stay between 0.075 and 0.175 s or these steps need to change too.
        advance(0.075);
        if (reduced) {
            EXPECT_EQ(button.pressScale(), 1.0);
            // Reduced motion must start no animation at all, not merely one that ends at the same
            // scale.
            EXPECT_FALSE(animations.isTicking());
        } else {
            EXPECT_GT(button.pressScale(), 0.97);
            EXPECT_LT(button.pressScale(), 1.0);
        }
        advance(0.1);
        EXPECT_EQ(button.pressScale(), reduced ? 1.0 : 0.97);
        // Shrunk by 3% about the centre, the leftmost column falls outside the shape.
        const QColor pressedEdge = renderOnBackground(button).pixelColor(0, 20);
        if (reduced) {
            EXPECT_NE(pressedEdge, kBackground);
        } else {
            EXPECT_EQ(pressedEdge, kBackground);
        }

        sendMouse(button, QEvent::MouseButtonRelease, {20, 20});
        advance(0.075);
        EXPECT_EQ(button.pressScale() < 1.0, !reduced);
        advance(0.1);
        EXPECT_EQ(button.pressScale(), 1.0);
        EXPECT_EQ(renderOnBackground(button).pixelColor(0, 20), restingEdge);
    }
}

TEST_F(DocumentActionTest, ClicksAnywhereInsideTheRoundedShapePressIt) {
    DocumentActionButton button(animations, QStringLiteral("Accept"), true);
    button.resize(button.sizeHint());
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    const auto click = [&](QPoint at) {
        sendMouse(button, QEvent::MouseButtonPress, at);
        sendMouse(button, QEvent::MouseButtonRelease, at);
    };
    click({3, 20});  // padding, beside the label
    EXPECT_EQ(clicks, 1);
    click({button.width() - 6, 34});  // well inside the lower trailing curve
    EXPECT_EQ(clicks, 2);
    // Both corner points are inside the widget's rectangle, so only a hit test against the rounded
    // shape turns them down.
    click({0, 0});  // outside the rounded corner
    click({button.width() - 1, 39});
    EXPECT_EQ(clicks, 2);
}

// Without a label style() is empty, which leaves the button's look alone; with one it gives the
// plain variant, not the prominent one.
TEST_F(DocumentActionTest, OptionalStyleGivesOnlyALabelledButtonTheDocumentLook) {
    EXPECT_FALSE(OptionalDocumentActionStyle{false}.style());
    const auto labelled = OptionalDocumentActionStyle{true}.style();
    ASSERT_TRUE(labelled);
    EXPECT_FALSE(labelled->prominent);
}

TEST(SidebarActionButtonTest, DrawsAWhiteLabelOnASelectionCapsuleInEitherSize) {
    struct Case {
        bool compact;
        double points;
        double padding;
        int height;
    };
    for (const Case& c : {Case{true, 12, 12, 28}, Case{false, 13, 16, 38}}) {
        SCOPED_TRACE(c.compact ? "compact" : "regular");
        SidebarActionButton button(QStringLiteral("New Session"), c.compact);
        setAccent(button);
        const QFontMetricsF metrics(labelFont(button.font(), c.points));
        const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance("New Session") + 2 * c.padding));
        EXPECT_EQ(button.sizeHint(), QSize(width, c.height));
        button.resize(button.sizeHint());

        const QImage image = renderOnBackground(button);
        expectColor(image, {3, c.height / 2}, kAccent);
        // The accent reaches the very top row, so this capsule has no border of its own.
        expectColor(image, {width / 2, 0}, kAccent);
        expectColor(image, {0, 0}, kBackground);  // outside the capsule's round end
        const QColor ink = strongestInk(
            image, QRect(static_cast<int>(c.padding), 4, width - 2 * static_cast<int>(c.padding), c.height - 8), true);
        // The accent's own lightness is (30 + 220) / 2 = 125, so a value above 235 can only come
        // from a nearly white label.
        EXPECT_GT(ink.lightness(), 235);

        // Neither being disabled nor the pointer changes the look; a press scales it to 0.97.
        button.setEnabled(false);
        EXPECT_EQ(renderOnBackground(button), image);
        button.setEnabled(true);
        // This button is given no AnimationClock, so the pressed look has to be there on the very
        // next render.
        button.setDown(true);
        const QImage pressed = renderOnBackground(button);
        EXPECT_EQ(pressed.pixelColor(0, c.height / 2), kBackground);
        // Vertically the 3% shrink moves the edge by less than a pixel: 28 * 0.015 = 0.42, or 0.57
        // at a height of 38. The top row is thus only partly uncovered, and its blue falls from
        // 220 to about 181 in the compact size, so the check asks for a clear change and not for
        // the background itself.
        EXPECT_GT(std::abs(pressed.pixelColor(width / 2, 0).blue() - kAccent.blue()), 20);
    }
}

}  // namespace
}  // namespace rizi::ui_kit
