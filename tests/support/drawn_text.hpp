#pragma once

// Text as a person reads it off a drawn window: each label's and button's words, the colour most
// of its area shows taken for the background and the pixel that stands out most for the ink, and
// their contrast ratio.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QToolButton>
#include <QWidget>

#include <sstream>
#include <string>
#include <vector>

#include "support/widget_input.hpp"
#include "ui_kit/color.hpp"

namespace rizi::testing {

inline ui_kit::Rgba rgba(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF(), 1.0};
}

// Text as it was drawn in `area` of `picture`: the colour most of the area shows is the
// background, the pixel that stands out most from it is the text's ink.
struct DrawnText {
    std::string what;
    QColor background;
    QColor ink;
    [[nodiscard]] double contrast() const { return ui_kit::contrastRatio(rgba(background), rgba(ink)); }
};

inline DrawnText drawnText(std::string what, const QImage& picture, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[picture.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    DrawnText text{std::move(what), QColor(background), QColor(background)};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double contrast = ui_kit::contrastRatio(rgba(QColor(it.key())), rgba(text.background));
        if (contrast > text.contrast()) text.ink = QColor(it.key());
    }
    return text;
}

inline std::string describe(const DrawnText& text) {
    std::ostringstream out;
    out << '"' << text.what << "\": " << text.ink.name().toStdString() << " on " << text.background.name().toStdString()
        << ", " << text.contrast() << ":1";
    return out.str();
}

// Of `rect` (in `widget`'s coordinates), the part that shows in its window.
inline QRect inWindow(const QWidget& widget, const QRect& rect) {
    return QRect(widget.mapTo(widget.window(), rect.topLeft()), rect.size()) & shownIn(widget, *widget.window());
}

// Every text a person can read in `window` as it shows now (in `part` of it alone, when given):
// labels, buttons with words (the toolbar's among them) and the menu bar's titles. Disabled
// controls are left out, as contrast rules leave them out.
inline std::vector<DrawnText> textsOf(QWidget& window, QWidget* part = nullptr) {
    const QImage picture = window.grab().toImage().scaled(window.size());
    QWidget& scope = part != nullptr ? *part : window;
    std::vector<DrawnText> texts;
    // What is scrolled out of sight is left out too.
    const auto add = [&](const QString& words, const QWidget& widget, const QRect& rect) {
        const QRect shown = inWindow(widget, rect);
        if (!shown.isEmpty()) texts.push_back(drawnText(words.toStdString(), picture, shown));
    };
    for (auto* label : scope.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().trimmed().isEmpty() || !label->isEnabled()) continue;
        add(label->text(), *label, label->contentsRect());
    }
    for (auto* button : scope.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || button->text().isEmpty() || !button->isEnabled()) continue;
        const auto* tool = qobject_cast<QToolButton*>(button);
        if (tool != nullptr && !tool->icon().isNull() && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) continue;
        add(button->text(), *button, button->rect());
    }
    for (auto* bar : scope.findChildren<QMenuBar*>()) {
        for (auto* action : bar->actions()) add(action->text(), *bar, bar->actionGeometry(action));
    }
    return texts;
}

inline void expectReadable(const std::vector<DrawnText>& texts) {
    EXPECT_FALSE(texts.empty());
    for (const auto& text : texts) {
        EXPECT_GE(text.contrast(), ui_kit::kTextContrastMinimum) << describe(text);
    }
}

}  // namespace rizi::testing
