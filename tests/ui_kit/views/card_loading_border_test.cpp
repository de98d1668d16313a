/*
 * Steps a loading line around a 200 by 100 card with a fake clock, then checks both the border's
 * current frame and the pixels in a grab of the card. The line is blue on a white card, so blue
 * minus red tells how strongly it covers a pixel. The tests of movement first make the card's
 * window active, start loading, advance the time and look at shares of the outline on either side
 * of the line's head. Finishing, reduced motion and an inactive window each bring the line to
 * rest.
 */
#include "ui_kit/views/card_loading_border.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QImage>

#include <algorithm>

namespace rizi::ui_kit {
namespace {

// How much bluer than red the bluest pixel around a point is (the line is pure blue on white).
int blueness(const QImage& image, CardPerimeter::Point point) {
    int best = -255;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = std::clamp(static_cast<int>(point.x) + dx, 0, image.width() - 1);
            const int y = std::clamp(static_cast<int>(point.y) + dy, 0, image.height() - 1);
            const QColor pixel = image.pixelColor(x, y);
            best = std::max(best, pixel.blue() - pixel.red());
        }
    }
    return best;
}

// Activation arrives through the event loop, so events run for up to 100 rounds until the window
// reports it. Callers assert on the result, because an inactive window would freeze the line.
bool activate(QWidget& window) {
    window.activateWindow();
    for (int i = 0; i < 100 && !window.isActiveWindow(); ++i) QApplication::processEvents();
    return window.isActiveWindow();
}

class CardLoadingBorderTest : public ::testing::Test {
protected:
    CardLoadingBorderTest() {
        clock.drive(executor);
        card.resize(200, 100);
        card.setAutoFillBackground(true);
        QPalette palette = card.palette();
        palette.setColor(QPalette::Window, Qt::white);
        card.setPalette(palette);
        border->setColor(Qt::blue);
        border->setCornerRadius(12);
        card.show();
    }
    // Reduced motion is set by a free function, not on this fixture's objects, so it is put back
    // for the tests that follow.
    ~CardLoadingBorderTest() override { setReduceMotion(false); }

    void advance(double s) { clock.advance(seconds(s)); }
    // The radius repeats the 12 given to the border; with a different one the shares would map to
    // points beside the drawn line.
    [[nodiscard]] CardPerimeter::Point along(double share) const {
        return CardPerimeter(12).pointAt(border->outlineRect(), share);
    }
    [[nodiscard]] QImage shot() { return card.grab().toImage(); }

    // The order matters: the animation clock is built from the two members before it, and the
    // card, which deletes its border, is destroyed before the animation clock the border was
    // given.
    ManualExecutor executor;
    FakeClock clock;
    AnimationClock animations{clock, executor};
    QWidget card;
    CardLoadingBorder* border = new CardLoadingBorder(animations, card);  // owned by the card
};

TEST_F(CardLoadingBorderTest, DrawsTheShareOfTheOutlineThatTheTimeGives) {
    ASSERT_TRUE(activate(card));
    border->setLoading(true);
    EXPECT_TRUE(border->isMoving());

    advance(1.3);
    const auto frame = border->currentFrame();
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->head, 0.5, 0.03);  // the date of the latest frame, at most 1/60 s behind
    EXPECT_EQ(frame->opacity, 1.0);
    QImage image = shot();
    for (const double share : {0.02, 0.25, 0.45}) EXPECT_GT(blueness(image, along(share)), 150) << share;
    for (const double share : {0.55, 0.75, 0.97}) EXPECT_LT(blueness(image, along(share)), 30) << share;

    advance(1.4);  // 2.7 s: the whole outline, held
    image = shot();
    for (const double share : {0.25, 0.75, 0.97}) EXPECT_GT(blueness(image, along(share)), 150) << share;
    const int full = blueness(image, along(0.75));

    advance(0.3);  // 3.0 s: half faded (the fade moves about 0.06 in one frame)
    EXPECT_NEAR(border->currentFrame()->opacity, 0.5, 0.07);
    // On white, blue stays at 255 while red falls as the line grows more opaque, so blueness is
    // about 255 · opacity: 255 at full, 127 at half. The allowed 20 covers the opacity tolerance
    // of 0.07, worth about 18.
    const int half = blueness(shot(), along(0.75));
    EXPECT_NEAR(half, full / 2, 20);
}

