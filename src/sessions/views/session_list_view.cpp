/*
 * Paints a scrolling list of sessions in one of two styles and turns presses, arrow keys and the
 * actions of assistive technology into selection requests or an options menu. One row number
 * addresses the item model, the source and the accessible rows, so these have to agree on the
 * order. Heights go from rowHeight through the delegate to the base class's layout, while
 * paintEvent draws the rows itself into a transparent layer, puts the pinned heading over them in
 * the dated style and fades the top edge. A press only emits a signal; the highlight moves when
 * setSessionSelection is called. After the rows change, sourceReset has to run, or cached
 * accessible rows would go on standing for the wrong sessions.
 */
#include "sessions/views/session_list_view.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <map>
#include <span>

#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/scroll_indicators.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::sessions {

namespace {

// The client list's content padding and the rows' own horizontal padding.
constexpr double kClientTopPadding = 8;
constexpr double kClientLeadingPadding = 10;
constexpr double kClientTrailingPadding = 24;
constexpr double kClientFadeBand = 18;
constexpr double kClientUnfadedStrip = 16;  // the scroll indicator's column is never faded
constexpr double kDatedSidePadding = 2;
constexpr double kListRowHorizontalPadding = 12;
constexpr double kListRowCornerRadius = 10;
constexpr double kListDividerOpacity = 0.1;
constexpr double kListSelectedAccentOpacity = 0.14;
// Day headings: the title's frame (22 high, 28 below the top), the separator between 61 and 62.
constexpr double kListHeadingTitleSize = 18;
constexpr double kListHeadingTitleTop = 28;
constexpr double kListHeadingTitleHeight = 22;
constexpr double kListHeadingSeparatorTop = 61;
constexpr double kListHeadingSeparatorOpacity = 0.35;
constexpr double kListEmptyPadding = 12;
constexpr double kListEmptyOpacity = 0.26;  // tertiary text
constexpr double kDatedFadeBand = 18;
const QColor kListSuggestionDotColor(10, 132, 255);

// Multiplies what is already painted inside the area by an opacity that runs from top to bottom,
// leaving pixels outside it alone. Stop locations are fractions of the way from top to bottom and
// are expected in rising order; one that lies before its predecessor is pulled up to it.
void sessionListApplyMask(QPainter& painter, const QRectF& area, double top, double bottom,
                          std::span<const GradientStop> stops) {
    // Stops may share a location (a view far above or below the fade collapses them at one end).
    // A gradient keeps one colour per location, so a shared location becomes a step: the first
    // colour reached from above just before it, the last one at it.
    constexpr double kStep = 1e-6;
    QGradientStops qstops;
    const auto colour = [](double opacity) { return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)); };
    double previous = 0;
    for (std::size_t i = 0; i < stops.size();) {
        const double location = std::clamp(std::max(previous, stops[i].location), 0.0, 1.0);
        std::size_t last = i;
        while (last + 1 < stops.size() && std::max(location, stops[last + 1].location) <= location) ++last;
        // For stops of opacity 0.2 and 0.8 that both lie at 0.4, this adds 0.2 at 0.399999 and the
        // next line adds 0.8 at 0.4. With three or more at one place, those in between are
        // dropped. At location 0 there is no room before it, so setColorAt replaces the first
        // colour and the last one holds.
        if (last != i) qstops.push_back({std::max(0.0, location - kStep), colour(stops[i].opacity)});
        qstops.push_back({location, colour(stops[last].opacity)});
        previous = location;
        i = last + 1;
    }
    QLinearGradient gradient(0, top, 0, bottom);
    for (const auto& [location, color] : qstops) gradient.setColorAt(location, color);
    painter.save();
    // DestinationIn keeps the painted colour and scales it by the gradient's alpha, so the black
    // of the stops never shows. The save and restore around it keep the mode from affecting later
    // drawing with the same painter.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(area, gradient);
    painter.restore();
}

}  // namespace

// Row heights come from the view, which knows the row's kind and the viewport's width.
class SessionListRowDelegate final : public QStyledItemDelegate {
public:
    explicit SessionListRowDelegate(SessionListView& view) : QStyledItemDelegate(&view), view_(view) {}

