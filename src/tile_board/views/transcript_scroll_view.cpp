/*
 * Keeps a scroll area at the newest transcript line and moves it to search results. Scroll bar and
 * viewport events become geometry snapshots that are handed, with the previous one, to the follow
 * state in the board's search. When that state asks for an advance, an animated value drives the
 * scroll bar to its end. advancing_ remembers an advance reported as started, so that its end can
 * be reported from the animation's callback, the reduced-motion path or the destructor.
 */
#include "tile_board/views/transcript_scroll_view.hpp"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "tile_board/tile_board_state.hpp"
#include "tile_board/views/board_transcript_search.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/sidebar_action_button.hpp"

namespace rizi::tile_board {
namespace {

constexpr int kResumeBottomPadding = 64;
constexpr double kAdvanceDuration = 0.65;
constexpr double kSearchScrollDuration = 0.2;

}  // namespace

TranscriptScrollView& TranscriptScrollView::attach(TileBoardHost& board, QScrollArea& area) {
    // The search stays with direct children, so the controller of a scroll area nested inside this
    // one is not taken by mistake.
    if (auto* existing = area.findChild<TranscriptScrollView*>(QString(), Qt::FindDirectChildrenOnly)) return *existing;
    return *new TranscriptScrollView(board, area);
}

TranscriptScrollView::TranscriptScrollView(TileBoardHost& board, QScrollArea& area)
    : QObject(&area), board_(board), area_(area), viewport_(area.viewport()) {
    // The bar takes whole numbers, so 99.6 becomes 100. The flag is cleared before the report, so
    // a further callback does not report the same end twice.
    scroll_ = std::make_unique<ui_kit::AnimatedValue>(board_.animations(), 0.0, [this] {
        area_.verticalScrollBar()->setValue(static_cast<int>(std::lround(scroll_->value())));
        if (!scroll_->isAnimating() && advancing_) {
            advancing_ = false;
            board_.transcriptSearch().scroll().advanceFinished();
        }
    });
    // The button is a child of the viewport and not of the content, so it stays in place while the
    // lines move beneath it.
    auto* button = new ui_kit::SidebarActionButton(QStringLiteral("Resume scroll"), false, area_.viewport());
    button->setObjectName(QStringLiteral("resume-scroll"));
    button->hide();
    connect(button, &QAbstractButton::clicked, this, [this] { resume(); });
    resume_ = button;
    auto* bar = area_.verticalScrollBar();
    // Both signals are needed: new lines change the range, while scrolling changes only the value.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { geometryChanged(); });
    connect(bar, &QScrollBar::valueChanged, this, [this] { geometryChanged(); });
    connect(bar, &QScrollBar::sliderPressed, this,
            [this] { board_.transcriptSearch().scroll().scrollPhaseChanged(true); });
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
        board_.transcriptSearch().scroll().scrollPhaseChanged(false);
        placeResumeButton();
    });
    viewport_->installEventFilter(this);
    // The first signal is compared with the area as it was on attaching, not with a zero geometry.
    last_ = geometry();
}

TranscriptScrollView::~TranscriptScrollView() {
    // The animation goes with this object and can no longer report the end, while the follow state
    // belongs to the board and would still count the advance as running.
    if (advancing_) board_.transcriptSearch().scroll().advanceFinished();
}

// A bar at 450 of 600 over a viewport 400 high gives 1000, 850 and 400. At the end of the
// transcript the first two numbers are equal.
TranscriptScrollGeometry TranscriptScrollView::geometry() const {
    const auto* bar = area_.verticalScrollBar();
    const double visible = area_.viewport()->height();
    // The content's height is the scroll range plus what is visible.
    return {bar->maximum() + visible, bar->value() + visible, visible};
}

