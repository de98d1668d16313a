#pragma once

// What fills a tile's header row: the title (a heading with its help text, the open hand under
// the pointer while the board may be arranged, and the named actions "Move right", "Move left",
// "Move down", "Move up" for assistive technology), then the icon-only copy buttons and the
// options menu ("…") with the transcript's "Delete after" choices. Also the pill's deletion
// countdown, a line that redraws itself every 30 seconds while on screen.

#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/date.hpp"
#include "model/transcript_values.hpp"
#include "tile_board/tile_chrome.hpp"
#include "ui_kit/color.hpp"

class QMenu;
class QToolButton;

namespace rizi::ui_kit {
class AnimationClock;
class CopyTextButton;
}  // namespace rizi::ui_kit

namespace rizi::tile_board {

class TileBoardHost;

// The title's accessibility actions, in their order, with the block each moves by.
struct TileMoveAction {
    const char* name;
    int dx;
    int dy;
};
[[nodiscard]] const std::vector<TileMoveAction>& sessionTileMoveActions();

class SessionTileHeader final : public QWidget {
    Q_OBJECT
public:
    // What the header's controls do. The board fills them; an empty one leaves its control
    // disabled.
    struct Actions {
        std::function<void(const std::string& tileID, int dx, int dy)> moveTileOneBlock;
        std::function<void(model::TranscriptRetentionPolicy)> setTranscriptRetention;
        std::function<void()> deleteTranscript;
        std::function<void(const std::string& tileID)> deleteTile;
        // Opens the component editor of the tile's card (built in, or its library template).
        std::function<void(const std::string& tileID)> editComponent;
        // Whether a library template belongs to the tile; empty: none does.
        std::function<bool(const std::string& tileID)> hasLibraryTemplate;
        // Whether a card's text is open in its editor; empty: none is.
        std::function<bool()> isEditingCardText;
    };

    struct State {
        std::string tileID;
        std::string title;
        std::string helpText;
        bool showsHandCursor = false;
        TileAccessory accessory;
        std::string builtInCopyText;
        std::string cardCopyText;
        TileOptionsMenu menu;
        ui_kit::ColorScheme scheme = ui_kit::ColorScheme::light;
        bool onGlass = false;  // the tile is the client room's glass, in front of its plant
    };

    // `actions` belong to the board and outlive the header.
    SessionTileHeader(ui_kit::AnimationClock& animations, const Actions& actions, QWidget* parent);

    void setState(State state);
    [[nodiscard]] const State& state() const { return state_; }

    // Runs one of sessionTileMoveActions by name; false for another name.
    bool triggerMoveAction(const QString& name);

    // The controls, for the tests and the pill.
    [[nodiscard]] QLabel& titleLabel() const { return *title_; }
    [[nodiscard]] ui_kit::CopyTextButton& builtInCopyButton() const { return *builtInCopy_; }
    [[nodiscard]] ui_kit::CopyTextButton& cardCopyButton() const { return *cardCopy_; }
    [[nodiscard]] QToolButton& optionsButton() const { return *options_; }
    [[nodiscard]] QMenu& optionsMenu() const { return *menu_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildMenu();
    void fitAccessories();

    const Actions& actions_;
    State state_;
    QLabel* title_;                        // owned by this widget
    ui_kit::CopyTextButton* builtInCopy_;  // owned by this widget
    ui_kit::CopyTextButton* cardCopy_;     // owned by this widget
    QToolButton* options_;                 // owned by this widget
    QMenu* menu_;                          // owned by the options button
};

// The header's state for a tile of the board, derived afresh from the board's state.
[[nodiscard]] SessionTileHeader::State sessionTileHeaderState(TileBoardHost& board, const std::string& tileID,
                                                              const std::string& title);

// The transcript pill's options menu ("…") as a header's state: the menu alone, never disabled
// by a card edit (the pill draws its own title and countdown, hiding the header's title).
[[nodiscard]] SessionTileHeader::State transcriptPillHeaderState(TileBoardHost& board);

// "Deleting in 3 days" in the secondary style, one line; hidden when there is nothing to show.
// While on screen it asks `countdown` again every 30 seconds with the clock's date.
class RetentionCountdownLabel final : public QLabel {
    Q_OBJECT
public:
    using Countdown = std::function<std::optional<std::string>(Date)>;
    RetentionCountdownLabel(ui_kit::AnimationClock& animations, Countdown countdown, QWidget* parent = nullptr);

    // Asks the countdown now.
    void refresh();
    void setColorScheme(ui_kit::ColorScheme scheme);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ui_kit::AnimationClock& animations_;
    Countdown countdown_;
    Timer tick_;
};

}  // namespace rizi::tile_board