    // Heights are fractional and a size hint is whole, so they are rounded up to keep the last
    // line of a row from being cut. The width stays at least 1 even while the viewport has none.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {std::max(1, view_.viewport()->width()), static_cast<int>(std::ceil(view_.rowHeight(index.row())))};
    }
    // Left empty because the view's paintEvent draws each row itself, with blur and masks a
    // delegate could not apply across rows.
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}

private:
    SessionListView& view_;
};

// What assistive technology sees of a list: its rows, each a button (a session, selected or not,
// with its options button inside), a heading or a static text. A row's press asks for the
// selection as a click does, without taking focus; the options button's press opens the menu.
class SessionListAccessibleRow final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SessionListAccessibleRow(SessionListView& view, int row, bool options)
        : view_(&view), row_(row), options_(options) {}

    [[nodiscard]] int row() const { return row_; }
    [[nodiscard]] bool isOptions() const { return options_; }

    // The interface can outlive the row it was made for: the view may be gone or the list shorter.
    // An options button also needs its row to be a session, since headings and the empty text have
    // none.
    bool isValid() const override {
        return view_ != nullptr && view_->model() != nullptr && row_ < view_->model()->rowCount() &&
               (!options_ || item() != nullptr);
    }
    // Rows are not QObjects; assistive technology reaches them through the ids the list registers.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override { return !options_ && item() != nullptr ? 1 : 0; }
    // Comparing pointers works because child(0) returns the list's cached interface rather than a
    // new one each time.
    int indexOfChild(const QAccessibleInterface* child) const override { return child == this->child(0) ? 0 : -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    // The options button answers name, value and description from the row's values, while a row
    // has only a name. For an active session that name is the title, a comma and the active text,
    // so the state is heard as well as seen.
    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        const SessionListItem* session = item();
        if (options_) {
            const SessionListRow values = sessionListRow(*session);
            if (kind == QAccessible::Name) return QString::fromStdString(optionsAccessibilityLabel(values));
            if (kind == QAccessible::Value) return QString::fromStdString(optionsAccessibilityValue(values));
            if (kind == QAccessible::Description) return QString::fromStdString(optionsTooltip(values));
            return {};
        }
        if (kind != QAccessible::Name) return {};
        if (session == nullptr) return view_->source_.textAt(row_);
        QString name = QString::fromStdString(session->title);
        if (session->isActive) name += QStringLiteral(", ") + QString::fromUtf8(kActiveSessionText);
        return name;
    }
    void setText(QAccessible::Text, const QString&) override {}

    // Row and button rectangles are in viewport coordinates, whereas accessibility wants screen
    // coordinates. Only the corner is mapped, as the size stays the same.
    QRect rect() const override {
        if (!isValid()) return {};
        QRect local = view_->visualRect(view_->model()->index(row_, 0));
        if (options_) local = view_->optionsButtonRect(item()->id).toAlignedRect();
        return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        if (options_) return QAccessible::Button;
        if (!isValid()) return QAccessible::NoRole;
        switch (view_->source_.kindAt(row_)) {
            case SessionListSource::RowKind::heading:
                return QAccessible::Heading;
            case SessionListSource::RowKind::empty:
                return QAccessible::StaticText;
            case SessionListSource::RowKind::session:
                return QAccessible::Button;
        }
        return QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const SessionListItem* session = item();
        if (session != nullptr && !options_) {
            state.selectable = true;
            state.selected = view_->selection_ == session->id;
        }
        const QRect shown = view_->viewport()->rect();
        // Judged by the whole row, also for its options button, so both are reported offscreen
        // together.
        if (!shown.intersects(view_->visualRect(view_->model()->index(row_, 0)))) state.offscreen = true;
        return state;
    }
    // The press action is offered for sessions and their options buttons alone; a heading or the
    // empty text returns null here and so cannot be pressed.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface && isValid() && item() != nullptr)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction() || !isValid() || item() == nullptr) return;
        // Taken as a copy before the menu or the signal runs, because either may lead to the rows
        // being changed while the id is still needed.
        const Uuid id = item()->id;
        if (options_) {
            view_->openMenu(id, rect().bottomLeft());
        } else {
            Q_EMIT view_->selectionRequested(id);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    [[nodiscard]] const SessionListItem* item() const { return view_ ? view_->source_.itemAt(row_) : nullptr; }

    // Becomes null when the view is destroyed, which is what the checks of view_ in these methods
    // rely on.
    QPointer<SessionListView> view_;
    int row_;
    bool options_;
};

