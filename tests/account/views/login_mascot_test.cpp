/*
 * Checks the sign-in emblem by moving a fake clock by hand and reading the result back as frame
 * numbers, grabbed pixels and accessibility nodes. The fixture puts one mascot in a shown window;
 * a test sets a condition such as window activation, reduced motion or colour scheme, advances the
 * time where motion matters, and grabs the widget again. The motion tests first make the window
 * active, since the loop stands still in an inactive one. Reduced motion is set through a free
 * function and so outlives a fixture.
 */
#include "account/views/login_mascot.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QImage>

#include <algorithm>
#include <cstdlib>

#include "ui_kit/views/card_loading_border.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::account {
namespace {

using ui_kit::ColorScheme;

// Activation comes through the event loop, so up to 100 rounds are processed before giving up. The
// window has to be shown first. Callers assert the result, because without activation the playing
// checks would mean nothing.
bool activate(QWidget& window) {
    window.activateWindow();
    for (int i = 0; i < 100 && !window.isActiveWindow(); ++i) QApplication::processEvents();
    return window.isActiveWindow();
}

// Alpha is ignored. (10, 20, 30) against (12, 50, 29) gives gaps of 2, 30 and 1, so the result is
// 30.
int largestChannelGap(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The closest any pixel within `reach` of (x, y) comes to `color`.
int closest(const QImage& image, int x, int y, const QColor& color, int reach = 1) {
    // 255 is the largest gap possible, so the first pixel read can only lower it or leave it. The
    // default reach of 1 searches a 3 by 3 block, which must lie inside the image; a reach of 0
    // tests the one pixel.
    int best = 255;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx)
            best = std::min(best, largestChannelGap(image.pixelColor(x + dx, y + dy), color));
    }
    return best;
}

class LoginMascotTest : public ::testing::Test {
protected:
    LoginMascotTest() {
        clock.drive(executor);
        window.resize(300, 260);
        window.show();
    }
    // Turns the setting back off even when a test stops at a failed assertion; otherwise the next
    // mascot would start as a still picture.
    ~LoginMascotTest() override { ui_kit::setReduceMotion(false); }

    void advance(double s) { clock.advance(seconds(s)); }
    [[nodiscard]] QImage shot() { return mascot->grab().toImage(); }

    ManualExecutor executor;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, executor};
    QWidget window;
    // Declared after the clock and the window because its initialiser uses both. The window is
    // destroyed before `animations`, so the mascot goes while its animation clock still exists.
    LoginMascot* mascot = new LoginMascot(animations, &window);  // owned by the window
};

TEST_F(LoginMascotTest, LoopsWhileTheWindowIsActiveAndHoldsItsFrameWhileItIsNot) {
    ASSERT_TRUE(activate(window));
    ASSERT_NE(mascot->video(), nullptr);
    EXPECT_EQ(mascot->video()->frameCount(), 60);
    EXPECT_TRUE(mascot->video()->isPlaying());
    const QImage first = shot();

    // The loop runs forward and then backward, 5 s in all, and the expected frames fit 24 a
    // second: 1.02 × 24 = 24.48 gives frame 24. At 3.52 s there are 1.48 s left to the start, and
    // 1.48 × 24 = 35.52 gives frame 35.
    advance(1.02);
    EXPECT_EQ(mascot->video()->currentFrame(), 24);
    EXPECT_NE(shot(), first) << "the mascot moves";
    advance(2.5);  // 3.52 s: on the way back
    EXPECT_EQ(mascot->video()->currentFrame(), 35);

    QWidget other;
    other.show();
    ASSERT_TRUE(activate(other));
    EXPECT_FALSE(mascot->video()->isPlaying());
    EXPECT_FALSE(animations.isTicking());
    const QImage held = shot();
    // These 3 s must not count towards the loop. The later half second therefore leads to 3.52 +
    // 0.5 = 4.02 s and frame 23, not to 7.02 s.
    advance(3.0);
    EXPECT_EQ(mascot->video()->currentFrame(), 35);
    EXPECT_EQ(shot(), held);

    ASSERT_TRUE(activate(window));  // resumes from the same frame
    EXPECT_EQ(mascot->video()->currentFrame(), 35);
    advance(0.5);  // 4.02 s of loop: 0.98 s from the start on the way back
    EXPECT_EQ(mascot->video()->currentFrame(), 23);
}

