/*
 * Drives the closing doors over a real main window and checks what they cover, which input they
 * hold back and how they move. The fixture builds a window whose controls count what reaches them,
 * then each test raises flags on the overlay and advances a fake clock. The overlay turns the
 * flags into a view laid over the whole window, and the tests read that view's frame values and
 * compare them with easing curves or with pixels of the window. Content in a colour of its own
 * makes it plain in a picture where the doors are not.
 */
#include "vault/views/vault_door_overlay.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "rendering.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "vault/views/vault_card.hpp"

namespace rizi::vault {
namespace {

using Flags = VaultDoorWindowOverlay::Flags;
using testing::near;
using testing::renderToPng;

// What lies beneath the doors: a solid colour no door picture uses.
const QColor kContent(255, 0, 255);

// A main window as the program has one: a menu with a shortcut, a toolbar, and content with a
// button and a slider. It counts what reaches them.
class DoorOverlayTest : public ::testing::Test {
protected:
    DoorOverlayTest() {
        clock.drive(executor);
        window.resize(1000, 720);
        QAction* find = window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Find"));
        // The shortcut has no button in the window to click, so it shows whether keys get past the
        // doors as well.
        find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        QObject::connect(find, &QAction::triggered, [this] { ++shortcuts; });
        toolbar = window.addToolBar(QStringLiteral("Toolbar"));
        QObject::connect(toolbar->addAction(QStringLiteral("Settings")), &QAction::triggered,
                         [this] { ++toolbarClicks; });
        content = new QWidget(&window);
        // The fill is needed for the palette colour to be painted across the whole content, as the
        // pixel checks expect.
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, kContent);
        content->setPalette(palette);
        auto* layout = new QVBoxLayout(content);
        button = new QPushButton(QStringLiteral("Press"), content);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        slider = new QSlider(Qt::Horizontal, content);
        // Both controls sit at the top left, which leaves plain content colour near the bottom,
        // where the tests sample at y = 700 of 720.
        layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(slider, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        window.setCentralWidget(content);
        window.show();
        window.activateWindow();
        // Activation arrives through events, and Qt runs the shortcut only in an active window.
        // The limit of 100 turns keeps the loop from hanging where the window is not activated.
        for (int turn = 0; turn < 100 && !window.isActiveWindow(); ++turn) QApplication::processEvents();
        overlay = new VaultDoorWindowOverlay(animations, *content);
    }
    ~DoorOverlayTest() override { ui_kit::setReduceMotion(false); }

    void advance(double s) {
        // Time first, then the executor, so that the animations run at the new time.
        clock.advance(seconds(s));
        executor.runUntilIdle();
    }
    // Hands the flags over and lets pending events run, so layout and visibility are current when
    // the test looks. It does not move the animation clock.
    void show(const Flags& flags, ui_kit::ColorScheme scheme = ui_kit::ColorScheme::light) {
        overlay->update(flags, scheme);
        QApplication::processEvents();
    }
    // The tests index this image with window coordinates, which match its pixels at a device pixel
    // ratio of 1.
    [[nodiscard]] QImage shot() { return window.grab().toImage(); }
    [[nodiscard]] QPoint inWindow(QWidget& widget) const { return widget.mapTo(&window, widget.rect().center()); }
    // Everything a person can do to the window's controls, through real input.
    void pressEverything() {
        // This click is delivered straight to the button. The next one goes to the native window
        // at the same spot and reaches the button only if nothing lies on top.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inWindow(*button));
        QTest::mouseClick(toolbar->widgetForAction(toolbar->actions().first()), Qt::LeftButton);
        button->setFocus();
        // Space presses a focused button, which makes the third way to click it.
        QTest::keyClick(button, Qt::Key_Space);
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        // One wheel notch upwards over the slider's middle. A new slider stands at its minimum of
        // 0, so a notch downwards would change nothing and prove nothing.
        const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
        QWheelEvent wheel(at, slider->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        QApplication::processEvents();
    }

    ManualExecutor executor;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, executor};
    // Declared after the animation clock, so it is destroyed first and takes the content and the
    // overlay with it while the clock still exists.
    QMainWindow window;
    QToolBar* toolbar = nullptr;
    QWidget* content = nullptr;
    QPushButton* button = nullptr;
    QSlider* slider = nullptr;
    VaultDoorWindowOverlay* overlay = nullptr;  // owned by the content
    int clicks = 0;
    int toolbarClicks = 0;
    int shortcuts = 0;
};

TEST_F(DoorOverlayTest, WhileActiveTheDoorsCoverTheWholeWindowAndNothingBeneathTakesInput) {
    show({.active = true});
    auto* doors = overlay->hostingView();
    ASSERT_NE(doors, nullptr);
    EXPECT_EQ(doors->geometry(), window.rect());
    EXPECT_EQ(doors->accessibleName(), QStringLiteral("Locking notebook"));
    // The menu bar's and the toolbar's rows are covered too.
    for (QWidget* row :
         {static_cast<QWidget*>(window.menuBar()), static_cast<QWidget*>(toolbar), static_cast<QWidget*>(button)}) {
        // Covering is checked by asking the window which child lies at the middle of each control.
        EXPECT_EQ(window.childAt(inWindow(*row)), doors) << row->metaObject()->className();
    }

    const int sliderValue = slider->value();
    pressEverything();
    // Some of the input was sent directly to the controls, so covering them is not enough: the
    // overlay has to stop those events too.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(toolbarClicks, 0);
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(slider->value(), sliderValue);

    // Another window of the program (an alert, say) still works.
    QPushButton other(QStringLiteral("OK"));
    int otherClicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++otherClicks; });
    other.show();
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_EQ(otherClicks, 1);
    other.hide();
    // The other window may have taken the activation, and the shortcut counted below needs this
    // window active again.
    window.activateWindow();
    for (int turn = 0; turn < 100 && !window.isActiveWindow(); ++turn) QApplication::processEvents();

