#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <string>
#include <vector>

#include "app/views/main_window.hpp"
#include "room/room_display_calibration.hpp"
#include "room/views/client_navigation_background.hpp"
#include "screen_window_fixture.hpp"
#include "support/event_wait.hpp"
#include "tile_board/views/session_tile_header.hpp"
#include "ui_kit/views/elided_label.hpp"

namespace rizi::app {
namespace {

using testing::describe;
using testing::Screen;
using testing::ScreenWindowRig;
using testing::shownPart;

std::string nameOf(const QWidget& widget) {
    return std::string(widget.metaObject()->className()) + " '" + widget.objectName().toStdString() + "'";
}

// The texts of `window` cut where a word or a line goes on past its room, without "…" to say
// so: a one-line label wider than its room, a wrapped label with a word wider than its line or
// more lines than its height, a button with words narrower than the least it asks.
std::vector<std::string> cutTexts(QWidget& window) {
    std::vector<std::string> cut;
    for (auto* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().trimmed().isEmpty()) continue;
        if (label->textFormat() == Qt::RichText || shownPart(*label).isEmpty()) continue;
        // Cut at the end with "…", which says so.
        if (dynamic_cast<ui_kit::ElidedLabel*>(label) != nullptr) continue;
        const QFontMetrics metrics(label->font());
        const int room =
            label->contentsRect().width() - 2 * std::max(label->margin(), 0) - std::max(label->indent(), 0);
        const QString what =
            QString::fromStdString(nameOf(*label)) + QStringLiteral(" \"") + label->text() + QStringLiteral("\"");
        if (!label->wordWrap()) {
            if (metrics.horizontalAdvance(label->text()) > room + 1)
                cut.push_back(what.toStdString() + " needs " +
                              std::to_string(metrics.horizontalAdvance(label->text())) + " of " + std::to_string(room));
            continue;
        }
        for (const QString& word :
             label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            if (metrics.horizontalAdvance(word) > room + 1)
                cut.push_back(what.toStdString() + ": the word " + word.toStdString());
        }
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + 1)
            cut.push_back(what.toStdString() + " needs " + std::to_string(needed) + " high, has " +
                          std::to_string(label->height()));
    }
    for (auto* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || button->text().trimmed().isEmpty() || shownPart(*button).isEmpty())
            continue;
        // Below the least width it asks for: the words run past its edges. (A button that may
        // shrink further says so with a smaller least size and cuts its words itself.)
        if (const auto* tool = qobject_cast<QToolButton*>(button)) {
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) continue;
            // A tool button's words need only their own width (its hint adds a frame it lacks).
            if (button->fontMetrics().horizontalAdvance(button->text()) > button->width())
                cut.push_back(nameOf(*button) + " \"" + button->text().toStdString() + "\" is wider than " +
                              std::to_string(button->width()));
            continue;
        }
        const QSize minimum = button->minimumSizeHint();
        const int least =
            std::max(minimum.width() > 0 ? minimum.width() : button->sizeHint().width(), button->minimumWidth());
        if (button->width() + 1 < least)
            cut.push_back(nameOf(*button) + " \"" + button->text().toStdString() + "\" asks " + std::to_string(least) +
                          " wide, has " + std::to_string(button->width()));
    }
    return cut;
}

// Widgets drawn over a tile's header: a widget of the board that is neither the header, inside
// it nor around it, stacked above it and overlapping where it shows.
bool stackedAbove(const QWidget& upper, const QWidget& lower) {
    // The chains from each to the window; where they part, the later sibling is drawn on top.
    std::vector<const QWidget*> ups, lows;
    for (const QWidget* at = &upper; at != nullptr; at = at->parentWidget()) ups.insert(ups.begin(), at);
    for (const QWidget* at = &lower; at != nullptr; at = at->parentWidget()) lows.insert(lows.begin(), at);
    std::size_t common = 0;
    while (common < ups.size() && common < lows.size() && ups[common] == lows[common]) ++common;
    if (common == 0 || common == ups.size() || common == lows.size()) return false;
    const auto& siblings = ups[common - 1]->children();
    return siblings.indexOf(const_cast<QWidget*>(ups[common])) > siblings.indexOf(const_cast<QWidget*>(lows[common]));
}

