#pragma once

// Scroll indicators in place of the desktop's full scroll bars: a thin rounded thumb in the
// foreground colour over no track, shown while there is something to scroll.

#include "ui_kit/color.hpp"

class QAbstractScrollArea;

namespace rizi::ui_kit {

struct ScrollIndicatorStyle {
    static constexpr int kWidth = 10;  // the bar's column; the thumb is thinner
    static constexpr int kThumbWidth = 6;
    static constexpr int kEndMargin = 6;
    static constexpr int kMinimumThumb = 28;
    static constexpr double kThumbOpacity = 0.28;
};

void applyScrollIndicators(QAbstractScrollArea& area, ColorScheme scheme);

}  // namespace rizi::ui_kit
