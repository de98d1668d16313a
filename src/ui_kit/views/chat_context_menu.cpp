#include "ui_kit/views/chat_context_menu.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

namespace rizi::ui_kit::ChatContextMenu {

MenuView::MenuView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (parent != nullptr) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    raise();
}

MenuView::~MenuView() {
    qApp->removeEventFilter(this);
    // The menu has no parent (an action may delete this view while the menu is still on its
    // way out), so it is let go here.
    if (menu_) menu_->deleteLater();
}

void MenuView::setRenameAction(std::function<void()> action) {
    renameAction_ = std::move(action);
}

void MenuView::setDeleteAction(std::function<void()> action) {
    deleteAction_ = std::move(action);
}

void MenuView::renameChat() {
    // A copy, so the action outlives its call even when it deletes this view.
    if (const auto action = renameAction_) action();
}

void MenuView::deleteChat() {
    if (const auto action = deleteAction_) action();
}

void MenuView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    qApp->installEventFilter(this);
}

void MenuView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    qApp->removeEventFilter(this);
}

bool MenuView::liesOver(const QWidget& receiver, const QPoint& globalPosition) const {
    if (!isVisible() || receiver.window() != window()) return false;
    if (!visibleRegion().contains(mapFromGlobal(globalPosition))) return false;
    if (receiver.isAncestorOf(this)) return true;
    // Otherwise the receiver must sit in the row, under this layer: find the row's child that
    // holds it and compare their places in the row's stacking order (later is on top).
    const QWidget* row = parentWidget();
    if (row == nullptr) return false;
    const QWidget* child = &receiver;
    while (child != nullptr && child->parentWidget() != row) child = child->parentWidget();
    if (child == nullptr || child == this) return false;
    const QObjectList& stack = row->children();
    return stack.indexOf(child) < stack.indexOf(this);
}

bool MenuView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == parentWidget() && type == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    const bool isMouse =
        type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease;
    if (!isMouse && type != QEvent::ContextMenu) return false;
    const auto* receiver = qobject_cast<QWidget*>(watched);
    if (receiver == nullptr) return false;

    if (type == QEvent::ContextMenu) {
        // The menu the toolkit asks for after a right press: this layer answered the press.
        const auto* request = static_cast<QContextMenuEvent*>(event);
        return request->reason() == QContextMenuEvent::Mouse && liesOver(*receiver, request->globalPos());
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->globalPosition().toPoint();
    const bool secondary = mouse->button() == Qt::RightButton;
    const bool controlClick = mouse->button() == Qt::LeftButton && mouse->modifiers().testFlag(Qt::ControlModifier);
    if (type == QEvent::MouseButtonRelease) return secondary && liesOver(*receiver, at);
    if (!(secondary || controlClick) || !liesOver(*receiver, at)) return false;
    openMenu(at);
    return true;
}

void MenuView::openMenu(const QPoint& globalPosition) {
    if (!renameAction_ && !deleteAction_) return;
    // Owned by itself: it deletes itself once closed.
    auto* menu = new QMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (renameAction_) menu->addAction(QStringLiteral("Rename"), this, &MenuView::renameChat);
    if (deleteAction_) menu->addAction(QStringLiteral("Delete"), this, &MenuView::deleteChat);
    if (menu_) menu_->deleteLater();
    menu_ = menu;
    menu->popup(globalPosition);
}

}  // namespace rizi::ui_kit::ChatContextMenu