// The accessible side of the list itself. It makes row interfaces on demand and keeps them by row
// number and whether they are the options button, so repeated queries get the same object. Options
// buttons share the map with the rows but are children of their row, not of the list.
class SessionListAccessible final : public QAccessibleWidget {
public:
    explicit SessionListAccessible(SessionListView& view) : QAccessibleWidget(&view, QAccessible::List) {}
    ~SessionListAccessible() override { forgetRows(); }

    int childCount() const override {
        const QAbstractItemModel* model = list().model();
        return model != nullptr ? model->rowCount() : 0;
    }
    QAccessibleInterface* child(int index) const override { return rowInterface(index, false); }
    // Searches only interfaces already made. An options button gives -1, since its parent is the
    // row and not the list.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [key, id] : rows_) {
            if (QAccessible::accessibleInterface(id) == child) return key.second ? -1 : key.first;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        SessionListView& view = list();
        const QModelIndex index = view.indexAt(view.viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    // Returns the cached interface or makes and registers one. Registration hands ownership to
    // Qt's accessibility cache, so the map holds just the id and forgetRows must delete through
    // it. A row outside the model gives null.
    QAccessibleInterface* rowInterface(int row, bool options) const {
        if (row < 0 || row >= childCount()) return nullptr;
        const auto key = std::make_pair(row, options);
        if (const auto found = rows_.find(key); found != rows_.end())
            return QAccessible::accessibleInterface(found->second);
        auto* made = new SessionListAccessibleRow(list(), row, options);
        rows_.emplace(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    // The rows stand for other sessions after the list's rows changed.
    void forgetRows() {
        // Clearing the map alone would leave the interfaces registered and alive with no one left
        // to remove them.
        for (const auto& [key, id] : rows_) QAccessible::deleteAccessibleInterface(id);
        rows_.clear();
    }

private:
    [[nodiscard]] SessionListView& list() const { return *static_cast<SessionListView*>(widget()); }

    // Mutable because Qt asks for children through const methods, and the first request for a row
    // fills the cache.
    mutable std::map<std::pair<int, bool>, QAccessible::Id> rows_;
};

QAccessibleInterface* SessionListAccessibleRow::parent() const {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

// Goes through the list's interface instead of making a button here, so that the button lands in
// the same cache and is dropped with the rows.
QAccessibleInterface* SessionListAccessibleRow::child(int index) const {
    if (index != 0 || options_ || item() == nullptr) return nullptr;
    auto* list = dynamic_cast<SessionListAccessible*>(parent());
    return list != nullptr ? list->rowInterface(row_, true) : nullptr;
}

namespace {

// Null for other objects lets Qt go on to the other installed factories.
QAccessibleInterface* sessionListAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<SessionListView*>(object)) return new SessionListAccessible(*view);
    return nullptr;
}

}  // namespace

// Sets the base class up as a plain scrolling layout: selecting, editing, its frame and its
// backgrounds are switched off, because this class paints the rows and reports presses itself.
SessionListView::SessionListView(Style style, const SessionListSource& source, LocalCalendar calendar,
                                 std::string localeName, QWidget* parent)
    : QListView(parent), style_(style), source_(source), rows_(std::move(calendar), std::move(localeName)) {
    // Before anything asks for this list's accessible interface (naming it does): the first one
    // made for a widget is the one kept.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sessionListAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setItemDelegate(new SessionListRowDelegate(*this));
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Text wraps to the viewport's width, so row heights depend on it and a resize has to lay the
    // rows out again.
    setResizeMode(Adjust);
    setUniformItemSizes(false);
    setSelectionMode(NoSelection);  // the page owns the selection
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Not "Sessions": the sidebar's destination has that name.
    setAccessibleName(QStringLiteral("Session list"));
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setMouseTracking(false);
    // Called even though the scheme is unchanged, because it also sets up the scroll bar for the
    // style.
    setColorScheme(scheme_);
}

void SessionListView::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    if (style_ == Style::client) {
        ui_kit::applyScrollIndicators(*this, scheme);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    viewport()->update();
}

void SessionListView::setSessionSelection(std::optional<Uuid> selection) {
    if (selection_ == selection) return;
    selection_ = std::move(selection);
    viewport()->update();
}

// Clearing the target also schedules a turn. That turn finds no target and does nothing, but it
// outdates an earlier one still waiting.
void SessionListView::setActiveScrollTarget(std::optional<Uuid> target) {
    if (scrollTarget_ == target) return;
    scrollTarget_ = std::move(target);
    scheduleScrollToTarget();
}

void SessionListView::scheduleScrollToTarget() {
    // After one turn of the event loop, so that a layout in progress completes; a newer target
    // makes the older turn do nothing.
    const unsigned generation = ++scrollGeneration_;
    // If two targets arrive in one turn with generations 7 and 8, the first call finds 7 against 8
    // and returns, so only the second scrolls. Passing this as the context object drops the call
    // if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != scrollGeneration_ || !scrollTarget_ || model() == nullptr) return;
            const auto row = source_.rowOf(*scrollTarget_);
            if (!row) return;
            // Rows changed since the last layout have no current positions yet, and scrollTo would
            // aim at the old ones.
            executeDelayedItemsLayout();
            scrollTo(model()->index(*row, 0), style_ == Style::client ? PositionAtTop : PositionAtCenter);
        },
        Qt::QueuedConnection);
}

