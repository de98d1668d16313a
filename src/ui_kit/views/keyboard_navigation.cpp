#include "ui_kit/views/keyboard_navigation.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>

#include "ui_kit/views/focus_ring.hpp"
#include "ui_kit/views/sheet_overlay.hpp"

namespace rizi::ui_kit {
namespace {

constexpr char kShowsRingsProperty[] = "riziShowsFocusRings";

// A check box or a radio button leaves Return to the default button, as in any dialog.
bool pressesOnReturn(const QAbstractButton& button) {
    return qobject_cast<const QCheckBox*>(&button) == nullptr && qobject_cast<const QRadioButton*>(&button) == nullptr;
}

// Counts the person's key and button presses, so a later step can tell whether they moved the
// keyboard themselves in between (a window's own moves, on activation, do not count).
quint64 inputs = 0;

bool takesTab(const QWidget& widget) {
    return widget.isEnabled() && (widget.focusPolicy() & Qt::TabFocus) && widget.isVisibleTo(widget.window());
}

// Presses the button once for a key; a held key's repeats are used up without pressing again.
bool press(QAbstractButton& button, QKeyEvent& key) {
    if (!key.isAutoRepeat()) button.click();
    key.accept();
    return true;
}

class DefaultButtonFilter final : public QObject {
public:
    explicit DefaultButtonFilter(QWidget& scope) : QObject(&scope) { scope.installEventFilter(this); }

    QPointer<QAbstractButton> button;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto& key = *static_cast<QKeyEvent*>(event);
        if (!isActivationKey(key) || !button || !button->isEnabled() || !button->isVisible()) return false;
        return press(*button, key);
    }
};

// Whether a sheet that is not up lies between `widget` and `scope`: its default is the sheet's.
bool inClosedSheet(const QWidget& widget, const QWidget& scope) {
    for (const QWidget* step = &widget; step != nullptr && step != &scope; step = step->parentWidget()) {
        if (const auto* sheet = qobject_cast<const SheetOverlay*>(step); sheet != nullptr && !sheet->isPresented()) {
            return true;
        }
    }
    return false;
}

// The default buttons of `scope` and its descendants, but those of sheets that are not up.
std::vector<QAbstractButton*> defaultButtons(const QWidget& scope) {
    std::vector<QAbstractButton*> buttons;
    for (auto* object : scope.findChildren<QObject*>()) {
        auto* filter = dynamic_cast<DefaultButtonFilter*>(object);
        if (filter == nullptr || filter->button == nullptr) continue;
        if (!inClosedSheet(*static_cast<QWidget*>(filter->parent()), scope)) buttons.push_back(filter->button);
    }
    return buttons;
}

QAbstractButton* readyDefaultButton(const QWidget& scope) {
    for (QAbstractButton* button : defaultButtons(scope)) {
        if (takesTab(*button)) return button;
    }
    return nullptr;
}

QPointer<KeyboardNavigation>& installed() {
    static QPointer<KeyboardNavigation> navigation;
    return navigation;
}

}  // namespace

bool isActivationKey(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

KeyboardNavigation::KeyboardNavigation() : QObject(QApplication::instance()) {
    QApplication::instance()->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { scheduleRings(); });
}

void KeyboardNavigation::install() {
    if (!installed()) installed() = new KeyboardNavigation();
}

FocusRing* KeyboardNavigation::focusRing(const QWidget& window) {
    if (!installed()) return nullptr;
    for (const auto& ring : installed()->rings_) {
        if (ring && ring->window() == &window) return ring;
    }
    return nullptr;
}

bool KeyboardNavigation::showsFocusRings(const QWidget& window) {
    return window.window()->property(kShowsRingsProperty).toBool();
}

void KeyboardNavigation::setShowsFocusRings(QWidget& window, bool shows) {
    if (showsFocusRings(window) == shows) return;
    window.setProperty(kShowsRingsProperty, shows);
    scheduleRings();
}

