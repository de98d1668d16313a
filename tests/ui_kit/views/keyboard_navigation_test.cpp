/*
 * Sends key presses and clicks to real windows and checks where the keyboard focus goes, when a
 * focus ring is drawn and which button Return presses. The fixture installs the navigation before
 * a window is made, and each test shows and activates its window before relying on focus. Rings
 * depend on how the person last acted: a key brings them out, a click puts them away. Default
 * buttons are set on a container, and Return is tried from inside and outside it. The last test
 * opens and closes a sheet and follows the focus into it and back.
 */
#include "ui_kit/views/keyboard_navigation.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "support/widget_input.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/document_action_style.hpp"
#include "ui_kit/views/focus_ring.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/sidebar_action_button.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::ui_kit {
namespace {

using rizi::testing::click;
using rizi::testing::pressKey;

// Handling one event can post others, so a single round may leave focus or ring updates waiting.
void settle() {
    for (int round = 0; round < 4; ++round) QApplication::processEvents();
}

// Focus needs an active window, and activation comes through the event loop; the wait gives up
// after 100 rounds, so a window that never becomes active shows up in the caller's checks.
void showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    for (int turn = 0; turn < 100 && !window.isActiveWindow(); ++turn) QApplication::processEvents();
    settle();
}

// Sends the press alone, with no release, so whatever a test sees afterwards was done on the way
// down. The repeat flag marks the event as one from a key being held.
void pressKeyWith(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(&widget, &press);
}

// Tab from wherever the keyboard is, as a person presses it.
QWidget* tab(QWidget& window) {
    // With no focus anywhere the key goes to the window, so the first Tab also has a receiver. The
    // result may be null if nothing took the focus.
    QWidget* focused = QApplication::focusWidget();
    pressKey(focused != nullptr ? *focused : window, Qt::Key_Tab);
    settle();
    return QApplication::focusWidget();
}

// Alpha is set to 1 whatever the colour holds, so the contrast is worked out between opaque
// colours.
Rgba toRgba(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF(), 1.0};
}

// Pixels of `first` and `second` whose channels differ by more than `tolerance` in all.
int differingPixels(const QImage& first, const QImage& second, int tolerance = 24) {
    // The three channel differences are added before comparing: 8 in each makes 24 and is not
    // counted, 9, 8 and 8 make 25 and are. The loops follow the first image's size, so the second
    // must be at least as large.
    int count = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QColor a = first.pixelColor(x, y);
            const QColor b = second.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) >
                tolerance) {
                ++count;
            }
        }
    }
    return count;
}

class KeyboardNavigationTest : public ::testing::Test {
protected:
    KeyboardNavigationTest() {
        KeyboardNavigation::install();
        clock.drive(executor);
    }

    ManualExecutor executor;
    FakeClock clock;
    AnimationClock animations{clock, executor};
};

// A form of the kit's controls: a plain and a prominent document button, a sidebar action, a
// field, and a container that takes the keyboard (as a cover does) but is no control.
struct Form {
    // The widgets are created in the order they stand in the column, and Qt's Tab order follows
    // creation. Making one earlier or later would change the sequence that the ring test expects.
    explicit Form(AnimationClock& animations, ColorScheme scheme) {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        plain = new DocumentActionButton(animations, QStringLiteral("Review"), false, &window);
        prominent = new DocumentActionButton(animations, QStringLiteral("Accept"), true, &window);
        sidebar = new SidebarActionButton(QStringLiteral("New Session"), false, &window);
        field = new QLineEdit(&window);
        container = new QWidget(&window);
        // Lets Tab stop here as it does at a control, so that a missing ring is due to what the
        // widget is and not to it being skipped.
        container->setFocusPolicy(Qt::StrongFocus);
        container->setFixedHeight(30);
        // The casts give the list a single element type; the pointers' own classes differ.
        for (QWidget* widget : {static_cast<QWidget*>(plain), static_cast<QWidget*>(prominent),
                                static_cast<QWidget*>(sidebar), static_cast<QWidget*>(field), container}) {
            column->addWidget(widget, 0, Qt::AlignLeft);
        }
        plain->setColorScheme(scheme);
        prominent->setColorScheme(scheme);
        applyWarmAppearance(window, scheme);
        window.resize(320, 320);
    }
    // Owns the widgets below as its children, so they need no deletion of their own.
    QWidget window;
    DocumentActionButton* plain;
    DocumentActionButton* prominent;
    SidebarActionButton* sidebar;
    QLineEdit* field;
    QWidget* container;
};

