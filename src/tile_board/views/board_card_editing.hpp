#pragma once

// Editing a card's text in its tile: the editor opens over the grid, each change is written into
// the card and saved once the text has rested, "Done" saves until settled and closes it, and the
// board going writes and saves the open edit. Failures stay in the editor.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/lifetime.hpp"
#include "base/task_handle.hpp"
#include "card_library/editor_state.hpp"

namespace rizi::model {
class PreferencesStore;
}

namespace rizi::tile_board {

class BoardAlert;
class TileBoardHost;

class BoardCardEditing final {
public:
    // How long card text rests before it is saved to disk.
    static constexpr std::chrono::milliseconds kSaveDelay{600};

    // The preferences and the alert outlive this.
    BoardCardEditing(TileBoardHost& board, model::PreferencesStore& preferences, BoardAlert& alert);
    BoardCardEditing(const BoardCardEditing&) = delete;
    BoardCardEditing& operator=(const BoardCardEditing&) = delete;

    // Opens the tile's card in its editor (the edit button's action). A session tile without a
    // card gets an empty ready card first, saved at once. Nothing without a model context,
    // while an editor is open, or for a tile that has no card and no template.
    void begin(const std::string& tileID);
    // The open editor; none when no card's text is open.
    [[nodiscard]] const std::shared_ptr<card_library::InsightEditorState>& editor() const { return editor_; }
    // Every change of the edited text: written into the card at once, saved to disk once the
    // text has rested kSaveDelay.
    void save();
    // "Done": writes and saves until the store has settled, then closes the editor; a failure
    // keeps it open with its message. A second "Done" while one saves does nothing.
    void commit();
    // The board goes: the open edit is written once more and saved in the background; the
    // pending delayed save is dropped.
    void flushOnDisappear();
    // A generation that finished while the card is open joins the edit.
    void receiveStoredContent();

private:
    void close(const std::shared_ptr<card_library::InsightEditorState>& editor);

    TileBoardHost& board_;
    model::PreferencesStore& preferences_;
    BoardAlert& alert_;
    std::shared_ptr<card_library::InsightEditorState> editor_;
    TaskHandle<void> saveTask_;
    Lifetime lifetime_;
};

}  // namespace rizi::tile_board