    // Inactive: taken away at once, and the window works again.
    show({.active = false, .closed = true});
    EXPECT_EQ(overlay->hostingView(), nullptr);
    pressEverything();
    // Three clicks: one on the button itself, one through the window and one from the space key.
    // All three were held back before, so the counts start from 0.
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(toolbarClicks, 1);
    EXPECT_EQ(shortcuts, 1);
    EXPECT_NE(slider->value(), sliderValue);
}

TEST_F(DoorOverlayTest, AnUpdateInPlaceKeepsTheDoorsAndAMoveToAnotherWindowTakesThemAlong) {
    show({.active = true});
    auto* doors = overlay->hostingView();
    show({.active = true, .closed = true});
    // The same view must remain, since a new one would begin without the progress of the animation
    // under way.
    EXPECT_EQ(overlay->hostingView(), doors);

    QMainWindow second;
    second.resize(800, 600);
    second.show();
    content->setParent(&second);
    QApplication::processEvents();
    ASSERT_NE(overlay->hostingView(), nullptr);
    // The view is a child of the window, not of the content, so it can cover the window's full
    // area. It therefore has to be moved when the content changes windows.
    EXPECT_EQ(overlay->hostingView()->parentWidget(), &second);
    EXPECT_EQ(overlay->hostingView()->geometry(), second.rect());
    content->setParent(&window);  // back before the second window goes
}

TEST_F(DoorOverlayTest, TheHalvesSlideShutAlongTheClosingCurve) {
    const ui_kit::CubicBezier curve(0.65, 0, 0.25, 1);
    show({.active = true});
    auto* doors = overlay->hostingView();
    // An offset of 1 puts the doors fully outside, 0 shuts them.
    EXPECT_EQ(doors->frame().doorOffset, 1);
    EXPECT_EQ(shot().pixelColor(500, 360), kContent) << "the doors wait outside the window";

    show({.active = true, .closed = true});
    double elapsed = 0;
    // The steps add up to 0.85 seconds, the length of the closing. After the second one, 0.3 /
    // 0.85, about 0.35, goes into the curve.
    for (const double step : {0.1, 0.2, 0.2, 0.2, 0.15}) {
        advance(step);
        elapsed += step;
        const double closed = curve.value(elapsed / 0.85);
        EXPECT_NEAR(doors->progress().closed, closed, 1e-6) << elapsed;
        EXPECT_NEAR(doors->frame().doorOffset, 1 - closed, 1e-6) << elapsed;
        EXPECT_EQ(doors->frame().doorsOpacity, 1) << elapsed;
        // The left door's inner edge is where the curve says; the content shows past it.
        const int edge = static_cast<int>(500.5 - (1 - closed) * 500);
        // Each door is 500 wide: closed 0 gives an edge of 0, 0.5 gives 250 and 1 gives 500. Near
        // either end the samples 3 pixels to each side would leave the window or come close to the
        // other door, so those steps are skipped.
        if (edge > 4 && edge < 480) {
            const QImage image = shot();
            EXPECT_FALSE(near(image.pixelColor(edge - 3, 700), kContent)) << elapsed;
            EXPECT_TRUE(near(image.pixelColor(edge + 3, 700), kContent)) << elapsed;
        }
    }
    EXPECT_EQ(doors->progress().closed, 1);
    // A little time past the end, so the clock can notice that nothing moves any more.
    advance(0.02);
    EXPECT_FALSE(animations.isTicking()) << "at rest, nothing asks for frames";
    const QImage closed = shot();
    for (const int x : {5, 495, 505, 995}) EXPECT_FALSE(near(closed.pixelColor(x, 700), kContent)) << x;
}