void SessionListView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    // A target set before the list was first shown may have been scrolled to with a provisional
    // size, so the first show repeats it. Later shows leave the position as it is.
    if (!shownOnce_) {
        shownOnce_ = true;
        scheduleScrollToTarget();
    }
}

void SessionListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // Fades and the pinned heading depend on where rows stand: nothing can be moved as pixels.
    viewport()->update();
}

// To be called after the source's rows have changed. A kept offset restores the scroll position;
// without one it is left to the base class.
void SessionListView::sourceReset(std::optional<int> keepOffset) {
    if (auto* accessible = dynamic_cast<SessionListAccessible*>(QAccessible::queryAccessibleInterface(this))) {
        accessible->forgetRows();
    }
    if (keepOffset) {
        // The scroll bar clamps to its range, which describes the old rows until the layout has
        // run. A larger offset set before that would be cut short.
        executeDelayedItemsLayout();
        verticalScrollBar()->setValue(*keepOffset);
    }
    viewport()->update();
}

// The widths taken off here have to match those sessionArea and sessionContent take off, or text
// is measured at one width and drawn at another. In a viewport 300 wide the client style leaves
// 300 - 10 - 24 - 2 * 12 = 242 for content and the dated style 300 - 4 - 24 = 272. In the client
// style a row that is not a session has no height.
double SessionListView::rowHeight(int row) const {
    const double width = viewport()->width();
    if (style_ == Style::client) {
        const SessionListItem* item = source_.itemAt(row);
        if (item == nullptr) return 0;
        const double content = width - kClientLeadingPadding - kClientTrailingPadding - 2 * kListRowHorizontalPadding;
        // The list's top padding is part of the first row's height, so it scrolls away with the
        // content; sessionArea takes it off again.
        return rows_.height(sessionListRow(*item), content) + (row == 0 ? kClientTopPadding : 0);
    }
    switch (source_.kindAt(row)) {
        case SessionListSource::RowKind::heading:
            return kDayHeadingHeight;
        case SessionListSource::RowKind::empty:
            return 2 * kListEmptyPadding + QFontMetricsF(SessionRowPainter::calloutFont()).lineSpacing();
        case SessionListSource::RowKind::session: {
            const SessionListItem* item = source_.itemAt(row);
            if (item == nullptr) return 0;
            return rows_.height(sessionListRow(*item), width - 2 * kDatedSidePadding - 2 * kListRowHorizontalPadding);
        }
    }
    return 0;
}

