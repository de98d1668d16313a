/*
 * Measures and paints capsule-shaped buttons. The style holds only the compact flag and fetches
 * its measurements afresh in each method. The widget asks it for a size in sizeHint, and for the
 * same capsule rectangle when painting and when reporting its focus outline, so ring and fill
 * agree. paintEvent passes the style a callback; the style draws the capsule, sets the font and
 * pen, then lets the callback draw the words, with or without a plus.
 */
#include "ui_kit/views/sidebar_action_button.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::ui_kit {
namespace {

// Side and gap are used both to draw the plus label and to reserve its width in sizeHint, so the
// two stay in step.
constexpr double kPlusGlyphSide = 10.0;
constexpr double kPlusGlyphGap = 8.0;
constexpr double kPlusGlyphStroke = 1.8;

}  // namespace

void paintPlusLabel(QPainter& painter, const QRectF& area, const QString& text) {
    const QFontMetricsF metrics(painter.font());
    const double textWidth = metrics.horizontalAdvance(text);
    // Glyph, gap and words are centred as one group. With words 60 wide around x = 100, the group
    // is 78 wide, the plus starts at 61 and the words at 79.
    const double left = area.center().x() - (kPlusGlyphSide + kPlusGlyphGap + textWidth) / 2.0;
    const QPointF centre(left + kPlusGlyphSide / 2.0, area.center().y());
    const double half = kPlusGlyphSide / 2.0;
    QPainterPath cross;
    cross.moveTo(centre.x() - half, centre.y());
    cross.lineTo(centre.x() + half, centre.y());
    cross.moveTo(centre.x(), centre.y() - half);
    cross.lineTo(centre.x(), centre.y() + half);
    // The pen lends only its colour; the thickness comes from the stroke constant, so the pen's
    // own width has no effect.
    painter.fillPath(roundStroke(cross, kPlusGlyphStroke), painter.pen().color());
    painter.drawText(QRectF(left + kPlusGlyphSide + kPlusGlyphGap, area.top(), textWidth + 1, area.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

QFont SidebarActionButtonStyle::font(const QFont& base) const {
    QFont font = base;
    font.setPointSizeF(metrics().fontPointSize);
    font.setWeight(QFont::Medium);
    return font;
}

QSizeF SidebarActionButtonStyle::size(double labelWidth) const {
    // Whole points, rounded up, so a widget of this size never clips its label.
    const auto m = metrics();
    // With a padding of 12, a label 61.2 wide gives 85.2 and so 86; toSize in sizeHint then has no
    // fraction of the width left to round down.
    return {std::ceil(labelWidth + 2.0 * m.horizontalPadding), m.height};
}

QRectF SidebarActionButtonStyle::bounds(const QRectF& area) const {
    const double height = metrics().height;
    // A style height of 28 in an area 40 high starts 6 below its top. In a lower area the offset
    // is negative and the capsule overhangs equally at both ends.
    return {area.left(), area.top() + (area.height() - height) / 2.0, area.width(), height};
}

void SidebarActionButtonStyle::paint(QPainter& painter, const QRectF& bounds, const QColor& selection, bool pressed,
                                     const std::function<void(QPainter&, const QRectF&)>& label) const {
    const auto m = metrics();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = pressed ? m.pressedScale : 1.0;
    // Moving the origin to the centre and back makes the capsule shrink in place; scaling alone
    // would also pull it towards the painter's origin.
    painter.translate(bounds.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());

    const double radius = bounds.height() / 2.0;
    painter.setPen(Qt::NoPen);
    // The desktop's accent may be too light for the white words; it darkens until they read.
    painter.setBrush(accentUnderWhiteText(selection));
    painter.drawRoundedRect(bounds, radius, radius);

    // Font and pen must be set before the callback runs, since paintPlusLabel measures with the
    // painter's font and takes its colour from the pen.
    painter.setFont(font(painter.font()));
    painter.setPen(Qt::white);
    if (label) label(painter, bounds.adjusted(m.horizontalPadding, 0.0, -m.horizontalPadding, 0.0));
    painter.restore();
}

SidebarActionButton::SidebarActionButton(const QString& text, bool compact, QWidget* parent)
    : QAbstractButton(parent), style_{.compact = compact} {
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SidebarActionButton::setCompact(bool compact) {
    style_.compact = compact;
    updateGeometry();
    update();
}

void SidebarActionButton::setLeadingPlus(bool plus) {
    leadingPlus_ = plus;
    updateGeometry();
    update();
}

void SidebarActionButton::setLabelWidth(double width) {
    labelWidth_ = width;
    updateGeometry();
}

QSize SidebarActionButton::sizeHint() const {
    // A positive label width replaces the measurement altogether, so a leading plus has to fit
    // inside it; zero or less goes back to measuring.
    if (labelWidth_ > 0) return style_.size(labelWidth_).toSize();
    const QFontMetricsF metrics(style_.font(font()));
    const double plus = leadingPlus_ ? kPlusGlyphSide + kPlusGlyphGap : 0.0;
    return style_.size(plus + metrics.horizontalAdvance(text())).toSize();
}

std::optional<FocusOutline> SidebarActionButton::focusOutline() const {
    const QRectF bounds = style_.bounds(QRectF(rect()));
    return FocusOutline{bounds, bounds.height() / 2.0};
}

void SidebarActionButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The height is fixed; a button given more width than its label needs fills it. The active
    // group's highlight, so neither a disabled button nor an inactive window changes the colour.
    const QRectF bounds = style_.bounds(QRectF(rect()));
    style_.paint(painter, bounds, palette().color(QPalette::Active, QPalette::Highlight), isDown(),
                 [this](QPainter& p, const QRectF& area) {
                     if (leadingPlus_) {
                         paintPlusLabel(p, area, text());
                     } else {
                         p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
                     }
                 });
}

}  // namespace rizi::ui_kit
