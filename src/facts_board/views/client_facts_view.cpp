/*
 * Shows a client's facts as a card of chips and carries out what is done to them: editing,
 * removing, reordering by drag, and deciding on suggestions. A change is made on a copy of the
 * client's facts document, written to the record, and shown by refresh, which rebuilds the chips
 * and calls relayout; the flush to the store follows asynchronously. The vectors chips_ and
 * displayed_ run in parallel, and showLiveOrder reorders both together during a drag. Tasks and
 * sheet callbacks that may outlast the view carry a LifetimeWatch and test it before they touch
 * members.
 */
#include "facts_board/views/client_facts_view.hpp"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "base/task_handle.hpp"
#include "facts_board/fact_flow_layout.hpp"
#include "facts_board/fact_magic_wave.hpp"
#include "facts_board/fact_review_saving.hpp"
#include "facts_board/facts_fade.hpp"
#include "facts_board/suggestion_reveal.hpp"
#include "facts_board/views/fact_action_buttons.hpp"
#include "facts_board/views/fact_chip.hpp"
#include "facts_board/views/fact_dismissal.hpp"
#include "facts_board/views/fact_drag_overlay.hpp"
#include "facts_board/views/fact_editor_sheet.hpp"
#include "facts_board/views/fact_save_alert.hpp"
#include "facts_board/views/facts_analysis_rows.hpp"
#include "facts_board/views/facts_component_editor.hpp"
#include "model/folder.hpp"
#include "model/record_watch.hpp"
#include "model/save_and_flush.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/card_loading_border.hpp"
#include "ui_kit/views/client_detail_room_values.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::facts_board {
namespace {

using Style = ClientFactsStyle;

constexpr char kFactsEmptyText[] = "Keep quick details about this client here.";
// Stored facts that cannot be read are kept as they are; nothing is written over them.
constexpr char kFactsUnreadableText[] = "This client\u2019s facts can\u2019t be read, so they are kept as they are.";

constexpr char kReviewingFactsValue[] = "Reviewing facts";
constexpr double kAddGlyphSize = 12;

// The heading's "Add Fact": a plus and the words, borderless.
QToolButton* makeAddFactButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("addFact"));
    button->setText(QStringLiteral("Add Fact"));
    button->setAccessibleName(QStringLiteral("Add Fact"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// The heading's options: three dots in a 24 by 20 box, opening a menu with "Edit Component".
QToolButton* makeOptionsButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("factsOptions"));
    button->setAccessibleName(QStringLiteral("Facts options"));
    button->setToolTip(QStringLiteral("Facts options"));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setFixedSize(24, 20);
    button->setIconSize(QSize(16, 4));
    // The menu indicator is not drawn.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    return button;
}

// The pixmap is sized in device pixels and drawn in logical ones: at scale 1.5 it is 24 by 6
// pixels, yet the dots keep their places in a 16 by 4 box. Rounding up keeps a fractional scale
// from cutting the edge.
QIcon ellipsisIcon(const QColor& color, qreal scale) {
    QPixmap pixmap(static_cast<int>(std::ceil(16 * scale)), static_cast<int>(std::ceil(4 * scale)));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const double x : {2.0, 8.0, 14.0}) painter.drawEllipse(QPointF(x, 2), 1.6, 1.6);
    return QIcon(pixmap);
}

// Drawn in logical units like the dots above. The arms run from 2 to 10 in a 12 unit box, and the
// round caps add 0.8 at each end, which still fits.
QIcon addFactIcon(const QColor& color, qreal scale) {
    const int size = static_cast<int>(std::ceil(kAddGlyphSize * scale));
    QPixmap pixmap(size, size);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    const double middle = kAddGlyphSize / 2;
    painter.drawLine(QPointF(2, middle), QPointF(kAddGlyphSize - 2, middle));
    painter.drawLine(QPointF(middle, 2), QPointF(middle, kAddGlyphSize - 2));
    return QIcon(pixmap);
}

// A plain container without a fill of its own, so that the surface drawn in paintEvent stays
// visible behind its children.
QWidget* makeClearWidget(QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setAutoFillBackground(false);
    return widget;
}

}  // namespace

