#pragma once

// What the board shows and keeps of a deleted card: the poof layer over the tiles, where each
// deleted tile's last picture swells, shrinks and fades under its dust, and the step in the
// board's undo history that takes a deletion back and does it again.

#include <QPixmap>
#include <QUndoCommand>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tile_board/tile_deletion.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::tile_board {

class TileBoardHost;

// Lies over the whole board, above the tiles; takes no clicks. It plays while it holds deleted
// tiles, each over its former grid frame (over the whole grid when it was expanded), and lets
// an entry go 0.42 s after its deletion began. Time comes from the animation clock.
class DeletionPoofLayer final : public QWidget {
    Q_OBJECT
public:
    DeletionPoofLayer(TileBoardHost& board, ui_kit::AnimationClock& animations);

    // The tiles in their deletion animation, oldest first.
    [[nodiscard]] std::vector<DeletingTile>& deletingTiles() { return deleting_; }
    // A deletion was added for `id`, with the tile's last picture (empty when it had none):
    // the layer plays until its entries end.
    void started(const std::string& id, QPixmap snapshot);
    // The shredded transcript's pill began its deletion: its dust plays over the pill.
    void pillStarted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    // The pill's dust plays: its deletion began less than 0.42 s ago, motion not reduced.
    [[nodiscard]] bool pillDusting() const;

    TileBoardHost& board_;
    ui_kit::AnimationClock& animations_;
    std::vector<DeletingTile> deleting_;
    std::map<std::string, QPixmap> snapshots_;
    ui_kit::AnimationClock::FrameRequest frame_;
};

// One card deletion in the board's undo history, named "Delete Card". Pushed after the deletion
// was stored, so its first redo does nothing. The history belongs to the board and goes with it.
class CardDeletionCommand final : public QUndoCommand {
public:
    CardDeletionCommand(TileBoardState& board, CardDeletion deletion, std::function<void()> changed);

    void undo() override;
    void redo() override;

private:
    TileBoardState& board_;
    CardDeletion deletion_;
    std::function<void()> changed_;
    bool pushed_ = false;
};

}  // namespace rizi::tile_board
