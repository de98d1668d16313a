#include "tile_board/views/session_tile_board.hpp"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "tile_board/tile_deletion.hpp"

#include "card_library/card_loading.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/transcript_pill.hpp"
#include "ui_kit/animation.hpp"

// The board's reading of its transcript: the pill, the expansion of a tile over the grid and the
// ways back, and the resets that follow the session (the search and the retention deadline are
// their parts', told from here).

namespace rizi::tile_board {

void setWidgetOpacity(QWidget& widget, double opacity) {
    if (opacity >= 1) {
        // Only our fade goes: a dragged tile's shadow is the drag layer's.
        if (qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect()) != nullptr)
            widget.setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(opacity, 0.0));
}

void SessionTileBoard::placePill(const SessionTileBoardGeometry& geometry, const TileExpansionFrame& expansion) {
    if (pill_ == nullptr) return;
    if (!state_->showsTranscriptPill()) {
        pill_->hide();
        pillBottomRow_.reset();
        return;
    }
    const bool swapping = expansion_->isTransitioning();
    const bool moving = expansion.movingID == model::SessionTileLayout::transcriptID;
    // A card entering or leaving the bottom row eases the pill to its new line; any other
    // change of the line (the board's size, the pill coming back) puts it there at once.
    const bool bottomRow = hasCardInBottomRow(state_->currentLayout().tiles);
    if (!pillCentre_) {
        pillCentre_ = std::make_unique<ui_kit::AnimatedValue>(animations_, geometry.pillCentre, [this] {
            placePill(this->geometry(), expansion_->frame(animations_.now()));
        });
    }
    if (pillCentre_->target() != geometry.pillCentre) {
        if (pillBottomRow_ && *pillBottomRow_ != bottomRow && pillBoardSize_ == size() && !ui_kit::reduceMotion()) {
            pillCentre_->animate(geometry.pillCentre, ui_kit::Animation::easeInOut(0.3));
        } else {
            pillCentre_->set(geometry.pillCentre);
        }
    }
    pillBottomRow_ = bottomRow;
    pillBoardSize_ = size();
    const auto p = transcriptPillFrame(geometry.gridWidth, geometry.gridHeight, pillCentre_->value(),
                                       moving ? expansion.expansion : 0);
    const double g = SessionTileBoardGeometry::kGutter;
    const auto& deletedAt = state_->transcriptDeletionStartedAt;
    const auto deletion =
        deletedAt ? std::optional(deletedTileMotion(std::max(animations_.clock().now().secondsSince(*deletedAt), 0.0),
                                                    ui_kit::reduceMotion()))
                  : std::nullopt;
    // A shredded transcript's pill shrinks about its centre and fades as a deleted tile does.
    const double scale = deletion ? deletion->scale : 1.0;
    const double x = p.x + p.width * (1 - scale) / 2;
    const double y = p.y + p.height * (1 - scale) / 2;
    const int left = static_cast<int>(std::lround(g + x));
    const int top = static_cast<int>(std::lround(g + y));
    pill_->setGeometry(left, top, static_cast<int>(std::lround(g + x + p.width * scale)) - left,
                       static_cast<int>(std::lround(g + y + p.height * scale)) - top);
    pill_->setExpansion(moving ? expansion.expansion : 0, state_->expandedID == model::SessionTileLayout::transcriptID);
    pill_->setContentOpacity(moving ? expansion.contentOpacity : 1);
    double opacity =
        (moving ? 1 : expansion.othersOpacity) * fadeOf(std::string(model::SessionTileLayout::transcriptID));
    // It takes no clicks meanwhile.
    if (deletion) opacity *= deletion->opacity;
    setWidgetOpacity(*pill_, opacity);
    pill_->setAttribute(Qt::WA_TransparentForMouseEvents, swapping || opacity < 1 || deletedAt.has_value());
    pill_->setVisible(opacity > 0);
    if (moving) bringForward(*pill_);
}

void SessionTileBoard::refreshPill() {
    auto& state = *state_;
    if (!state.showsTranscriptPill()) {
        if (pill_ != nullptr) pill_->hide();
        return;
    }
    if (pill_ == nullptr) {
        pill_ = new TranscriptPill(*this, this);
        pill_->show();
    }
    const auto& session = *state.inputs().session;
    const bool processing = card_library::sessionTranscriptIsFinishing(session);
    const bool loading = state.mode() == TileBoardMode::session && (state.isStoppingRecording() || processing);
    TranscriptPill::Content content;
    content.shredded = session.transcriptShreddedAt().has_value();
    content.processing = processing;
    if (state.mode() == TileBoardMode::layoutEditor) {
        // The editor's sample transcript.
        model::TranscriptItem sample;
        sample.text =
            "Sample transcript\n\nTherapist: What would you like to focus on today?\n\nClient: I would like to make "
            "more time to pause during the week.\n\nTherapist: What might a small first step look like?";
        content.lines = std::vector<model::TranscriptItem>{sample};
        content.shredded = false;
    } else {
        content.lines = session.preparedPresentation();
    }
    auto tint = model::SessionHeaderTint::clear;
    if (auto found = shown_.headerTints.find(std::string(model::SessionTileLayout::transcriptID));
        found != shown_.headerTints.end())
        tint = found->second;
    pill_->setState(tint, loading, std::move(content));
}

