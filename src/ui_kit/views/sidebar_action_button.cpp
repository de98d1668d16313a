#include "ui_kit/views/sidebar_action_button.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::ui_kit {

QFont SidebarActionButtonStyle::font(const QFont& base) const {
    QFont font = base;
    font.setPointSizeF(metrics().fontPointSize);
    font.setWeight(QFont::Medium);
    return font;
}

QSizeF SidebarActionButtonStyle::size(double labelWidth) const {
    // Whole points, rounded up, so a widget of this size never clips its label.
    const auto m = metrics();
    return {std::ceil(labelWidth + 2.0 * m.horizontalPadding), m.height};
}

QRectF SidebarActionButtonStyle::bounds(const QRectF& area) const {
    const double height = metrics().height;
    return {area.left(), area.top() + (area.height() - height) / 2.0, area.width(), height};
}

void SidebarActionButtonStyle::paint(QPainter& painter, const QRectF& bounds, const QColor& selection, bool pressed,
                                     const std::function<void(QPainter&, const QRectF&)>& label) const {
    const auto m = metrics();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = pressed ? m.pressedScale : 1.0;
    painter.translate(bounds.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());

    const double radius = bounds.height() / 2.0;
    painter.setPen(Qt::NoPen);
    // The desktop's accent may be too light for the white words; it darkens until they read.
    painter.setBrush(accentUnderWhiteText(selection));
    painter.drawRoundedRect(bounds, radius, radius);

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

QSize SidebarActionButton::sizeHint() const {
    const QFontMetricsF metrics(style_.font(font()));
    return style_.size(metrics.horizontalAdvance(text())).toSize();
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
    style_.paint(
        painter, bounds, palette().color(QPalette::Active, QPalette::Highlight), isDown(),
        [this](QPainter& p, const QRectF& area) { p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text()); });
}

}  // namespace rizi::ui_kit