void KeyboardNavigation::soon(bool& scheduled, void (KeyboardNavigation::*work)()) {
    if (scheduled) return;
    scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this, &scheduled, work] {
            scheduled = false;
            (this->*work)();
        },
        Qt::QueuedConnection);
}

void KeyboardNavigation::scheduleRings() {
    soon(ringsScheduled_, &KeyboardNavigation::placeRings);
}

void KeyboardNavigation::awaitDefaultButton(QWidget& scope) {
    awaited_ = &scope;
    awaitedSince_ = inputs;
}

void KeyboardNavigation::checkAwaited() {
    // The person went ahead of it: the keyboard stays where they put it.
    if (!awaited_ || inputs != awaitedSince_) {
        awaited_ = nullptr;
        return;
    }
    if (QAbstractButton* button = readyDefaultButton(*awaited_)) {
        awaited_ = nullptr;
        button->setFocus(Qt::OtherFocusReason);
    }
}

void KeyboardNavigation::placeRings() {
    std::erase_if(rings_, [](const QPointer<FocusRing>& ring) { return ring.isNull(); });
    QWidget* focused = QApplication::focusWidget();
    QWidget* window = focused != nullptr ? focused->window() : nullptr;
    const bool shows = window != nullptr && showsFocusRings(*window);
    if (shows && focusRing(*window) == nullptr) rings_.emplace_back(new FocusRing(*window));
    for (const auto& ring : rings_) ring->follow(shows && ring->window() == window ? focused : nullptr);
}

bool KeyboardNavigation::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget == nullptr) break;
            ++inputs;
            setShowsFocusRings(*widget->window(), true);
            auto& key = *static_cast<QKeyEvent*>(event);
            auto* button = qobject_cast<QAbstractButton*>(widget);
            // Only where the key lands first: a key passed up from a child is the child's.
            if (button != nullptr && isActivationKey(key) && button == QApplication::focusWidget() &&
                pressesOnReturn(*button) && button->isEnabled()) {
                return press(*button, key);
            }
            break;
        }
        case QEvent::Polish:
            // A toolbar's buttons take no keyboard by Qt's default; here Tab reaches them.
            if (auto* button = qobject_cast<QToolButton*>(watched);
                button != nullptr && qobject_cast<QToolBar*>(button->parentWidget()) != nullptr) {
                button->setFocusPolicy(Qt::TabFocus);
            }
            break;
        case QEvent::Show:
        case QEvent::EnabledChange:
            // Something in a screen that waits for its default button came in or on.
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget != nullptr && awaited_ && (widget == awaited_ || awaited_->isAncestorOf(widget))) {
                soon(awaitedCheckScheduled_, &KeyboardNavigation::checkAwaited);
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            ++inputs;
            if (auto* widget = qobject_cast<QWidget*>(watched)) setShowsFocusRings(*widget->window(), false);
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void setDefaultButton(QWidget& scope, QAbstractButton* button) {
    DefaultButtonFilter* filter = nullptr;
    for (auto* object : scope.findChildren<QObject*>(Qt::FindDirectChildrenOnly)) {
        if (auto* own = dynamic_cast<DefaultButtonFilter*>(object)) filter = own;
    }
    if (filter == nullptr) filter = new DefaultButtonFilter(scope);
    filter->button = button;
}

QAbstractButton* shownDefaultButton(const QWidget& scope) {
    for (QAbstractButton* button : defaultButtons(scope)) {
        if (button->isVisibleTo(button->window())) return button;
    }
    return nullptr;
}

bool focusDefaultButton(QWidget& scope) {
    if (QAbstractButton* button = readyDefaultButton(scope)) {
        button->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (defaultButtons(scope).empty()) return false;
    if (installed()) installed()->awaitDefaultButton(scope);
    return true;
}

QWidget* firstControl(const QWidget& scope) {
    for (QWidget* widget = scope.nextInFocusChain(); widget != nullptr && widget != &scope;
         widget = widget->nextInFocusChain()) {
        if (scope.isAncestorOf(widget) && takesTab(*widget)) return widget;
    }
    return nullptr;
}

}  // namespace rizi::ui_kit