// The part of a row that is filled when selected and reacts to the mouse: the row without the
// list's outer padding. In the client style row 0 starts 8 lower than its item.
QRectF SessionListView::sessionArea(int row, const QRect& itemRect) const {
    const QRectF rect(itemRect);
    if (style_ == Style::client) {
        return rect.adjusted(kClientLeadingPadding, row == 0 ? kClientTopPadding : 0, -kClientTrailingPadding, 0);
    }
    return rect.adjusted(kDatedSidePadding, 0, -kDatedSidePadding, 0);
}

QRectF SessionListView::sessionContent(const QRectF& area) const {
    return area.adjusted(kListRowHorizontalPadding, 0, -kListRowHorizontalPadding, 0);
}

// Only the client style changes text colours on selection, because its highlight is opaque; the
// dated style tints with a faint accent on which the normal colours stay readable.
SessionRowColors SessionListView::rowColors(bool selected) const {
    SessionRowColors colors{ui_kit::toQColor(ui_kit::primaryForeground(scheme_)),
                            ui_kit::toQColor(ui_kit::secondaryForeground(scheme_)), kListSuggestionDotColor};
    if (selected && style_ == Style::client) {
        // Text on the strong selection colour takes the colour made for it.
        colors.primary = palette().color(QPalette::Active, QPalette::HighlightedText);
        colors.secondary = colors.primary;
        colors.secondary.setAlphaF(0.75f);
    }
    return colors;
}

// The row of the session under a viewport position. Headings, the empty text and the padding
// around a session count as nothing, so a press there neither selects nor opens a menu.
std::optional<int> SessionListView::sessionRowAt(QPoint position) {
    executeDelayedItemsLayout();
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || source_.itemAt(index.row()) == nullptr) return std::nullopt;
    if (!sessionArea(index.row(), visualRect(index)).contains(position)) return std::nullopt;
    return index.row();
}

std::optional<QRect> SessionListView::sessionRect(const Uuid& id) {
    const auto row = source_.rowOf(id);
    if (!row || model() == nullptr) return std::nullopt;
    executeDelayedItemsLayout();
    return sessionArea(*row, visualRect(model()->index(*row, 0))).toAlignedRect();
}

// In viewport coordinates, and empty when the id is not in the list. It is computed from the same
// content rectangle that paintSession draws with, so pressing, tooltips and accessibility all
// follow the row's current position.
QRectF SessionListView::optionsButtonRect(const Uuid& id) {
    const auto row = source_.rowOf(id);
    if (!row || model() == nullptr) return {};
    executeDelayedItemsLayout();
    const QRectF area = sessionArea(*row, visualRect(model()->index(*row, 0)));
    const SessionListItem* item = source_.itemAt(*row);
    return rows_.layout(sessionListRow(*item), sessionContent(area)).options;
}

QString SessionListView::toolTipAt(QPoint position) {
    const auto row = sessionRowAt(position);
    if (!row) return {};
    const SessionListItem* item = source_.itemAt(*row);
    const SessionListRow values = sessionListRow(*item);
    const QRectF area = sessionArea(*row, visualRect(model()->index(*row, 0)));
    const SessionRowGeometry geometry = rows_.layout(values, sessionContent(area));
    // The position is tested against the row's laid-out parts; a spot on neither the button nor
    // the active mark gives an empty text, which viewportEvent takes as no tooltip.
    if (geometry.options.contains(position)) return QString::fromStdString(optionsTooltip(values));
    if (geometry.activeMark.contains(position)) return QString::fromUtf8(kActiveSessionText);
    return {};
}

bool SessionListView::hasScrolled() const {
    return clientListHasScrolled(verticalScrollBar()->value(), 0);
}

// The press is accepted even where it hits nothing, so it does not travel on to the parent. One on
// the options button opens the menu and returns before focus or selection is touched.
void SessionListView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPoint position = event->position().toPoint();
    const auto row = sessionRowAt(position);
    if (!row) return;
    const Uuid id = source_.itemAt(*row)->id;
    const QRectF options = optionsButtonRect(id);
    if (options.contains(position)) {
        openMenu(id, viewport()->mapToGlobal(options.bottomLeft().toPoint()));
        return;
    }
    setFocus(Qt::MouseFocusReason);
    Q_EMIT selectionRequested(id);
}

// The base class would select, drag or edit on these; the list only reports presses.
void SessionListView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void SessionListView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