std::vector<std::string> drawnOverHeaders(QWidget& window) {
    std::vector<std::string> over;
    for (auto* header : window.findChildren<tile_board::SessionTileHeader*>()) {
        if (!header->isVisibleTo(&window)) continue;
        const QRect headerShown = shownPart(*header);
        if (headerShown.isEmpty()) continue;
        QWidget* board = header->parentWidget();
        while (board != nullptr && board->parentWidget() != nullptr &&
               std::string(board->metaObject()->className()) != "rizi::tile_board::SessionTileBoard")
            board = board->parentWidget();
        for (auto* widget : board->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(&window) || widget->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
            if (widget == header || header->isAncestorOf(widget) || widget->isAncestorOf(header)) continue;
            if (widget->testAttribute(Qt::WA_NoSystemBackground) && widget->findChildren<QWidget*>().isEmpty() &&
                !widget->testAttribute(Qt::WA_OpaquePaintEvent) && widget->focusPolicy() == Qt::NoFocus &&
                qobject_cast<QAbstractButton*>(widget) == nullptr)
                continue;
            const QRect shown = shownPart(*widget);
            if (!shown.intersects(headerShown) || !stackedAbove(*widget, *header)) continue;
            over.push_back(nameOf(*widget) + " at " + describe(shown) + " over the header of \"" +
                           header->findChild<QLabel*>()->text().toStdString() + "\"");
        }
    }
    return over;
}

// Each screen's window as its screen places it, then at 1280x697 (a 1280x800 screen), at the
// declared least size and at the least size its screen allows, as far as the screen allows each:
// every screen's main controls are whole in sight with nothing to scroll, no text is cut where
// it runs out of room and nothing is drawn over a tile's header. CTest runs this on the standard
// offscreen screen, on a 1280x800 one and at scale 2 on a 1600x1024 one.
TEST(WindowLayoutTest, EachScreensMainControlsAreWholeAndItsTextsUncutAtEverySize) {
    ScreenWindowRig rig;
    for (const Screen screen : ScreenWindowRig::kScreens) {
        SCOPED_TRACE(testing::nameOf(screen));
        rig.arrange(screen);
        MainWindow& window = rig.show(ui_kit::ColorScheme::light);
        const QScreen& shownOn = *window.windowHandle()->screen();
        const QRect available = shownOn.availableGeometry();
        SCOPED_TRACE("screen " + describe(available) + " at scale " + std::to_string(window.devicePixelRatioF()));
        EXPECT_TRUE(available.contains(window.frameGeometry())) << describe(window.frameGeometry());
        const QRect frame = window.frameGeometry();
        const QRect content = window.geometry();
        const QRect inside =
            available.marginsRemoved({content.left() - frame.left(), content.top() - frame.top(),
                                      frame.right() - content.right(), frame.bottom() - content.bottom()});
        EXPECT_EQ(window.minimumSize(), mainWindowMinimumSize(inside.size()));

        std::vector<QSize> sizes{
            window.size(), {1280, 697}, {kMainWindowMinimumWidth, kMainWindowMinimumHeight}, window.minimumSize()};
        for (const QSize size : sizes) {
            if (size.width() < window.minimumWidth() || size.height() < window.minimumHeight()) continue;
            rig.resize(size);
            SCOPED_TRACE("window " + describe(window.geometry()));
            ASSERT_EQ(window.size(), size);
            const auto controls = rig.primaryControls(screen);
            EXPECT_FALSE(controls.empty());
            for (QWidget* control : controls) {
                const QRect whole(control->mapTo(&window, QPoint(0, 0)), control->size());
                EXPECT_EQ(shownPart(*control), whole)
                    << nameOf(*control) << " " << describe(whole) << " shows only " << describe(shownPart(*control));
                EXPECT_LE(window.menuBar()->geometry().bottom(), whole.top())
                    << nameOf(*control) << " below the menu bar";
            }
            EXPECT_EQ(cutTexts(window), std::vector<std::string>{});
            EXPECT_EQ(drawnOverHeaders(window), std::vector<std::string>{});
            rig.keepPicture("layout-" + testing::nameOf(screen) + "-" + std::to_string(size.width()) + "x" +
                            std::to_string(size.height()) + "@" + std::to_string(qRound(window.devicePixelRatioF())));
        }
    }
}

// The window's rooms are drawn at the scale of the usable area of the screen that shows it (CTest
// runs this on three screens, none large enough for the design size).
TEST(WindowLayoutTest, TheClientsRoomIsDrawnAtTheScaleOfItsScreen) {
    ScreenWindowRig rig;
    for (const Screen screen : {Screen::signIn, Screen::notebookSetup, Screen::library, Screen::clients})
        rig.arrange(screen);
    MainWindow& window = rig.show(ui_kit::ColorScheme::light);
    const QRect available = window.windowHandle()->screen()->availableGeometry();
    const double expected = room::roomDisplayScale(
        room::Size{static_cast<double>(available.width()), static_cast<double>(available.height())});
    ASSERT_LT(expected, 1) << describe(available);
    // The clients screen may be built afresh while the window settles: the room of the moment.
    const auto scale = [&] {
        const auto* background = window.findChild<room::ClientNavigationBackground*>();
        return background != nullptr ? background->roomScale() : 0;
    };
    EXPECT_TRUE(rizi::testing::waitUntil([&] { return scale() == expected; }))
        << scale() << " for " << describe(available);
}

}  // namespace
}  // namespace rizi::app
