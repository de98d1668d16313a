/*
 * Builds a window's undo group with its Edit menu, and finds that group again from a widget inside
 * the window. The two functions share no variable: the group's object name and its place as a
 * direct child of the window link them, so both must stay in step.
 */
#include "ui_kit/views/window_undo.hpp"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUndoGroup>

namespace rizi::ui_kit {
namespace {

const QString kWindowUndoGroupName = QStringLiteral("windowUndoGroup");

}  // namespace

QUndoGroup& installWindowUndo(QMainWindow& window) {
    auto* group = new QUndoGroup(&window);
    group->setObjectName(kWindowUndoGroupName);

    QMenuBar* bar = window.menuBar();
    auto* edit = new QMenu(QStringLiteral("Edit"), bar);
    QAction* before = nullptr;
    const QList<QAction*> menus = bar->actions();
    for (qsizetype i = 0; i < menus.size(); ++i) {
        if (menus[i]->menu() != nullptr && menus[i]->text() == QStringLiteral("File")) {
            // With "File" last, or absent, `before` stays null and "Edit" goes at the end.
            before = i + 1 < menus.size() ? menus[i + 1] : nullptr;
            break;
        }
    }
    if (before != nullptr) {
        bar->insertMenu(before, edit);
    } else {
        bar->addMenu(edit);
    }

    // The group keeps these actions' text and enabled state in line with its active stack; with no
    // active stack they are disabled.
    QAction* undo = group->createUndoAction(edit, QStringLiteral("Undo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = group->createRedoAction(edit, QStringLiteral("Redo"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    for (QAction* action : {undo, redo}) {
        action->setShortcutContext(Qt::WindowShortcut);
        edit->addAction(action);
        // On the window as well, so the keys work when the menu bar is drawn by the desktop.
        window.addAction(action);
    }
    return *group;
}

QUndoGroup* windowUndoGroup(const QWidget& widget) {
    return widget.window()->findChild<QUndoGroup*>(kWindowUndoGroupName, Qt::FindDirectChildrenOnly);
}

}  // namespace rizi::ui_kit
