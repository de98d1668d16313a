#pragma once

// Editing a card's component (label, colour, prompt) from its tile: the "Edit Component" sheet
// and its save, which stores the template, the label and colour, and asks for the card again.

#include <QObject>

#include <string>

#include "model/insight_template.hpp"
#include "model/session_header_tint.hpp"

namespace rizi::card_library {
class SessionComponentEditor;
}

namespace rizi::model {
class PreferencesStore;
}

namespace rizi::tile_board {

class BoardAlert;
class TileBoardHost;

class BoardComponentEditing final : public QObject {
    Q_OBJECT
public:
    // The preferences and the alert outlive this.
    BoardComponentEditing(TileBoardHost& board, model::PreferencesStore& preferences, BoardAlert& alert);
    ~BoardComponentEditing() override;

    // Opens the "Edit Component" sheet of a card tile; nothing for the transcript, a tile
    // without a template, or while a sheet is open.
    void open(const std::string& tileID);
    // The open sheet; none when none.
    [[nodiscard]] card_library::SessionComponentEditor* editor() const { return editor_; }
    // The sheet's save: stores the template, the label and colour into the board's layout and,
    // on a session board, the account's default; then asks for regeneration when cards may run.
    // A library card that cannot be stored goes to the alert.
    void save(const std::string& tileID, const model::InsightTemplate& edited, model::SessionHeaderTint tint);

private:
    TileBoardHost& board_;
    model::PreferencesStore& preferences_;
    BoardAlert& alert_;
    card_library::SessionComponentEditor* editor_ = nullptr;  // owned by the board's widget
};

}  // namespace rizi::tile_board