TranscriptPill* SessionTileBoard::transcriptPill() const {
    return pill_ != nullptr && state_->showsTranscriptPill() ? pill_ : nullptr;
}

// What changes of the session and the board reset or start, after each refresh.
void SessionTileBoard::followChanges() {
    auto& state = *state_;
    const bool recording = state.isRecordingBoard();
    if (wasRecording_ && *wasRecording_ != recording) {
        // The recording board came or went: no drag, no expansion carries over.
        state.editingLayout.reset();
        resetExpansion();
    }
    wasRecording_ = recording;
    const bool shredded = state.inputs().session->transcriptShreddedAt().has_value();
    if (shredded && !wasShredded_) resetExpansion();
    wasShredded_ = shredded;
    if (state.expandedID == model::SessionTileLayout::transcriptID && !state.showsTranscriptPill()) collapse();
    const bool fills = state.transcriptFillsBoard();
    if (fillsBoard_ != fills) {
        fillsBoard_ = fills;
        if (!fills) search_->clear();
        if (actions_.transcriptFillsBoardChanged) actions_.transcriptFillsBoardChanged(fills);
    }
    retention_->followExpiry();
}

void SessionTileBoard::resetExpansion() {
    expansion_->reset();
    expansionFrame_.reset();
}

void SessionTileBoard::expand(const std::string& id) {
    if (!expansion_->expandTile(id, animations_.now(), ui_kit::reduceMotion())) return;
    if (actions_.expandFeedback) actions_.expandFeedback();
    stepExpansion();
}

void SessionTileBoard::collapse() {
    // An open card editor keeps its tile expanded until the edit is done.
    if (!expansion_->collapseExpandedTile(animations_.now(), ui_kit::reduceMotion(), cardEditing_->editor() != nullptr))
        return;
    stepExpansion();
}

void SessionTileBoard::stepExpansion() {
    const bool running = expansion_->advance(animations_.now());
    placeTiles();
    followChanges();
    if (running) expansionFrame_ = animations_.requestFrame(animations_.now(), [this] { stepExpansion(); });
}

void SessionTileBoard::stepPillDeletion() {
    const auto& startedAt = state_->transcriptDeletionStartedAt;
    if (!startedAt) return;
    // The poof lasts 0.42 s; then the shredded transcript's pill goes.
    if (animations_.clock().now().secondsSince(*startedAt) >= kPillDeletionDuration) {
        state_->transcriptDeletionStartedAt.reset();
        refresh();
        return;
    }
    placeTiles();
    pillDeletionFrame_ = animations_.requestFrame(animations_.now(), [this] { stepPillDeletion(); });
}

void SessionTileBoard::setOutsideClickIgnored(QWidget* widget) {
    outsideClickIgnored_.emplace_back(widget);
}

void SessionTileBoard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && state_->expandedID) {
        collapse();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SessionTileBoard::mousePressEvent(QMouseEvent* event) {
    // The return backdrop: a click on the board's empty area, not one that a tile let through.
    if (state_->expandedID && childAt(event->position().toPoint()) == nullptr) collapse();
    QWidget::mousePressEvent(event);
}

bool SessionTileBoard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || !state_->expandedID || expansion_->isTransitioning())
        return QWidget::eventFilter(watched, event);
    auto* target = qobject_cast<QWidget*>(watched);
    if (target == nullptr || target->window() != window() || !isVisible()) return QWidget::eventFilter(watched, event);
    // Only the first delivery of a press: to the widget under the pointer.
    const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    if (target->childAt(target->mapFromGlobal(global)) != nullptr) return QWidget::eventFilter(watched, event);
    QWidget* expanded = *state_->expandedID == model::SessionTileLayout::transcriptID
                            ? static_cast<QWidget*>(pill_)
                            : static_cast<QWidget*>(tileBody(*state_->expandedID));
    const auto inside = [&](QWidget* widget) {
        return widget != nullptr && widget->isVisible() && (widget == target || widget->isAncestorOf(target));
    };
    if (inside(expanded) || target == this) return QWidget::eventFilter(watched, event);
    for (const auto& ignored : outsideClickIgnored_)
        if (inside(ignored.data())) return QWidget::eventFilter(watched, event);
    collapse();
    return QWidget::eventFilter(watched, event);
}

}  // namespace rizi::tile_board