TEST_F(KeyboardNavigationTest, TheControlWithTheKeyboardWearsARingWhileThePersonUsesTheKeys) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::light ? "light" : "dark");
        Form form(animations, scheme);
        showActive(form.window);
        form.plain->setFocus(Qt::OtherFocusReason);
        settle();
        // Taken before any key is pressed, with the first button focused. It serves as the picture
        // without a ring around the prominent button.
        const QImage before = form.window.grab().toImage();

        // Tab goes through the controls in their order; each wears the ring, a container none.
        QWidget* expected[] = {form.prominent, form.sidebar, form.field, form.container, form.plain};
        // Starts one past the focused plain button and ends by wrapping round to it, five Tabs for
        // five stops. The container is a stop as well, but its ring must be hidden.
        for (QWidget* control : expected) {
            ASSERT_EQ(tab(form.window), control);
            FocusRing* ring = KeyboardNavigation::focusRing(form.window);
            ASSERT_NE(ring, nullptr);
            EXPECT_EQ(ring->isShown(), control != form.container) << control->metaObject()->className();
            // A hidden ring has no target or rectangle worth comparing, so the container's turn
            // ends here.
            if (!ring->isShown()) continue;
            EXPECT_EQ(ring->target(), control);
            // Around the control's own edge, outside it, with room to spare inside the ring's widget.
            const QRectF drawn = ring->ringRect()->translated(control->mapTo(&form.window, QPointF(0, 0)));
            // The control's outline and the ring's rectangle are both in the control's
            // coordinates, while the ring widget's geometry is in its parent's. Each is moved into
            // the window's coordinates, or the containment checks would compare different origins.
            const QRectF edge = focusOutlineOf(*control)->rect.translated(control->mapTo(&form.window, QPointF(0, 0)));
            EXPECT_TRUE(drawn.contains(edge));
            EXPECT_TRUE(QRectF(ring->geometry())
                            .translated(ring->parentWidget()->mapTo(&form.window, QPointF(0, 0)))
                            .contains(drawn));
            EXPECT_GE(contrastRatio(toRgba(ring->color()), toRgba(form.window.palette().color(QPalette::Window))), 3.0);
        }

        // The prominent button, filled with the accent, shows its ring apart from its fill.
        ASSERT_EQ(tab(form.window), form.prominent);
        const QImage ringed = form.window.grab().toImage();
        // Five pixels on each side take in the ring but not the neighbours, which the column keeps
        // 16 away. More changed pixels than the button is wide is more than one thin line along a
        // single edge could give.
        const QRect around = form.prominent->geometry().adjusted(-5, -5, 5, 5);
        EXPECT_GT(differingPixels(ringed.copy(around), before.copy(around)), form.prominent->width())
            << "the ring is drawn";
        // Inside its rounded shape (clear of the corners, where the ring follows the curve).
        const QRect inside = form.prominent->geometry().adjusted(12, 1, -12, -1);
        // Even one pixel over the tolerance fails, so a ring painted over the fill would be
        // caught.
        EXPECT_EQ(differingPixels(ringed.copy(inside), before.copy(inside)), 0) << "the button is drawn as before";

        // A click puts the rings away, the next key brings them back.
        click(*form.sidebar);
        settle();
        EXPECT_FALSE(KeyboardNavigation::showsFocusRings(form.window));
        EXPECT_FALSE(KeyboardNavigation::focusRing(form.window)->isShown());
        // Shift types nothing and moves no focus, so the ring can only come back because a key was
        // used.
        pressKey(*form.field, Qt::Key_Shift);
        settle();
        EXPECT_TRUE(KeyboardNavigation::focusRing(form.window)->isShown());
    }
}