// The analysis may be null: the options are then hidden and the retry and find buttons do nothing.
// It is a borrowed pointer that the destructor still uses, so it has to outlive the view. The flow
// widget starts without a parent, because the scroll area takes ownership of it in setWidget
// below.
ClientFactsView::ClientFactsView(std::shared_ptr<model::Folder> client, ui_kit::AnimationClock& animations,
                                 FactsAnalysis* analysis, QWidget* parent, FactsDecoding decoding)
    : QWidget(parent),
      client_(std::move(client)),
      animations_(animations),
      executor_(animations.executor()),
      analysis_(analysis),
      watch_(std::make_unique<model::RecordWatch>(executor_, [this] { refresh(); })),
      heading_(new QLabel(this)),
      add_(makeAddFactButton(this)),
      options_(makeOptionsButton(this)),
      area_(new QScrollArea(this)),
      flow_(makeClearWidget(nullptr)),
      empty_(new QLabel(QString::fromLatin1(kFactsEmptyText), this)),
      bulkRow_(makeClearWidget(this)),
      rejectAll_(new FactBulkButton(false, bulkRow_)),
      acceptAll_(new FactBulkButton(true, bulkRow_)),
      statusRow_(new FactsStatusRow(this)),
      findFacts_(new FindFactsButton(this)),
      border_(new ui_kit::CardLoadingBorder(animations, *this)),
      decoding_(decoding),
      loadingRow_(new FactsLoadingRow(animations, this)) {
    // The loading row starts hidden to agree with loading_; showLoading returns early when the
    // state does not change, so it would not hide the row itself.
    loadingRow_->hide();
    setObjectName(QStringLiteral("clientFacts"));
    // One element for assistive technologies, whose value says when the analysis works on it.
    ui_kit::setAccessibleRole(*this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Facts"));
    border_->setColor(Qt::white);
    border_->setCornerRadius(Style::kCornerRadius);
    border_->setCycleDuration(Style::kLoadingCycle);
    QObject::connect(add_, &QAbstractButton::clicked, this, [this] { addFact(); });
    auto* options = new QMenu(options_);
    options->setObjectName(QStringLiteral("factsOptionsMenu"));
    // Run once the menu has closed, never from inside its own loop.
    QObject::connect(
        options->addAction(QStringLiteral("Edit Component")), &QAction::triggered, this, [this] { editPrompt(); },
        Qt::QueuedConnection);
    static_cast<QToolButton*>(options_)->setMenu(options);
    options_->setVisible(analysis_ != nullptr);
    QObject::connect(&statusRow_->retryButton(), &QAbstractButton::clicked, this, [this] {
        if (analysis_ && client_) analysis_->retryFailedRuns(client_);
    });
    QObject::connect(findFacts_, &QAbstractButton::clicked, this, [this] {
        if (analysis_ && client_) analysis_->findFacts(client_);
    });
    statusRow_->hide();
    findFacts_->hide();
    // These two signals belong to objects outside the view, so their connections are kept as
    // members; the destructor breaks the second one explicitly before the wave's members go.
    if (analysis_) analysisChanged_ = analysis_->changed().connect([this] { updateAnalysisState(); });
    reduceMotionChanged_ = ui_kit::reduceMotionChanged().connect([this](bool) { updateWave(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    ui_kit::setAccessibleRole(*heading_, QAccessible::Heading);
    heading_->setText(QStringLiteral("Facts"));
    heading_->setAccessibleName(QStringLiteral("Facts"));
    heading_->setFont(ui_kit::systemFont(Style::kHeadlineSize, QFont::DemiBold));

    area_->setObjectName(QStringLiteral("factsArea"));
    area_->setAccessibleName(QStringLiteral("Client facts"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout sizes the flow widget itself, from the height arrange computes. A resizable area
    // would stretch it to the viewport and spoil both the scroll range and the fades.
    area_->setWidgetResizable(false);
    area_->setAutoFillBackground(false);
    area_->setWidget(flow_);
    // The card shows through the scrolled area (setting the widget gives the viewport a fill).
    area_->viewport()->setAutoFillBackground(false);
    flow_->setAutoFillBackground(false);

    empty_->setObjectName(QStringLiteral("factsEmptyState"));
    empty_->setFont(ui_kit::systemFont(Style::kCalloutSize));
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Chips fade out at an edge with more of them beyond it; the fade is never animated. A
    // widget drawn through an effect is filled with its palette's window colour first: here
    // that must be clear, so the card shows through.
    QPalette clear = area_->viewport()->palette();
    clear.setBrush(QPalette::Window, Qt::transparent);
    area_->viewport()->setPalette(clear);
    fade_ = new QGraphicsOpacityEffect(area_->viewport());
    area_->viewport()->setGraphicsEffect(fade_);
    // The fades depend on the scroll offset, so they are worked out again on each change of the
    // scroll bar.
    QObject::connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateFades(); });

    bulkRow_->setObjectName(QStringLiteral("factsBulkRow"));
    QObject::connect(rejectAll_, &QAbstractButton::clicked, this, [this] { resolveAllSuggestions(false); });
    QObject::connect(acceptAll_, &QAbstractButton::clicked, this, [this] { resolveAllSuggestions(true); });

    // What the analysis or another board writes into the client's facts shows here.
    if (client_) watch_->watch(client_, {model::Folder::Property::clientFactsData});
    statusRow_->setColorScheme(scheme_);
    applyColors();
    // This comes last because it needs the children, the fade effect and the colours in place: it
    // builds the chips and lays them out, or starts decoding when the stored facts have not been
    // read yet.
    refresh();
}

// The lifetime ends first, so that a task resumed from here on finds alive() false and leaves the
// members alone. The tasks, animations and frame requests whose callbacks use this view are then
// dropped before the drag and the sheets are dealt with.
ClientFactsView::~ClientFactsView() {
    lifetime_.end();
    preparation_.cancel();
    sidebarTransition_.cancel();
    factsOpacity_.reset();
    glides_.clear();
    reduceMotionChanged_.disconnect();
    waveRequest_.reset();
    // Disconnected before the drag is cancelled below; otherwise that cancel would call
    // dragStateChanged, which could refresh a view that is being destroyed.
    dragChanged_.disconnect();
    if (overlay_ && client_) {
        auto& drag = overlay_->controller();
        // The overlay is obtained for the window rather than for this view, so a drag is cancelled
        // here just when its item belongs to this client.
        if (drag.item() && drag.item()->clientID == client_->id()) drag.cancel();
    }
    if (opened_ && analysis_ && client_) analysis_->cancelNavigationWork(client_->id());
    // The sheets are made on the window, not on this view, so they are deleted explicitly. The
    // pointers may be null, for which delete does nothing.
    delete editor_.data();
    delete promptEditor_.data();
    if (saveAlert_) saveAlert_->deleteLater();
}

// Opening the board reviews the client's sessions that still need it; leaving it gives up what
// that opening queued. A minimised window neither opens nor leaves it.
void ClientFactsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateWave();
    // A spontaneous show comes from the window system, such as a minimised window being restored.
    // The wave has already been updated above, since it follows visibility in both cases.
    if (event->spontaneous() || opened_) return;
    needsSuggestionReveal_ = true;
    revealSuggestions();
    if (!analysis_ || !client_) return;
    // Set just when there is an analysis and a client, so that hideEvent cancels navigation work
    // once for each opening that asked for it.
    opened_ = true;
    analysis_->reviewOnOpening(client_);
}

void ClientFactsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    // The view no longer counts as visible here, so this stops the wave and its frame requests.
    updateWave();
    endFactDrag();
    // A board shown again starts whole.
    sidebarTransition_.cancel();
    // The cancelled transition would have released the held width and faded the chips back in.
    // Both are done here at once, or the board could come back with invisible chips in rows of an
    // old width.
    heldWidth_.reset();
    setFactsVisible(true, ui_kit::Animation::none());
    if (!opened_) return;
    opened_ = false;
    if (analysis_ && client_) analysis_->cancelNavigationWork(client_->id());
}

// The chip whose bottom, at the bottom of the visible rows, shows the most suggestion chips; once
// it has been shown, later suggestions leave the scroll where the clinician has it.
void ClientFactsView::revealSuggestions() {
    const int visible = area_->viewport()->height();
    // Each early return leaves needsSuggestionReveal_ set, so the next relayout tries again. The
    // sizes are compared because the loop below reads chips_ and displayed_ by the same index.
    if (!needsSuggestionReveal_ || !isVisible() || visible <= 0 || chips_.size() != displayed_.size()) return;
    std::vector<Uuid> ids;
    std::set<Uuid> suggested;
    std::map<Uuid, FlowFrame> frames;
    for (std::size_t index = 0; index < displayed_.size(); ++index) {
        const Uuid& id = displayed_[index].fact.id;
        ids.push_back(id);
        if (displayed_[index].suggestion) suggested.insert(id);
        const QRect g = chips_[index]->geometry();
        frames.emplace(id, FlowFrame{double(g.x()), double(g.y()), double(g.width()), double(g.height())});
    }
    const auto target = revealTarget(ids, suggested, frames, visible);
    if (!target) return;
    // A target whose bottom is at 230 in a viewport 100 high gives offset 130. A target on the
    // first screen gives a negative offset, which becomes 0 below.
    const int offset = static_cast<int>(std::ceil(frames.at(*target).bottom())) - visible;
    auto* scroller = area_->verticalScrollBar();
    if (offset > scroller->maximum()) return;  // the scroll range follows the layout a turn later
    needsSuggestionReveal_ = false;
    scroller->setValue(std::max(offset, 0));
}

namespace {
// Seconds. The chips are gone 0.08 s after the change, start to return at 0.08 + 0.27 = 0.35 s,
// and are fully back at 0.5 s.
constexpr double kSidebarFadeOut = 0.08;
constexpr double kSidebarReflowPause = 0.27;
constexpr double kSidebarFadeIn = 0.15;
}  // namespace

// The first call just records the host's state, since there is no earlier layout to move away
// from. A repeated value is ignored, so the host may report its state as often as it likes.
void ClientFactsView::setSidebarCollapsed(bool collapsed) {
    const bool first = !sidebarCollapsed_.has_value();
    if (!first && *sidebarCollapsed_ == collapsed) return;
    sidebarCollapsed_ = collapsed;
    if (first) return;
    endFactDrag();
    const int shown = area_->viewport()->width();
    // Until the transition clears it, relayout flows the chips for this width, so they do not jump
    // between rows while they fade out. An area that has no width yet has no rows worth holding.
    heldWidth_ = shown > 0 ? std::optional<int>(width()) : std::nullopt;
    setFactsVisible(false, ui_kit::Animation::easeOut(kSidebarFadeOut));
    // A newer change starts the wait again.
    sidebarTransition_.cancel();
    // The starting time is taken here rather than when the task first runs, so a late start does
    // not lengthen the transition.
    sidebarTransition_ = spawn(executor_, sidebarTransition(animations_.now(), lifetime_.watch()));
}

// The chips stay hidden while the host moves its sidebar; they reflow once, unseen, then fade in.
Task<void> ClientFactsView::sidebarTransition(ContinuousInstant changedAt, LifetimeWatch alive) {
    auto& clock = animations_.clock();
    // Each step is due a fixed time after the change, however late this task's turns come.
    const auto fadeInDue = changedAt + seconds(kSidebarFadeOut + kSidebarReflowPause);
    // A wait that is already overdue becomes zero. If this turn comes 0.1 s after the change, the
    // reflow happens at once and the next sleep covers the remaining 0.25 s.
    co_await clock.sleep(std::max(Duration{0}, changedAt + seconds(kSidebarFadeOut) - clock.continuousNow()));
    // The view may have gone during the sleep, so nothing of it is touched before this test; the
    // same holds after the second sleep.
    if (!alive()) co_return;
    heldWidth_.reset();
    relayout();
    co_await clock.sleep(std::max(Duration{0}, fadeInDue - clock.continuousNow()));
    if (!alive()) co_return;
    setFactsVisible(true, ui_kit::Animation::easeIn(kSidebarFadeIn));
}

// Fades the whole chip area through the opacity of the effect that also holds the edge fades as
// its mask. The two settings are separate, so this and updateFades do not overwrite each other.
void ClientFactsView::setFactsVisible(bool visible, const ui_kit::Animation& animation) {
    factsVisible_ = visible;
    // Chips at opacity 0 are still widgets in place; without this they would take clicks while
    // unseen.
    area_->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    if (!factsOpacity_) {
        factsOpacity_ = std::make_unique<ui_kit::AnimatedValue>(animations_, 1.0, [this] {
            if (fade_ != nullptr) fade_->setOpacity(factsOpacity_->value());
        });
    }
    factsOpacity_->animate(visible ? 1.0 : 0.0, animation);
    // An instant change also writes the opacity here, so the effect does not depend on a callback
    // from the animated value.
    if (animation.isInstant() && fade_ != nullptr) fade_->setOpacity(factsOpacity_->value());
}

// Without both a worker and a limiter there is no background decoding, so the facts count as ready
// and refresh reads them directly. A missing client also counts as ready and gives an empty board.
bool ClientFactsView::isPrepared() const {
    return decoding_.worker == nullptr || decoding_.limiter == nullptr || !client_ ||
           client_->isClientFactCacheCurrent();
}

// The client is held by value, so the record stays alive while its facts are decoded even if the
// view goes. The refresh at the end tests isPrepared again and starts another preparation if the
// cache is not current by then.
Task<void> ClientFactsView::prepare(std::shared_ptr<model::Folder> client, LifetimeWatch alive) {
    // A newer version of the stored facts ends this one (it is read by the next preparation).
    co_await client->warmClientFactCache(*decoding_.worker, *decoding_.limiter);
    if (!alive()) co_return;
    refresh();
}

// The loading row stands in for the whole card.
void ClientFactsView::showLoading(bool loading) {
    if (loading == loading_) return;
    // Set before endFactDrag is called below. That call can refresh and come back to this method,
    // where the test above then ends the nested call.
    loading_ = loading;
    loadingRow_->setVisible(loading);
    heading_->setVisible(!loading);
    add_->setVisible(!loading);
    options_->setVisible(!loading && analysis_ != nullptr);
    area_->setVisible(!loading);
    if (loading) {
        endFactDrag();
        for (QWidget* row : {static_cast<QWidget*>(empty_), bulkRow_, static_cast<QWidget*>(statusRow_),
                             static_cast<QWidget*>(findFacts_)}) {
            row->hide();
        }
        // The flags are cleared together with the rows, because the height is computed from them.
        // When loading ends, updateAnalysisState compares against them and lays out again if a row
        // returns.
        statusShown_ = false;
        findShown_ = false;
        // updateAnalysisState does nothing while loading, so the border and the spoken value have
        // to be cleared here.
        border_->setLoading(false);
        ui_kit::setAccessibleValue(*this, QString());
    }
    update();
}

// Rebuilds the board from the client's record; local writes, watched changes and ended drags all
// lead here. The old chips are used first, for the keyboard focus and the dismissal bursts, then
// replaced, and the layout follows once the rows below them are known. Chips are not reused, so a
// pointer to one must not be kept across this call.
void ClientFactsView::refresh() {
    if (!isPrepared()) {
        // Stored facts not read yet: decoded away from the main thread, shown once read.
        showLoading(true);
        // A preparation under way is replaced, so there is one at a time and it works on the
        // client's present state.
        preparation_.cancel();
        preparation_ = spawn(executor_, prepare(client_, lifetime_.watch()));
        relayout();
        updateGeometry();
        heightChanged_.emit();
        return;
    }
    showLoading(false);
    const auto review = client_ ? client_->clientFactReview() : model::ClientFactReview{};
    pendingSuggestions_ = review.suggestions.size();
    displayed_ = displayedFacts(review);
    // The keyboard stays on the fact it was on.
    std::optional<Uuid> focusedFact;
    // The focus may be on a button inside a chip, so its ancestors count as well. The fact's id is
    // kept because the chip itself is about to be replaced.
    const QWidget* focused = QApplication::focusWidget();
    for (auto* chip : chips_) {
        if (focused != nullptr && (chip == focused || chip->isAncestorOf(focused))) focusedFact = chip->fact().fact.id;
    }
    // The glides are keyed by chip pointer and their callbacks move that chip, so they have to go
    // before the chips do.
    glides_.clear();
    // A chip whose fact leaves the board bursts away in its place: red for a saved fact, green
    // for a suggested one. A carried chip is not shown, and goes without it.
    if (isVisible()) {
        std::set<Uuid> staying;
        for (const auto& fact : displayed_) staying.insert(fact.fact.id);
        for (auto* chip : chips_) {
            const auto& gone = chip->fact();
            // A hidden chip is either being carried or not on screen, so there is no place for it
            // to burst from.
            if (staying.contains(gone.fact.id) || !chip->isVisible()) continue;
            const bool suggested = gone.suggestion && gone.suggestion->kind == model::ClientFactSuggestion::Kind::add;
            const auto kind =
                suggested ? model::ClientFactSuggestion::Kind::add : model::ClientFactSuggestion::Kind::remove;
            // Made while the old chip is still visible and in place, before the next loop hides
            // it. The flow widget is the parent, so the burst scrolls with the rows.
            new FactDismissal(*chip, ui_kit::toQColor(factKindTint(kind, scheme_)), animations_, flow_);
        }
    }
    // A decision comes from a chip's own button: the chip goes once that click has returned.
    for (auto* chip : chips_) {
        // Deletion waits for the event loop, so the chip is hidden at once; otherwise the old and
        // new chips would overlap until then.
        chip->hide();
        chip->deleteLater();
    }
    chips_.clear();
    chips_.reserve(displayed_.size());
    for (const auto& fact : displayed_) {
        auto* chip = new FactChip(fact, flow_, &animations_);
        chip->setColorScheme(scheme_);
        if (fact.suggestion) {
            // The callbacks capture the fact's id, not a chip or an index, because both change
            // with each rebuild.
            chip->setResolve([this, id = fact.fact.id](bool accept) { resolveSuggestion(id, accept); });
        }
        // A pending addition opens as it is proposed; an update's chip opens the saved fact.
        chip->setOpen([this, opened = fact.fact] { editFact(opened); });
        // Removal and moving are offered for saved facts, not for a pending addition. The test
        // also ensures that the saved list has an element for front and back.
        if (isSavedFact(fact.fact.id)) {
            // The record may have changed since the chip was built, so the id is looked up again
            // when the button is used.
            chip->setRemove([this, id = fact.fact.id] {
                if (isSavedFact(id)) (void)removeFact(id);
            });
            // A sole fact is both first and last, so it can move in neither direction.
            const bool first = review.facts.front().id == fact.fact.id;
            const bool last = review.facts.back().id == fact.fact.id;
            chip->setMove([this, id = fact.fact.id](int delta) { (void)moveFact(id, delta); }, !first, !last);
        }
        // The filter lets the view see mouse events on the chip and turn a press that moves far
        // enough into a drag.
        chip->installEventFilter(this);
        // setWaveProgress on the view passes on changes alone, so a new chip has to be given the
        // present value or it would miss it until the next change.
        chip->setWaveProgress(waveProgress_);
        chip->show();
        chips_.push_back(chip);
        if (focusedFact == fact.fact.id) chip->setFocus(Qt::OtherFocusReason);
        // pulseFact_ is set by resolveSuggestion just before its write. It is cleared after this
        // loop, so one decision gives one pulse.
        if (pulseFact_ == fact.fact.id) chip->pulse();
    }
    pulseFact_.reset();
    // During a drop the removal itself refreshes, and dragReleased settles the drag afterwards, so
    // the drag is left alone here while dropping_ is set.
    if (const auto dragging = reorder_.draggingID(); dragging && !dropping_) {
        const bool shown = std::any_of(displayed_.begin(), displayed_.end(),
                                       [&](const DisplayedFact& fact) { return fact.fact.id == *dragging; });
        const bool trashable = overlay_ && overlay_->controller().item() && overlay_->controller().item()->canTrash();
        // A fact that went, or that a new suggestion names, cannot be carried on.
        if (!shown || (trashable && !canDeleteFact(*dragging))) {
            // endFactDrag clears the drag and then calls refresh, and that nested call completes
            // the board. Going on here would repeat the work.
            endFactDrag();
            return;
        }
        // The new chips stand in saved order and are all shown; this restores the order of the
        // running drag and hides the carried chip again.
        showLiveOrder();
    }
    bulkRow_->setVisible(showsBulkRow());
    updateWave();
    const bool unreadable = client_ && client_->hasUnreadableClientFacts();
    empty_->setText(QString::fromUtf8(unreadable ? kFactsUnreadableText : kFactsEmptyText));
    updateAnalysisState();
    relayout();
    updateGeometry();
    heightChanged_.emit();
}

// The active id is optional, and an empty one equals no client's id, so an idle analysis gives
// false.
bool ClientFactsView::isReviewingFacts() const {
    return analysis_ != nullptr && client_ && analysis_->activeClientID() == client_->id();
}

// A failed save of the analysis's results comes before the error of a run; the runs are searched
// when there is no such message.
std::optional<std::string> ClientFactsView::analysisMessage() const {
    if (!analysis_ || !client_) return std::nullopt;
    if (const auto& failedSave = analysis_->persistenceError()) return failedSave;
    return latestRunError(*client_, client_->clientFactReview());
}

// Brings the border, the empty text, the status row and the find row into line with the analysis.
// A running analysis hides both the empty text and an earlier message, so an old error does not
// stand beside new work.
void ClientFactsView::updateAnalysisState() {
    if (loading_) return;
    const bool reviewing = isReviewingFacts();
    border_->setLoading(reviewing);
    ui_kit::setAccessibleValue(*this, reviewing ? QString::fromLatin1(kReviewingFactsValue) : QString());
    empty_->setVisible(displayed_.empty() && !reviewing);

    const auto message = reviewing ? std::nullopt : analysisMessage();
    if (message) statusRow_->setMessage(QString::fromStdString(*message));
    const bool live = analysis_ != nullptr && client_ && analysis_->isLiveAnalysisActive(*client_);
    findFacts_->setFinding(reviewing);
    // live is true just when the analysis exists, so the call to isBusy is not reached with a null
    // pointer.
    findFacts_->setEnabled(live && !reviewing && !analysis_->isBusy());

    // Compared before the flags are overwritten. A row that appears or goes changes the card's
    // height, so the host is told; when the rows stay the same, a shown message just leads to a
    // new layout.
    const bool rowsChanged = message.has_value() != statusShown_ || live != findShown_;
    statusShown_ = message.has_value();
    findShown_ = live;
    statusRow_->setVisible(statusShown_);
    findFacts_->setVisible(findShown_);
    if (rowsChanged) {
        relayout();
        updateGeometry();
        heightChanged_.emit();
    } else if (statusShown_) {
        relayout();  // a new message may wrap differently
    }
}

// Asks the record as it is now rather than the displayed facts. A pending addition is shown as a
// chip but is not in this list, so it gives false.
bool ClientFactsView::isSavedFact(const Uuid& factID) const {
    if (!client_) return false;
    const auto review = client_->clientFactReview();
    return std::any_of(review.facts.begin(), review.facts.end(),
                       [&](const model::ClientFact& saved) { return saved.id == factID; });
}

void ClientFactsView::addFact() {
    // The id is drawn when the editor opens, not when it saves, so a second save from the same
    // sheet can be matched with the first in reviewSavingFact.
    openEditor(model::ClientFact{Uuid::random(), {}, {}}, true);
}

// The reference may lead to the copy held in a chip's own callback. Ending a drag can replace the
// chips, but the old ones are deleted later from the event loop, so the fact is still there for
// the next call.
void ClientFactsView::editFact(const model::ClientFact& fact) {
    endFactDrag();
    openEditor(fact, false);
}

FactEditorSheet* ClientFactsView::factEditor() const {
    return editor_.data();
}

FactsComponentEditor* ClientFactsView::promptEditor() const {
    return promptEditor_.data();
}

void ClientFactsView::editPrompt() {
    // One sheet at a time: an open prompt editor or fact editor makes this do nothing.
    if (!client_ || !analysis_ || promptEditor_ || editor_ || window() == nullptr) return;
    const auto review = client_->clientFactReview();
    std::string prompt = review.prompt ? *review.prompt : analysis_->defaultFactPrompt(*client_);
    // Captures the analysis rather than the view, so checking the text does not depend on the
    // board still being there.
    auto validate = [analysis = analysis_](std::string_view text) { return analysis->validateFactPrompt(text); };
    // Not a coroutine itself: the sheet may go while the store runs, and its copy of this with it.
    auto save = [this, alive = lifetime_.watch()](std::string text) { return savePromptWhile(std::move(text), alive); };
    auto closed = [this, alive = lifetime_.watch()] {
        if (!alive() || !promptEditor_) return;
        // The sheet may be closing from inside one of its own buttons' clicks.
        promptEditor_->deleteLater();
        // Cleared at once, although the sheet is deleted later, so another sheet can be opened
        // without waiting for that deletion.
        promptEditor_ = nullptr;
    };
    promptEditor_ = new FactsComponentEditor(*window(), animations_, std::move(prompt), false, std::move(validate),
                                             std::move(save), std::move(closed));
    promptEditor_->setColorScheme(scheme_);
    promptEditor_->present();
}

void ClientFactsView::openEditor(const model::ClientFact& fact, bool isNew) {
    // While a fact editor is open a further request is ignored, so the text being typed there is
    // not replaced.
    if (!client_ || editor_ || window() == nullptr) return;
    // The service's choice for a typed fact; the board may go while it is asked.
    auto select = [analysis = analysis_, client = client_](std::string text) -> Task<Result<std::string, std::string>> {
        // With no analysis there is no service to ask. This is the outcome chooseEmoji uses when
        // nothing should be shown, so the sheet gets no error sentence.
        if (analysis == nullptr) throw CancelledError();
        return analysis->chooseEmoji(std::move(text), client);
    };
    auto save = [this, isNew, alive = lifetime_.watch()](model::ClientFact edited) {
        return saveFactWhile(std::move(edited), isNew, alive);
    };
    auto closed = [this, alive = lifetime_.watch()] {
        if (!alive() || !editor_) return;
        // The sheet may be closing from inside one of its own buttons' clicks.
        editor_->deleteLater();
        editor_ = nullptr;
    };
    // Without an analysis the sheet gets an empty list of emoji to choose from.
    editor_ = new FactEditorSheet(*window(), animations_, fact, isNew,
                                  analysis_ ? analysis_->emojiChoices() : std::vector<EmojiChoice>{}, std::move(select),
                                  std::move(save), std::move(closed));
    editor_->setColorScheme(scheme_);
    editor_->present();
}

Task<bool> ClientFactsView::saveFact(model::ClientFact fact, bool isNew) {
    return saveFactWhile(std::move(fact), isNew, lifetime_.watch());
}

Task<bool> ClientFactsView::saveFactWhile(model::ClientFact fact, bool isNew, LifetimeWatch alive) {
    // alive is a parameter, so it can be read even when the view has gone, and it is tested before
    // any member is.
    if (!alive() || !client_) co_return false;
    // The fact is not written when the client does not belong to the current account; the sheet
    // gets false.
    if (analysis_ && !analysis_->belongsToCurrentAccount(*client_)) co_return false;
    // The document is read when saving, not when the sheet opened, so changes made in between are
    // kept. An edited fact that has since been deleted gives no document and the save returns
    // false.
    auto changed = reviewSavingFact(client_->clientFactReview(), fact, isNew);
    if (!changed) co_return false;
    co_return co_await persistReview(std::move(*changed), alive);
}

// Writes the record, shows the result, then waits for the store. False means either that the
// record refused the document, in which case nothing changed and no alert appears, or that the
// flush failed, in which case the change is already on the board and stays in memory.
Task<bool> ClientFactsView::persistReview(model::ClientFactReview review, LifetimeWatch alive) {
    // A copy of the pointer keeps the client alive across the wait, when the view and its member
    // may go.
    auto client = client_;
    if (!writeClientReview(*client, review)) co_return false;
    refresh();
    auto flushed = co_await flushClientReview(client);
    if (flushed) co_return true;
    // The view is needed just for the alert, so the result is still returned to the caller when
    // the board has gone.
    if (alive()) showSaveError(std::string(kAwaitedSavePending));
    co_return false;
}

Task<bool> ClientFactsView::savePrompt(std::string prompt) {
    return savePromptWhile(std::move(prompt), lifetime_.watch());
}

Task<bool> ClientFactsView::savePromptWhile(std::string prompt, LifetimeWatch alive) {
    if (!alive() || !client_) co_return false;
    // The current document is read and one field of it replaced, so facts and suggestions that
    // arrived while the sheet was open are kept.
    auto review = client_->clientFactReview();
    review.prompt = std::move(prompt);
    co_return co_await persistReview(std::move(review), alive);
}

// True means that the record took the change; the flush is still running, and its failure is
// reported later by flushInBackground.
bool ClientFactsView::removeFact(const Uuid& factID) {
    if (!client_) return false;
    return persistReviewInBackground(reviewRemovingFact(client_->clientFactReview(), factID));
}

// Dropping a chip on the trash asks for more than isSavedFact: a fact that a pending suggestion
// names stays until that suggestion is decided. refresh uses the same rule to end a drag when such
// a suggestion arrives.
bool ClientFactsView::canDeleteFact(const Uuid& factID) const {
    if (!isSavedFact(factID)) return false;
    const auto review = client_->clientFactReview();
    return std::none_of(review.suggestions.begin(), review.suggestions.end(),
                        [&](const model::ClientFactSuggestion& made) { return made.fact.id == factID; });
}

bool ClientFactsView::moveFact(const Uuid& factID, int delta) {
    if (!client_) return false;
    const auto review = client_->clientFactReview();
    std::vector<Uuid> order;
    for (const auto& fact : review.facts) order.push_back(fact.id);
    const auto found = std::find(order.begin(), order.end(), factID);
    if (found == order.end()) return false;
    const auto from = found - order.begin();
    // The target is kept within the list. For A B C D, moving B by 1 gives from 1 and to 2;
    // erasing B leaves A C D, and inserting at 2 gives A C B D. Moving A by -1 stays at 0, so
    // nothing is written.
    const auto to = std::clamp<std::ptrdiff_t>(from + delta, 0, static_cast<std::ptrdiff_t>(order.size()) - 1);
    if (to == from) return false;
    order.erase(found);
    order.insert(order.begin() + to, factID);
    if (!persistReviewInBackground(reviewReorderingFacts(review, order))) return false;
    playSound(ui_kit::InterfaceSounds::Effect::factReorder);
    return true;
}

// While a chip is carried the others spring to their new places (at once under Reduce Motion);
// otherwise chips are placed at once.
void ClientFactsView::placeChip(FactChip& chip, const QRect& frame) {
    const auto glide = glides_.find(&chip);
    if (!reorder_.isDragging() || ui_kit::reduceMotion() || !chip.isVisible()) {
        // A glide left from the drag is dropped first, or its next tick would move the chip away
        // from the frame set here.
        if (glide != glides_.end()) glides_.erase(glide);
        chip.setGeometry(frame);
        return;
    }
    // The size changes at once and the position alone is animated.
    chip.resize(frame.size());
    auto& moving = glides_[&chip];
    // A new glide starts from where the chip stands. An existing one is given a new goal, so a
    // chip whose place changes again in mid-flight continues from its present position.
    if (!moving.x) {
        const auto follow = [this, chip = &chip] {
            // Looked up on each tick, since the entry may have been erased by then. Either axis's
            // callback moves the chip with both values.
            const auto found = glides_.find(chip);
            if (found == glides_.end()) return;
            chip->move(qRound(found->second.x->value()), qRound(found->second.y->value()));
        };
        moving.x = std::make_unique<ui_kit::AnimatedValue>(animations_, chip.x(), follow);
        moving.y = std::make_unique<ui_kit::AnimatedValue>(animations_, chip.y(), follow);
    }
    const auto spring = ui_kit::Animation::spring(0.32, 1.0);
    moving.x->animate(frame.x(), spring);
    moving.y->animate(frame.y(), spring);
}

void ClientFactsView::updateWave() {
    const bool runs = pendingSuggestions_ > 0 && !ui_kit::reduceMotion() && isVisible();
    // Nothing happens while the answer stays the same, so the calls from each refresh do not
    // restart a sweep that is under way.
    if (runs == waveRunning_) return;
    waveRunning_ = runs;
    // Dropping the pending frame request ends the loop in waveFrame, and progress -1 then clears
    // the glow from the chips and buttons.
    waveRequest_.reset();
    setWaveProgress(-1);
    if (!runs) return;
    waveStart_ = animations_.now();
    waveFrame();
}

// A frame on every tick of a sweep; between sweeps one wake-up at the next one's start.
void ClientFactsView::waveFrame() {
    using Timing = SuggestionWaveTiming;
    const double since = ui_kit::secondsBetween(waveStart_, animations_.now());
    setWaveProgress(suggestionWaveProgress(since));
    const double phase = since - Timing::kStartDelay;
    ContinuousInstant next = animations_.now() + ui_kit::AnimationClock::kFrameInterval;
    // On the first call since is about 0 and phase about -0.016, so the next wake-up falls at the
    // start of the first sweep.
    if (phase < 0) {
        next = animations_.now() + seconds(-phase);
    } else if (std::fmod(phase, Timing::kPeriod) >= Timing::kHold) {
        next = animations_.now() + seconds(Timing::kPeriod - std::fmod(phase, Timing::kPeriod));
    }
    // Each frame asks for the next one. The request is kept as a member so that updateWave, or the
    // destructor, can drop it and stop the wave.
    waveRequest_ =
        std::make_unique<ui_kit::AnimationClock::FrameRequest>(animations_.requestFrame(next, [this] { waveFrame(); }));
}

void ClientFactsView::setWaveProgress(double progress) {
    // Progress stays at 2 during the hold and at -1 during the rest, so equal values are not
    // passed on to the chips.
    if (progress == waveProgress_) return;
    waveProgress_ = progress;
    for (auto* chip : chips_) chip->setWaveProgress(progress);
    rejectAll_->setWaveProgress(progress);
    acceptAll_->setWaveProgress(progress);
}

void ClientFactsView::playSound(ui_kit::InterfaceSounds::Effect effect) const {
    if (playSound_) playSound_(effect);
}

// Found at the first drag rather than in the constructor, because the view may not have been
// placed in a window yet. A view that is its own window gets no overlay, and pickUp then does
// nothing. The connection is made together with the overlay, so repeated calls do not add another.
FactDragOverlay* ClientFactsView::dragOverlay() {
    if (!overlay_ && window() != nullptr && window() != this) {
        overlay_ = &FactDragOverlay::of(*window(), animations_);
        dragChanged_ = overlay_->controller().changed().connect([this] { dragStateChanged(); });
    }
    return overlay_.data();
}

bool ClientFactsView::eventFilter(QObject* watched, QEvent* event) {
    auto* chip = dynamic_cast<FactChip*>(watched);
    // Replaced chips live on until the event loop deletes them; their events are passed through
    // without starting or ending a drag.
    if (chip == nullptr || std::find(chips_.begin(), chips_.end(), chip) == chips_.end()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // The press is noted but not consumed, so the chip can still treat it as a click.
                // The fact's id is stored because a refresh may put another chip in this place
                // before the pointer moves.
                press_ = Press{chip->fact().fact.id, mouse->globalPosition().toPoint()};
                dragWasCancelled_ = false;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // dragWasCancelled_ stays set until the button is released or pressed again, so an
            // abandoned drag does not start anew from the same press.
            if (!press_ || !(mouse->buttons() & Qt::LeftButton) || dragWasCancelled_) break;
            // The overlay follows the pointer during a drag, so the chip is not given these moves.
            if (reorder_.isDragging()) return true;
            const QPointF moved = mouse->globalPosition() - QPointF(press_->global);
            if (std::hypot(moved.x(), moved.y()) < FactDragMetrics::kMinimumDistance) break;
            // A pending addition has no place in the saved order, so it cannot be picked up.
            if (!isSavedFact(press_->factID) || chip->fact().fact.id != press_->factID || window() == nullptr) break;
            pickUp(*chip, window()->mapFromGlobal(mouse->globalPosition().toPoint()));
            // If the pick-up failed this is false and the chip handles the move itself.
            return reorder_.isDragging();
        }
        case QEvent::MouseButtonRelease:
            press_.reset();
            // The release of a drag that Escape abandoned changes nothing, and opens nothing.
            if (dragWasCancelled_) {
                dragWasCancelled_ = false;
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// Starts a drag in two places: reorder_ tracks the order of the saved facts, and the overlay's
// controller tracks the item under the pointer. reorder_ comes first, so it is already dragging
// when the controller reports its change to dragStateChanged.
void ClientFactsView::pickUp(FactChip& chip, QPoint windowPoint) {
    if (!client_ || !press_ || reorder_.isDragging()) return;
    auto* overlay = dragOverlay();
    if (overlay == nullptr) return;
    const Uuid id = chip.fact().fact.id;
    const auto review = client_->clientFactReview();
    // The slots are the saved facts' places in the viewport as it is scrolled now.
    std::vector<std::optional<Rect>> frames;
    for (const auto& saved : review.facts) {
        const auto found = std::find_if(chips_.begin(), chips_.end(),
                                        [&](const FactChip* shown) { return shown->fact().fact.id == saved.id; });
        // An empty entry keeps the frames in step with the saved facts, index for index, when a
        // fact has no chip.
        if (found == chips_.end()) {
            frames.emplace_back();
            continue;
        }
        // A scrolled flow widget has a negative position, so adding it turns flow coordinates into
        // viewport ones: a chip at y 120 with the rows scrolled by 40 gives 80.
        const QRect g = (*found)->geometry().translated(flow_->pos());
        frames.emplace_back(Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())});
    }
    if (!reorder_.pickUp(review.facts, frames, id, area_->verticalScrollBar()->value())) return;
    // eventFilter lets saved facts alone through to this method, so the search finds one and the
    // result can be dereferenced.
    const auto saved = std::find_if(review.facts.begin(), review.facts.end(),
                                    [&](const model::ClientFact& fact) { return fact.id == id; });
    FactDragItem item;
    item.id = Uuid::random();
    item.clientID = client_->id();
    item.fact = *saved;
    for (const auto& made : review.suggestions) {
        if (made.fact.id == id) {
            item.suggestion = made;
            break;
        }
    }
    item.width = chip.width();
    item.height = chip.height();
    // Taken from the point of the press, not from where the pointer is now, so the chip stays held
    // at the spot that was grabbed although the pointer has already covered the starting distance.
    const QPoint offset = chip.mapFromGlobal(press_->global);
    item.pickupOffset = {double(offset.x()), double(offset.y())};
    item.location = {double(windowPoint.x()), double(windowPoint.y())};
    const QRect card(mapTo(window(), QPoint(0, 0)), size());
    // The chip as it rests: its own drawing, without the decision buttons the pointer raised.
    const qreal ratio = chip.devicePixelRatioF();
    // The image is made in device pixels so the carried picture stays sharp. It is cleared first
    // because a new QImage has undefined contents, and the empty render flags leave out child
    // widgets and the window background.
    QImage picture(chip.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    chip.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    overlay->controller().begin(std::move(item),
                                Rect{double(card.x()), double(card.y()), double(card.width()), double(card.height())});
    overlay->carry({[this](QPoint at) { dragMoved(at); }, [this](QPoint at) { dragReleased(at); }}, picture, scheme_);
    // Done last: this hides the chip whose picture has just been handed to the overlay.
    showLiveOrder();
}

// Puts the chips in the order of the running drag without storing anything: the order is applied
// to a local copy of the document, and the existing chips are matched to it by fact id.
void ClientFactsView::showLiveOrder() {
    const auto& order = reorder_.order();
    const auto dragging = reorder_.draggingID();
    if (!client_ || !order || !dragging) return;
    auto shown = client_->clientFactReview();
    shown.facts = reviewReorderingFacts(shown, reorder_.orderIDs()).facts;
    const auto live = displayedFacts(shown);
    // The record and the chips may briefly disagree. The lists are built aside and assigned at the
    // end, so giving up here or in the loop leaves chips_ and displayed_ matching each other.
    if (live.size() != chips_.size()) return;
    std::vector<FactChip*> chips;
    std::vector<DisplayedFact> displayed;
    for (const auto& fact : live) {
        const auto found = std::find_if(chips_.begin(), chips_.end(),
                                        [&](const FactChip* chip) { return chip->fact().fact.id == fact.fact.id; });
        if (found == chips_.end()) return;
        chips.push_back(*found);
        displayed.push_back((*found)->fact());
    }
    chips_ = std::move(chips);
    displayed_ = std::move(displayed);
    // The carried chip keeps its place in the flow but is drawn under the pointer instead.
    for (auto* chip : chips_) chip->setVisible(chip->fact().fact.id != *dragging);
    relayout();
}

void ClientFactsView::dragMoved(QPoint windowPoint) {
    if (!reorder_.isDragging() || !overlay_) return;
    auto& drag = overlay_->controller();
    // The controller may hold another board's item, as the overlay is the window's; this view must
    // not move that one.
    if (!drag.item() || drag.item()->fact.id != *reorder_.draggingID()) return;
    drag.updateLocation({double(windowPoint.x()), double(windowPoint.y())});
    const QPoint inViewport = area_->viewport()->mapFrom(window(), windowPoint);
    // Over a drop target, or outside the viewport, the order stays as it was last shown.
    if (area_->viewport()->rect().contains(inViewport) && !drag.isTargeted()) {
        // The chips are rearranged, and the sound played, when move reports a change, not on each
        // mouse event.
        if (reorder_.move({double(inViewport.x()), double(inViewport.y())}, area_->verticalScrollBar()->value())) {
            showLiveOrder();
            playSound(ui_kit::InterfaceSounds::Effect::factReorder);
        }
    }
    // Follows the reordering, so that the neighbours it looks up are those of the new order. There
    // is no timer: the rows scroll in answer to pointer moves.
    autoScroll(inViewport);
}

// Near the viewport's top or bottom edge the chips scroll by one: the carried fact's neighbour
// comes into view.
void ClientFactsView::autoScroll(QPointF point) {
    if (!overlay_ || overlay_->controller().isTargeted() || !reorder_.order()) return;
    const QRect viewport = area_->viewport()->rect();
    const double band = FactDragMetrics::kEdgeBand;
    // QRect's right and bottom are one less than the true edges, hence the + 1. The pointer may be
    // up to one band above or below the viewport, but not beside it, and rows that fit entirely
    // have nothing to scroll.
    if (point.x() < viewport.left() || point.x() > viewport.right() + 1 || point.y() < viewport.top() - band ||
        point.y() > viewport.bottom() + 1 + band || flow_->height() <= viewport.height()) {
        return;
    }
    const auto& order = *reorder_.order();
    const auto found = std::find_if(order.begin(), order.end(),
                                    [&](const model::ClientFact& fact) { return fact.id == *reorder_.draggingID(); });
    if (found == order.end()) return;
    const auto index = static_cast<std::size_t>(found - order.begin());
    const auto chipOf = [&](const Uuid& id) -> FactChip* {
        const auto chip = std::find_if(chips_.begin(), chips_.end(),
                                       [&](const FactChip* shown) { return shown->fact().fact.id == id; });
        return chip == chips_.end() ? nullptr : *chip;
    };
    auto* scroller = area_->verticalScrollBar();
    // Brings the next chip's lower edge to the bottom of the viewport: an edge at 260 with a
    // viewport 200 high gives scroll value 60. The last fact has no next one, so nothing happens.
    if (point.y() > viewport.bottom() + 1 - band && index + 1 < order.size()) {
        if (auto* next = chipOf(order[index + 1].id))
            scroller->setValue(next->geometry().bottom() + 1 - viewport.height());
    } else if (point.y() < viewport.top() + band && index > 0) {
        if (auto* previous = chipOf(order[index - 1].id)) scroller->setValue(previous->geometry().top());
    }
}

// Settles a drag in one of three ways: the fact is removed, the new order is written, or the saved
// order comes back. Removal is tried first, and a successful one ends the matter before any order
// is considered.
void ClientFactsView::dragReleased(QPoint windowPoint) {
    press_.reset();
    auto* drag = overlay_ ? &overlay_->controller() : nullptr;
    const auto dragging = reorder_.draggingID();
    if (dragWasCancelled_ || !dragging || drag == nullptr || !drag->item() || drag->item()->fact.id != *dragging) {
        endFactDrag();
        // endFactDrag may set this flag; the button is already up, so it is cleared for the next
        // press.
        dragWasCancelled_ = false;
        return;
    }
    const Uuid id = *dragging;
    const Point point{double(windowPoint.x()), double(windowPoint.y())};
    // Removing the fact refreshes the board, and the controller's state changes as well. The flag
    // keeps refresh and dragStateChanged from taking either for an abandoned drag.
    dropping_ = true;
    // Whether the fact may go is asked again at the moment of the drop, as a suggestion naming it
    // may have arrived during the drag.
    const bool trashed = drag->drop(point, [&] { return canDeleteFact(id) && removeFact(id); });
    dropping_ = false;
    if (trashed) {
        playSound(ui_kit::InterfaceSounds::Effect::factTrash);
        // Only the deletion is saved; a live reorder of this drag is dropped.
        reorder_.reset();
        dragWasCancelled_ = false;
        refresh();
        return;
    }
    const QPoint inViewport = area_->viewport()->mapFrom(window(), windowPoint);
    const double slack = FactDragMetrics::kEdgeBand;
    // The viewport is widened by the edge band on each side, so a release just outside it, as
    // after scrolling at the edge, still counts. Farther away the new order is not written.
    const QRectF near = QRectF(area_->viewport()->rect()).adjusted(-slack, -slack, slack, slack);
    if (near.contains(inViewport) && reorder_.order() && client_) {
        const auto review = client_->clientFactReview();
        // An unchanged order needs no write; endFactDrag below then refreshes and shows the
        // carried chip again.
        if (!reorder_.differsFrom(review.facts)) {
            playSound(ui_kit::InterfaceSounds::Effect::factDrop);
        } else {
            // The order is applied by identifier to the facts as they are saved now.
            const auto order = reorder_.orderIDs();
            // The identifiers are copied out first, then the drag is cleared, so the refresh
            // inside the write shows all chips in the stored order instead of treating the drag as
            // still running.
            reorder_.reset();
            if (persistReviewInBackground(reviewReorderingFacts(review, order))) {
                playSound(ui_kit::InterfaceSounds::Effect::factDrop);
            }
        }
    }
    // Clears the overlay's item as well. It can mark the drag as cancelled, so the flag is reset
    // afterwards, or the next click's release could be swallowed.
    endFactDrag();
    dragWasCancelled_ = false;
}

void ClientFactsView::dragStateChanged() {
    // endFactDrag and dragReleased handle their own changes: the first has already reset reorder_,
    // the second has set dropping_.
    if (dropping_ || !reorder_.isDragging()) return;
    const auto* item = overlay_ ? &overlay_->controller().item() : nullptr;
    // The controller still carries this board's fact, so this was an ordinary change such as a new
    // location.
    if (item != nullptr && *item && (*item)->fact.id == *reorder_.draggingID()) return;
    // Escape, leaving the application or another board: the saved order comes back at once,
    // though the mouse may still be held.
    dragWasCancelled_ = true;
    reorder_.reset();
    refresh();
}

// May be called at any time: without a drag of this view it does not refresh, though it still
// clears an overlay item of this client.
void ClientFactsView::endFactDrag() {
    const bool wasDragging = reorder_.isDragging();
    // Blocks the rest of the current press, so further moves do not pick the chip up again and the
    // release does not open it.
    if (wasDragging) dragWasCancelled_ = true;
    // Reset before the controller is cancelled, so that the change it reports finds no drag in
    // dragStateChanged and does not refresh a second time.
    reorder_.reset();
    if (overlay_ && client_) {
        auto& drag = overlay_->controller();
        // An item already being disposed of is no longer the current one, so it is looked for
        // separately.
        const auto& owner = drag.item() ? drag.item() : drag.disposal();
        if (owner && owner->clientID == client_->id()) drag.cancel();
    }
    if (wasDragging) refresh();
}

void ClientFactsView::updateFades() {
    if (fade_ == nullptr) return;
    const double height = area_->viewport()->height();
    fadeStops_ = factsFadeStops(height, area_->verticalScrollBar()->value(), flow_->height());
    // The length is kept at 1 or more so that an area without height does not give a gradient of
    // zero length.
    QLinearGradient ramp(0, 0, 0, std::max(height, 1.0));
    // The mask uses just the alpha of each colour, so black serves; an opacity of 0.5 becomes
    // alpha 128.
    for (const auto& stop : fadeStops_) ramp.setColorAt(stop.location, QColor(0, 0, 0, qRound(255 * stop.opacity)));
    fade_->setOpacityMask(QBrush(ramp));
}

bool ClientFactsView::showsBulkRow() const {
    return pendingSuggestions_ >= Style::kBulkRowMinimum;
}

// Finds the pending suggestion by the fact it names and resolves it by its own id. The drag is
// ended first, so the refresh that follows the write has no live order to restore.
void ClientFactsView::resolveSuggestion(const Uuid& factID, bool accept) {
    if (!client_) return;
    endFactDrag();
    auto review = client_->clientFactReview();
    const auto found = std::find_if(review.suggestions.begin(), review.suggestions.end(),
                                    [&](const model::ClientFactSuggestion& made) { return made.fact.id == factID; });
    // Resolved elsewhere meanwhile: nothing is left to decide.
    if (found == review.suggestions.end()) return;
    review.resolveSuggestion(found->id, accept);
    // Set before the write because refresh runs inside it. The reset below covers a refused write,
    // which does not refresh and would leave the pulse for a later one.
    pulseFact_ = factID;
    (void)persistReviewInBackground(review);
    pulseFact_.reset();
}

void ClientFactsView::resolveAllSuggestions(bool accept) {
    if (!client_) return;
    endFactDrag();
    auto review = client_->clientFactReview();
    // The decisions are all made on one copy, so they cost one write, one rebuild and one flush.
    review.resolveAll(accept);
    (void)persistReviewInBackground(review);
}

// Needs a client; each caller has tested for one. It returns as soon as the record has taken the
// document and the board shows it. False means that nothing was written, and no flush is started.
bool ClientFactsView::persistReviewInBackground(const model::ClientFactReview& review) {
    if (!writeClientReview(*client_, review)) return false;
    refresh();
    // The task is not kept in a member, so the destructor does not cancel it; it gets its own
    // pointer to the client and a watch on the view.
    spawn(executor_, flushInBackground(client_, lifetime_.watch()));
    return true;
}

// The flush outlives a board that goes meanwhile; only a board still there shows its failure.
Task<void> ClientFactsView::flushInBackground(std::shared_ptr<model::Folder> client, LifetimeWatch alive) {
    auto flush = flushClientReview(std::move(client));
    auto flushed = co_await std::move(flush);
    if (!alive() || flushed) co_return;
    // The constant ends with a space, so the store's sentence can follow directly. persistReview
    // shows its fixed sentence without the store's.
    showSaveError(std::string(kBackgroundSavePending) + flushed.error());
}

void ClientFactsView::showSaveError(std::string message) {
    // The text is kept as long as the alert is open and cleared by the alert's callback.
    saveError_ = std::move(message);
    openFactSaveAlert(saveAlert_, window(), "factsSaveAlert", *saveError_, this, [this] { saveError_.reset(); });
}

void ClientFactsView::setColorScheme(ui_kit::ColorScheme scheme) {
    // Stored before it is passed on, because chips and sheets made later take their scheme from
    // this member.
    scheme_ = scheme;
    for (auto* chip : chips_) chip->setColorScheme(scheme);
    rejectAll_->setColorScheme(scheme);
    acceptAll_->setColorScheme(scheme);
    statusRow_->setColorScheme(scheme);
    loadingRow_->setColorScheme(scheme);
    if (editor_) editor_->setColorScheme(scheme);
    if (promptEditor_) promptEditor_->setColorScheme(scheme);
    applyColors();
    update();
}

void ClientFactsView::applyColors() {
    QPalette headingPalette = heading_->palette();
    headingPalette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
    heading_->setPalette(headingPalette);
    QPalette emptyPalette = empty_->palette();
    emptyPalette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::secondaryForeground(scheme_)));
    empty_->setPalette(emptyPalette);
    const QColor primary = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
    QPalette addPalette = add_->palette();
    addPalette.setColor(QPalette::ButtonText, primary);
    add_->setPalette(addPalette);
    // The icons are pixmaps with the colour drawn in, so unlike the text they do not follow a
    // palette and are drawn again for each scheme.
    add_->setIcon(addFactIcon(primary, devicePixelRatioF()));
    options_->setIcon(ellipsisIcon(primary, devicePixelRatioF()));
}

// Computes the chips' frames and the area's height for a card width without moving anything. The
// height queries and relayout both use it, so the height the card asks for and the layout it gets
// follow the same rules.
ClientFactsView::Arrangement ClientFactsView::arrange(int cardWidth, int areaLimit) const {
    const int inner = std::max(cardWidth - 2 * Style::kPadding, 0);
    const auto flowFor = [&](int areaWidth) {
        Arrangement result;
        const double available = availableFlowWidth(std::max(areaWidth - 2 * Style::kFlowSide, 0));
        std::vector<FlowSize> sizes;
        sizes.reserve(chips_.size());
        for (const auto* chip : chips_) {
            const QSizeF size = chip->sizeForWidth(offeredChipWidth(chip->idealWidth(), available));
            // Rounded up because the frames are cut to whole numbers below, and a chip a fraction
            // too narrow could clip its text.
            sizes.push_back({std::ceil(size.width()), std::ceil(size.height())});
        }
        auto frames = flowFrames(sizes, available);
        for (auto& frame : frames) {
            frame.x += Style::kFlowSide;
            frame.y += Style::kFlowTop;  // as the scrolled area sees them
            result.chips.emplace_back(static_cast<int>(frame.x), static_cast<int>(frame.y),
                                      static_cast<int>(frame.width), static_cast<int>(frame.height));
        }
        // The frames already include the top margin, so just the bottom one is added; with no
        // chips the content is the two margins.
        const double flowHeight = flowSize(frames, std::nullopt).height;
        result.contentHeight = static_cast<int>(
            std::ceil(frames.empty() ? Style::kFlowTop + Style::kFlowBottom : flowHeight + Style::kFlowBottom));
        const double least = FactFlowMetrics::kLeastRowsHeight;
        const double natural =
            std::min(rowsHeight(frames, Style::kVisibleRows), std::max<double>(result.contentHeight, least));
        // The area gives way to the limit but keeps the height of one row. With a limit of 0, as
        // in leastHeightForWidth, one row is what remains unless the natural height is smaller.
        const double area = std::min(natural, std::max<double>(areaLimit, rowsHeight(frames, 1)));
        result.areaHeight = static_cast<int>(std::ceil(area));
        // The extra point absorbs rounding, so a difference of a fraction does not bring up a
        // scroll bar.
        result.scrolls = !frames.empty() && rowsHeight(frames, static_cast<int>(frames.size())) > area + 1;
        return result;
    };
    Arrangement arrangement = flowFor(inner);
    if (arrangement.scrolls) {
        // The scroller takes its column; the chips flow beside it.
        const int scroller = area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area_);
        arrangement = flowFor(std::max(inner - scroller, 0));
        // Kept on after the narrower second pass. Deciding again could drop the scroll bar, widen
        // the rows and bring it straight back.
        arrangement.scrolls = true;
    }
    return arrangement;
}

