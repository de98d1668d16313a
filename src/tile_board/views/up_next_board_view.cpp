/*
 * Sets up a session tile board for a client's up-next record and passes refreshes on to it. The
 * constructor stores the client, record and session as one source value, gives copies of it to the
 * card actions and lets the board fill the widget without margins.
 */
#include "tile_board/views/up_next_board_view.hpp"

#include <QVBoxLayout>

#include "tile_board/views/session_tile_board.hpp"

namespace rizi::tile_board {

UpNextBoardView::UpNextBoardView(std::shared_ptr<model::Folder> client, const Uuid& recordID,
                                 std::shared_ptr<model::TranscriptionSession> source, model::ModelContext* context,
                                 model::PreferencesStore& preferences, ui_kit::AnimationClock& animations,
                                 RetryCards retry, QWidget* parent)
    : QWidget(parent), source_{std::move(client), recordID, source} {
    setObjectName(QStringLiteral("up-next-board"));
    SessionTileBoard::Actions actions;
    // Without a context there is nothing to generate with: no retry path, so no "Retry".
    if (context != nullptr && retry) {
        // The callback and the source are captured by value, so the action does not reach back
        // into this view when it runs.
        actions.retryCard = [retry, boardSource = source_](const std::string& tileID) { retry(boardSource, tileID); };
        // A card added or a component edited: the record's cards are generated again.
        actions.regenerateCard = [retry, boardSource = source_](
                                     const std::string& tileID, const model::InsightTemplate&,
                                     const std::optional<model::SessionInsightCard>&) { retry(boardSource, tileID); };
    }
    // source_ already holds its own copy of the session pointer from the initializer list, which
    // is why the parameter can be moved here.
    board_ = new SessionTileBoard(TileBoardState::Inputs{std::move(source), context, source_, false}, preferences,
                                  animations, std::move(actions), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(board_);
}

UpNextBoardView::~UpNextBoardView() = default;

void UpNextBoardView::refresh() {
    board_->refresh();
}

}  // namespace rizi::tile_board