// Qt sends this in place of the second press of a quick pair, so without it every other fast click
// would be lost.
void SessionListView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void SessionListView::keyPressEvent(QKeyEvent* event) {
    // Arrow keys can carry the keypad modifier, on macOS for example, so it does not count as one.
    // Other combinations go to QWidget's handler and not QListView's, which would move its own
    // current item.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            event->accept();
            const auto target =
                source_.arrowTarget(selection_, event->key() == Qt::Key_Up ? MoveCommand::up : MoveCommand::down);
            if (!target) return;
            Q_EMIT selectionRequested(*target);
            // Looked up after the signal, since its receivers may have changed the rows and a
            // number found earlier could be out of date.
            if (const auto row = source_.rowOf(*target)) {
                executeDelayedItemsLayout();
                scrollTo(model()->index(*row, 0), PositionAtCenter);
            }
            return;
        }
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Accepted without effect, so that neither the base class nor a parent acts on
            // sideways arrows while the list has focus.
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void SessionListView::contextMenuEvent(QContextMenuEvent* event) {
    const auto row = sessionRowAt(event->pos());
    if (!row) return;
    event->accept();
    openMenu(source_.itemAt(*row)->id, event->globalPos());
}

void SessionListView::openMenu(const Uuid& id, QPoint globalPosition) {
    if (!actions_) return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    actions_(*menu, id);
    // Deleted directly because delete-on-close works only for a menu that has been shown. One that
    // is shown outlives this call, as popup returns at once, and deletes itself when it closes.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(globalPosition);
}

bool SessionListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport());
        }
        return true;
    }
    // The filter sees a wheel event before the list does; when it returns true the event is used
    // up and the base class does not scroll.
    if (event->type() == QEvent::Wheel && wheelFilter_ && wheelFilter_(*static_cast<QWheelEvent*>(event))) {
        event->accept();
        return true;
    }
    return QListView::viewportEvent(event);
}

// Everything goes into a transparent layer first, because the fades reduce alpha: on the viewport
// itself they would cut into whatever lies behind the rows. The inner block ends the layer's
// painter before the layer is drawn.
void SessionListView::paintEvent(QPaintEvent*) {
    if (model() == nullptr) return;
    const qreal ratio = viewport()->devicePixelRatioF();
    QImage layer = ui_kit::transparentLayer(QSizeF(viewport()->size()), ratio);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        const int count = model()->rowCount();
        const int height = viewport()->height();
        // Starts at the row under the middle of the top edge, so a long list costs only its
        // visible rows. Where no row is hit it starts at 0 and skips those above the view.
        QModelIndex first = indexAt(QPoint(viewport()->width() / 2, 0));
        int row = first.isValid() ? first.row() : 0;
        for (; row < count; ++row) {
            const QRect rect = visualRect(model()->index(row, 0));
            if (rect.top() > height) break;
            if (rect.bottom() < 0) continue;
            paintRow(painter, row, rect);
        }
        // Drawn after the rows so that it lies over those passing beneath it, yet before the top
        // mask, which fades both together.
        if (style_ == Style::dated) {
            if (const auto pinned = pinnedHeading()) {
                paintHeading(painter, pinned->title, QRectF(0, pinned->top, viewport()->width(), kDayHeadingHeight));
            }
        }
        paintTopMask(painter);
    }
    QPainter(viewport()).drawImage(QPointF(0, 0), layer);
}

void SessionListView::paintTopMask(QPainter& painter) {
    const double width = viewport()->width();
    if (style_ == Style::client) {
        // At rest the first row stands clear of the edge in the client style, so the fade appears
        // only once the list has moved. The dated style fades always.
        if (!hasScrolled()) return;
        const auto stops = clientListFadeStops();
        sessionListApplyMask(painter, QRectF(0, 0, std::max(0.0, width - kClientUnfadedStrip), kClientFadeBand), 0,
                             kClientFadeBand, stops);
        return;
    }
    // An S-shaped ramp sampled at quarters, following 3t² - 2t³: at t = 0.25 that is 0.1875 -
    // 0.03125, or about 0.156. Over the band of 18, opacity is thus 0.156 at 4.5 from the top and
    // one half at 9.
    const std::array<GradientStop, 5> stops{GradientStop{0, 0}, GradientStop{0.25, 0.156}, GradientStop{0.5, 0.5},
                                            GradientStop{0.75, 0.844}, GradientStop{1, 1}};
    sessionListApplyMask(painter, QRectF(0, 0, width, kDatedFadeBand), 0, kDatedFadeBand, stops);
}

