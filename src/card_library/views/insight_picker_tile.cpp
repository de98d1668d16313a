/*
 * Paints a card template as a button and passes its click and menu entries to the callbacks given
 * at construction. Hover events and the transparency setter store a flag and request a repaint;
 * paintEvent then reads those flags and the current palette to choose scale, edge strength and
 * body. The surface painter is a free function that gets its whole state as arguments, so it needs
 * no tile widget. The options button exists only when a delete callback was given, so code that
 * touches it tests for null first.
 */
#include "card_library/views/insight_picker_tile.hpp"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <utility>

#include "card_library/views/session_component_placeholder.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/session_header_tint_color.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::card_library {
namespace {

// Clip, stroke and hit test share this outline, so a new corner radius reaches all three together.
QPainterPath tileEdge(const QRectF& bounds) {
    QPainterPath path;
    path.addRoundedRect(bounds, InsightPickerTileStyle::kCornerRadius, InsightPickerTileStyle::kCornerRadius);
    return path;
}

}  // namespace

// Fills the body first, then the header band over it, then strokes the edge. The caller's painter
// comes back unchanged, because save and restore enclose every change of clip, hint and pen.
void paintInsightTileSurface(QPainter& painter, const QRectF& bounds, model::SessionHeaderTint tint,
                             ui_kit::ColorScheme scheme, const QColor& ink, double edgeOpacity, bool solid) {
    using Style = InsightPickerTileStyle;
    const auto edge = tileEdge(bounds);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(edge);
    const bool dark = scheme == ui_kit::ColorScheme::dark;
    // Glass is drawn as a translucent fill of the window's own colour.
    QColor body = dark ? QColor(40, 40, 44) : QColor(Qt::white);
    if (solid) {
        // The board's flat card: the text background, fixed white or 30/30/30 in the dark.
        body = dark ? QColor(30, 30, 30) : QColor(Qt::white);
    } else {
        body.setAlphaF(static_cast<float>(dark ? Style::kDarkBodyOpacity : Style::kLightBodyOpacity));
    }
    painter.fillRect(bounds, body);
    const QRectF band(bounds.left(), bounds.top(), bounds.width(), Style::kHeaderHeight);
    if (const auto color = ui_kit::sessionHeaderTintColor(tint)) {
        QColor fill = ui_kit::toQColor(*color);
        fill.setAlphaF(static_cast<float>(Style::kHeaderOpacity));
        painter.fillRect(band, fill);
    } else {
        // With no tint the body colour goes on a second time. In light glass, two layers at 0.55
        // cover 1 - 0.45 × 0.45, about 0.80, so the band still stands out; over a solid body it
        // doesn't show.
        painter.fillRect(band, body);
    }
    // The clip has to go before the stroke, or it would cut into the outline's antialiased edge.
    painter.setClipping(false);
    QColor stroke = ink;
    stroke.setAlphaF(static_cast<float>(edgeOpacity));
    // Half a pixel inwards, the 1-wide pen covers exactly the outermost pixel row instead of
    // straddling the bounds.
    painter.strokePath(tileEdge(bounds.adjusted(0.5, 0.5, -0.5, -0.5)), QPen(stroke, 1));
    painter.restore();
}

InsightPickerTile::InsightPickerTile(model::InsightTemplate insightTemplate, model::SessionHeaderTint tint,
                                     const QString& accessibilityHint, std::function<void()> onDelete,
                                     std::function<void()> onSelect, QWidget* parent)
    : QAbstractButton(parent), template_(std::move(insightTemplate)), tint_(tint) {
    const auto title = QString::fromStdString(template_.title);
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(accessibilityHint);
    setToolTip(QString());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [onSelect = std::move(onSelect)] {
        if (onSelect) onSelect();
    });
    if (onDelete) {
        options_ = new QToolButton(this);
        options_->setText(QStringLiteral("\u2026"));
        options_->setAccessibleName(title + QStringLiteral(" options"));
        options_->setAutoRaise(true);
        options_->setPopupMode(QToolButton::InstantPopup);
        options_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        options_->setFixedSize(Style::kMenuWidth, Style::kMenuHeight);
        // setMenu doesn't take ownership; the button as parent is what deletes the menu.
        auto* menu = new QMenu(options_);
        // onSelect has already been moved into the clicked handler, so this entry goes through
        // click() to reach it.
        connect(menu->addAction(QStringLiteral("Edit Component")), &QAction::triggered, this, [this] { click(); });
        connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
                [onDelete = std::move(onDelete)] { onDelete(); });
        options_->setMenu(menu);
        // The palette set before construction sends no change event, so the first ink is copied
        // here.
        followInk();
    }
}