TEST_F(CardLoadingBorderTest, FinishingCompletesTheLineThenStopsAskingForFrames) {
    ASSERT_TRUE(activate(card));
    border->setLoading(true);
    advance(1.3);
    border->setFinishingAt(clock.continuousNow());

    advance(0.27);  // completed at full opacity
    EXPECT_EQ(border->currentFrame()->head, 1.0);
    EXPECT_GT(blueness(shot(), along(0.75)), 150);

    advance(0.2);  // faded out: nothing drawn, no more frames until the card removes the line
    EXPECT_EQ(border->currentFrame()->opacity, 0.0);
    EXPECT_LT(blueness(shot(), along(0.25)), 30);
    EXPECT_FALSE(border->isMoving());
    EXPECT_FALSE(animations.isTicking());

    border->setLoading(false);
    EXPECT_FALSE(border->currentFrame());
    border->setFinishingAt(std::nullopt);
    border->setLoading(true);  // a new appearance starts from an empty outline
    EXPECT_EQ(border->currentFrame()->head, 0.0);
}

TEST_F(CardLoadingBorderTest, ReducedMotionShowsTheWholeOutlineStandingStill) {
    ASSERT_TRUE(activate(card));
    setReduceMotion(true);
    border->setLoading(true);
    EXPECT_FALSE(border->isMoving());
    EXPECT_FALSE(animations.isTicking());

    const QImage first = shot();
    for (const double share : {0.25, 0.75}) EXPECT_GT(blueness(first, along(share)), 100) << share;
    advance(2.0);
    EXPECT_EQ(shot(), first);

    setReduceMotion(false);  // moves on from where the cycle is now
    EXPECT_TRUE(border->isMoving());
    // The reference began 2.0 s ago, when loading was set, so a match shows that standing still
    // did not restart the cycle.
    const CardLoadingTrace reference{3.2, std::nullopt, clock.continuousNow() - seconds(2.0), false};
    EXPECT_NEAR(border->currentFrame()->head, reference.frame(clock.continuousNow()).head, 1e-9);
}

TEST_F(CardLoadingBorderTest, AnInactiveWindowFreezesTheLineUntilItIsActiveAgain) {
    QWidget other;
    other.show();
    ASSERT_TRUE(activate(card));
    border->setLoading(true);
    advance(1.0);

    ASSERT_TRUE(activate(other));
    EXPECT_FALSE(border->isMoving());
    const double frozen = border->currentFrame()->head;
    advance(0.5);
    EXPECT_EQ(border->currentFrame()->head, frozen);

    ASSERT_TRUE(activate(card));  // resumes from the present: 1.5 s into the cycle
    EXPECT_TRUE(border->isMoving());
    // 1.0 s of movement and 0.5 s frozen: the frozen time counts towards the cycle, so the head
    // jumps ahead on return.
    const CardLoadingTrace reference{3.2, std::nullopt, clock.continuousNow() - seconds(1.5), false};
    EXPECT_NEAR(border->currentFrame()->head, reference.frame(clock.continuousNow()).head, 1e-9);
}

TEST_F(CardLoadingBorderTest, CoversTheCardWithoutTakingClicksOrBeingRead) {
    card.resize(300, 40);
    QApplication::processEvents();
    EXPECT_EQ(border->geometry(), card.rect());
    // A radius of 80 does not fit a card 40 high, so it is cut to what the outline's rectangle
    // allows.
    EXPECT_EQ(CardPerimeter(80).radius(border->outlineRect()), 19.0);
    EXPECT_TRUE(border->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(border->focusPolicy(), Qt::NoFocus);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(border);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().invisible);
}

}  // namespace
}  // namespace rizi::ui_kit
