/*
 * Tells assistive technologies what the kit's widgets stand for, using marks kept as dynamic
 * properties on the widgets themselves. The public functions write the marks; kitInterface,
 * registered once as a QAccessible factory, reads the decoration and role marks when it is asked
 * for an interface and picks the class to make. Those two marks therefore have to be set before
 * the interface exists, while RoledWidget looks up the value and hidden marks at each query, so
 * they may change later.
 */
#include "ui_kit/views/decoration.hpp"

#include <QAbstractButton>
#include <QAccessibleWidget>

namespace rizi::ui_kit {
namespace {

constexpr char kDecorationProperty[] = "riziDecoration";
constexpr char kRoleProperty[] = "riziAccessibleRole";
constexpr char kValueProperty[] = "riziAccessibleValue";
constexpr char kHiddenProperty[] = "riziAccessibleHidden";

// A plain widget in its role, reading its value in words.
class RoledWidget final : public QAccessibleWidget {
public:
    RoledWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        // A value that was never set reads as an empty string.
        if (kind == QAccessible::Value) return widget()->property(kValueProperty).toString();
        return QAccessibleWidget::text(kind);
    }
    [[nodiscard]] QAccessible::State state() const override {
        auto state = QAccessibleWidget::state();
        // Only ever adds the flag, so a widget the base class already reports as invisible stays
        // so.
        if (widget()->property(kHiddenProperty).toBool()) state.invisible = true;
        return state;
    }
};

class HiddenDecoration final : public QAccessibleWidget {
public:
    explicit HiddenDecoration(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    [[nodiscard]] QAccessible::State state() const override {
        auto state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

// A button announced in another role (a tab, a destination): it reads its text, presses on the
// default action, and a checked one is the selected one.
class RoledButton final : public QAccessibleWidget {
public:
    RoledButton(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // A name found by the base class wins; the button's own text only fills in for a missing
        // one.
        if (kind == QAccessible::Name && text.isEmpty()) text = button().text();
        return text;
    }
    [[nodiscard]] QAccessible::State state() const override {
        auto state = QAccessibleWidget::state();
        state.selectable = button().isCheckable();
        state.selected = button().isChecked();
        return state;
    }
    [[nodiscard]] QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && button().isEnabled()) {
            // click() sends pressed, released and clicked, so the button's slots run as they do
            // for a mouse press.
            button().click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    // The cast holds because the constructor accepts nothing but a QAbstractButton.
    [[nodiscard]] QAbstractButton& button() const { return *static_cast<QAbstractButton*>(widget()); }
};

// The decoration mark is tested first and so wins over a role. Returning null leaves the widget to
// other factories and Qt's own interfaces.
QAccessibleInterface* kitInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    // QAccessible takes ownership of the interfaces its factories make.
    if (widget->property(kDecorationProperty).toBool()) return new HiddenDecoration(widget);
    const QVariant role = widget->property(kRoleProperty);
    // Tests for a missing property and not for 0, because 0 is itself a role (NoRole).
    if (!role.isValid()) return nullptr;
    const auto announced = static_cast<QAccessible::Role>(role.toInt());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return new RoledButton(button, announced);
    return new RoledWidget(widget, announced);
}

void installFactory() {
    // The initialiser runs on the first call only, so the factory is registered once however many
    // widgets are marked.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(kitInterface);
        return true;
    }();
    (void)factoryInstalled;
}

}  // namespace

void makeDecoration(QWidget& widget) {
    installFactory();
    widget.setProperty(kDecorationProperty, true);
    // This covers the widget's children as well.
    widget.setAttribute(Qt::WA_TransparentForMouseEvents);
    widget.setFocusPolicy(Qt::NoFocus);
}

void setAccessibleRole(QWidget& widget, QAccessible::Role role) {
    installFactory();
    widget.setProperty(kRoleProperty, static_cast<int>(role));
}

void setHiddenFromAccessibility(QWidget& widget, bool hidden) {
    // An unset mark reads as false, so showing a widget that was never hidden sends no event.
    if (widget.property(kHiddenProperty).toBool() == hidden) return;
    widget.setProperty(kHiddenProperty, hidden);
    QAccessible::State changed;
    // The event's flags name what changed, not the new value, so this is true for hiding and
    // showing alike.
    changed.invisible = true;
    QAccessibleStateChangeEvent event(&widget, changed);
    QAccessible::updateAccessibility(&event);
}

void setAccessibleValue(QWidget& widget, const QString& value) {
    if (widget.property(kValueProperty).toString() == value) return;
    // Stored before the event goes out, since a listener may ask for the value in answer to it.
    widget.setProperty(kValueProperty, value);
    QAccessibleValueChangeEvent changed(&widget, value);
    QAccessible::updateAccessibility(&changed);
}

}  // namespace rizi::ui_kit
