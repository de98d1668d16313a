#pragma once

// The board as its tiles, pill, layers and parts see it: its state, clock and look, the tiles
// and their places, the expansion, the header rows' actions, and the two parts a tile reaches
// into (the transcript's search and the card editor). They hold this, not SessionTileBoard, so
// a change of the board's own surface touches none of them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/insight_envelope.hpp"
#include "model/insight_template.hpp"
#include "tile_board/tile_grid.hpp"
#include "tile_board/views/session_tile_header.hpp"
#include "tile_board/views/session_tile_surface.hpp"
#include "ui_kit/interface_sounds.hpp"

class QWidget;

namespace rizi::ui_kit {
class AnimationClock;
}

namespace rizi::tile_board {

class BoardCardEditing;
class BoardTranscriptSearch;
class SessionTileBody;
class TileBoardState;
class TileExpansion;

// The board's division of the space it is given.
struct SessionTileBoardGeometry {
    static constexpr double kGutter = 12;
    static constexpr double kPillHalfHeight = 22;
    // Two rows of tile headers, each over its divider, and the gutter between them.
    static constexpr double kLeastGridHeight = 2 * (kSessionTileHeaderHeight + 1) + kTileGridMaxGutter;
    // The least board that shows those two rows and, below them, the whole pill: what a page
    // sharing its height with other content leaves the board at least.
    static constexpr double kLeastHeight = kGutter + kLeastGridHeight + kGutter + 2 * kPillHalfHeight + kGutter;

    double gridWidth = 0;
    double gridHeight = 0;
    double pillCentre = 0;  // the pill's vertical centre line, in the grid's coordinates
};

// `showsPill`: the detached transcript's pill lies below the grid; `cardInBottomRow`: a card
// reaches the grid's second row, which pushes the pill down but leaves the grid as it is.
[[nodiscard]] SessionTileBoardGeometry sessionTileBoardGeometry(double width, double height, bool showsPill,
                                                                bool cardInBottomRow);

// What the board's embedder does for it.
struct TileBoardActions {
    // Generates the session's card of a tile again; without it a failed card offers no retry.
    // On a preparation board: the record's card of the tile.
    std::function<void(const std::string& tileID)> retryCard;
    // Plays an interface sound (a tile landing after a drag); without it the board is silent.
    std::function<void(ui_kit::InterfaceSounds::Effect)> playInterfaceSound;
    // A tile starts expanding: the expand sound.
    std::function<void()> expandFeedback;
    // The transcript now fills the board (recording or expanded) or no longer does: the page
    // opens or closes its find bar.
    std::function<void(bool fills)> transcriptFillsBoardChanged;
    // The purge after the retention deadline failed: the message for the board's alert.
    std::function<void(const std::string& message)> retentionFailed;
    // Generates a card again after its component was edited, with the edited template (for
    // a built-in card: once the session's earlier work ran, and only while its card is the
    // one given, by id and run). Without it an edit regenerates nothing.
    std::function<void(const std::string& tileID, const model::InsightTemplate& edited,
                       const std::optional<model::SessionInsightCard>& cardNow)>
        regenerateCard;
    // A card was added to a session board that has a model context: the embedder asks the
    // generation coordinator for the template's card on the session.
    std::function<void(const model::InsightTemplate&)> requestCard;
    // A library card's tile shows on a session board with a model context, for the first time
    // or with a new analysis source (LibraryCardRefreshes): the embedder asks the generation
    // coordinator for the card, which works only when it needs to.
    std::function<void(const model::InsightTemplate&)> refreshBoardCard;
};

class TileBoardHost {
public:
    virtual ~TileBoardHost() = default;

    // The board's widget: the parent of its layers and sheets, the source of its pointer events.
    [[nodiscard]] virtual QWidget& widget() = 0;
    [[nodiscard]] virtual TileBoardState& state() = 0;
    [[nodiscard]] virtual const TileBoardActions& actions() const = 0;
    [[nodiscard]] virtual ui_kit::AnimationClock& animations() const = 0;
    [[nodiscard]] virtual const SessionTileSurfaceSetting& surfaceSetting() const = 0;
    // Reads the layout, the session's cards and its transcript again.
    virtual void refresh() = 0;

    [[nodiscard]] virtual SessionTileBoardGeometry geometry() const = 0;
    // The body of a tile on the grid; none when the tile is not shown.
    [[nodiscard]] virtual SessionTileBody* tileBody(const std::string& id) const = 0;
    // The bodies in layout order.
    [[nodiscard]] virtual std::vector<SessionTileBody*> tileBodies() const = 0;
    // Puts `widget` above the tiles, under the drag layer's highlight.
    virtual void bringForward(QWidget& widget) = 0;
    // Places the tiles again without reading them (a dragged tile follows the pointer).
    virtual void relayoutTiles() = 0;
    // Grows or shrinks a tile by whole blocks and stores the result; nothing while the board is
    // busy, a tile is expanded or the layout cannot take it.
    virtual void stepResize(const std::string& id, int columnChange, int rowChange) = 0;

    // Expands a tile over the grid ("transcript" for the pill) in the three animated phases;
    // nothing while busy, dragging, expanded or mid-swap. collapse sends it back.
    [[nodiscard]] virtual const TileExpansion& expansion() const = 0;
    virtual void expand(const std::string& id) = 0;
    virtual void collapse() = 0;

    // What the tiles' header rows do. The move and the retention choice are the board's own;
    // the others are filled by whoever owns them (empty: their menu item is disabled).
    [[nodiscard]] virtual SessionTileHeader::Actions& headerActions() = 0;
    [[nodiscard]] virtual BoardTranscriptSearch& transcriptSearch() = 0;
    [[nodiscard]] virtual BoardCardEditing& cardEditing() = 0;

protected:
    TileBoardHost() = default;
};

}  // namespace rizi::tile_board
