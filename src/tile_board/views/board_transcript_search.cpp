/*
 * Holds the find query and the selected line, and passes changes on to the widgets under the
 * board. A change is stored before any widget is told; line labels are marked again only for a new
 * query, while the transcript scroll views hear of every call to set(). Those views are looked up
 * in the widget tree each time, so no list of them has to be kept in step.
 */
#include "tile_board/views/board_transcript_search.hpp"

#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <string_view>

#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "tile_board/views/transcript_scroll_view.hpp"

namespace rizi::tile_board {
namespace {

bool boardSearchIsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// The controllers of the board's scroll areas that show the transcript.
template <typename Step>
void eachTranscriptScrollView(QWidget& board, Step step) {
    for (auto* area : board.findChildren<QScrollArea*>()) {
        // Only a direct child counts, so an outer scroll area does not claim the controller of one
        // nested inside it.
        if (auto* view = area->findChild<TranscriptScrollView*>(QString(), Qt::FindDirectChildrenOnly)) step(*view);
    }
}

}  // namespace

BoardTranscriptSearch::BoardTranscriptSearch(TileBoardHost& board) : board_(board) {}

void BoardTranscriptSearch::set(std::string query, std::optional<Uuid> selected) {
    // Compared before the move below overwrites the old query.
    const bool queryChanged = query != query_;
    query_ = std::move(query);
    selection_ = std::move(selected);
    if (queryChanged) {
        for (auto* line : board_.widget().findChildren<QLabel*>(QStringLiteral("transcript-line")))
            showTranscriptLineQuery(*line, query_);
    }
    eachTranscriptScrollView(board_.widget(), [&](TranscriptScrollView& view) { view.searchChanged(queryChanged); });
}

void BoardTranscriptSearch::clear() {
    // Resets the stored values only; no label or scroll view is told from here.
    query_.clear();
    selection_.reset();
}

bool BoardTranscriptSearch::isSearching() const {
    return !boardSearchIsBlank(query_);
}

void BoardTranscriptSearch::scrollToSelectedResult() {
    eachTranscriptScrollView(board_.widget(), [](TranscriptScrollView& view) { view.scrollToSelectedResult(); });
}

void BoardTranscriptSearch::contentShown(QScrollArea& area) {
    TranscriptScrollView::attach(board_, area).contentChanged();
}

}  // namespace rizi::tile_board