int ClientFactsView::headingHeight() const {
    return std::max(heading_->sizeHint().height(), add_->sizeHint().height());
}

// The height of everything except the chip area. It has to add up the same rows and gaps that
// relayout stacks, or the area would be given the wrong room; a row that is hidden adds neither
// its height nor its gap.
int ClientFactsView::chromeHeight(int width) const {
    const int inner = std::max(width - 2 * Style::kPadding, 0);
    const int status = showsStatusRow() ? Style::kSpacing + statusRow_->heightForWidth(inner) : 0;
    const int bulk = showsBulkRow() ? Style::kSpacing + FactActionStyle::kBulkMinimumHeight : 0;
    const int find = showsFindRow() ? Style::kSpacing + findFacts_->sizeHint().height() : 0;
    return 2 * Style::kPadding + headingHeight() + Style::kSpacing + status + bulk + find;
}

int ClientFactsView::heightForWidth(int width) const {
    if (loading_) return loadingRow_->sizeHint().height();
    return chromeHeight(width) + arrange(width).areaHeight;
}

// What the card needs when the host is short of room: the chip area shrinks to its smallest while
// the heading and the rows below keep their full height.
int ClientFactsView::leastHeightForWidth(int width) const {
    if (loading_) return loadingRow_->sizeHint().height();
    return chromeHeight(width) + arrange(width, 0).areaHeight;
}

