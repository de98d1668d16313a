#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolButton>

#include <sstream>
#include <string>
#include <vector>

#include "legal/views/legal_agreement_view.hpp"
#include "screen_window_fixture.hpp"
#include "ui_kit/color.hpp"

namespace rizi::app {
namespace {

using testing::Screen;
using testing::ScreenWindowRig;
using ui_kit::ColorScheme;

ui_kit::Rgba rgba(const QColor& color) {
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

DrawnText drawnText(std::string what, const QImage& picture, const QRect& area) {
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

std::string describe(const DrawnText& text) {
    std::ostringstream out;
    out << '"' << text.what << "\": " << text.ink.name().toStdString() << " on " << text.background.name().toStdString()
        << ", " << text.contrast() << ":1";
    return out.str();
}

// Of `rect` (in `widget`'s coordinates), the part that shows in its window.
QRect inWindow(const QWidget& widget, const QRect& rect) {
    return QRect(widget.mapTo(widget.window(), rect.topLeft()), rect.size()) & testing::shownPart(widget);
}

// Every text a person can read in `window` as it shows now (in `part` of it alone, when given):
// labels, buttons with words (the toolbar's among them) and the menu bar's titles. Disabled
// controls are left out, as contrast rules leave them out.
std::vector<DrawnText> textsOf(QWidget& window, QWidget* part = nullptr) {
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

// A window, menu or dialog in the dark scheme is dark behind its words.
constexpr double kDarkBackgroundLuminance = 0.1;

void expectReadableInTheDark(const std::vector<DrawnText>& texts) {
    EXPECT_FALSE(texts.empty());
    for (const auto& text : texts) {
        EXPECT_GE(text.contrast(), ui_kit::kTextContrastMinimum) << describe(text);
    }
}

TEST(WindowAppearanceTest, EveryTextOfEveryScreenReadsAtLeastAtFourAndAHalfToOneInTheDark) {
    ScreenWindowRig rig;
    for (const Screen screen : ScreenWindowRig::kScreens) {
        SCOPED_TRACE(testing::nameOf(screen));
        rig.arrange(screen);
        MainWindow& window = rig.show(ColorScheme::dark);
        rig.keepPicture("dark-" + testing::nameOf(screen));
        const auto texts = textsOf(window);
        expectReadableInTheDark(texts);
        for (const auto& text : texts) {
            if (text.what == "File") {
                EXPECT_LT(ui_kit::relativeLuminance(rgba(text.background)), kDarkBackgroundLuminance) << describe(text);
            }
        }
        // The drop-down menus take the scheme too.
        for (auto* menu : window.menuBar()->findChildren<QMenu*>()) {
            SCOPED_TRACE(menu->title().toStdString());
            menu->resize(menu->sizeHint());
            const QImage picture = menu->grab().toImage().scaled(menu->size());
            for (auto* action : menu->actions()) {
                if (action->isSeparator() || !action->isEnabled()) continue;
                const DrawnText text = drawnText(action->text().toStdString(), picture, menu->actionGeometry(action));
                EXPECT_LT(ui_kit::relativeLuminance(rgba(text.background)), kDarkBackgroundLuminance) << describe(text);
                EXPECT_GE(text.contrast(), ui_kit::kTextContrastMinimum) << describe(text);
            }
        }
        if (screen == Screen::signIn) {
            // The agreement sheet, over the sign-in screen.
            auto* signIn = window.findChild<account::LoginView*>();
            ASSERT_NE(signIn, nullptr);
            signIn->model().setRequiresLegalAgreement(true);
            rig.settle();
            rig.keepPicture("dark-agreement");
            expectReadableInTheDark(textsOf(window, &signIn->agreement()));
            signIn->model().setRequiresLegalAgreement(false);
            rig.settle();
        }
        if (screen == Screen::library) {
            // A dialog of the window: the error alert.
            rig.headless.workspace->setError(std::string("The notebook could not be saved."));
            rig.settle();
            auto* alert = window.findChild<QMessageBox*>(QStringLiteral("errorAlert"));
            ASSERT_NE(alert, nullptr);
            ASSERT_TRUE(alert->isVisible());
            const auto alertTexts = textsOf(*alert);
            expectReadableInTheDark(alertTexts);
            for (const auto& text : alertTexts) {
                EXPECT_LT(ui_kit::relativeLuminance(rgba(text.background)), 0.2) << describe(text);
            }
            alert->reject();
            rig.settle();
        }
    }
}

}  // namespace
}  // namespace rizi::app