void InsightPickerTile::followInk() {
    if (options_ == nullptr) return;
    // The dots stand on the header band in the title's colour, in either scheme.
    QPalette ink = options_->palette();
    ink.setColor(QPalette::ButtonText, palette().color(QPalette::WindowText));
    options_->setPalette(ink);
}

void InsightPickerTile::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) followInk();
}

// The space left for the title between its insets: a 250-wide tile gives 250 - 16 - 46 = 188 with
// a menu and 218 without. Very narrow tiles get zero, not a negative width.
QRectF InsightPickerTile::titleArea() const {
    const double trailing = Style::kTitleInset + (options_ != nullptr ? Style::kMenuInset : 0.0);
    return {Style::kTitleInset, 0, std::max(0.0, width() - Style::kTitleInset - trailing), Style::kHeaderHeight};
}

std::optional<ui_kit::FocusOutline> InsightPickerTile::focusOutline() const {
    return ui_kit::FocusOutline{QRectF(rect()), Style::kCornerRadius};
}

QSize InsightPickerTile::sizeHint() const {
    return {Style::kMinimumWidth, Style::kHeight};
}

void InsightPickerTile::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (options_ != nullptr) {
        // At width 250 the button starts at 250 - 16 - 22 = 212, 8 past the title's end at 204,
        // and at y (44 - 24) / 2 = 10.
        options_->move(width() - static_cast<int>(Style::kTitleInset) - options_->width(),
                       static_cast<int>((Style::kHeaderHeight - options_->height()) / 2));
    }
}

// Clicks in the cut-off corners miss the tile. The test uses the full-size outline, even while the
// tile is drawn smaller at rest.
bool InsightPickerTile::hitButton(const QPoint& pos) const {
    return tileEdge(QRectF(rect())).contains(QPointF(pos));
}

void InsightPickerTile::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void InsightPickerTile::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void InsightPickerTile::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    const QRectF bounds = QRectF(rect());
    // The lift stays inside the widget: the tile is drawn a little smaller and grows to its size.
    const double scale = hovered_ && !ui_kit::reduceMotion() ? Style::kHoverScale : 1.0;
    // Moving the origin to the centre and back makes the tile shrink evenly on each side. At rest
    // the factor is 1 / 1.015, so a 250-wide tile is drawn about 246 wide; hovered it is exactly
    // 1, which keeps the lift from being cut off at the widget's edge.
    painter.translate(bounds.center());
    painter.scale(scale / Style::kHoverScale, scale / Style::kHoverScale);
    painter.translate(-bounds.center());
    const QColor ink = palette().color(QPalette::WindowText);
    paintInsightTileSurface(painter, bounds, tint_, ui_kit::colorSchemeOf(palette()), ink,
                            hovered_ ? Style::kHoveredEdgeOpacity : Style::kEdgeOpacity, reduceTransparency_);
    painter.setPen(ink);
    QFont font = ui_kit::systemFont(Style::kTitleSize, QFont::DemiBold);
    painter.setFont(font);
    const QRectF title = titleArea();
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(text(), Qt::ElideRight, static_cast<int>(title.width())));
    // At the hinted size of 250 by 230 this leaves 214 by 150 for the bars.
    const QRectF content = bounds.adjusted(Style::kContentInset, Style::kHeaderHeight + Style::kContentInset,
                                           -Style::kContentInset, -Style::kContentInset);
    paintSessionComponentPlaceholder(painter, content, ink);
}

void InsightPickerTile::setReduceTransparency(bool reduce) {
    if (reduce == reduceTransparency_) return;
    reduceTransparency_ = reduce;
    update();
}

}  // namespace rizi::card_library
