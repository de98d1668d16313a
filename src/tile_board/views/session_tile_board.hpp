#pragma once

// The tile board on screen: the tiles of the displayed layout on the 3 × 2 grid, one gutter in
// from every edge, with room kept below the grid for the transcript pill when the transcript is
// detached. Each tile is a SessionTileBody at the frame the grid gives it. The board follows its
// preferences: any stored change of its layout redraws it. Free cells stay empty for now.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/signal.hpp"
#include "model/insight_template.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/tile_grid.hpp"
#include "tile_board/views/session_tile_surface.hpp"

class QMessageBox;

namespace rizi::ui_kit {
class AnimationClock;
}

namespace rizi::card_library {
class InsightEmptyCells;
}

namespace rizi::tile_board {

class SessionTileBody;

// The board's division of the space it is given.
struct SessionTileBoardGeometry {
    static constexpr double kGutter = 12;
    static constexpr double kPillHalfHeight = 22;

    double gridWidth = 0;
    double gridHeight = 0;
    double pillCentre = 0;  // the pill's vertical centre line, in the grid's coordinates
};

// `showsPill`: the detached transcript's pill lies below the grid; `cardInBottomRow`: a card
// reaches the grid's second row, which pushes the pill down but leaves the grid as it is.
[[nodiscard]] SessionTileBoardGeometry sessionTileBoardGeometry(double width, double height, bool showsPill,
                                                                bool cardInBottomRow);

// The title of the board's error alert: "Couldn’t update preparation" on a preparation board,
// "Couldn’t update transcript" otherwise.
[[nodiscard]] QString tileBoardErrorTitle(TileBoardMode mode);

class SessionTileBoard final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Generates the session's card of a tile again; without it a failed card offers no retry.
        std::function<void(const std::string& tileID)> retryCard;
        // A card was added to a session board that has a model context: the embedder asks the
        // generation coordinator for the template's card on the session.
        std::function<void(const insights::InsightTemplate&)> requestCard;
        // A card was added to a preparation board: the embedder adds the template's card to the
        // up-next record and asks for its generation, reporting a failure through showError.
        std::function<void(const insights::InsightTemplate&)> addUpNextCard;
    };

    // The preferences and the clock outlive the board.
    SessionTileBoard(TileBoardState::Inputs inputs, model::PreferencesStore& preferences,
                     ui_kit::AnimationClock& animations, Actions actions, QWidget* parent = nullptr);
    ~SessionTileBoard() override;

    [[nodiscard]] TileBoardState& state() { return *state_; }
    [[nodiscard]] const Actions& actions() const { return actions_; }
    [[nodiscard]] ui_kit::AnimationClock& animations() const { return animations_; }
    [[nodiscard]] const SessionTileSurfaceSetting& surfaceSetting() const { return setting_; }
    void setSurfaceSetting(const SessionTileSurfaceSetting& setting);

    // Reads the layout, the session's cards and its transcript again.
    void refresh();

    [[nodiscard]] SessionTileBoardGeometry geometry() const;
    // The body of a tile on the grid; none when the tile is not shown.
    [[nodiscard]] SessionTileBody* tileBody(const std::string& id) const;
    // The bodies in layout order.
    [[nodiscard]] std::vector<SessionTileBody*> tileBodies() const;

    // Grows or shrinks a tile by whole blocks and stores the result; nothing while the board is
    // busy, a tile is expanded or the layout cannot take it.
    void stepResize(const std::string& id, int columnChange, int rowChange);

    // The free cells' handlers: a library card into an empty cell (nothing when the cell is
    // taken, the card is on the board already or the layout cannot be stored), and a new card
    // saved into the library, its tint and title remembered in the account default, then added.
    void addCard(const insights::InsightTemplate& insightTemplate, int cell);
    void createCard(const insights::InsightTemplate& insightTemplate, const std::string& tint, int cell);
    // The templates the free cells offer now.
    [[nodiscard]] std::vector<insights::InsightTemplate> offeredTemplates();
    // The free-cell layer; hidden while the board may not be arranged, a tile is expanded or a
    // drag runs.
    [[nodiscard]] card_library::InsightEmptyCells& freeCells() const { return *freeCells_; }

    // The board's alert: shows `message` until dismissed with "OK"; a later message replaces it.
    void showError(const std::string& message);
    [[nodiscard]] const std::optional<std::string>& errorMessage() const { return error_; }
    [[nodiscard]] QMessageBox* errorAlert() const { return errorAlert_.data(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTiles();
    void refreshFreeCells();

    std::unique_ptr<TileBoardState> state_;
    ui_kit::AnimationClock& animations_;
    Actions actions_;
    SessionTileSurfaceSetting setting_;
    bool stored_ = false;  // the first appearance stored the initial layout
    SessionTileLayout shown_;
    std::vector<std::string> order_;
    std::map<std::string, SessionTileBody*> bodies_;  // owned by this widget
    Connection preferencesWatch_;
    model::PreferencesStore& preferences_;
    card_library::InsightEmptyCells* freeCells_ = nullptr;  // a child, under the tiles
    bool refreshingFreeCells_ = false;
    std::optional<std::string> error_;
    QPointer<QMessageBox> errorAlert_;
};

}  // namespace rizi::tile_board
