#pragma once

// The scrolling of a transcript's scroll area on the board: following the live transcript to
// its newest line (with "Resume scroll" once the person scrolled away) and bringing the
// selected find-in-transcript line to the middle, tinted. One controller sits on each scroll
// area that shows the transcript (the recording tile's, the expanded pill's); the follow state
// is one for the board, in its BoardTranscriptSearch. Lines are the area's labels named "transcript-line" with the
// property "lineID".

#include <QObject>

#include <memory>
#include <optional>

#include "base/uuid.hpp"
#include "tile_board/transcript_scroll_follow.hpp"

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace rizi::ui_kit {
class AnimatedValue;
}

namespace rizi::tile_board {

class TileBoardHost;

class TranscriptScrollView final : public QObject {
    Q_OBJECT
public:
    // The area's controller, made on first use; it lives as the area's child.
    static TranscriptScrollView& attach(TileBoardHost& board, QScrollArea& area);
    ~TranscriptScrollView() override;

    // The lines were built again: tint, follow and button afresh.
    void contentChanged();
    // The search's query or selection changed; `queryChanged` for a new query.
    void searchChanged(bool queryChanged);
    void scrollToSelectedResult();
    // Follows again and scrolls to the newest line.
    void resume();

    [[nodiscard]] QAbstractButton& resumeButton() const { return *resume_; }
    [[nodiscard]] QScrollArea& area() const { return area_; }
    [[nodiscard]] TranscriptScrollGeometry geometry() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TranscriptScrollView(TileBoardHost& board, QScrollArea& area);
    void geometryChanged();
    void advance();
    void scrollTo(double value, double duration);
    void placeResumeButton();
    void tintSelection();
    [[nodiscard]] QLabel* lineLabel(const Uuid& id) const;

    TileBoardHost& board_;
    QScrollArea& area_;
    // Compared with, never called: the area's children (this object among them) go after the
    // area has stopped being a scroll area.
    QWidget* viewport_;
    TranscriptScrollGeometry last_;
    std::unique_ptr<ui_kit::AnimatedValue> scroll_;
    bool advancing_ = false;   // this area's own advance runs
    QAbstractButton* resume_;  // owned by the area's viewport
};

}  // namespace rizi::tile_board