void SessionListView::paintRow(QPainter& painter, int row, const QRect& itemRect) {
    const auto kind = source_.kindAt(row);
    if (kind == SessionListSource::RowKind::heading) {
        // A heading scrolled partly away is drawn pinned instead.
        if (itemRect.top() >= 0) paintHeading(painter, source_.textAt(row), QRectF(itemRect));
        return;
    }
    const QRectF area = kind == SessionListSource::RowKind::session ? sessionArea(row, itemRect) : QRectF(itemRect);
    const bool selected = kind == SessionListSource::RowKind::session && selection_ && source_.itemAt(row) != nullptr &&
                          source_.itemAt(row)->id == *selection_;
    const auto draw = [&](QPainter& target) {
        if (kind == SessionListSource::RowKind::session) {
            paintSession(target, row, area, selected);
        } else {
            paintEmpty(target, row, area);
        }
    };

    // Rows passing under the top edge blur (and, in the dated list, fade under the heading).
    const double top = area.top();
    const double blur = style_ == Style::client ? clientRowBlurRadius(top, hasScrolled()) : datedRowBlurRadius(top);
    const bool masked = style_ == Style::dated && top < kDayHeadingHeight;
    // Rows clear of the top edge are drawn straight into the layer, which spares them an image of
    // their own.
    if (blur <= 0 && !masked) {
        draw(painter);
        return;
    }
    // Blur spreads beyond the row's edges, so the row's image is enlarged on each side by the
    // margin, rounded up; without it the soft edge would be cut off.
    const double margin = blur > 0 ? std::ceil(ui_kit::blurMargin(blur)) : 0;
    const QRectF bounds = area.adjusted(-margin, -margin, margin, margin);
    QImage rowLayer = ui_kit::transparentLayer(bounds.size(), painter.device()->devicePixelRatioF());
    {
        QPainter layerPainter(&rowLayer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        // Lets the drawing code go on using viewport coordinates although the image starts at the
        // corner of the enlarged bounds.
        layerPainter.translate(-bounds.topLeft());
        draw(layerPainter);
    }
    if (blur > 0) ui_kit::blurLayer(rowLayer, blur);
    if (masked) {
        QPainter layerPainter(&rowLayer);
        layerPainter.translate(-bounds.topLeft());
        const auto stops = datedRowMaskStops(top, area.height());
        // The mask comes after the blur, which would otherwise smear its edge. Its stops are
        // measured on the row's own area while the fill covers the margin too; there the gradient
        // continues with its end colours.
        sessionListApplyMask(layerPainter, bounds, area.top(), area.bottom(), stops);
    }
    painter.drawImage(bounds.topLeft(), rowLayer);
}

void SessionListView::paintSession(QPainter& painter, int row, const QRectF& area, bool selected) {
    const SessionListItem* item = source_.itemAt(row);
    if (item == nullptr) return;
    if (selected) {
        // The active colour group is named outright, so the highlight does not change when the
        // window loses focus.
        QColor fill = palette().color(QPalette::Active, QPalette::Highlight);
        if (style_ == Style::dated) fill.setAlphaF(static_cast<float>(kListSelectedAccentOpacity));
        QPainterPath shape;
        shape.addRoundedRect(area, kListRowCornerRadius, kListRowCornerRadius);
        painter.fillPath(shape, fill);
    } else if (style_ == Style::client) {
        QColor divider = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
        divider.setAlphaF(static_cast<float>(kListDividerOpacity));
        painter.fillRect(QRectF(area.left() + kListRowHorizontalPadding, area.bottom() - 1,
                                area.width() - 2 * kListRowHorizontalPadding, 1),
                         divider);
    }
    rows_.paint(painter, sessionListRow(*item), sessionContent(area), rowColors(selected));
}

void SessionListView::paintHeading(QPainter& painter, const QString& title, const QRectF& rect) {
    painter.save();
    const QRectF inner = rect.adjusted(kListRowHorizontalPadding, 0, -kListRowHorizontalPadding, 0);
    painter.setFont(ui_kit::systemFont(kListHeadingTitleSize, QFont::DemiBold));
    painter.setPen(ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
    const QRectF titleRect(inner.left(), rect.top() + kListHeadingTitleTop, inner.width(), kListHeadingTitleHeight);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(painter.font()).elidedText(title, Qt::ElideRight, inner.width()));
    QColor line = ui_kit::toQColor(ui_kit::secondaryForeground(scheme_));
    // Multiplied rather than set, because the secondary colour may already be translucent. A
    // colour with alpha 0.5 ends at 0.175.
    line.setAlphaF(line.alphaF() * static_cast<float>(kListHeadingSeparatorOpacity));
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(inner.left(), rect.top() + kListHeadingSeparatorTop, inner.width(), 1), 0.5, 0.5);
    painter.fillPath(capsule, line);
    painter.restore();
}

