#pragma once

// The page's find-in-transcript as the board reads it: the query and the selected line, the
// lines' marks, and the transcript's scrolling (following the live transcript, the selected
// line brought to the middle) on every scroll area that shows the transcript.

#include <optional>
#include <string>

#include "base/uuid.hpp"
#include "tile_board/transcript_scroll_follow.hpp"

class QScrollArea;

namespace rizi::tile_board {

class TileBoardHost;

class BoardTranscriptSearch final {
public:
    explicit BoardTranscriptSearch(TileBoardHost& board);
    BoardTranscriptSearch(const BoardTranscriptSearch&) = delete;
    BoardTranscriptSearch& operator=(const BoardTranscriptSearch&) = delete;

    // Whether the transcript follows its newest line, shared by all its scroll areas.
    [[nodiscard]] TranscriptScrollFollow& scroll() { return scroll_; }
    // The page's query and selection; a new query marks the lines again.
    void set(std::string query, std::optional<Uuid> selected);
    // The transcript stopped filling the board: the page's find bar closed with it.
    void clear();
    [[nodiscard]] bool isSearching() const;
    [[nodiscard]] const std::optional<Uuid>& selection() const { return selection_; }
    [[nodiscard]] const std::string& query() const { return query_; }
    // Scrolls the selected line to the middle again (a step of the find bar).
    void scrollToSelectedResult();
    // A scroll area showing the transcript's lines was filled (the recording tile, the pill).
    void contentShown(QScrollArea& area);

private:
    TileBoardHost& board_;
    TranscriptScrollFollow scroll_;
    std::string query_;
    std::optional<Uuid> selection_;
};

}  // namespace rizi::tile_board
