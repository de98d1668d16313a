#include "ui_kit/views/decoration.hpp"

#include <QAccessible>
#include <QAccessibleWidget>

namespace rizi::ui_kit {
namespace {

constexpr char kDecorationProperty[] = "riziDecoration";

class HiddenDecoration final : public QAccessibleWidget {
public:
    explicit HiddenDecoration(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    [[nodiscard]] QAccessible::State state() const override {
        auto state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface* decorationInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->property(kDecorationProperty).toBool()) return nullptr;
    // QAccessible takes ownership of the interfaces its factories make.
    return new HiddenDecoration(widget);
}

}  // namespace

void makeDecoration(QWidget& widget) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(decorationInterface);
        return true;
    }();
    (void)factoryInstalled;
    widget.setProperty(kDecorationProperty, true);
    widget.setAttribute(Qt::WA_TransparentForMouseEvents);
    widget.setFocusPolicy(Qt::NoFocus);
}

}  // namespace rizi::ui_kit