TEST_F(KeyboardNavigationTest, ReturnAndEnterPressTheFocusedButtonOrTheDefaultOne) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new QWidget(&window);
    auto* cardLayout = new QHBoxLayout(card);
    auto* field = new QLineEdit(card);
    auto* other = new DocumentActionButton(animations, QStringLiteral("Sign Out"), false, card);
    auto* primary = new DocumentActionButton(animations, QStringLiteral("Unlock"), true, card);
    cardLayout->addWidget(field);
    cardLayout->addWidget(other);
    cardLayout->addWidget(primary);
    auto* outside = new QLineEdit(&window);
    layout->addWidget(card);
    layout->addWidget(outside);
    // Set on the card and not on the window, which is why Return in the outer field presses
    // nothing. The lookup from the window below still finds it.
    setDefaultButton(*card, primary);
    int primaryPresses = 0;
    int otherPresses = 0;
    QObject::connect(primary, &QAbstractButton::clicked, [&] { ++primaryPresses; });
    QObject::connect(other, &QAbstractButton::clicked, [&] { ++otherPresses; });
    showActive(window);
    EXPECT_EQ(shownDefaultButton(window), primary);

    // The last two numbers are the clicks expected on the default button and on the other one, so
    // a Return that pressed both, or the wrong one, would fail.
    struct Case {
        const char* what;
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int primary;
        int other;
    };
    const Case cases[] = {
        {"Return on a focused button", other, Qt::Key_Return, Qt::NoModifier, false, 0, 1},
        {"Enter on the keypad", other, Qt::Key_Enter, Qt::KeypadModifier, false, 0, 1},
        {"a held Return presses once", other, Qt::Key_Return, Qt::NoModifier, true, 0, 0},
        {"Return with a modifier is not a press", other, Qt::Key_Return, Qt::ControlModifier, false, 0, 0},
        {"Return in the card's field", field, Qt::Key_Return, Qt::NoModifier, false, 1, 0},
        {"Return on the default itself", primary, Qt::Key_Return, Qt::NoModifier, false, 1, 0},
        {"Return outside the card", outside, Qt::Key_Return, Qt::NoModifier, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counters start again for each case, because the expected numbers are per key press
        // and not running totals. For Return on the default button itself, 1 also rules out a
        // double press, once as the focused button and once as the default.
        primaryPresses = otherPresses = 0;
        c.focus->setFocus(Qt::OtherFocusReason);
        pressKeyWith(*c.focus, c.key, c.modifiers, c.autoRepeat);
        EXPECT_EQ(primaryPresses, c.primary);
        EXPECT_EQ(otherPresses, c.other);
    }

    // A default button that is off takes nothing.
    primary->setEnabled(false);
    primaryPresses = 0;
    field->setFocus(Qt::OtherFocusReason);
    // The field had pressed the default button before, so the only difference now is that the
    // button is disabled.
    pressKeyWith(*field, Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(primaryPresses, 0);
}

TEST_F(KeyboardNavigationTest, ADefaultButtonNotReadyTakesTheKeyboardOnceItIsUnlessThePersonMovedIt) {
    for (const bool comingIn : {false, true}) {
        // Two reasons for not being ready, each with and without a key press in between, make four
        // runs, each with a fresh window so that no waiting request carries over.
        for (const bool personActs : {false, true}) {
            SCOPED_TRACE(std::string(comingIn ? "its card comes in later" : "it is off for now") +
                         (personActs ? ", the person presses a key meanwhile" : ", nobody moves the keyboard"));
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            auto* elsewhere = new DocumentActionButton(animations, QStringLiteral("Settings"), false, &window);
            // The card stands in a holder that comes in later (as a screen's content fades in).
            auto* holder = new QWidget(&window);
            auto* card = new QWidget(holder);
            auto* primary = new DocumentActionButton(animations, QStringLiteral("Continue"), true, card);
            layout->addWidget(elsewhere);
            layout->addWidget(holder);
            setDefaultButton(*card, primary);
            showActive(window);
            // Puts the focus on a known widget before the request, so that it is clear whether it
            // moved.
            elsewhere->setFocus(Qt::OtherFocusReason);
            // Hiding the holder hides the default button without touching the button or its card,
            // so becoming ready has to be noticed through an ancestor. In the other case the
            // button itself is switched off.
            if (comingIn) holder->hide();
            if (!comingIn) primary->setEnabled(false);

            // True means that there is a default button to wait for, not that it has the focus
            // already; the next check shows that the focus has not moved.
            EXPECT_TRUE(focusDefaultButton(window));
            EXPECT_TRUE(elsewhere->hasFocus()) << "it cannot take it yet";
            // Shift leaves the focus where it is, yet it counts as the person acting and cancels
            // the waiting request.
            if (personActs) pressKey(*elsewhere, Qt::Key_Shift);
            if (comingIn) holder->show();
            if (!comingIn) primary->setEnabled(true);
            // Gives the window the chance to hand over the focus after the button became ready,
            // and equally to show that it does not after a key press.
            settle();
            EXPECT_EQ(primary->hasFocus(), !personActs);
        }
    }
    QWidget bare;
    EXPECT_FALSE(focusDefaultButton(bare)) << "nothing to give it to";
}

TEST_F(KeyboardNavigationTest, TabReachesAToolbarsButtons) {
    QMainWindow window;
    auto* toolbar = window.addToolBar(QStringLiteral("Toolbar"));
    auto* back = toolbar->addAction(QStringLiteral("Back to locked notebook"));
    auto* central = new QLineEdit(&window);
    window.setCentralWidget(central);
    showActive(window);
    central->setFocus(Qt::OtherFocusReason);
    // The toolbar makes this button itself from the action, so it has to be looked up before focus
    // can be compared with it.
    auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(back));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(tab(window), button);
    EXPECT_EQ(KeyboardNavigation::focusRing(window)->target(), button);
    int presses = 0;
    // Counted on the action, so the key has to go through the button to what the button stands
    // for.
    QObject::connect(back, &QAction::triggered, [&] { ++presses; });
    pressKey(*button, Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "Back to locked notebook");
}

