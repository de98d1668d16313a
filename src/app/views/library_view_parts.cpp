/*
 * Paints the library's sidebar rows, loading text and placeholder page by hand, and turns drags on
 * the divider into sidebar widths. Each painted widget stores the colour scheme it was last given
 * and asks for a repaint, so colours are worked out only while painting. The loading indicator is
 * the one piece that moves: showing it lets its timeline run, hiding it pauses the timeline, and
 * the lit spoke is read from the timeline's date. The divider keeps no width of its own and passes
 * the pointer's position to its callback.
 */
#include "app/views/library_view_parts.hpp"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::app {

using RowStyle = LibrarySidebarRowStyle;

// ---- Sidebar row ---------------------------------------------------------------------------------

LibrarySidebarRow::LibrarySidebarRow(LibraryGlyph glyph, const QString& title, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
    // One of the sidebar's destinations, read as selected while it is the shown one.
    ui_kit::setAccessibleRole(*this, QAccessible::PageTab);
    setText(title);
    setAccessibleName(title);
    // QAbstractButton ignores setChecked() on a button that is not checkable, so setSelected()
    // depends on this.
    setCheckable(true);
    // The size goes on the widget's own font because sizeHint() measures with font() and
    // paintEvent() draws and elides with it; the two must agree.
    QFont rowFont = font();
    rowFont.setPixelSize(static_cast<int>(RowStyle::fontSize));
    setFont(rowFont);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LibrarySidebarRow::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

QSize LibrarySidebarRow::sizeHint() const {
    const QFontMetricsF metrics(font());
    // The taller of text line and glyph decides: with a text line of 16 the row is 2 * 5 + 16 = 26
    // high, and with one of 14 the glyph's 15 makes it 25.
    const double height = 2 * RowStyle::verticalPadding + std::max(metrics.height(), RowStyle::glyphPointSize);
    // The fixed part is 2 * 8 + 20 + 6 = 42, the same amount paintEvent() takes off the row's
    // width, so at the hinted width the title fits without being elided.
    const double width = 2 * RowStyle::horizontalPadding + RowStyle::glyphFrameWidth + RowStyle::glyphSpacing +
                         metrics.horizontalAdvance(text());
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

QSize LibrarySidebarRow::minimumSizeHint() const {
    // No least width, so a long title never holds the sidebar open; paintEvent() shortens the
    // title instead.
    return QSize(0, sizeHint().height());
}

void LibrarySidebarRow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // As a QRectF the right edge is left plus width; QRect::right() would lie one pixel further
    // in.
    const QRectF bounds = rect();
    const auto ink = ui_kit::primaryForeground(scheme_);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui_kit::toQColor(ink.withOpacity(RowStyle::selectionOpacity)));
        painter.drawRoundedRect(bounds, RowStyle::selectionRadius, RowStyle::selectionRadius);
    }
    const double glyphLeft = bounds.left() + RowStyle::horizontalPadding;
    // Sidebar glyphs take the desktop's accent colour, as the person's selection colour does.
    paintLibraryGlyph(painter, glyph_, QPointF(glyphLeft + RowStyle::glyphFrameWidth / 2, bounds.center().y()),
                      RowStyle::glyphPointSize, palette().color(QPalette::Highlight));
    const double textLeft = glyphLeft + RowStyle::glyphFrameWidth + RowStyle::glyphSpacing;
    // In a row 200 wide the text starts at 34 and gets 200 - 8 - 34 = 158. Below a width of 42
    // nothing is left, and the lower bound of zero keeps the area from turning negative.
    const QRectF textArea(textLeft, bounds.top(),
                          std::max(0.0, bounds.right() - RowStyle::horizontalPadding - textLeft), bounds.height());
    painter.setPen(ui_kit::toQColor(ink));
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textArea.width()));
}

// ---- Loading indicator -------------------------------------------------------------------------

namespace {
constexpr int kSpokes = 12;
constexpr double kSpinnerSide = 20;
constexpr double kSpinnerSpacing = 8;
constexpr double kLoadingFontSize = 13;
// Whole milliseconds: 1000 / 12 gives 83, so a full turn takes 996 ms.
constexpr Duration kSpokeStep = std::chrono::milliseconds(1000 / kSpokes);
}  // namespace

LibraryLoadingIndicator::LibraryLoadingIndicator(ui_kit::AnimationClock& clock, const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), timeline_(clock, kSpokeStep, ui_kit::repaintOnFrame(*this), true) {
    QFont textFont = font();
    textFont.setPixelSize(static_cast<int>(kLoadingFontSize));
    setFont(textFont);
    setAccessibleName(text);
}

void LibraryLoadingIndicator::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

void LibraryLoadingIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timeline_.setPaused(false);
}

void LibraryLoadingIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timeline_.setPaused(true);  // no frames for a spinner nobody sees
}

void LibraryLoadingIndicator::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    const double blockHeight = kSpinnerSide + kSpinnerSpacing + metrics.height();
    // Spinner and text are centred as one block. In a widget lower than the block this is
    // negative, and the block runs over equally at top and bottom.
    const double top = (height() - blockHeight) / 2;
    const QPointF center(width() / 2.0, top + kSpinnerSide / 2);

    // The brightest spoke moves one place per step; the others trail off behind it.
    const auto sinceStart = timeline_.date().time_since_epoch();
    // Counted from the date rather than from frames, so a late frame skips spokes instead of
    // slowing the turn. At 500 ms six whole steps of 83 ms have passed and spoke 6 leads; at 1000
    // ms it is twelve, which wraps to spoke 0.
    const int lead = static_cast<int>((sinceStart / kSpokeStep) % kSpokes);
    const auto ink = ui_kit::secondaryForeground(scheme_);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // Adding kSpokes keeps the remainder from going negative: with lead 2 and spoke 5 it is (2
        // - 5 + 12) % 12 = 9 steps behind.
        const int behind = (lead - spoke + kSpokes) % kSpokes;
        const double angle = 2 * std::numbers::pi * spoke / kSpokes;
        // Spoke 0 points straight up and the numbers run clockwise, since y grows downwards: spoke
        // 3 has a quarter turn and points right, to (1, 0).
        const QPointF direction(std::sin(angle), -std::cos(angle));
        // Opacity falls evenly from 1.0 at the leading spoke to 0.25 at the one eleven steps
        // behind.
        QPen pen(ui_kit::toQColor(ink.withOpacity(1.0 - 0.75 * behind / (kSpokes - 1))), 2.0);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(center + direction * (kSpinnerSide * 0.25), center + direction * (kSpinnerSide * 0.47));
    }
    painter.setPen(ui_kit::toQColor(ui_kit::secondaryForeground(scheme_)));
    painter.drawText(QRectF(0, top + kSpinnerSide + kSpinnerSpacing, width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text_);
}

// ---- Placeholder screen --------------------------------------------------------------------------

namespace {
constexpr double kPlaceholderTitleSize = 22;
constexpr double kPlaceholderNoteSize = 13;
constexpr double kPlaceholderSpacing = 6;
}  // namespace

LibraryPlaceholderScreen::LibraryPlaceholderScreen(const QString& title, ui_kit::ColorScheme scheme, QWidget* parent)
    : QWidget(parent), title_(title), scheme_(scheme) {
    setAccessibleName(title);
}

void LibraryPlaceholderScreen::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

void LibraryPlaceholderScreen::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Both fonts are copies of the widget's font, made and measured on each paint, so a changed
    // font family is followed without any cached heights to renew.
    QFont heading = font();
    heading.setPixelSize(static_cast<int>(kPlaceholderTitleSize));
    heading.setWeight(QFont::DemiBold);
    QFont note = font();
    note.setPixelSize(static_cast<int>(kPlaceholderNoteSize));
    const double headingHeight = QFontMetricsF(heading).height();
    const double noteHeight = QFontMetricsF(note).height();
    const double top = (height() - headingHeight - kPlaceholderSpacing - noteHeight) / 2;

    painter.setFont(heading);
    painter.setPen(ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
    painter.drawText(QRectF(0, top, width(), headingHeight), Qt::AlignHCenter | Qt::AlignTop, title_);
    painter.setFont(note);
    painter.setPen(ui_kit::toQColor(ui_kit::secondaryForeground(scheme_)));
    painter.drawText(QRectF(0, top + headingHeight + kPlaceholderSpacing, width(), noteHeight),
                     Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("This screen is not built yet."));
}

// ---- Split handle --------------------------------------------------------------------------------

LibrarySplitHandle::LibrarySplitHandle(Resize resize, QWidget* parent) : QWidget(parent), resize_(std::move(resize)) {
    setCursor(Qt::SplitHCursor);
}

void LibrarySplitHandle::mousePressEvent(QMouseEvent* event) {
    // QWidget's own handler would ignore the press and let it travel on to the parent.
    event->accept();
}

// The position is mapped to the parent because the handle itself may move during the drag; its own
// coordinates would shift under the pointer. This needs the handle to be a direct child of the
// widget whose left edge the sidebar starts at. The width is passed on unclamped, so it is
// negative when the pointer is left of that edge.
void LibrarySplitHandle::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) == 0) return;
    // The sidebar starts at the library's leading edge, so the pointer's x there is its width.
    resize_(mapToParent(event->position()).x());
    event->accept();
}

}  // namespace rizi::app
