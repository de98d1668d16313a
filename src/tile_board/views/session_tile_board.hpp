#pragma once

// The tile board on screen: the tiles of the displayed layout on the 3 × 2 grid, one gutter in
// from every edge, with room kept below the grid for the transcript pill when the transcript is
// detached. Each tile is a SessionTileBody at the frame the grid gives it. The board follows its
// preferences: any stored change of its layout redraws it. Free cells stay empty for now.

#include <QWidget>

#include <chrono>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "card_library/editor_state.hpp"
#include "model/insight_envelope.hpp"
#include "model/session_insight_kind.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/tile_grid.hpp"
#include "tile_board/views/session_tile_surface.hpp"

namespace rizi::ui_kit {
class AnimationClock;
}

namespace rizi::card_library {
class SessionComponentEditor;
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

class SessionTileBoard final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Generates the session's card of a tile again; without it a failed card offers no retry.
        std::function<void(const std::string& tileID)> retryCard;
        // Generates a card again after its component was edited, with the edited template (for
        // a built-in card: once the session's earlier work ran, and only while its card is the
        // one given, by id and run). Without it an edit regenerates nothing.
        std::function<void(const std::string& tileID, const insights::InsightTemplate& edited,
                           const std::optional<insights::SessionInsightCard>& cardNow)>
            regenerateCard;
        // Shows a board failure in the board's alert (a card that could not be created).
        std::function<void(const std::string& message)> showError;
    };

    // How long card text rests before it is saved to disk.
    static constexpr std::chrono::milliseconds kCardTextSaveDelay{600};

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

    // --- Editing a card's text in its tile ---------------------------------------------------
    // Whether the board's cards may be generated now.
    [[nodiscard]] bool canRunCards() const;
    // Opens the tile's card in its editor (the edit button's action). A session tile without a
    // card gets an empty ready card first, saved at once. Nothing without a model context,
    // while an editor is open, or for a tile that has no card and no template.
    void beginEditing(const std::string& tileID);
    [[nodiscard]] const std::shared_ptr<card_library::InsightEditorState>& contentEditor() const {
        return contentEditor_;
    }
    // Every change of the edited text: written into the card at once, saved to disk once the
    // text has rested kCardTextSaveDelay.
    void saveCardEdit();
    // "Done": writes and saves until the store has settled, then closes the editor; a failure
    // keeps it open with its message. A second "Done" while one saves does nothing.
    void commitCardEdit();
    // The board goes: the open edit is written once more and saved in the background; the
    // pending delayed save is dropped. The destructor runs it too.
    void flushOnDisappear();

    // --- Editing a card's component (label, colour, prompt) ---------------------------------
    // Opens the "Edit Component" sheet of a card tile; nothing for the transcript or a tile
    // without a template.
    void editComponent(const std::string& tileID);
    [[nodiscard]] card_library::SessionComponentEditor* componentEditor() const { return componentEditor_; }
    // The sheet's save: stores the template, the label and colour into the board's layout and,
    // on a session board, the account's default; then asks for regeneration when cards may run.
    void saveComponent(const std::string& tileID, const insights::InsightTemplate& edited, SessionHeaderTint tint);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTiles();
    [[nodiscard]] std::optional<card_library::EditedUpNextRecord> editedRecord() const;
    // The board's card of a tile: on a session board the first card whose template is the
    // tile's; on a preparation board the record's card whose template gives the tile's id.
    [[nodiscard]] std::optional<insights::SessionInsightCard> boardCardForTile(const std::string& tileID) const;
    [[nodiscard]] std::optional<insights::InsightTemplate> libraryTemplateForTile(const std::string& tileID) const;
    // A built-in card's template as its component sheet shows it, titled by the layout's label.
    [[nodiscard]] insights::InsightTemplate templateForKind(insights::SessionInsightKind kind);
    [[nodiscard]] std::optional<insights::InsightContent> storedEditedContent() const;
    [[nodiscard]] bool showsEditButton(const std::string& tileID) const;
    void closeCardEditor(const std::shared_ptr<card_library::InsightEditorState>& editor);
    void showError(const std::string& message) const;

    std::unique_ptr<TileBoardState> state_;
    model::PreferencesStore& preferences_;
    ui_kit::AnimationClock& animations_;
    Actions actions_;
    SessionTileSurfaceSetting setting_;
    bool stored_ = false;  // the first appearance stored the initial layout
    SessionTileLayout shown_;
    std::vector<std::string> order_;
    std::map<std::string, SessionTileBody*> bodies_;  // owned by this widget
    Connection preferencesWatch_;
    std::shared_ptr<card_library::InsightEditorState> contentEditor_;
    TaskHandle<void> contentSaveTask_;
    card_library::SessionComponentEditor* componentEditor_ = nullptr;  // owned by this widget
};

}  // namespace rizi::tile_board
