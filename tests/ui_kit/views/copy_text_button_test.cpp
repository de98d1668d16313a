/*
 * Follows a copy button from a click through its confirmation and back, with time moved by a fake
 * clock. A copy writes the clipboard, changes the button's name and tooltip and starts two
 * separate things: a short icon animation, which needs frames, and a three-second confirmation,
 * which does not. A newer copy or hiding the button ends the earlier wait. The last tests draw the
 * button into images and probe pixels for the icons, the word and the background.
 */
#include "ui_kit/views/copy_text_button.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>

#include <cmath>

#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::ui_kit {
namespace {

class CopyTextButtonTest : public ::testing::Test {
protected:
    CopyTextButtonTest() {
        clock.drive(executor);
        // The clipboard is shared by the whole process, so a known text lets a test show that
        // nothing was written.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    // The setting is not tied to this fixture and would otherwise carry over into later tests.
    ~CopyTextButtonTest() override { setReduceMotion(false); }

    void advance(double s) { clock.advance(seconds(s)); }
    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    ManualExecutor executor;
    FakeClock clock;
    AnimationClock animations{clock, executor};
};

TEST_F(CopyTextButtonTest, CopiesAndConfirmsUntilThreeSecondsAfterTheLatestCopy) {
    CopyTextButton button(animations, QStringLiteral("Consent text"), QStringLiteral("client consent form"), true);
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Copy client consent form"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copy client consent form"));

    button.click();
    EXPECT_EQ(clipboardText(), QStringLiteral("Consent text"));
    EXPECT_TRUE(button.isCopied());
    ASSERT_TRUE(button.copyRequest());
    EXPECT_EQ(button.accessibleName(), QStringLiteral("client consent form copied"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copied"));

    // The icons swap on a spring of response 0.32 and damping 0.72, overshooting a little.
    advance(0.1);
    // The spring's angular frequency is 2π / 0.32, about 19.63 per second. With damping 0.72 the
    // distance left after 0.1 s is about 0.297, giving 0.703; after 0.2 s it is about -0.029,
    // giving 1.029, the overshoot.
    EXPECT_NEAR(button.iconSwap(), 0.702816640568, 1e-6);
    advance(0.1);
    EXPECT_NEAR(button.iconSwap(), 1.029284168818, 1e-6);
    advance(1.8);
    EXPECT_EQ(button.iconSwap(), 1.0);
    // 2.0 s have passed and the confirmation still stands, but the settled icons need no more
    // frames.
    EXPECT_FALSE(animations.isTicking());

    // A second copy two seconds in keeps the confirmation until three seconds after it.
    const auto first = button.copyRequest();
    // This click comes at 2.0 s, so the first copy's end at 3.0 s falls inside the next step and
    // must be ignored. The new end is at 5.0 s: still copied at 4.99 s, no longer at 5.01 s.
    button.click();
    EXPECT_NE(button.copyRequest(), first);
    advance(2.99);
    EXPECT_TRUE(button.isCopied());
    advance(0.02);
    EXPECT_FALSE(button.isCopied());
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Copy client consent form"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copy client consent form"));
    EXPECT_GT(button.iconSwap(), 0.5);  // on its way back
    advance(1.0);
    EXPECT_EQ(button.iconSwap(), 0.0);
    EXPECT_FALSE(animations.isTicking());
}

TEST_F(CopyTextButtonTest, AnEmptyTextDisablesTheButtonAndCopiesNothing) {
    CopyTextButton button(animations, QString(), QStringLiteral("transcript"), false);
    EXPECT_FALSE(button.isEnabled());
    // Called directly, since a click on a disabled button does nothing and would not reach the
    // check for an empty text.
    button.copy();
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_FALSE(button.isCopied());
    EXPECT_FALSE(button.copyRequest());

    button.setCopyText(QStringLiteral("Tile text"));
    EXPECT_TRUE(button.isEnabled());
}

TEST_F(CopyTextButtonTest, WithReducedMotionTheIconsFadeOverAShortEaseInOut) {
    setReduceMotion(true);
    CopyTextButton button(animations, QStringLiteral("x"), QStringLiteral("transcript"), false);
    button.copy();
    advance(0.075);
    // A symmetric ease is half done at half its time, so 0.5 after 0.075 s means 0.15 s in all;
    // the next step ends at 0.155 s, just past it.
    EXPECT_NEAR(button.iconSwap(), 0.5, 1e-6);
    advance(0.08);
    EXPECT_EQ(button.iconSwap(), 1.0);
    EXPECT_FALSE(animations.isTicking());
}

