/*
 * Lays out six bars from the area's top-left corner and width alone, then fills them as capsules
 * in the caller's colour. The area's height is not consulted.
 */
#include "card_library/views/session_component_placeholder.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace rizi::card_library {

std::array<QRectF, 6> sessionComponentPlaceholderBars(const QRectF& area) {
    using Style = ComponentPlaceholderStyle;
    static constexpr std::array<double, 6> kFractions{0.88, 0.96, 0.67, 0.92, 0.8, 0.55};
    std::array<QRectF, 6> bars;
    double y = area.top();
    for (std::size_t row = 0; row < kFractions.size(); ++row) {
        // Rows step by 8 + 13 = 21, so with the gap the fourth bar starts at 3 * 21 + 9 = 72 and
        // the last ends at 122.
        if (row == 3) y += Style::kGroupGap;
        double x = area.left();
        double width = area.width() * kFractions[row];
        // The first bar of each group is indented but ends where its fraction says.
        if (row == 0 || row == 3) {
            width -= Style::kIndent;
            x += Style::kIndent;
        }
        // At an area width of 100 the first bar spans 16 to 88; one too narrow for the indent is
        // clamped to zero width.
        bars[row] = QRectF(x, y, std::max(0.0, width), Style::kBarHeight);
        y += Style::kBarHeight + Style::kRowSpacing;
    }
    return bars;
}

void paintSessionComponentPlaceholder(QPainter& painter, const QRectF& area, QColor ink) {
    using Style = ComponentPlaceholderStyle;
    ink.setAlphaF(static_cast<float>(Style::kOpacity));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const double radius = Style::kBarHeight / 2;
    for (const auto& bar : sessionComponentPlaceholderBars(area)) painter.drawRoundedRect(bar, radius, radius);
    painter.restore();
}

}  // namespace rizi::card_library
