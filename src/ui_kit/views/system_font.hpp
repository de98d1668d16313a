#pragma once

// The desktop's interface font at a size given in the layout's own units (device-independent
// pixels), so text keeps its proportion to the points every measure of the look is given in.

#include <QFont>
#include <QFontDatabase>

namespace rizi::ui_kit {

[[nodiscard]] inline QFont systemFont(double size, QFont::Weight weight = QFont::Normal) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(static_cast<int>(size + 0.5));
    font.setWeight(weight);
    return font;
}

}  // namespace rizi::ui_kit