void SessionListView::paintEmpty(QPainter& painter, int row, const QRectF& rect) {
    painter.save();
    QColor tertiary = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
    tertiary.setAlphaF(static_cast<float>(kListEmptyOpacity));
    painter.setPen(tertiary);
    painter.setFont(SessionRowPainter::calloutFont());
    // The left inset of 2 + 12 lines the text up with the content of session rows, which is inset
    // by the same 14 in the dated style.
    painter.drawText(
        rect.adjusted(kDatedSidePadding + kListEmptyPadding, kListEmptyPadding, -kListEmptyPadding, -kListEmptyPadding),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, source_.textAt(row));
    painter.restore();
}

// Finds the day whose rows are at the top edge by walking up to the nearest heading, and gives its
// title with the place to draw it. There is none in the client style, in an empty list or while
// that heading is still wholly in view.
std::optional<PinnedHeading> SessionListView::pinnedHeading() {
    if (style_ != Style::dated || model() == nullptr || model()->rowCount() == 0) return std::nullopt;
    executeDelayedItemsLayout();
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
    if (!top.isValid()) return std::nullopt;
    int heading = top.row();
    while (heading > 0 && source_.kindAt(heading) != SessionListSource::RowKind::heading) --heading;
    const QRect headingRect = visualRect(model()->index(heading, 0));
    // A heading still wholly in view is drawn in its place.
    if (headingRect.top() >= 0) return std::nullopt;
    double pinnedTop = 0;
    const int count = model()->rowCount();
    for (int row = heading + 1; row < count; ++row) {
        if (source_.kindAt(row) != SessionListSource::RowKind::heading) continue;
        // The next heading pushes the pinned one out: when its top is 20 less than a heading's
        // height from the edge, the pinned heading stands at -20. Further down the difference is
        // positive and the minimum keeps it at 0.
        pinnedTop = std::min(0.0, visualRect(model()->index(row, 0)).top() - kDayHeadingHeight);
        break;
    }
    return PinnedHeading{source_.textAt(heading), pinnedTop};
}

// Scroll offsets at which a nearby day's heading would stand exactly at the top edge, in rising
// order. The list is empty when no heading is near.
std::vector<double> SessionListView::dayHoldOffsets() {
    std::vector<double> offsets;
    if (model() == nullptr) return offsets;
    executeDelayedItemsLayout();
    const int count = model()->rowCount();
    const int height = viewport()->height();
    const double offset = verticalScrollBar()->value();
    QModelIndex first = indexAt(QPoint(viewport()->width() / 2, 0));
    int row = first.isValid() ? first.row() : 0;
    // Holds lie within one event's step of the offset; a viewport either side is plenty.
    while (row > 0 && visualRect(model()->index(row, 0)).bottom() >= -height) --row;
    for (; row < count; ++row) {
        const QRect rect = visualRect(model()->index(row, 0));
        if (rect.top() > 2 * height) break;
        // A day is held with its content, right under the heading, one heading height below the top.
        if (source_.kindAt(row) == SessionListSource::RowKind::heading) offsets.push_back(offset + rect.top());
    }
    return offsets;
}

}  // namespace rizi::sessions
