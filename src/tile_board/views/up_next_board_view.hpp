#pragma once

// A client's next-session preparation as a tile board: the board in its preparation mode over
// the client's up-next record, made from the record's source session (the client's latest
// completed session). Every tile shows one card of the record; a stale or failed card offers
// "Retry" while the board may generate cards. Nothing is placed around the board.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "base/uuid.hpp"
#include "tile_board/up_next_board_source.hpp"

namespace rizi::model {
class Folder;
class ModelContext;
class PreferencesStore;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::ui_kit {
class AnimationClock;
}

namespace rizi::tile_board {

class SessionTileBoard;

class UpNextBoardView final : public QWidget {
    Q_OBJECT
public:
    // Asks for the record's cards again (the coordinator's `generateUpNextCard` for the source's
    // client, record and session); `tileID` names the card whose "Retry" was clicked.
    using RetryCards = std::function<void(const UpNextBoardSource& source, const std::string& tileID)>;

    // `context`: the workspace's main context, none when no notebook is open; without it "Retry"
    // never shows. The preferences and the clock outlive the view.
    UpNextBoardView(std::shared_ptr<model::Folder> client, const Uuid& recordID,
                    std::shared_ptr<model::TranscriptionSession> source, model::ModelContext* context,
                    model::PreferencesStore& preferences, ui_kit::AnimationClock& animations, RetryCards retry,
                    QWidget* parent = nullptr);
    ~UpNextBoardView() override;

    [[nodiscard]] SessionTileBoard& board() const { return *board_; }
    [[nodiscard]] const UpNextBoardSource& source() const { return source_; }
    // The client's list changed (generation, an edit elsewhere): the tiles read the record again.
    void refresh();

private:
    UpNextBoardSource source_;
    SessionTileBoard* board_;  // owned by this widget
};

}  // namespace rizi::tile_board
