/*
 * Paints a one-line label by hand, cutting the text afresh at each paint from the current font and
 * width, so a resize needs no stored text brought up to date.
 */
#include "ui_kit/views/elided_label.hpp"

#include <QPainter>

#include <cmath>

namespace rizi::ui_kit {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    // Rounded up so that the whole "…" fits: an advance of 9.2 with margins of 2 on both sides
    // gives 10 + 4 = 14.
    return {int(std::ceil(metrics.horizontalAdvance(QStringLiteral("\u2026")))) + margins.left() + margins.right(),
            sizeHint().height()};
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, shownText());
}

}  // namespace rizi::ui_kit
