/*
 * Ends text editing by clearing the focus of a text field when a left press lands elsewhere in the
 * same window. The filter sees mouse presses for the whole application, sorts out those that do
 * not matter here, and returns false on every path so that the press still reaches its widget.
 */
#include "settings/views/settings_focus_dismissal.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace rizi::settings {
namespace {

bool isTextField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// Walks up the parents because a press or the focus can sit on an inner widget, such as the
// viewport of a text edit.
bool liesInTextField(const QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget())
        if (isTextField(widget)) return true;
    return false;
}

}  // namespace

SettingsFocusDismissal::SettingsFocusDismissal(QWidget& host) : QObject(&host), host_(&host) {
    // Application-wide, as the click reaches the widget under the pointer, not the host.
    qApp->installEventFilter(this);
}

bool SettingsFocusDismissal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || host_.isNull()) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    auto* clicked = qobject_cast<QWidget*>(watched);
    QWidget* const window = host_->window();
    QWidget* const editing = QApplication::focusWidget();
    // A press also passes through here for objects that are not widgets, which gives a null cast.
    if (clicked == nullptr || clicked->window() != window || editing == nullptr || editing->window() != window ||
        !liesInTextField(editing))
        return false;
    if (!liesInTextField(clicked)) editing->clearFocus();
    return false;
}

}  // namespace rizi::settings
