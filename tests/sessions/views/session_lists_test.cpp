/*
 * Checks the two session lists, one for a single client and one grouped by day, together with the
 * painter that lays out their rows. Keys, clicks, wheel and touchpad events are sent straight to
 * the real widgets, and the results are read back as row rectangles, scroll values, accessible
 * elements or painted pixels. Selecting goes in a circle: a list only asks for a selection, and
 * ListsPage records the request and sets it on the list. Scroll targets wait for posted events,
 * which the tests deliver by hand, while the dated list regroups by a fake clock that starts
 * shortly before midnight.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "sessions/views/client_session_list.hpp"
#include "sessions/views/dated_session_list.hpp"
#include "sessions/views/dated_session_list_model.hpp"
#include "sessions/views/session_list_view.hpp"
#include "support/widget_input.hpp"

namespace rizi::sessions {
namespace {

// The texts carry their own UTC offset, so the instant is the same whatever time zone the machine
// runs in.
Date listsAt(const char* text) {
    return parseISO8601(text).value();
}

// A fixed zone decides where days begin and which time of day is shown; with the machine's own
// zone, grouping and date texts would vary.
LocalCalendar listsBerlin() {
    return *LocalCalendar::inZone("Europe/Berlin");
}

SessionListItem listsItem(std::string title, Date date) {
    return SessionListItem{Uuid::random(), std::move(title), date, false};
}

// `count` sessions an hour apart on one day, newest first.
std::vector<SessionListItem> listsDay(const char* noon, int count, const std::string& prefix = "Session") {
    std::vector<SessionListItem> items;
    for (int i = 0; i < count; ++i) {
        // Item i lies i times 600 seconds, or ten minutes, before the given time. Thirty items
        // from 12:00 reach back to 07:10, so they stay within one day.
        items.push_back(listsItem(prefix + " " + std::to_string(i), listsAt(noon).addingSeconds(-600.0 * i)));
    }
    return items;
}

void listsTurnEventLoop() {
    // Delivers what has been posted so far and returns. It does not wait for timers, and deferred
    // deletions have to be asked for by their type, as the menu test does.
    QCoreApplication::sendPostedEvents();
}

// What the page does: it records each request and answers it by setting the selection.
template <class List>
struct ListsPage {
    // The type of the list is deduced from the argument, so `ListsPage page(list)` is enough. The
    // lambda captures this object, which must therefore live as long as the list can still send
    // requests; copying it would not move the connection.
    explicit ListsPage(List& list) {
        QObject::connect(&list, &List::selectionRequested, &list, [this, &list](const Uuid& id) {
            // Recorded before the selection is set, so a request for the row that is already
            // selected is counted too.
            requests.push_back(id);
            list.setSelection(id);
        });
    }
    std::vector<Uuid> requests;
};

// The events go to the viewport, since that is the widget in which an item view receives the
// mouse. For the release, the set of buttons still held is empty, as the button has just come up.
void listsSendMouse(QWidget& viewport, QPoint at, Qt::MouseButton button) {
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport.mapToGlobal(at), button, button, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport.mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport, &press);
    QApplication::sendEvent(&viewport, &release);
}

// The rows as painted, without any background behind them.
QImage listsPicture(QAbstractItemView& view) {
    QImage picture(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // The empty flags leave out the window background and the child widgets, which render() draws
    // by default. The alpha of a pixel is then the opacity the rows themselves were painted with.
    view.viewport()->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    return picture;
}

// Positive when the row's centre lies below the middle of the viewport. QRect rounds its centre to
// whole pixels: a row from 130 to 169 in a viewport of 300 has its centre at 149 and gives -1. The
// tolerance of 1.5 in the tests leaves room for that.
double viewportCentreOffset(QAbstractItemView& view, const QRect& row) {
    return row.center().y() - view.viewport()->height() / 2.0;
}

class ClientSessionListTest : public ::testing::Test {
protected:
    ClientSessionListTest() {
        list.resize(360, 300);
        // Thirty rows are far more than 300 pixels can hold, so there is room to scroll in these
        // tests.
        items = listsDay("2026-06-10T12:00:00+02:00", 30);
        list.setItems(items);
        list.show();
        // Lets the first layout finish, so that row rectangles and the scroll range are valid when
        // a test begins.
        listsTurnEventLoop();
    }

    ClientSessionList list{listsBerlin(), "en_US"};
    // Declared after the list it connects to, and so destroyed before it.
    ListsPage<ClientSessionList> page{list};
    std::vector<SessionListItem> items;
};

TEST_F(ClientSessionListTest, arrowKeysAskForTheNeighbourAndCentreIt) {
    const Uuid unknown = Uuid::random();
    struct Case {
        const char* name;
        std::optional<int> selected;  // -1: an identifier not in the list
        Qt::Key key;
        std::optional<int> requested;
    };
    const int last = static_cast<int>(items.size()) - 1;
    const Case cases[] = {
        {"nothing selected, down: first", std::nullopt, Qt::Key_Down, 0},
        {"nothing selected, up: last", std::nullopt, Qt::Key_Up, last},
        {"unknown selection, down: first", -1, Qt::Key_Down, 0},
        {"unknown selection, up: last", -1, Qt::Key_Up, last},
        {"middle, down", 14, Qt::Key_Down, 15},
        {"middle, up", 14, Qt::Key_Up, 13},
        {"first, up: stays", 0, Qt::Key_Up, 0},
        {"last, down: stays", last, Qt::Key_Down, last},
        {"left does nothing", 14, Qt::Key_Left, std::nullopt},
        {"right does nothing", 14, Qt::Key_Right, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three kinds of start: no selection, an id that is not in the list, and a real row. The
        // first two have to behave alike, beginning at the first row for down and at the last for
        // up.
        list.setSelection(!c.selected       ? std::nullopt
                          : *c.selected < 0 ? std::optional(unknown)
                                            : std::optional(items[*c.selected].id));
        // Starts each case from the top, after the selection is set, so that the position read
        // later comes from the key alone.
        list.itemView().verticalScrollBar()->setValue(0);
        page.requests.clear();
        testing::pressKey(list.itemView(), c.key);
        if (!c.requested) {
            EXPECT_TRUE(page.requests.empty());
            EXPECT_EQ(list.itemView().verticalScrollBar()->value(), 0);
            continue;
        }
        // At either end the list still asks, for the row that is already selected, so one request
        // is expected there as well.
        ASSERT_EQ(page.requests.size(), 1u);
        EXPECT_EQ(page.requests[0], items[*c.requested].id);
        // Centred, unless the list cannot scroll that far.
        const QScrollBar& bar = *list.itemView().verticalScrollBar();
        // A bar strictly between its ends means the list was free to centre the row. Rows near the
        // top or the bottom stop the bar at 0 or at its maximum, and then it is enough that the
        // whole row is visible.
        if (bar.value() > 0 && bar.value() < bar.maximum()) {
            EXPECT_NEAR(viewportCentreOffset(list.itemView(), *list.rowRect(items[*c.requested].id)), 0, 1.5);
        } else {
            EXPECT_TRUE(list.itemView().viewport()->rect().contains(*list.rowRect(items[*c.requested].id)));
        }
    }
}

TEST(ClientSessionListEmptyTest, arrowKeysDoNothingWithoutRows) {
    ClientSessionList list(listsBerlin(), "en_US");
    ListsPage page(list);
    list.resize(300, 200);
    list.show();
    testing::pressKey(list.itemView(), Qt::Key_Down);
    testing::pressKey(list.itemView(), Qt::Key_Up);
    EXPECT_TRUE(page.requests.empty());
}

TEST_F(ClientSessionListTest, aClickSelectsAndFocusesTheAccessibilityActionOnlySelects) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    // Puts the fixture's list in a window beside a text field, so that there is another widget
    // that can hold or lose the focus.
    list.setParent(&window);
    layout->addWidget(&list);
    window.resize(360, 400);
    window.show();
    listsTurnEventLoop();
    field->setFocus();
    // Asks the window for its focus widget instead of the application, so the test does not depend
    // on the window being active.
    ASSERT_EQ(window.focusWidget(), field);

    // The accessibility default action on the third row.
    QAccessibleInterface* const view = QAccessible::queryAccessibleInterface(&list.itemView());
    ASSERT_NE(view, nullptr);
    // Children of the view are counted by row, so child 2 is "Session 2". Its own first child is
    // the options button.
    QAccessibleInterface* const cell = view->child(2);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->actionInterface(), nullptr);
    EXPECT_EQ(cell->role(), QAccessible::Button);
    EXPECT_EQ(cell->text(QAccessible::Name), "Session 2");
    ASSERT_NE(cell->child(0), nullptr);
    EXPECT_EQ(cell->child(0)->text(QAccessible::Name), "Options for Session 2");
    EXPECT_FALSE(cell->state().selected);
    cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(page.requests.size(), 1u);
    EXPECT_EQ(page.requests.back(), items[2].id);
    // The accessible action goes the same way as a click, by request and answer, but must leave
    // the focus in the text field.
    EXPECT_EQ(window.focusWidget(), field);
    EXPECT_TRUE(cell->state().selected);

    // A click on an empty part of the second row.
    const QRect second = *list.rowRect(items[1].id);
    // A point 4 pixels from the left edge and 2 above the bottom, away from the texts, shows that
    // the whole row takes the click.
    listsSendMouse(*list.itemView().viewport(), QPoint(second.left() + 4, second.bottom() - 2), Qt::LeftButton);
    ASSERT_EQ(page.requests.size(), 2u);
    EXPECT_EQ(page.requests.back(), items[1].id);
    EXPECT_EQ(window.focusWidget(), &list.itemView());
    EXPECT_FALSE(cell->state().selected);
    // The list is a member of the fixture, but a window deletes its children. It has to be taken
    // out before `window` goes out of scope, or it would be destroyed twice.
    list.setParent(nullptr);
}

TEST_F(ClientSessionListTest, scrollsToATargetOnceAfterATurnOfTheEventLoop) {
    QScrollBar& bar = *list.itemView().verticalScrollBar();
    list.setActiveScrollTarget(items[12].id);
    EXPECT_EQ(bar.value(), 0);  // not before the layout in progress completes
    listsTurnEventLoop();
    // This list puts the target at the top edge, whereas the dated list brings it to the centre.
    EXPECT_EQ(list.rowRect(items[12].id)->top(), 0);

    // The same target again does not scroll again; none scrolls nothing.
    bar.setValue(0);
    // The scroll bar was moved back by hand. A repeated target must not undo that, so the list has
    // to remember which target it has already served.
    list.setActiveScrollTarget(items[12].id);
    listsTurnEventLoop();
    EXPECT_EQ(bar.value(), 0);
    list.setActiveScrollTarget(std::nullopt);
    listsTurnEventLoop();
    EXPECT_EQ(bar.value(), 0);

    // A newer target cancels the older one still waiting.
    list.setActiveScrollTarget(items[20].id);
    // Both targets are set before posted events are delivered, so the first is still waiting when
    // the second replaces it.
    list.setActiveScrollTarget(items[6].id);
    listsTurnEventLoop();
    EXPECT_EQ(list.rowRect(items[6].id)->top(), 0);
}

TEST_F(ClientSessionListTest, theTopFadesOnlyOnceScrolled) {
    // The selected first row's fill lies under the fade band: opaque until the list scrolls.
    list.setSelection(items[0].id);
    // Paints the list anew on each call, so the same lambda serves before and after scrolling.
    // Column 100 lies within the fill of the selected row.
    const auto alphaAt = [&](int y) { return listsPicture(list.itemView()).pixelColor(100, y).alphaF(); };
    EXPECT_FALSE(list.hasScrolled());
    EXPECT_GT(alphaAt(10), 0.95);

    list.itemView().verticalScrollBar()->setValue(1);
    EXPECT_TRUE(list.hasScrolled());
    // After scrolling by 1, the content that was at height 10 stands at 9, so nearly the same spot
    // is compared with and without the fade. The fade runs from almost nothing at the top edge to
    // full strength by 30.
    EXPECT_LT(alphaAt(9), 0.75);
    EXPECT_LT(alphaAt(0), 0.05);
    EXPECT_GT(alphaAt(30), 0.95);

    list.itemView().verticalScrollBar()->setValue(0);
    // hasScrolled() speaks of the present position, not of the past: back at 0 the fade is gone
    // again.
    EXPECT_FALSE(list.hasScrolled());
    EXPECT_GT(alphaAt(10), 0.95);
}

TEST_F(ClientSessionListTest, aRowsMenuOffersTheCallersActions) {
    std::vector<Uuid> asked;
    // The list supplies an empty menu and the id of the row, and the caller fills it in. Keeping
    // the ids shows for which rows, and how often, a menu was built.
    list.setSessionActions([&](QMenu& menu, const Uuid& id) {
        asked.push_back(id);
        menu.addAction("Rename");
        menu.addAction("Delete");
    });
    const auto openMenuTexts = [&] {
        QStringList texts;
        for (QMenu* menu : list.findChildren<QMenu*>()) {
            // A menu that has been closed may still be a child of the list, so only visible ones
            // count. Closing each one after reading it leaves nothing open for the next check.
            if (!menu->isVisible()) continue;
            for (QAction* action : menu->actions()) texts << action->text();
            menu->close();
        }
        // Deferred deletions are not carried out by a plain delivery of posted events, so they are
        // requested by type here. Closed menus awaiting deletion are then gone before the next one
        // opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return texts;
    };

    // A right click anywhere on the row.
    QWidget& viewport = *list.itemView().viewport();
    const QRect row = *list.rowRect(items[3].id);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(row.left() + 3, row.top() + 3),
                                 viewport.mapToGlobal(QPoint(row.left() + 3, row.top() + 3)));
    // The call has to return with the menu still open for openMenuTexts() to find it, so the list
    // must not block while a menu is showing.
    QApplication::sendEvent(&viewport, &rightClick);
    EXPECT_EQ(openMenuTexts(), (QStringList{"Rename", "Delete"}));

    // The options button, which does not select the row.
    listsSendMouse(viewport, list.optionsButtonRect(items[1].id).center().toPoint(), Qt::LeftButton);
    EXPECT_EQ(openMenuTexts(), (QStringList{"Rename", "Delete"}));
    // One entry for each opening, in order: the right click on row 3, then the button of row 1.
    // Neither way asks for a selection.
    EXPECT_EQ(asked, (std::vector<Uuid>{items[3].id, items[1].id}));
    EXPECT_TRUE(page.requests.empty());
}

TEST(SessionRowTest, tooltipsOfTheOptionsButtonAndTheRecordingMark) {
    struct Case {
        bool active;
        bool suggestions;
        QSet<QString> tooltips;
    };
    // Waiting suggestions change the text of the options button, so the count of tooltips stays at
    // one; an active session adds a second tooltip beside it.
    const Case cases[] = {
        {false, false, {"Session options"}},
        {false, true, {"Session options \u2014 client fact suggestions awaiting review"}},
        {true, false, {"Session options", "Active session"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.active << c.suggestions);
        ClientSessionList list(listsBerlin(), "en_US");
        SessionListItem item = listsItem("Intake", listsAt("2026-06-10T12:00:00+02:00"));
        item.isActive = c.active;
        item.hasPendingFactSuggestions = c.suggestions;
        list.setItems({item});
        list.resize(360, 200);
        list.show();
        // Every text the row shows as a tooltip, found by hovering over all of it.
        QSet<QString> found;
        const QRect row = *list.rowRect(item.id);
        // A grid of 2 pixels meets any area at least that wide and high. Collecting into a set
        // drops repeats, and comparing whole sets also catches a tooltip that should not be there.
        for (int y = row.top(); y <= row.bottom(); y += 2) {
            for (int x = row.left(); x <= row.right(); x += 2) {
                const QString text = list.toolTipAt(QPoint(x, y));
                if (!text.isEmpty()) found.insert(text);
            }
        }
        EXPECT_EQ(found, c.tooltips);
    }
}

TEST(SessionRowTest, laysOutItsLines) {
    const SessionRowPainter painter(listsBerlin(), "en_US");
    SessionListRow row{nullptr, "Intake", std::nullopt, listsAt("2026-06-10T08:05:00+02:00")};
    const double twoLines = painter.height(row, 300);
    // An empty name is not the same as none. Without a value the row has no client line; with ""
    // it keeps one, as high as the line for "Jane Roe".
    row.clientName = "";
    const double emptyClient = painter.height(row, 300);
    row.clientName = "Jane Roe";
    EXPECT_GT(emptyClient, twoLines);  // an empty client name still makes its line
    EXPECT_EQ(painter.height(row, 300), emptyClient);

    // Three words of 40 letters do not fit in two lines of 300, so the title is cut after the
    // second and ends in an ellipsis.
    row.title = std::string(40, 'w') + " " + std::string(40, 'x') + " " + std::string(40, 'y');
    // The height passed in is 0, as the layout works out the height by itself from the width and
    // the texts.
    const SessionRowGeometry geometry = painter.layout(row, QRectF(0, 0, 300, 0));
    ASSERT_EQ(geometry.titleLines.size(), 2);
    EXPECT_TRUE(geometry.titleLines[1].endsWith(QChar(0x2026)));
    EXPECT_GT(painter.height(row, 300), emptyClient);

    // The height a list lays rows out with is the height the row paints.
    for (const char* title : {"", "Intake", "A title long enough to need a second line in a narrow row"}) {
        for (const bool active : {false, true}) {
            row.title = title;
            row.active = active;
            // height() and layout() have to agree for an empty, a short and a wrapped title,
            // active or not. If they differed, rows would overlap or leave gaps in the list.
            EXPECT_EQ(painter.height(row, 220), painter.layout(row, QRectF(0, 0, 220, 0)).height) << title << active;
        }
    }

    const QString date = painter.dateText(row.date);
    // Compares parts of the text, which leaves the wording between the date and the time open.
    EXPECT_TRUE(date.contains("Jun 10, 2026")) << date.toStdString();
    EXPECT_TRUE(date.contains("8:05")) << date.toStdString();
}

class DatedSessionListTest : public ::testing::Test {
protected:
    DatedSessionListTest() {
        // Ties the executor to the clock, so that advancing the clock also runs what falls due on
        // `main`. The tests below never run the executor themselves.
        clock.drive(main);
        list.resize(360, 400);
    }

    ManualExecutor main;
    FakeClock clock{listsAt("2026-06-10T23:59:30+02:00")};
    // Takes the clock and the executor declared above it, which therefore have to exist first.
    DatedSessionList list{clock, main, listsBerlin(), "en_US"};
    ListsPage<DatedSessionList> page{list};

    // Shows `todayCount` sessions of today and `olderCount` of three days before, and lets the
    // list lay them out.
    std::pair<std::vector<SessionListItem>, std::vector<SessionListItem>> showTodayAndThreeDaysAgo(int todayCount,
                                                                                                   int olderCount) {
        // The two groups leave June 9 empty. The list still shows it, as "Yesterday" with the row
        // "None", so that row and two headings lie between the groups.
        auto today = listsDay("2026-06-10T20:00:00+02:00", todayCount, "Today");
        auto older = listsDay("2026-06-07T20:00:00+02:00", olderCount, "Older");
        std::vector<SessionListItem> items = today;
        items.insert(items.end(), older.begin(), older.end());
        list.setItems(items);
        list.show();
        listsTurnEventLoop();
        return {std::move(today), std::move(older)};
    }

    // Collects the headings from top to bottom and skips the sessions and the "None" rows, so a
    // test can compare the days on their own.
    QStringList titles() const {
        QStringList texts;
        const auto& model = list.model();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.kindAt(row) == DatedSessionListModel::RowKind::heading)
                texts << model.data(model.index(row)).toString();
        }
        return texts;
    }
};

TEST_F(DatedSessionListTest, regroupsAMinuteAfterTheLastChange) {
    const SessionListItem late = listsItem("Late", listsAt("2026-06-10T21:00:00+02:00"));
    list.setItems({late});
    list.show();
    EXPECT_EQ(titles(), (QStringList{"Today", "Yesterday"}));

    // A change 15 seconds later starts the minute again: at 30 seconds past midnight the list
    // still shows the evening's grouping, 15 seconds after that it has moved on.
    clock.advance(seconds(15));
    list.setItems({late});
    // It is now 00:00:30, a full minute after the first setItems() at 23:59:30 but only 45 seconds
    // after the second at 23:59:45. Had the first minute kept running, the rows would have moved
    // already.
    clock.advance(seconds(45));
    EXPECT_EQ(list.model().rowOfSession(late.id), 1);
    clock.advance(seconds(15));
    // The session moved under "Yesterday"; the empty day before it is gone.
    EXPECT_EQ(titles(), (QStringList{"Today", "Yesterday"}));
    EXPECT_EQ(list.model().data(list.model().index(1)).toString(), "None");
    // The rows are now Today, None, Yesterday and the session, which makes its index 3.
    EXPECT_EQ(list.model().rowOfSession(late.id), 3);

    // And on, every minute.
    clock.advance(seconds(24 * 3600));
    EXPECT_EQ(titles(), (QStringList{"Today", "Yesterday", "June 10, 2026"}));
    // Two days back, the session has a heading with its own date. Today and Yesterday each take a
    // heading and a "None" row, so the date is row 4 and the session row 5.
    EXPECT_EQ(list.model().rowOfSession(late.id), 5);

    // A hidden list is left alone and catches up when shown again.
    const SessionListItem fresh = listsItem("Fresh", listsAt("2026-06-12T00:00:30+02:00"));
    // The older session comes first in this list and `fresh` still lands in row 1, right under
    // "Today".
    list.setItems({late, fresh});
    EXPECT_EQ(list.model().rowOfSession(fresh.id), 1);
    list.hide();
    clock.advance(seconds(24 * 3600));
    // A day passes while the list is hidden and the rows stay as they were. show() alone then
    // brings them up to date, without waiting for the next minute: Today, None, Yesterday, Fresh.
    EXPECT_EQ(list.model().rowOfSession(fresh.id), 1);
    list.show();
    EXPECT_EQ(list.model().rowOfSession(fresh.id), 3);
}

TEST_F(DatedSessionListTest, arrowKeysCrossDaysAndCentreTheRow) {
    const auto [today, older] = showTodayAndThreeDaysAgo(8, 8);

    struct Case {
        const char* name;
        std::optional<Uuid> selected;
        Qt::Key key;
        std::optional<Uuid> requested;
    };
    const Case cases[] = {
        {"down from today's last skips the empty yesterday", today.back().id, Qt::Key_Down, older.front().id},
        {"up from the older day's first", older.front().id, Qt::Key_Up, today.back().id},
        {"nothing selected, up: the very last", std::nullopt, Qt::Key_Up, older.back().id},
        {"at the end, down stays", older.back().id, Qt::Key_Down, older.back().id},
        {"right does nothing", today[2].id, Qt::Key_Right, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.setSelection(c.selected);
        list.itemView().verticalScrollBar()->setValue(0);
        page.requests.clear();
        testing::pressKey(list.itemView(), c.key);
        if (!c.requested) {
            EXPECT_TRUE(page.requests.empty());
            continue;
        }
        ASSERT_EQ(page.requests.size(), 1u);
        EXPECT_EQ(page.requests[0], *c.requested);
        const QScrollBar& bar = *list.itemView().verticalScrollBar();
        // At the bottom end the list may be unable to bring the row to the centre, so the position
        // is checked only when there was room left to scroll.
        if (bar.value() < bar.maximum()) {
            EXPECT_NEAR(viewportCentreOffset(list.itemView(), *list.rowRect(*c.requested)), 0, 1.5);
        }
    }
}

TEST_F(DatedSessionListTest, centresATargetOnceAndAClickTakesFocus) {
    auto items = listsDay("2026-06-10T20:00:00+02:00", 12);
    list.setItems(items);
    list.show();
    list.setActiveScrollTarget(items[7].id);
    listsTurnEventLoop();
    EXPECT_NEAR(viewportCentreOffset(list.itemView(), *list.rowRect(items[7].id)), 0, 1.5);

    // Moved away by hand first; the same target must not pull the list back.
    list.itemView().verticalScrollBar()->setValue(0);
    list.setActiveScrollTarget(items[7].id);
    listsTurnEventLoop();
    EXPECT_EQ(list.itemView().verticalScrollBar()->value(), 0);

    listsSendMouse(*list.itemView().viewport(), list.rowRect(items[1].id)->center(), Qt::LeftButton);
    ASSERT_EQ(page.requests.size(), 1u);
    EXPECT_EQ(page.requests[0], items[1].id);
    EXPECT_EQ(list.focusWidget(), &list.itemView());
}

TEST_F(DatedSessionListTest, headingsAndNoneAreAccessibleAsSuch) {
    list.setItems({listsItem("Intake", listsAt("2026-06-10T20:00:00+02:00"))});
    list.show();
    QAccessibleInterface* const view = QAccessible::queryAccessibleInterface(&list.itemView());
    ASSERT_NE(view, nullptr);
    // Headings and "None" are children of the view too, so the child index equals the row of the
    // model.
    ASSERT_EQ(view->childCount(), 4);  // Today, Intake, Yesterday, None
    struct Expected {
        QAccessible::Role role;
        QString name;
    };
    const Expected rows[] = {{QAccessible::Heading, "Today"},
                             {QAccessible::Button, "Intake"},
                             {QAccessible::Heading, "Yesterday"},
                             {QAccessible::StaticText, "None"}};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(view->child(row)->role(), rows[row].role) << row;
        EXPECT_EQ(view->child(row)->text(QAccessible::Name), rows[row].name) << row;
        // Only a session can be pressed; a heading or "None" offers no action to assistive tools.
        EXPECT_EQ(view->child(row)->actionInterface() != nullptr, rows[row].role == QAccessible::Button) << row;
    }
}

TEST_F(DatedSessionListTest, theDayBeingReadKeepsItsHeadingPinned) {
    const auto [today, older] = showTodayAndThreeDaysAgo(10, 16);
    QAbstractItemView& view = list.itemView();
    QScrollBar& bar = *view.verticalScrollBar();
    // Without scrolling, the real heading is visible at the top, and a pinned copy would double
    // it.
    EXPECT_EQ(list.pinnedHeading(), std::nullopt);  // today's heading stands in its place

    bar.setValue(200);
    EXPECT_EQ(list.pinnedHeading(), (PinnedHeading{"Today", 0}));

    // Yesterday's heading, 40 points down, pushes today's away.
    const int yesterdayRow = *list.model().rowOfSession(today.back().id) + 1;
    // visualRect() is measured from the viewport, so the scroll value is added to get a position
    // that holds for any later scrolling.
    const int yesterdayTop = view.visualRect(list.model().index(yesterdayRow)).top() + bar.value();
    bar.setValue(yesterdayTop - 40);
    // The pinned heading ends where the next one begins: its offset plus its height comes to 40,
    // the place of yesterday's heading.
    EXPECT_EQ(list.pinnedHeading(), (PinnedHeading{"Today", 40 - kDayHeadingHeight}));

    // Well into the older day (a row 20 points above the top), its heading rests at the top,
    // drawn over the rows' fade.
    bar.setValue(list.rowRect(older[3].id)->top() + bar.value() + 20);
    ASSERT_EQ(list.pinnedHeading(), (PinnedHeading{"June 7, 2026", 0}));
    const QImage picture = listsPicture(view);
    int ink = 0;
    // Counts clearly painted pixels in the strip where the title stands. More than 50 of them
    // means that the text is there and was not faded with the rows.
    for (int y = 30; y < 48; ++y) {
        for (int x = 14; x < 120; ++x) ink += picture.pixelColor(x, y).alphaF() > 0.5 ? 1 : 0;
    }
    EXPECT_GT(ink, 50);
    // Above the title the rows sliding under the heading have faded out entirely.
    int hidden = 0;
    // The strip above the title is checked over its full width, and not one pixel may be visibly
    // painted.
    for (int y = 0; y < 26; ++y) {
        for (int x = 0; x < view.viewport()->width(); ++x) hidden += picture.pixelColor(x, y).alphaF() > 0.05 ? 1 : 0;
    }
    EXPECT_EQ(hidden, 0);
}

TEST_F(DatedSessionListTest, aSlowTouchpadScrollHoldsAtADayAndAWheelDoesNot) {
    const auto [today, older] = showTodayAndThreeDaysAgo(10, 10);
    QAbstractItemView& view = list.itemView();
    QScrollBar& bar = *view.verticalScrollBar();
    const int yesterdayRow = *list.model().rowOfSession(today.back().id) + 1;
    // Held with yesterday's heading resting at the top: its rows 86 points below.
    const int hold = view.visualRect(list.model().index(yesterdayRow)).top() + bar.value();

    bar.setValue(hold - 12);
    // The events carry rising timestamps, 16 milliseconds apart within a gesture, so their 5
    // points each amount to a slow movement.
    unsigned long time = 1000;
    testing::scroll(view, testing::touchpad(Qt::ScrollBegin, -5, time));
    // Together with the begin event the gesture asks for up to 35 points, while the day is only 12
    // away. Ending exactly at `hold` shows that the rest was swallowed.
    for (int i = 0; i < 6; ++i) testing::scroll(view, testing::touchpad(Qt::ScrollUpdate, -5, time += 16));
    EXPECT_EQ(bar.value(), hold);
    // The day's own heading rests at the top here, so none is pinned over it.
    EXPECT_EQ(list.pinnedHeading(), std::nullopt);
    EXPECT_EQ(view.visualRect(list.model().index(yesterdayRow)).top(), 0);
    testing::scroll(view, testing::touchpad(Qt::ScrollEnd, 0, time += 16));

    // A new gesture moves on past it.
    testing::scroll(view, testing::touchpad(Qt::ScrollBegin, -5, time += 500));
    testing::scroll(view, testing::touchpad(Qt::ScrollUpdate, -5, time += 16));
    EXPECT_GT(bar.value(), hold);
    testing::scroll(view, testing::touchpad(Qt::ScrollEnd, 0, time += 16));

    // A notched wheel crossing the same day is never held.
    bar.setValue(hold - 12);
    // One notch goes further than the 12 points to the day, so a hold would show as a stop exactly
    // at `hold`.
    testing::scroll(view, testing::wheelNotches(-1, time += 500));
    EXPECT_GT(bar.value(), hold);
}

}  // namespace
}  // namespace rizi::sessions