TEST_F(LoginMascotTest, ReducedMotionShowsTheStillPictureAndAsksForNoFrames) {
    ASSERT_TRUE(activate(window));
    ui_kit::setReduceMotion(true);
    EXPECT_TRUE(mascot->showsStill());
    // The video disappears while motion is reduced, so a pointer from `video()` must be fetched
    // again after the setting changes.
    EXPECT_EQ(mascot->video(), nullptr);
    EXPECT_FALSE(animations.isTicking());
    const QImage still = shot();
    advance(2.0);
    EXPECT_EQ(shot(), still);

    ui_kit::setReduceMotion(false);  // a fresh loop
    ASSERT_NE(mascot->video(), nullptr);
    EXPECT_EQ(mascot->video()->currentFrame(), 0);
    EXPECT_TRUE(mascot->video()->isPlaying());
    EXPECT_NE(shot(), still);
}

TEST_F(LoginMascotTest, DiscTextsAndDashInTheSchemesColours) {
    struct Case {
        ColorScheme scheme;
        QColor accent;
        QColor fill;
    };
    const Case cases[] = {
        {ColorScheme::light, QColor::fromRgbF(0.15f, 0.15f, 0.15f), QColor(231, 213, 202)},
        {ColorScheme::dark, QColor::fromRgbF(0.87f, 0.63f, 0.39f),
         ui_kit::toQColor(ui_kit::systemWindowBackground(ColorScheme::dark))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme == ColorScheme::light ? "light" : "dark");
        mascot->setColorScheme(c.scheme);
        const QImage image = shot();
        ASSERT_EQ(image.size(), QSize(260, 228));
        // Inside the disc, left of the mascot: the fill under a 0.035 black shade.
        const QColor shaded(std::lround(c.fill.red() * 0.965), std::lround(c.fill.green() * 0.965),
                            std::lround(c.fill.blue() * 0.965));
        // The point is 12 pixels inside the disc's left edge at x 50. In light the expected red is
        // 231 × 0.965 = 222.9, rounded to 223.
        EXPECT_LE(largestChannelGap(image.pixelColor(62, 114), shaded), 2);
        // The 1-point border just inside the disc's edge (centre 130, 114, radius 80).
        EXPECT_LE(closest(image, 50, 114, c.accent, 0), 12);
        // A disc 160 wide that starts at x 50 has its last pixel at 209, not 210.
        EXPECT_LE(closest(image, 209, 114, c.accent, 0), 12);
        // The name at the top of the circle (its letters reach the top point), the dash at its
        // bottom, and nothing of the caption in the gap either side of the dash.
        int darkest = 255;
        // With a reach of 3 the search covers rows 13 to 19. One pixel near the accent is enough,
        // as smoothed letter edges blend with what lies behind them.
        for (int x = 100; x <= 160; ++x) darkest = std::min(darkest, closest(image, x, 16, c.accent, 3));
        EXPECT_LE(darkest, 40);
        EXPECT_LE(closest(image, 130, 212, c.accent), 40);
        EXPECT_GT(closest(image, 118, 211, c.accent, 1), 60);
        EXPECT_GT(closest(image, 142, 211, c.accent, 1), 60);
    }
}

TEST_F(LoginMascotTest, OnlyTheTextsAreReadAndNothingTakesClicks) {
    mascot->setCheckingAuthentication(true);
    auto* trace = mascot->findChild<ui_kit::CardLoadingBorder*>();
    ASSERT_NE(trace, nullptr);
    EXPECT_TRUE(trace->isLoading());
    EXPECT_EQ(trace->size(), QSize(160, 160));
    EXPECT_EQ(trace->mapTo(mascot, QPoint(80, 80)), QPoint(130, 114)) << "around the disc";
    mascot->setCheckingAuthentication(false);
    EXPECT_FALSE(trace->isLoading());

    QStringList read;
    QList<QAccessible::Role> roles;
    QAccessibleInterface* emblem = QAccessible::queryAccessibleInterface(mascot);
    ASSERT_NE(emblem, nullptr);
    for (int index = 0; index < emblem->childCount(); ++index) {
        QAccessibleInterface* child = emblem->child(index);
        // Hidden children stay in the accessibility tree, so they are skipped here to leave what a
        // screen reader would announce, in its order.
        if (child == nullptr || child->state().invisible) continue;
        read << child->text(QAccessible::Name);
        roles << child->role();
    }
    EXPECT_EQ(read, (QStringList{QStringLiteral("Rizi Divirur"), QStringLiteral("Less admin — More presence")}));
    EXPECT_EQ(roles, (QList<QAccessible::Role>{QAccessible::Heading, QAccessible::StaticText}));

    EXPECT_TRUE(mascot->testAttribute(Qt::WA_TransparentForMouseEvents));
    // `childAt` passes over widgets that are transparent for mouse events, so even the disc's
    // centre yields no child.
    EXPECT_EQ(window.childAt(130, 114), nullptr);
}

}  // namespace
}  // namespace rizi::account
