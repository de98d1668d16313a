#pragma once

// One undo history per window: the window owns a QUndoGroup and an "Edit" menu whose "Undo" and
// "Redo" act on the group's active stack. A view with undoable edits adds its own stack to its
// window's group while it is shown, so the menu names and undoes that view's last edit.

class QMainWindow;
class QUndoGroup;
class QWidget;

namespace rizi::ui_kit {

// Gives `window` its group (owned by the window) and inserts "Edit" right after "File" (last
// when there is no "File"), holding "Undo <action>" (Ctrl+Z) and "Redo <action>" (Ctrl+Shift+Z),
// whose shortcuts work anywhere in the window. Once per window.
QUndoGroup& installWindowUndo(QMainWindow& window);

// The group of the window `widget` lies in; none when that window has none.
[[nodiscard]] QUndoGroup* windowUndoGroup(const QWidget& widget);

}  // namespace rizi::ui_kit
