#pragma once

// What a tile's header row offers, without drawing it: the title's help text and hand cursor,
// the copy buttons and their texts, the options menu with the transcript's retention choices,
// the one-block keyboard move, the retention change and the pill's deletion countdown. Every
// answer is derived afresh from the board's state; nothing here keeps state of its own.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/date.hpp"
#include "base/result.hpp"
#include "base/task.hpp"
#include "model/data_store.hpp"
#include "model/insight_envelope.hpp"
#include "model/session_insight_kind.hpp"
#include "model/session_tile_layout.hpp"
#include "model/transcript_values.hpp"
#include "tile_board/tile_board_state.hpp"

namespace rizi::model {
class ModelContext;
class PreferencesStore;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::tile_board {

// The board's facts that the header row reads.
struct TileChromeInputs {
    TileBoardMode mode = TileBoardMode::session;
    bool canArrange = true;
    bool isRecordingBoard = false;
    bool anyTileExpanded = false;
    bool hasModelContext = true;
    bool sessionIsActive = false;
    // A card's text is open in its editor.
    bool editingCardText = false;
    // The editor's account default, otherwise the session's own policy.
    model::TranscriptRetentionPolicy currentRetention = model::TranscriptRetentionPolicy::thirtyDays;
};

[[nodiscard]] TileChromeInputs tileChromeInputs(const TileBoardState& state, bool editingCardText);

// The title's tooltip.
[[nodiscard]] std::string tileHeaderHelpText(const TileChromeInputs& inputs);
// Whether the title shows the open hand under the pointer.
[[nodiscard]] bool tileHeaderShowsHandCursor(const TileChromeInputs& inputs);

// The buttons beside the title, in their order.
struct TileAccessory {
    bool builtInCopyButton = false;
    bool cardCopyButton = false;
    bool optionsMenu = false;
    bool optionsMenuEnabled = false;

    bool operator==(const TileAccessory&) const = default;
};
[[nodiscard]] TileAccessory tileAccessory(const TileChromeInputs& inputs, std::string_view tileID);

// The fixed text a built-in card copies in the layout editor.
[[nodiscard]] std::string_view layoutEditorSampleText(model::SessionInsightKind kind);
// A built-in card's copy text: the sample in the editor, else the plain text of the session's
// card of that kind; empty without card or content (the button is then disabled).
[[nodiscard]] std::string builtInCardCopyText(TileBoardMode mode,
                                              const std::optional<model::SessionInsightEnvelope>& envelope,
                                              model::SessionInsightKind kind);
// A card tile's copy text: the card's plain text; empty without card or content.
[[nodiscard]] std::string cardCopyText(const std::optional<model::SessionInsightCard>& card);

// The options menu of a tile ("…").
struct TileOptionsMenu {
    enum class ItemKind { deleteTranscript, editComponent, deleteTile };
    struct Item {
        ItemKind kind = ItemKind::deleteTile;
        std::string title;
        bool destructive = false;
        bool enabled = true;

        bool operator==(const Item&) const = default;
    };
    // "Delete after", a submenu of the five policies in their order.
    struct RetentionPicker {
        model::TranscriptRetentionPolicy selected = model::TranscriptRetentionPolicy::thirtyDays;
        bool enabled = true;

        bool operator==(const RetentionPicker&) const = default;
    };

    std::string accessibleLabel;  // the title and " options"
    std::string helpText;
    std::optional<RetentionPicker> retention;  // the transcript's only
    std::vector<Item> items;
};
// `hasLibraryTemplate`: the board finds a library template for the tile (what "Edit Component"
// opens for a card that is not built in, and for every card on a preparation board).
[[nodiscard]] TileOptionsMenu tileOptionsMenu(const TileChromeInputs& inputs, std::string_view tileID,
                                              std::string_view title, bool hasLibraryTemplate);

// The move of one block (dx and dy each −1, 0 or +1) of the first tile with this id: its cell
// clamped into the grid for its spans, placed by placingTile (others pushed aside). A move
// against the edge gives the layout unchanged. None when the id is not on the grid or nothing
// fits. The caller checks that the board may be arranged and that no tile is expanded.
[[nodiscard]] std::optional<model::SessionTileLayout> movingTileOneBlock(const model::SessionTileLayout& layout,
                                                                         std::string_view id, int dx, int dy);

// "Deleting in 2 hours": whole days from a day on, whole hours below, rounded up; none when
// nothing or no time is left.
[[nodiscard]] std::optional<std::string> retentionCountdownText(double secondsLeft);
// The pill's countdown at `date`: in the editor the account default's whole period, otherwise
// the time to the session's retention deadline (none without a deadline).
[[nodiscard]] std::optional<std::string> retentionCountdown(const TileBoardState& state, Date date);

// What choosing a retention period did.
enum class RetentionChange {
    storedAsDefault,  // the editor: the account default only
    nothing,          // a board without model context
    applied,          // the session has the policy, the default follows, the purge ran
};

// Editor: stores the policy as the account default under the retention key. Session board
// without model context: nothing. Otherwise the session manager gives the session the policy,
// saves, makes it the default and runs the purge for this session (an elapsed period shreds the
// transcript at once). A failed save comes back as the store's error; the default is then not
// written.
[[nodiscard]] Task<Result<RetentionChange, model::StoreError>> changeTranscriptRetention(
    TileBoardMode mode, std::shared_ptr<model::TranscriptionSession> session, model::ModelContext* context,
    model::PreferencesStore& preferences, Clock& clock, model::TranscriptRetentionPolicy policy);

}  // namespace rizi::tile_board
