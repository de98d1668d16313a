/*
 * Provides repaint callbacks that may outlive their widget, and restacks siblings only when their
 * order is wrong. The stacking functions read the order from the parent's child list, where a
 * later place means higher up, and compare positions before touching anything.
 */
#include "ui_kit/views/widget_frames.hpp"

#include <QPointer>

namespace rizi::ui_kit {

std::function<void()> repaintOnFrame(QWidget& widget) {
    return [guard = QPointer<QWidget>(&widget)] {
        if (guard) guard->update();
    };
}

bool isInActiveWindow(const QWidget& widget) {
    const QWidget* window = widget.window();
    return window != nullptr && window->isActiveWindow();
}

namespace {

// The widgets beside `widget`, bottom first; other children of the parent have no place in the order.
QList<QWidget*> siblingWidgets(const QWidget& widget) {
    QList<QWidget*> siblings;
    if (auto* parent = widget.parentWidget()) {
        for (auto* child : parent->children()) {
            if (auto* sibling = qobject_cast<QWidget*>(child); sibling != nullptr && !sibling->isWindow()) {
                siblings.push_back(sibling);
            }
        }
    }
    return siblings;
}

}  // namespace

void keepOnTop(QWidget& widget) {
    const auto siblings = siblingWidgets(widget);
    if (siblings.isEmpty() || siblings.back() != &widget) widget.raise();
}

void keepBeneath(QWidget& widget, const QList<QWidget*>& above) {
    const auto siblings = siblingWidgets(widget);
    const auto at = siblings.indexOf(&widget);
    for (auto* other : above) {
        if (other == &widget) continue;
        // With the widget at 3, an `other` at 1 lies beneath it, so the widget goes to the very
        // bottom and no further check is needed. An `other` that is not a sibling has index -1 and
        // is skipped.
        if (const auto index = siblings.indexOf(other); index >= 0 && index < at) {
            widget.lower();
            return;
        }
    }
}

void keepJustUnder(QWidget& widget, QWidget& above) {
    const auto siblings = siblingWidgets(widget);
    const auto at = siblings.indexOf(&widget);
    // Right only when the two are neighbours, such as 2 and 3; a gap between them also restacks.
    if (at < 0 || at + 1 >= siblings.size() || siblings[at + 1] != &above) widget.stackUnder(&above);
}

}  // namespace rizi::ui_kit
