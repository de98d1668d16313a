/*
 * Checks how a main window gets its undo support. installWindowUndo adds an Edit menu and returns
 * the window's QUndoGroup, and windowUndoGroup finds that group again from a widget inside the
 * window. The menu's two actions act on whichever QUndoStack is active in the group, so a stack
 * must be added and made active before they do anything.
 */
#include "ui_kit/views/window_undo.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QUndoGroup>
#include <QUndoStack>

namespace rizi::ui_kit {
namespace {

QStringList menuTitles(QMainWindow& window) {
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) titles << action->text();
    return titles;
}

// Without a File menu to follow, Edit goes to the end, as the last case shows.
TEST(WindowUndoTest, EditComesRightAfterFile) {
    const struct {
        QStringList before;
        QStringList after;
    } cases[] = {
        {{"Rizi Divirur", "File", "Help"}, {"Rizi Divirur", "File", "Edit", "Help"}},
        {{"Rizi Divirur", "File"}, {"Rizi Divirur", "File", "Edit"}},
        {{"Help"}, {"Help", "Edit"}},
    };
    for (const auto& c : cases) {
        // A fresh window per case, because installing changes its menu bar.
        QMainWindow window;
        for (const QString& title : c.before) window.menuBar()->addMenu(title);
        installWindowUndo(window);
        EXPECT_EQ(menuTitles(window), c.after);
    }
}

TEST(WindowUndoTest, TheEditMenuNamesTheActiveHistorysEditAndWidgetsFindTheirWindowsGroup) {
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    QUndoGroup& group = installWindowUndo(window);
    auto* content = new QWidget(&window);
    // Two levels below the window, so the lookup has to climb past the direct parent.
    auto* nested = new QWidget(content);
    window.setCentralWidget(content);
    EXPECT_EQ(windowUndoGroup(*nested), &group);
    EXPECT_EQ(windowUndoGroup(window), &group);
    QWidget elsewhere;
    EXPECT_EQ(windowUndoGroup(elsewhere), nullptr) << "a window without the undo has no group";

    QMenu* edit = window.menuBar()->actions().at(1)->menu();
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->actions().size(), 2);
    QAction* undo = edit->actions().at(0);
    QAction* redo = edit->actions().at(1);
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    // Spelled out as keys because the platform's standard redo shortcut varies.
    EXPECT_EQ(redo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_EQ(undo->shortcutContext(), Qt::WindowShortcut);
    EXPECT_EQ(redo->shortcutContext(), Qt::WindowShortcut);
    EXPECT_EQ(undo->text(), "Undo");
    EXPECT_FALSE(undo->isEnabled());

    // Declared after the window, so it is destroyed first and takes itself out of the group while
    // that still exists.
    QUndoStack history;
    group.addStack(&history);
    group.setActiveStack(&history);
    auto* rename = new QUndoCommand(QStringLiteral("Rename"));
    // The stack takes ownership of the command and runs its redo once, which moves the index from
    // 0 to 1. Undo and redo below move it back and forth.
    history.push(rename);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "Undo Rename");
    undo->trigger();
    EXPECT_EQ(history.index(), 0);
    EXPECT_EQ(redo->text(), "Redo Rename");
    redo->trigger();
    EXPECT_EQ(history.index(), 1);
}

}  // namespace
}  // namespace rizi::ui_kit
