/*
 * Sends mouse events to a real window and checks which of them reach a row and its pin button and
 * which open a menu instead. Plain left clicks pass through the layer and raise the click
 * counters; right clicks and control clicks open a menu built from the actions set on the layer. A
 * closed menu is deleted later through the event loop, so tests that look for its absence first
 * run the pending deletions.
 */
#include "ui_kit/views/chat_context_menu.hpp"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

#include <string>

namespace rizi::ui_kit::ChatContextMenu {
namespace {

// A window with a chat row (a button holding a smaller pin button) and the menu layer over the
// row. Clicks go to the window as the windowing system delivers them, so Qt picks the widget
// under the pointer itself.
class ChatContextMenuTest : public ::testing::Test {
protected:
    ChatContextMenuTest() {
        window.resize(320, 120);
        // In window coordinates the row spans x 10 to 310 and y 10 to 54, and the pin, placed
        // inside the row, x 260 to 290 and y 17 to 47. So (40, 30) hits the row alone, (275, 30)
        // the pin, and (40, 90) neither.
        row->setGeometry(10, 10, 300, 44);
        pin->setGeometry(250, 7, 30, 30);
        window.show();
        QObject::connect(row, &QPushButton::clicked, [this] { ++rowClicks; });
        QObject::connect(pin, &QPushButton::clicked, [this] { ++pinClicks; });
    }
    ~ChatContextMenuTest() override {
        // A test that deletes the row sets the layer to null, since the layer goes with it. The
        // deferred deletions run here so that no closed menu lingers into the next test.
        if (layer != nullptr && layer->menu() != nullptr) layer->menu()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void click(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF global = window.mapToGlobal(QPointF(at));
        // The window handle exists only once the window has been shown. A press lists its button
        // among those held; a release lists none, as that state describes the moment after the
        // event.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, button, button, modifiers);
        QApplication::sendEvent(window.windowHandle(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, button, Qt::NoButton, modifiers);
        QApplication::sendEvent(window.windowHandle(), &release);
    }

    // The open menu's items, comma-separated.
    [[nodiscard]] std::string menuItems() const {
        QStringList items;
        // A closed menu may still exist until its deferred deletion, so being visible is checked
        // as well as being there.
        if (layer->menu() == nullptr || !layer->menu()->isVisible()) return {};
        for (const QAction* action : layer->menu()->actions()) items << action->text();
        return items.join(u',').toStdString();
    }

    QWidget window;
    QPushButton* row = new QPushButton(QStringLiteral("Session notes"), &window);
    QPushButton* pin = new QPushButton(QStringLiteral("Pin"), row);
    MenuView* layer = new MenuView(row);
    int rowClicks = 0;
    int pinClicks = 0;
    int renames = 0;
    int deletes = 0;
};

TEST_F(ChatContextMenuTest, LetsOrdinaryClicksThroughToTheRowAndWhatIsInIt) {
    layer->setRenameAction([this] { ++renames; });
    layer->setDeleteAction([this] { ++deletes; });
    EXPECT_EQ(layer->geometry(), row->rect());

    click({40, 30}, Qt::LeftButton);
    EXPECT_EQ(rowClicks, 1);
    click({275, 30}, Qt::LeftButton);
    EXPECT_EQ(pinClicks, 1);
    EXPECT_EQ(layer->menu(), nullptr);

    // The layer follows the row's size.
    row->resize(200, 44);
    EXPECT_EQ(layer->geometry(), row->rect());
}

TEST_F(ChatContextMenuTest, ARightClickOrAControlClickOffersRenameAndDelete) {
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QPoint at;
    };
    const Case cases[] = {
        {"right click on the row", Qt::RightButton, Qt::NoModifier, {40, 30}},
        {"right click on the pin", Qt::RightButton, Qt::NoModifier, {275, 30}},
        {"control click", Qt::LeftButton, Qt::ControlModifier, {40, 30}},
    };
    layer->setRenameAction([this] { ++renames; });
    layer->setDeleteAction([this] { ++deletes; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(c.at, c.button, c.modifiers);
        ASSERT_EQ(menuItems(), "Rename,Delete");
        // Closed before the next case, so that each menu found is the one its own click opened.
        layer->menu()->close();
        EXPECT_EQ(rowClicks + pinClicks, 0);
    }

    click({40, 30}, Qt::RightButton);
    ASSERT_EQ(menuItems(), "Rename,Delete");
    // Triggering an action directly does not close the menu, so the second action can be taken
    // from the same one.
    layer->menu()->actions().at(0)->trigger();
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(deletes, 0);
    layer->menu()->actions().at(1)->trigger();
    EXPECT_EQ(deletes, 1);

    // Outside the row the layer claims nothing.
    layer->menu()->close();
    // Without this the menu just closed could still be returned, and the null check below would
    // say nothing about the new click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    click({40, 90}, Qt::RightButton);
    EXPECT_EQ(layer->menu(), nullptr);
}

TEST_F(ChatContextMenuTest, OffersOnlyTheItemsWhoseActionsAreSet) {
    click({40, 30}, Qt::RightButton);
    EXPECT_EQ(layer->menu(), nullptr);  // neither set: no menu
    EXPECT_EQ(rowClicks, 0);

    layer->setDeleteAction([this] { ++deletes; });
    click({40, 30}, Qt::RightButton);
    EXPECT_EQ(menuItems(), "Delete");
}

TEST_F(ChatContextMenuTest, AnActionMayDeleteTheRowItLiesOn) {
    layer->setDeleteAction([this] {
        // Deletes the pin and the layer too, as children of the row, while the layer's own action
        // is still running.
        delete row;
        ++deletes;
    });
    click({40, 30}, Qt::RightButton);
    // Kept in a local, because the layer cannot be asked for it after the action; the menu has to
    // outlive the row to be closed below.
    QMenu* menu = layer->menu();
    ASSERT_NE(menu, nullptr);
    layer = nullptr;
    menu->actions().at(0)->trigger();
    EXPECT_EQ(deletes, 1);
    menu->close();
}

}  // namespace
}  // namespace rizi::ui_kit::ChatContextMenu
