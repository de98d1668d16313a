#pragma once

// The grey text bars that stand for a card's content where there is none to show yet: in the
// card picker's tiles and the template editor's preview. Six capsules in two groups of three.

#include <QColor>
#include <QRectF>

#include <array>

class QPainter;

namespace rizi::card_library {

struct ComponentPlaceholderStyle {
    static constexpr double kHeight = 150;
    static constexpr double kBarHeight = 8;
    static constexpr double kRowSpacing = 13;
    static constexpr double kGroupGap = 9;  // above the fourth bar
    static constexpr double kIndent = 16;   // of the first bar of each group
    static constexpr double kOpacity = 0.16;
};

// The six bars' frames from the top of `area`, top to bottom.
[[nodiscard]] std::array<QRectF, 6> sessionComponentPlaceholderBars(const QRectF& area);

// Draws the bars from the top of `area` (ComponentPlaceholderStyle::kHeight high, as wide as
// `area`) in `ink` at the style's opacity.
void paintSessionComponentPlaceholder(QPainter& painter, const QRectF& area, QColor ink);

}  // namespace rizi::card_library