QSize ClientFactsView::sizeHint() const {
    // A view that has not been laid out may be very narrow, which would wrap the chips into many
    // rows, so the hint assumes at least 320.
    const int width = std::max(this->width(), 320);
    return {width, heightForWidth(width)};
}

void ClientFactsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Places everything from the top down for the present size. It does not ask for another height;
// callers that change the content also call updateGeometry and emit heightChanged_. The chip area
// comes before the rows below it, because its height decides where they start.
void ClientFactsView::relayout() {
    if (loading_) {
        const QSize row = loadingRow_->sizeHint();
        loadingRow_->setGeometry(0, 0, std::min(row.width(), width()), row.height());
        return;
    }
    // During a sidebar change the chips keep the rows of the width they had.
    const int flowWidth = heldWidth_.value_or(width());
    // The area gets what is left of the actual height, so a card shorter than its hint scrolls its
    // chips instead of pushing the lower rows out. The chips use the held width, the chrome the
    // real one.
    auto arrangement = arrange(flowWidth, height() - chromeHeight(width()));
    const int inner = std::max(width() - 2 * Style::kPadding, 0);
    const int heading = headingHeight();
    const QSize add = add_->sizeHint();
    // "Facts", then at the trailing end "Add Fact" and the options.
    const int optionsWidth = options_->isVisibleTo(this) ? options_->width() + 4 : 0;
    const int addLeft = Style::kPadding + inner - optionsWidth - add.width();
    heading_->setGeometry(Style::kPadding, Style::kPadding, std::max(addLeft - Style::kPadding, 0), heading);
    add_->setGeometry(addLeft, Style::kPadding + (heading - add.height()) / 2, add.width(), add.height());
    options_->move(Style::kPadding + inner - options_->width(), Style::kPadding + (heading - options_->height()) / 2);

    const int areaTop = Style::kPadding + heading + Style::kSpacing;
    // Set before the geometry, so that the viewport already has its final width when the fades and
    // the reveal read it.
    area_->setVerticalScrollBarPolicy(arrangement.scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area_->setGeometry(Style::kPadding, areaTop, inner, arrangement.areaHeight);
    const int scroller =
        arrangement.scrolls ? area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area_) : 0;
    // Based on the flow's width rather than the card's, so a held width also keeps the scrolled
    // content as wide as its rows.
    const int flowInner = std::max(flowWidth - 2 * Style::kPadding, 0);
    flow_->resize(std::max(flowInner - scroller, 0), arrangement.contentHeight);
    // arrange gives one frame per chip in the order of chips_, hidden ones included, so one index
    // serves both.
    for (std::size_t index = 0; index < chips_.size(); ++index) placeChip(*chips_[index], arrangement.chips[index]);

    empty_->setGeometry(Style::kPadding, areaTop, inner, arrangement.areaHeight);
    // The empty text covers the same rectangle as the chip area and has to lie above it to be
    // seen.
    empty_->raise();
    // Reads the viewport's height and the flow's height, so it follows the geometry set above.
    updateFades();

    // Under the chips: the status row, the bulk row, then "Find facts" at the trailing edge.
    int rowTop = areaTop + arrangement.areaHeight;
    if (showsStatusRow()) {
        const int statusHeight = statusRow_->heightForWidth(inner);
        statusRow_->setGeometry(Style::kPadding, rowTop + Style::kSpacing, inner, statusHeight);
        rowTop += Style::kSpacing + statusHeight;
    }
    // "Reject all" and "Accept all" share the row, the rejection first.
    if (showsBulkRow()) {
        bulkRow_->setGeometry(Style::kPadding, rowTop + Style::kSpacing, inner, FactActionStyle::kBulkMinimumHeight);
        rowTop += Style::kSpacing + FactActionStyle::kBulkMinimumHeight;
    }
    // Both halves are rounded down and the second is placed from the right edge, so an odd
    // leftover point widens the gap between the buttons.
    const int half = std::max((inner - FactActionStyle::kBulkSpacing) / 2, 0);
    rejectAll_->setGeometry(0, 0, half, FactActionStyle::kBulkMinimumHeight);
    acceptAll_->setGeometry(inner - half, 0, half, FactActionStyle::kBulkMinimumHeight);
    if (showsFindRow()) {
        const QSize find = findFacts_->sizeHint();
        // Placed from the trailing edge at its natural width, cut to the card's inner width when
        // that is narrower.
        findFacts_->setGeometry(Style::kPadding + inner - std::min(find.width(), inner), rowTop + Style::kSpacing,
                                std::min(find.width(), inner), find.height());
    }
    // Raised again because the empty text was raised above and new children may have been added on
    // top.
    border_->raise();
    // Comes last because it reads the chips' geometry. This call is also what repeats a reveal
    // that could not be done earlier.
    revealSuggestions();
}

void ClientFactsView::paintEvent(QPaintEvent* /*event*/) {
    // The loading row stands alone, without the card's surface behind it.
    if (loading_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Glass when the room it stands in shows its plant behind it.
    ui_kit::paintContentSurface(painter, QRectF(rect()), Style::kCornerRadius, scheme_,
                                {.hasPlant = ui_kit::hasClientDetailPlant(*this),
                                 .reduceTransparency = ui_kit::roomReducesTransparency(*this)});
}

bool ClientFactsView::event(QEvent* event) {
    // The surface depends on the room around the view, so a change of the room's values or of the
    // parent needs a repaint. The event is still passed on for Qt's own handling.
    if (event->type() == ui_kit::clientDetailRoomValuesChange() || event->type() == QEvent::ParentChange) update();
    return QWidget::event(event);
}

}  // namespace rizi::facts_board
