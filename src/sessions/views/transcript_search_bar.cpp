/*
 * Binds a search field, a result count and two step buttons to a shared search state. Typing
 * writes the query into the state, and the state's signals lead back to refresh(), which shows or
 * hides the controls and works out the count from the bar's lines. Return and the buttons go
 * through step(), which hands those lines to the state, so setItems() has to be called whenever
 * the shown lines change. The free hit test at the top tells whether a global position falls
 * inside an expanded bar.
 */
#include "sessions/views/transcript_search_bar.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <string>
#include <utility>

#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::sessions {

bool transcriptSearchContainsEvent(const TranscriptSearchState& state, const QWidget* controlView,
                                   const QWidget* receiver, QPointF globalPosition) {
    if (!state.isExpanded() || controlView == nullptr) return false;
    // Without a receiver there is no event window, which cannot equal the bar's window, so the
    // answer is false.
    const QWidget* eventWindow = receiver != nullptr ? receiver->window() : nullptr;
    if (controlView->window() != eventWindow) return false;
    return controlView->rect().contains(controlView->mapFromGlobal(globalPosition).toPoint());
}

TranscriptSearchStepButton::TranscriptSearchStepButton(bool up, const QString& label, QWidget* parent)
    : QAbstractButton(parent), up_(up) {
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::ArrowCursor);
    // Reached by Tab but not focused by a click, so typing can go on in the field after a step
    // with the mouse.
    setFocusPolicy(Qt::TabFocus);
}

void TranscriptSearchStepButton::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

QSize TranscriptSearchStepButton::sizeHint() const {
    const int side = static_cast<int>(TranscriptSearchBarStyle::kButtonSide);
    return {side, side};
}

void TranscriptSearchStepButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.3);
    else if (isDown())
        color.setAlphaF(color.alphaF() * 0.6);
    const QPointF centre = QRectF(rect()).center();
    const double halfWidth = 4.5;
    // The sign turns the chevron over. Qt's y grows downwards: for "up" the value is -2.25, which
    // puts the ends 2.25 below the centre and the tip 2.25 above it.
    const double halfHeight = up_ ? -2.25 : 2.25;
    QPainterPath chevron;
    chevron.moveTo(centre.x() - halfWidth, centre.y() - halfHeight);
    chevron.lineTo(centre.x(), centre.y() + halfHeight);
    chevron.lineTo(centre.x() + halfWidth, centre.y() - halfHeight);
    // The open line is turned into an outline 1.6 wide and then filled, so no pen is needed.
    painter.fillPath(ui_kit::roundStroke(chevron, 1.6), color);
}

TranscriptSearchBar::TranscriptSearchBar(TranscriptSearchState& state, std::vector<model::TranscriptItem> items,
                                         QWidget* parent)
    : QWidget(parent),
      state_(state),
      items_(std::move(items)),
      field_(new ui_kit::LibrarySearchField(QStringLiteral("Search the transcript"), this)),
      count_(new QLabel(this)),
      previous_(new TranscriptSearchStepButton(true, QStringLiteral("Previous matching passage"), this)),
      next_(new TranscriptSearchStepButton(false, QStringLiteral("Next matching passage"), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(TranscriptSearchBarStyle::kSpacing));
    // The field alone has a stretch factor and takes the width that the count and the buttons
    // leave.
    row->addWidget(field_, 1, Qt::AlignVCenter);
    row->addWidget(count_, 0, Qt::AlignVCenter);
    row->addWidget(previous_, 0, Qt::AlignVCenter);
    row->addWidget(next_, 0, Qt::AlignVCenter);

    count_->setFont(ui_kit::systemFont(TranscriptSearchBarStyle::kCountFontSize));
    count_->setTextFormat(Qt::PlainText);
    count_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    const std::string& query = state_.query();
    // Set before textChanged is connected, so filling the field does not write the query back into
    // the state.
    field_->setText(QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())));
    connect(field_, &ui_kit::LibrarySearchField::textChanged, this,
            [this](const QString& text) { state_.setQuery(text.toStdString()); });
    connect(&field_->field(), &QLineEdit::returnPressed, this, [this] { step(+1); });
    connect(previous_, &QAbstractButton::clicked, this, [this] { step(-1); });
    connect(next_, &QAbstractButton::clicked, this, [this] { step(+1); });

    // The query may also change from outside (the board clears it when the transcript goes).
    queryWatch_ = state_.queryChanged.connect([this] {
        const QString text = QString::fromStdString(state_.query());
        // A query typed here comes back through this signal already equal to the field's text. The
        // comparison keeps it from being set again, which would disturb typing and could send the
        // change round once more.
        if (field_->text() != text) field_->setText(text);
        refresh();
    });
    // step() does not refresh the bar itself; "3 of 12" moves on when the state reports the new
    // selection.
    selectionWatch_ = state_.selectedResultChanged.connect([this] { refresh(); });
    // Comes after the children are made, since it passes the scheme on to them.
    setColorScheme(scheme_);
    refresh();
}

