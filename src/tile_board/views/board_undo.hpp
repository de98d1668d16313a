#pragma once

// The board's undo history: "Delete Card" steps, with the board's own Undo (Ctrl+Z) and Redo
// (Ctrl+Shift+Z), which work while the focus is in the board. In a window with its own undo
// (ui_kit's window undo) the history is the window's active one while the board is shown, and
// the window's Edit menu takes the keys instead.

#include <QPointer>

#include <string>

class QAction;
class QUndoGroup;
class QUndoStack;

namespace rizi::tile_board {

class DeletionPoofLayer;
class TileBoardHost;

class BoardUndo final {
public:
    // The history and its actions are the board's children; the poof layer outlives this.
    BoardUndo(TileBoardHost& board, DeletionPoofLayer& poofs);
    BoardUndo(const BoardUndo&) = delete;
    BoardUndo& operator=(const BoardUndo&) = delete;

    [[nodiscard]] QUndoStack& stack() const { return *stack_; }
    [[nodiscard]] QAction* undoAction() const { return undoAction_; }
    [[nodiscard]] QAction* redoAction() const { return redoAction_; }

    // The "Delete" item of a card tile's menu: the card leaves the board with its poof and
    // "Delete Card" joins the history. Nothing while the board is busy or when the tile is not
    // on it.
    void deleteTile(const std::string& id);

    // The history joins the window's undo while the board is shown and leaves it when hidden.
    void joinWindow();
    void leaveWindow();

private:
    TileBoardHost& board_;
    DeletionPoofLayer& poofs_;
    QUndoStack* stack_;    // owned by the board's widget
    QAction* undoAction_;  // owned by the board's widget
    QAction* redoAction_;  // owned by the board's widget
    // The window's undo while the history is in it.
    QPointer<QUndoGroup> windowUndo_;
};

}  // namespace rizi::tile_board
