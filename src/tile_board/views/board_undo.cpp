/*
 * Keeps the undo history of deleted card tiles and settles who answers its shortcuts. Each
 * successful deletion starts a poof, pushes one command and refreshes the board. While the history
 * is in a window's undo group the two actions are off the board's widget, and leaving the group
 * puts them back.
 */
#include "tile_board/views/board_undo.hpp"

#include <QAction>
#include <QUndoGroup>
#include <QUndoStack>
#include <QWidget>

#include "tile_board/tile_board_state.hpp"
#include "tile_board/tile_deletion.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "tile_board/views/tile_deletion_views.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/window_undo.hpp"

namespace rizi::tile_board {

BoardUndo::BoardUndo(TileBoardHost& board, DeletionPoofLayer& poofs) : board_(board), poofs_(poofs) {
    auto& widget = board_.widget();
    stack_ = new QUndoStack(&widget);
    undoAction_ = stack_->createUndoAction(&widget);
    undoAction_->setShortcut(QKeySequence::Undo);
    redoAction_ = stack_->createRedoAction(&widget);
    redoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    for (QAction* action : {undoAction_, redoAction_}) {
        // With this context the keys work only while the focus is in the widget the action was
        // added to, or in one of its children.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        widget.addAction(action);
    }
}

void BoardUndo::deleteTile(const std::string& id) {
    // The tile's last picture shrinks and fades under the poof.
    QPixmap snapshot;
    // Grabbed before deleteCardTile runs; without a tile body the picture stays null and the
    // deletion still goes ahead.
    if (auto* body = board_.tileBody(id)) snapshot = body->grab();
    auto& state = board_.state();
    auto deletion = deleteCardTile(state, poofs_.deletingTiles(), id, board_.animations().now());
    if (!deletion) return;
    poofs_.started(id, std::move(snapshot));
    // push() takes ownership of the command and calls its redo() at once, not just on a later
    // Redo.
    stack_->push(new CardDeletionCommand(state, std::move(*deletion), [&board = board_] { board.refresh(); }));
    board_.refresh();
}

void BoardUndo::joinWindow() {
    auto& widget = board_.widget();
    QUndoGroup* group = ui_kit::windowUndoGroup(widget);
    // With no group the board keeps its own shortcuts, and windowUndo_ stays null, so leaveWindow
    // does nothing.
    if (group == nullptr) return;
    windowUndo_ = group;
    group->addStack(stack_);
    group->setActiveStack(stack_);
    // Two shortcuts on one key fire neither: the window's Edit menu alone takes Ctrl+Z now.
    widget.removeAction(undoAction_);
    widget.removeAction(redoAction_);
}

void BoardUndo::leaveWindow() {
    if (windowUndo_ == nullptr) return;
    windowUndo_->removeStack(stack_);
    windowUndo_ = nullptr;
    board_.widget().addAction(undoAction_);
    board_.widget().addAction(redoAction_);
}

}  // namespace rizi::tile_board