void TranscriptSearchBar::setItems(std::vector<model::TranscriptItem> items) {
    items_ = std::move(items);
    refresh();
}

void TranscriptSearchBar::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    field_->setColorScheme(scheme);
    previous_->setColorScheme(scheme);
    next_->setColorScheme(scheme);
    QPalette palette = count_->palette();
    palette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::primaryForeground(scheme)));
    count_->setPalette(palette);
    update();
}

void TranscriptSearchBar::step(int delta) {
    // The state is given the lines on each step, so it steps through the same ones that refresh()
    // counts.
    state_.step(items_, delta);
}

bool TranscriptSearchBar::containsEvent(const QWidget* receiver, QPointF globalPosition) const {
    return transcriptSearchContainsEvent(state_, this, receiver, globalPosition);
}

void TranscriptSearchBar::refresh() {
    const bool showing = hasQuery();
    count_->setVisible(showing);
    previous_->setVisible(showing);
    next_->setVisible(showing);
    // The trailing inset keeps the last button off the rounded border; without a query the field
    // reaches the edge.
    layout()->setContentsMargins(0, 0, showing ? static_cast<int>(TranscriptSearchBarStyle::kTrailingInset) : 0, 0);
    // The count keeps its old text while hidden; the next refresh with a query overwrites it
    // before the event loop paints again.
    if (!showing) return;

    // Uses the same lines and query as the state's own search, so position() is asked about the
    // list whose size is shown.
    const std::vector<Uuid> results = TranscriptSearchState::matches(items_, state_.query());
    if (results.empty()) {
        count_->setText(QStringLiteral("No results"));
        count_->setAccessibleName(QStringLiteral("No matching passages"));
    } else {
        const QString position =
            QStringLiteral("%1 of %2").arg(state_.position(results) + 1).arg(static_cast<qulonglong>(results.size()));
        count_->setText(position);
        count_->setAccessibleName(QStringLiteral("Matching passage ") + position);
    }
    // With no results the buttons stay visible but disabled, which paints them at 0.3 of their
    // opacity.
    previous_->setEnabled(!results.empty());
    next_->setEnabled(!results.empty());
}

void TranscriptSearchBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the shape moves in by half the border: with a width of 1, a
    // bar of 100 by 30 gets a shape of 99 by 29 at 0.5, and the stroke stays inside the widget.
    const double inset = TranscriptSearchBarStyle::kBorderWidth / 2.0;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(shape, TranscriptSearchBarStyle::kCornerRadius, TranscriptSearchBarStyle::kCornerRadius);
    painter.fillPath(path, ui_kit::toQColor(ui_kit::systemWindowBackground(scheme_)));
    QColor border = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
    border.setAlphaF(border.alphaF() * TranscriptSearchBarStyle::kBorderOpacity);
    painter.setPen(QPen(border, TranscriptSearchBarStyle::kBorderWidth));
    painter.drawPath(path);
}

}  // namespace rizi::sessions