TEST_F(DoorOverlayTest, WithReducedMotionTheDoorsFadeInWhereTheyClose) {
    // Set before the doors are first shown, so they start out transparent in their closed place
    // instead of outside the window.
    ui_kit::setReduceMotion(true);
    show({.active = true});
    auto* doors = overlay->hostingView();
    EXPECT_EQ(doors->frame().doorsOpacity, 0);
    EXPECT_EQ(shot().pixelColor(20, 700), kContent);

    show({.active = true, .closed = true});
    const auto easeOut = ui_kit::CubicBezier::easeOut();
    // Each round adds 0.06 seconds, and the loop value is the total so far. Of the fade's 0.18
    // seconds that is one third, then two thirds; the step after the loop completes it.
    for (const double at : {0.06, 0.12}) {
        advance(0.06);
        EXPECT_NEAR(doors->frame().doorsOpacity, easeOut.value(at / 0.18), 1e-6) << at;
        EXPECT_EQ(doors->frame().doorOffset, 0) << at;
    }
    advance(0.06);
    EXPECT_EQ(doors->frame().doorsOpacity, 1);
    EXPECT_FALSE(near(shot().pixelColor(20, 700), kContent));

    show({.active = true, .closed = true, .showsLock = true});
    EXPECT_EQ(doors->frame().lockScale, 1) << "the lock does not grow";
}

TEST_F(DoorOverlayTest, TheLockShowsThenTheCardOpensAndTheArtworkFades) {
    show({.active = true, .closed = true});
    auto* doors = overlay->hostingView();
    // Longer than the 0.85 seconds of closing, so the doors are at rest before the card is
    // examined.
    advance(0.9);
    const auto layout = doors->layout();
    EXPECT_EQ(layout.card.width, measuredCardSize().width());
    EXPECT_EQ(layout.card.height, measuredCardSize().height());
    // In the card, clear of the lock: the plate in the window colour, not the content.
    const QPoint inCard(static_cast<int>(layout.card.x + 24), static_cast<int>(layout.card.midY()));
    const QColor plate = ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(ui_kit::ColorScheme::light));
    EXPECT_TRUE(near(shot().pixelColor(inCard), plate)) << testing::describe(shot().pixelColor(inCard));

    show({.active = true, .closed = true, .showsLock = true});
    // Half of the lock's fade, which thus lasts 0.22 seconds.
    advance(0.11);
    EXPECT_NEAR(doors->frame().lockOpacity, ui_kit::CubicBezier::easeOut().value(0.5), 1e-6);
    EXPECT_GT(doors->frame().lockScale, ClosingDoorsMotion::hiddenLockScale);
    advance(0.4);
    EXPECT_EQ(doors->frame().lockOpacity, 1);
    // The opacity has to be exactly 1 by now, while the scale is given a tolerance of 0.01.
    EXPECT_NEAR(doors->frame().lockScale, 1, 0.01);
    EXPECT_EQ(doors->frame().lockCentering, 1);

    show({.active = true, .closed = true, .revealsCard = true, .showsLock = true});
    // No time was advanced since the flag was raised, so the opening appears at once and not as a
    // fade.
    EXPECT_TRUE(near(shot().pixelColor(inCard), kContent)) << "the opening shows the lock screen's card beneath";
    show({.active = true, .closed = true, .fading = true, .revealsCard = true, .showsLock = true});
    // Half of a fade of 0.7 seconds. The ease-in-out curve is symmetric, so half the time gives a
    // value of 0.5, both for the doors' opacity and for the lock on its way from the centre.
    advance(0.35);
    EXPECT_NEAR(doors->frame().doorsOpacity, 0.5, 1e-6) << "half way through the ease-in-out";
    EXPECT_NEAR(doors->frame().lockCentering, 0.5, 1e-6);
    advance(0.35);
    EXPECT_EQ(doors->frame().doorsOpacity, 0);
    EXPECT_TRUE(near(shot().pixelColor(10, 700), kContent)) << "the artwork is gone";
    EXPECT_NE(overlay->hostingView(), nullptr) << "until the owner lowers the flags, input stays swallowed";
}

TEST_F(DoorOverlayTest, RendersHalfClosedAndClosedWithTheLockInBothSchemes) {
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        const std::string suffix = scheme == ui_kit::ColorScheme::light ? "-light" : "-dark";
        // The doors are first shown open, so that the next change has a start to animate from.
        show({.active = true}, scheme);
        show({.active = true, .closed = true}, scheme);
        // Half of the 0.85 seconds. The further 0.5 seconds go past the end of the closing.
        advance(0.425);
        const QImage half = renderToPng(window, "doors-half-closed" + suffix);
        EXPECT_TRUE(near(half.pixelColor(500, 700), kContent)) << "the middle is still open";
        EXPECT_FALSE(near(half.pixelColor(20, 700), kContent));
        advance(0.5);
        show({.active = true, .closed = true, .showsLock = true}, scheme);
        advance(0.6);
        const QImage locked = renderToPng(window, "doors-closed-lock" + suffix);
        // The lock, blue, where the card's middle is.
        const auto layout = overlay->hostingView()->layout();
        const QColor lock =
            locked.pixelColor(static_cast<int>(layout.card.midX()), static_cast<int>(layout.card.midY()) + 6);
        // Blue far above red rules out a neutral plate, where the two are close to each other.
        EXPECT_GT(lock.blue(), lock.red() + 80) << testing::describe(lock);
        // Takes the view away, so the next scheme begins with new doors that stand open.
        show({.active = false}, scheme);
    }
}

}  // namespace
}  // namespace rizi::vault