bool TranscriptScrollView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_) {
        if (event->type() == QEvent::Wheel) {
            // A wheel step or a trackpad gesture is the person's own scroll until it ends.
            const auto phase = static_cast<QWheelEvent*>(event)->phase();
            auto& follow = board_.transcriptSearch().scroll();
            follow.scrollPhaseChanged(true);
            // A plain wheel step has no phases, so it begins and ends here. The filter runs before
            // the area handles the event; queueing the end lets the bar move while the scroll
            // still counts as the person's.
            if (phase == Qt::NoScrollPhase || phase == Qt::ScrollEnd) {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        board_.transcriptSearch().scroll().scrollPhaseChanged(false);
                        placeResumeButton();
                    },
                    Qt::QueuedConnection);
            }
        } else if (event->type() == QEvent::Resize) {
            geometryChanged();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TranscriptScrollView::geometryChanged() {
    const auto now = geometry();
    if (now == last_) return;
    const auto old = last_;
    // Stored before advance(), which can move the bar at once and re-enter this method through
    // valueChanged; the nested call must compare with this snapshot.
    last_ = now;
    const bool recording = board_.state().isRecordingBoard();
    if (board_.transcriptSearch().scroll().geometryChanged(old, now, recording,
                                                           board_.transcriptSearch().isSearching()))
        advance();
    placeResumeButton();
}

void TranscriptScrollView::advance() {
    auto& follow = board_.transcriptSearch().scroll();
    follow.advanceStarted();
    // Set before scrollTo(), which under reduced motion finishes within the call and reports the
    // end only if the flag is set.
    advancing_ = true;
    scrollTo(area_.verticalScrollBar()->maximum(), kAdvanceDuration);
}

void TranscriptScrollView::scrollTo(double value, double duration) {
    // Lines near either end cannot be centred: a target of -100 becomes 0.
    const double target = std::clamp(value, 0.0, static_cast<double>(area_.verticalScrollBar()->maximum()));
    // The bar may have been moved by hand since the last animation, so the value starts from where
    // the bar is now.
    scroll_->set(area_.verticalScrollBar()->value());
    if (ui_kit::reduceMotion()) {
        scroll_->set(target);
        area_.verticalScrollBar()->setValue(static_cast<int>(std::lround(target)));
        // Still set only if the animated value's callback has not already reported the end.
        if (advancing_) {
            advancing_ = false;
            board_.transcriptSearch().scroll().advanceFinished();
        }
        return;
    }
    scroll_->animate(target, ui_kit::Animation::easeInOut(duration));
}

void TranscriptScrollView::resume() {
    board_.transcriptSearch().scroll().resume();
    placeResumeButton();
    advance();
}

void TranscriptScrollView::placeResumeButton() {
    const bool shows = board_.transcriptSearch().scroll().showsResumeButton(board_.state().isRecordingBoard(),
                                                                            board_.transcriptSearch().isSearching());
    if (shows) {
        // The size must be settled before centring. A button of 120 by 30 in a viewport of 400 by
        // 300 lands at x 140, y 206.
        resume_->adjustSize();
        const auto* viewport = area_.viewport();
        resume_->move((viewport->width() - resume_->width()) / 2,
                      viewport->height() - kResumeBottomPadding - resume_->height());
        resume_->raise();
    }
    resume_->setVisible(shows);
}

QLabel* TranscriptScrollView::lineLabel(const Uuid& id) const {
    if (area_.widget() == nullptr) return nullptr;
    const QString wanted = QString::fromStdString(id.toString());
    for (auto* label : area_.widget()->findChildren<QLabel*>(QStringLiteral("transcript-line")))
        if (label->property("lineID").toString() == wanted) return label;
    return nullptr;
}

void TranscriptScrollView::tintSelection() {
    if (area_.widget() == nullptr) return;
    const auto& selected = board_.transcriptSearch().selection();
    const bool searching = board_.transcriptSearch().isSearching();
    const QString wanted = selected ? QString::fromStdString(selected->toString()) : QString();
    for (auto* label : area_.widget()->findChildren<QLabel*>(QStringLiteral("transcript-line"))) {
        const bool tinted = searching && selected && label->property("lineID").toString() == wanted;
        // Unchanged labels are skipped to spare them a new style sheet. A freshly built label has
        // no such property, which reads as false and so matches its untinted look.
        if (label->property("selectedResult").toBool() == tinted) continue;
        label->setProperty("selectedResult", tinted);
        // The accent at 0.14 behind the selected line, with rounded corners.
        label->setStyleSheet(
            tinted ? QStringLiteral("QLabel { background: rgba(10, 132, 255, 36); border-radius: 6px; }") : QString());
    }
}

// Rebuilt labels have lost their tint. The button is placed explicitly because geometryChanged()
// returns early when the new lines leave the geometry as it was.
void TranscriptScrollView::contentChanged() {
    tintSelection();
    geometryChanged();
    placeResumeButton();
}

void TranscriptScrollView::searchChanged(bool queryChanged) {
    // Only a new query counts as a start; stepping between results of the same query does not.
    // This precedes placing the button, whose visibility is asked of the same follow state.
    if (queryChanged && board_.transcriptSearch().isSearching()) board_.transcriptSearch().scroll().searchStarted();
    tintSelection();
    placeResumeButton();
    scrollToSelectedResult();
}

void TranscriptScrollView::scrollToSelectedResult() {
    const auto& selected = board_.transcriptSearch().selection();
    if (!board_.transcriptSearch().isSearching() || !selected) return;
    auto* label = lineLabel(*selected);
    if (label == nullptr) return;
    // Sizes the content first, so that the label's position is read from the current layout.
    area_.widget()->adjustSize();
    const QPoint inContent = label->mapTo(area_.widget(), QPoint(0, 0));
    const double centre = inContent.y() + label->height() / 2.0;
    // A label at 900 that is 40 high has its centre at 920; with a viewport 400 high the bar goes
    // to 720.
    scrollTo(centre - area_.viewport()->height() / 2.0, kSearchScrollDuration);
}

}  // namespace rizi::tile_board
