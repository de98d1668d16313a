/*
 * Restyles an area's vertical scroll bar through a style sheet; the horizontal one is left alone.
 * The scheme's colour is written into the sheet as text, so a change of scheme needs another call.
 */
#include "ui_kit/views/scroll_indicators.hpp"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::ui_kit {

void applyScrollIndicators(QAbstractScrollArea& area, ColorScheme scheme) {
    using Style = ScrollIndicatorStyle;
    const QColor thumb = toQColor(primaryForeground(scheme).withOpacity(Style::kThumbOpacity));
    // Centres the thumb in its column: (10 - 6) / 2 leaves 2 px on either side.
    const int side = (Style::kWidth - Style::kThumbWidth) / 2;
    // The colour is written as HexArgb because the plain name drops the alpha, which would make
    // the thumb opaque.
    area.verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: %2px 0 %2px 0; }"
                       "QScrollBar::handle:vertical { background: %3; border-radius: %4px; min-height: %5px;"
                       " margin: 0 %6px 0 %6px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(Style::kWidth)
            .arg(Style::kEndMargin)
            .arg(thumb.name(QColor::HexArgb))
            .arg(Style::kThumbWidth / 2)
            .arg(Style::kMinimumThumb)
            .arg(side));
}

}  // namespace rizi::ui_kit
