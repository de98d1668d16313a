/*
 * Shows sessions grouped by day and keeps the grouping current while the list is visible.
 * `setItems` and `regroup` share one path: remember the scroll offset, update the model with the
 * clock's time, hand the offset back to the view and arm a one-shot timer, which leads to the next
 * `regroup`. Hiding the list stops this cycle and showing it starts it again. Wheel events pass
 * through a filter that can hold the scroll at a day before the list moves.
 */
#include "sessions/views/dated_session_list.hpp"

#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "sessions/views/dated_session_list_model.hpp"
#include "sessions/views/session_list_view.hpp"
#include "sessions/views/wheel_samples.hpp"

namespace rizi::sessions {

namespace {
// Also the longest a day title lags behind midnight on a visible list, apart from delays in
// running the task: grouped at 23:59:30, it is grouped again at 00:00:30.
constexpr Duration kDatedListRegroupInterval = seconds(60);
}

// Adapts the dated model to the questions the view asks of a `SessionListSource`, translating
// between their two separate `RowKind` enums. It keeps only a reference, so the model has to
// outlive it; the list declares `model_` before `source_` for that reason, which also sets their
// order of construction.
class DatedSessionListSource final : public SessionListSource {
public:
    explicit DatedSessionListSource(const DatedSessionListModel& model) : model_(model) {}

    RowKind kindAt(int row) const override {
        // The model looks the row up with a bounds check that throws, so the row must exist here,
        // whereas `itemAt` answers null for a bad one.
        switch (model_.kindAt(row)) {
            case DatedSessionListModel::RowKind::heading:
                return RowKind::heading;
            case DatedSessionListModel::RowKind::empty:
                return RowKind::empty;
            case DatedSessionListModel::RowKind::session:
                return RowKind::session;
        }
        return RowKind::empty;
    }
    const SessionListItem* itemAt(int row) const override { return model_.sessionAt(row); }
    std::optional<int> rowOf(const Uuid& id) const override { return model_.rowOfSession(id); }
    std::optional<Uuid> arrowTarget(const std::optional<Uuid>& selection, MoveCommand command) const override {
        return model_.arrowKeyTarget(selection, command);
    }
    QString textAt(int row) const override { return model_.data(model_.index(row), Qt::DisplayRole).toString(); }

private:
    const DatedSessionListModel& model_;
};

DatedSessionList::DatedSessionList(Clock& clock, Executor& mainExecutor, LocalCalendar calendar, std::string localeName,
                                   QWidget* parent)
    : QWidget(parent),
      clock_(clock),
      executor_(mainExecutor),
      model_(std::make_unique<DatedSessionListModel>(calendar, localeName)),
      source_(std::make_unique<DatedSessionListSource>(*model_)) {
    // The calendar and locale name can be moved now because the model was given its own copies in
    // the initialiser list.
    view_ =
        new SessionListView(SessionListView::Style::dated, *source_, std::move(calendar), std::move(localeName), this);
    view_->setModel(model_.get());
    view_->setWheelFilter([this](QWheelEvent& event) { return handleWheel(event); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFocusProxy(view_);
    connect(view_, &SessionListView::selectionRequested, this, &DatedSessionList::selectionRequested);
    // Needs the view and the model in place, so it comes last. The widget is not visible yet, so
    // no timer is started.
    setItems({});
}

// The view goes before the model it shows; a regrouping already posted finds the list gone.
DatedSessionList::~DatedSessionList() {
    lifetime_.end();
    regroupTimer_.cancel();
    // Done while the model, the source and the scroll resistance still exist: members are
    // destroyed after this body, and remaining child widgets only later, in the QWidget
    // destructor.
    delete view_;
}

void DatedSessionList::setItems(std::vector<SessionListItem> items) {
    const int offset = view_->verticalScrollBar()->value();
    model_->setItems(std::move(items), clock_.now());
    view_->sourceReset(offset);
    scheduleRegroup();
}

void DatedSessionList::regroup() {
    const int offset = view_->verticalScrollBar()->value();
    // May leave the rows untouched when no day changed; the timer is armed again either way, as
    // each one fires only once.
    model_->refresh(clock_.now());
    view_->sourceReset(offset);
    scheduleRegroup();
}

void DatedSessionList::scheduleRegroup() {
    // Every minute counted from the last grouping, whatever caused it, while the list is shown.
    if (!isVisible()) {
        regroupTimer_.cancel();
        return;
    }
    regroupTimer_ = Timer::oneShot(clock_, kDatedListRegroupInterval, executor_, [this, alive = lifetime_.watch()] {
        if (alive()) regroup();
    });
}

// Returns true when the event has been dealt with here, even if the list stayed where it was, and
// false to decline it. The scroll resistance is asked first, so a hold wins over ordinary
// movement.
bool DatedSessionList::handleWheel(QWheelEvent& event) {
    QScrollBar* const bar = view_->verticalScrollBar();
    ScrollResistanceGeometry geometry;
    geometry.offset = bar->value();
    // Without rows the geometry keeps its default maximum offset.
    if (model_->rowCount() > 0) geometry.maxOffset = std::max(0, bar->maximum());
    geometry.holdOffsets = view_->dayHoldOffsets();
    const WheelSample sample = wheelSample(event);
    const ScrollResistanceDecision decision = resistance_.handleScroll(sample, geometry);
    if (decision.consume) {
        // A consumed event without a target holds the list still.
        if (decision.scrollTo) bar->setValue(static_cast<int>(std::lround(*decision.scrollTo)));
        return true;
    }
    // A touchpad moves the list by its own distance, point for point, which is what the hold
    // reckons with; the scroll bar would count it in wheel steps.
    if (sample.precise && sample.dy != 0 && std::abs(sample.dy) >= std::abs(sample.dx)) {
        // A positive `dy` moves towards the top: from 200, a `dy` of -12.4 gives 212.4, rounded to
        // 212. The scroll bar clamps the value to its range. Mostly sideways movement does not get
        // here.
        bar->setValue(static_cast<int>(std::lround(bar->value() - sample.dy)));
        return true;
    }
    return false;
}

void DatedSessionList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    regroup();  // the day may have moved on while hidden
}

void DatedSessionList::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Drops the state of an unfinished scroll, so it does not carry over to the next time the list
    // is shown.
    resistance_.reset();
    regroupTimer_.cancel();
}

void DatedSessionList::setSelection(std::optional<Uuid> selection) {
    view_->setSessionSelection(std::move(selection));
}

const std::optional<Uuid>& DatedSessionList::selection() const {
    return view_->sessionSelection();
}

void DatedSessionList::setActiveScrollTarget(std::optional<Uuid> target) {
    view_->setActiveScrollTarget(std::move(target));
}

void DatedSessionList::setSessionActions(SessionRowMenu actions) {
    view_->setSessionActions(std::move(actions));
}

void DatedSessionList::setColorScheme(ui_kit::ColorScheme scheme) {
    view_->setColorScheme(scheme);
}

const DatedSessionListModel& DatedSessionList::model() const {
    return *model_;
}

QAbstractItemView& DatedSessionList::itemView() const {
    return *view_;
}

std::optional<QRect> DatedSessionList::rowRect(const Uuid& id) const {
    return view_->sessionRect(id);
}

QRectF DatedSessionList::optionsButtonRect(const Uuid& id) const {
    return view_->optionsButtonRect(id);
}

QString DatedSessionList::toolTipAt(QPoint viewportPosition) const {
    return view_->toolTipAt(viewportPosition);
}

std::optional<PinnedHeading> DatedSessionList::pinnedHeading() const {
    return view_->pinnedHeading();
}

}  // namespace rizi::sessions
