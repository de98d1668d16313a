#pragma once

// The keyboard in every window of the program, installed once on the application:
// - the control that has the keyboard wears the focus ring (focus_ring.*) while the person works
//   with the keys: a key press shows rings in its window, a mouse press hides them, as desktops
//   do, so a click leaves no ring behind;
// - Return and Enter press the focused button, as Space does (a held key presses it once);
// - Tab reaches the buttons of a window's toolbars;
// - a card or a sheet names its default button (`setDefaultButton`): Return or Enter that reaches
//   it unused, from a field or a text in it, presses that button.
// Escape stays with each sheet's owner (`SheetOverlay` announces it); a sheet gives the keyboard
// back to the control that had it when it closes.

#include <QObject>
#include <QPointer>

#include <vector>

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace rizi::ui_kit {

class FocusRing;

class KeyboardNavigation final : public QObject {
    Q_OBJECT
public:
    // Installs it on the running application; later calls do nothing.
    static void install();

    // The ring of `window` (null until a control of it had the keyboard).
    [[nodiscard]] static FocusRing* focusRing(const QWidget& window);
    // Whether the rings show in `window`: its last input was a key.
    [[nodiscard]] static bool showsFocusRings(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardNavigation();
    void setShowsFocusRings(QWidget& window, bool shows);
    // The rings move once the change that asked for it is over: focus also moves while a window
    // hides or tears down its children, which must not be reparented under it then.
    void scheduleRings();
    void placeRings();
    void checkAwaited();
    // Runs `work` once after the event under way, however often it is asked for before then.
    void soon(bool& scheduled, void (KeyboardNavigation::*work)());
    friend bool focusDefaultButton(QWidget& scope);
    void awaitDefaultButton(QWidget& scope);

    std::vector<QPointer<FocusRing>> rings_;
    bool ringsScheduled_ = false;
    // A screen whose default button takes the keyboard once it is ready, unless the person
    // pressed a key or a mouse button since (`awaitedSince_` counts them).
    QPointer<QWidget> awaited_;
    quint64 awaitedSince_ = 0;
    bool awaitedCheckScheduled_ = false;
};

// Whether `event` is Return or Enter as a button takes it (no modifier but the keypad's).
[[nodiscard]] bool isActivationKey(const QKeyEvent& event);

// Return or Enter reaching `scope` without a control inside having used it presses `button`,
// while the button is shown and enabled. Null removes it.
void setDefaultButton(QWidget& scope, QAbstractButton* button);
// The default button of `scope` or of a descendant that is shown (or would be, with its window).
[[nodiscard]] QAbstractButton* shownDefaultButton(const QWidget& scope);
// Gives the keyboard to `scope`'s default button (the first that is shown and on; a sheet that is
// not up keeps its own). When none is ready yet (off, or its card still coming in) the first to
// be ready takes it then, unless the person pressed a key or a mouse button meanwhile. False when
// `scope` has no default button at all.
bool focusDefaultButton(QWidget& scope);
// The first control inside `scope` that Tab reaches.
[[nodiscard]] QWidget* firstControl(const QWidget& scope);

}  // namespace rizi::ui_kit