TEST_F(KeyboardNavigationTest, ASheetGivesTheKeyboardBackAndTakesReturnOnItsBackdrop) {
    QWidget host;
    host.resize(600, 400);
    auto* opener = new DocumentActionButton(animations, QStringLiteral("Terms of Service"), false, &host);
    auto* fallback = new DocumentActionButton(animations, QStringLiteral("Privacy Policy"), false, &host);
    fallback->move(0, 60);
    // Declared after the host, so it is destroyed before the window it covers.
    SheetOverlay overlay(host);
    auto* panel = new QWidget();
    panel->setAccessibleName(QStringLiteral("Terms of Service"));
    auto* column = new QVBoxLayout(panel);
    auto* done = new DocumentActionButton(animations, QStringLiteral("Done"), false, panel);
    column->addWidget(done);
    // The default belongs to the panel, but the backdrop case sends Return to the overlay around
    // it, so the overlay has to find it there.
    setDefaultButton(*panel, done);
    overlay.setPanel(panel, {300, 200});
    int dones = 0;
    // Closing is wired up by the test: the button dismisses the sheet itself, and for Escape the
    // overlay only sends a signal. The counter therefore tells the two ways of closing apart.
    QObject::connect(done, &QAbstractButton::clicked, [&] {
        ++dones;
        overlay.dismiss();
    });
    QObject::connect(&overlay, &SheetOverlay::escapePressed, [&] { overlay.dismiss(); });
    showActive(host);

    auto* sheet = QAccessible::queryAccessibleInterface(&overlay);
    // Asked before the sheet is presented; its name is the one given to the panel.
    EXPECT_EQ(sheet->role(), QAccessible::Dialog);
    EXPECT_EQ(sheet->text(QAccessible::Name), "Terms of Service");

    struct Case {
        const char* what;
        std::function<void()> close;
        int dones;
    };
    const Case cases[] = {
        {"Escape", [&] { pressKey(*QApplication::focusWidget(), Qt::Key_Escape); }, 0},
        {"Return on Done", [&] { pressKey(*done, Qt::Key_Return); }, 1},
        {"Return on the backdrop after a click there",
         [&] {
             overlay.setFocus(Qt::MouseFocusReason);  // as a click on the backdrop gives it
             pressKey(overlay, Qt::Key_Return);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dones = 0;
        // The opener must have the focus before the sheet is presented, because that is the widget
        // the sheet has to give it back to.
        opener->setFocus(Qt::OtherFocusReason);
        overlay.present(done);
        // Asserted, since a key sent to the focused widget would otherwise go to something outside
        // the sheet.
        ASSERT_TRUE(done->hasFocus());
        c.close();
        EXPECT_FALSE(overlay.isPresented());
        EXPECT_EQ(dones, c.dones);
        EXPECT_TRUE(opener->hasFocus()) << "back where it was";
    }

    // What had the keyboard went away meanwhile: the screen's first control takes it.
    opener->setFocus(Qt::OtherFocusReason);
    overlay.present(done);
    // Hidden only after the sheet has come up, so the widget to return to can no longer take the
    // focus when the sheet closes. The second button is the one left on the host that can.
    opener->hide();
    pressKey(*done, Qt::Key_Escape);
    EXPECT_TRUE(fallback->hasFocus());
}

}  // namespace
}  // namespace rizi::ui_kit