TEST_F(CopyTextButtonTest, LeavingTheScreenEndsTheConfirmationAtOnce) {
    CopyTextButton button(animations, QStringLiteral("x"), QStringLiteral("transcript"), false);
    // The button has to be on screen first, or hiding it would change nothing.
    button.show();
    button.copy();
    advance(1.0);
    button.hide();
    EXPECT_FALSE(button.isCopied());
    EXPECT_FALSE(button.copyRequest());
    EXPECT_EQ(button.iconSwap(), 0.0);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copy transcript"));
    button.show();
    // Runs past the moment the old confirmation would have ended, to show that showing the button
    // again does not revive it.
    advance(3.0);
    EXPECT_FALSE(button.isCopied());
}

// Whether the pixel whose centre is `iconPoint` of the 17-point icon box is dark (an icon's
// stroke, in the palette's text colour) rather than the light window.
bool inked(const QImage& image, QPointF iconPoint, QPointF wellCenter) {
    // Moves from the icon box's corner to the widget: half of 17 is 8.5, so the point (6, 2)
    // around the centre (11, 12) becomes (8.5, 5.5), the middle of pixel (8, 5).
    const QPointF at = wellCenter + iconPoint - QPointF(8.5, 8.5);
    return qGray(image.pixel(static_cast<int>(at.x()), static_cast<int>(at.y()))) < 170;
}

TEST_F(CopyTextButtonTest, DrawsTheCheckMarkAfterACopyAndTheWordOnlyWhenLabelled) {
    const QPointF backSheetTop(6.0, 2.0);  // only the copy icon covers it
    const QPointF checkStroke(11.0, 8.0);  // only the check mark covers it
    CopyTextButton bare(animations, QStringLiteral("x"), QStringLiteral("transcript"), false);
    bare.resize(bare.sizeHint());
    EXPECT_EQ(bare.sizeHint(), QSize(22, 24));
    const QPointF center(11, 12);

    QImage idle = bare.grab().toImage();
    EXPECT_TRUE(inked(idle, backSheetTop, center));
    EXPECT_FALSE(inked(idle, checkStroke, center));
    bare.copy();
    // Long enough for the icons to settle, yet within the three seconds of the confirmation.
    advance(1.0);
    QImage copied = bare.grab().toImage();
    EXPECT_FALSE(inked(copied, backSheetTop, center));
    EXPECT_TRUE(inked(copied, checkStroke, center));

    CopyTextButton labelled(animations, QStringLiteral("x"), QStringLiteral("transcript"), true);
    labelled.resize(labelled.sizeHint());
    EXPECT_GT(labelled.sizeHint().width(), 22 + 6);
    const QImage withWord = labelled.grab().toImage();
    int wordInk = 0;
    // Starts after the 22-wide icon part and a gap of 6, so the icon's own strokes are not counted
    // as the word.
    for (int x = 28; x < withWord.width(); ++x) {
        for (int y = 0; y < withWord.height(); ++y) wordInk += qGray(withWord.pixel(x, y)) < 128 ? 1 : 0;
    }
    EXPECT_GT(wordInk, 10);
}

TEST_F(CopyTextButtonTest, WithItsWordItWearsThePlainDocumentLookAndBareItHasNone) {
    const QColor grey(128, 128, 128);
    const auto render = [&grey](QWidget& widget) {
        QImage image(widget.size(), QImage::Format_ARGB32);
        image.fill(grey);
        // Drawing without the window background leaves the grey wherever the button itself paints
        // nothing.
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const auto press = [this](QWidget& widget) {
        // No release follows, so the button stays held down while 0.2 s lets the press animation
        // reach its end.
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(widget.mapToGlobal(QPoint(10, 10))),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
        advance(0.2);
    };

    CopyTextButton labelled(animations, QStringLiteral("x"), QStringLiteral("transcript"), true);
    EXPECT_EQ(labelled.sizeHint().height(), 40);
    labelled.resize(labelled.sizeHint());
    // Grey under the primary colour at 0.045, under the light glass.
    const double wash = 128 * 0.955;
    const Rgba glass = glassFill(ColorScheme::light);
    // The wash leaves 128 · 0.955 = 122.24; white glass is then mixed over it by its alpha. Two
    // levels of tolerance allow for rounding at each step.
    const int body = static_cast<int>(std::lround(wash * (1 - glass.alpha) + 255 * glass.alpha));
    EXPECT_NEAR(render(labelled).pixelColor(4, 20).red(), body, 2);
    press(labelled);
    EXPECT_EQ(labelled.pressScale(), 0.97);
    EXPECT_EQ(render(labelled).pixelColor(0, 20), grey);  // the shrunk shape leaves the edge column

    CopyTextButton bare(animations, QStringLiteral("x"), QStringLiteral("transcript"), false);
    bare.resize(bare.sizeHint());
    const QImage idle = render(bare);
    EXPECT_EQ(idle.pixelColor(0, 0), grey);
    press(bare);
    // Not a single pixel may differ between the idle and the held button, so a bare one shows no
    // press at all.
    EXPECT_EQ(render(bare), idle);
}

}  // namespace
}  // namespace rizi::ui_kit
