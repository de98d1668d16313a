#pragma once

// The board's free cells: the card library's picker (InsightEmptyCells) under the tiles while
// the board may be arranged and no tile is expanded or dragged, and what picking there does: a
// library card into an empty cell, or a new card saved into the library first.

#include <QList>
#include <QObject>

#include <string>
#include <vector>

#include "model/insight_template.hpp"
#include "model/session_tile_layout.hpp"

class QWidget;

namespace rizi::card_library {
class InsightEmptyCells;
}

namespace rizi::model {
class PreferencesStore;
}

namespace rizi::tile_board {

class BoardAlert;
class TileBoardHost;
struct SessionTileBoardGeometry;

class BoardFreeCells final : public QObject {
    Q_OBJECT
public:
    // The layer is the board's child; the preferences and the alert outlive this.
    BoardFreeCells(TileBoardHost& board, model::PreferencesStore& preferences, BoardAlert& alert);
    ~BoardFreeCells() override;

    // A library card into an empty cell: the layout is stored (nothing when the cell is taken,
    // the card is on the board already or the layout cannot be stored), then the card is asked
    // for (`Actions::requestCard` on a session board with a model context, the record's card on
    // a preparation board, nothing in the editor).
    void addCard(const model::InsightTemplate& insightTemplate, int cell);
    // A new card: saved into the library (nothing added when that fails), its tint and title
    // remembered in the account default, then added.
    void createCard(const model::InsightTemplate& insightTemplate, const std::string& tint, int cell);
    // The templates the free cells offer now.
    [[nodiscard]] std::vector<model::InsightTemplate> offeredTemplates();
    // The picker; hidden while the board may not be arranged, a tile is expanded or a drag runs.
    [[nodiscard]] card_library::InsightEmptyCells& layer() const { return *layer_; }
    // What the cells offer, read again.
    void refresh();
    // The cells over the grid, beneath `tiles`.
    void place(const SessionTileBoardGeometry& geometry, const std::vector<model::SessionTileLayout::Tile>& layout,
               const QList<QWidget*>& tiles);

Q_SIGNALS:
    // An added card's tile is about to be stored, whose change draws it: it fades in.
    void tileArriving(const std::string& tileID);
    // Its layout could not be stored: no tile comes.
    void tileRefused(const std::string& tileID);

private:
    TileBoardHost& board_;
    model::PreferencesStore& preferences_;
    BoardAlert& alert_;
    card_library::InsightEmptyCells* layer_;  // the board's child, under the tiles
    bool refreshing_ = false;
};

}  // namespace rizi::tile_board
