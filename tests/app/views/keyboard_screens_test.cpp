// The window's screens from the keyboard alone, and as assistive technologies read them: each
// screen built so far is put together as the program does it (tools/common/screen_window.*) and
// walked with Tab, Return and Escape.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QListView>
#include <QMainWindow>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "account/views/login_controls.hpp"
#include "account/views/login_view.hpp"
#include "account/views/sign_in_room_pictures.hpp"
#include "app/library_screens.hpp"
#include "app/navigation.hpp"
#include "app/views/library_view.hpp"
#include "app/views/main_window.hpp"
#include "app/views/settings_screen.hpp"
#include "card_library/views/insight_text_editor.hpp"
#include "clients/views/client_list_card.hpp"
#include "clients/views/client_record_header.hpp"
#include "common/screen_window.hpp"
#include "legal/views/legal_agreement_view.hpp"
#include "legal/views/legal_document_text.hpp"
#include "legal/views/legal_links.hpp"
#include "screen_window_fixture.hpp"
#include "sessions/views/session_detail.hpp"
#include "support/widget_input.hpp"
#include "tile_board/views/board_card_editing.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "ui_kit/button_styles.hpp"
#include "ui_kit/views/focus_ring.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "vault/views/vault_view.hpp"

namespace rizi::app {
namespace {

using rizi::testing::pressKey;
using rizi::testing::type;
using ui_kit::ColorScheme;
using ui_kit::FocusRing;
using ui_kit::KeyboardNavigation;

void settle() {
    for (int round = 0; round < 4; ++round) {
        QApplication::processEvents();
        // What a screen let go of goes now, as at the event loop's next turn.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QString nameOf(QWidget* widget) {
    return widget != nullptr ? QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name) : QString();
}

ui_kit::Rgba toRgba(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF(), 1.0};
}

// The controls of `window` a person can reach that assistive technologies could not name: each
// shown one that takes the keyboard (in the accessible tree, and each Tab stop) must have a role
// and a name, and no Tab stop may be hidden from them.
std::vector<std::string> unreadableControls(QWidget& window) {
    std::vector<std::string> faults;
    const auto describe = [](QAccessibleInterface& control) {
        QObject* object = control.object();
        return std::string(object != nullptr ? object->metaObject()->className() : "?") + " '" +
               (object != nullptr ? object->objectName().toStdString() : "") + "'";
    };
    const auto check = [&](QAccessibleInterface& control) {
        if (control.role() == QAccessible::NoRole) faults.push_back(describe(control) + " has no role");
        if (control.text(QAccessible::Name).trimmed().isEmpty()) faults.push_back(describe(control) + " has no name");
    };
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (node == nullptr) return;
        const auto state = node->state();
        if (state.focusable && !state.invisible) check(*node);
        for (int index = 0; index < node->childCount(); ++index) walk(node->child(index));
    };
    walk(QAccessible::queryAccessibleInterface(&window));
    for (QWidget* widget = window.nextInFocusChain(); widget != &window; widget = widget->nextInFocusChain()) {
        if (!widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus)) continue;
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        if (control->state().invisible) faults.push_back(describe(*control) + " takes Tab but is hidden");
        check(*control);
    }
    return faults;
}

class ScreensTest : public ::testing::Test {
protected:
    explicit ScreensTest(ColorScheme scheme = ColorScheme::light) : scheme_(scheme) { KeyboardNavigation::install(); }
    ~ScreensTest() override {
        window.reset();
        headless.settle();
    }

    // The program's window over the workspace as it stands, active, at a laptop's size.
    void open() {
        window.reset();
        headless.settle();
        window = tools::makeScreenWindow(
            {headless, root, animation, signIn, roomPictures, &library.screens, &library.screens}, scheme_);
        window->resize(1280, 760);
        window->show();
        window->activateWindow();
        for (int turn = 0; turn < 100 && !window->isActiveWindow(); ++turn) QApplication::processEvents();
        pass(0.1);
    }
    // Time goes by (the doors, the reveal, a section's beat) and the work it lets go runs.
    void pass(double seconds) {
        for (double done = 0; done < seconds; done += 0.05) {
            headless.clock.advance(std::chrono::milliseconds(50));
            headless.settle();
            settle();
        }
    }
    void passUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 200 && !done(); ++step) pass(0.05);
        ASSERT_TRUE(done());
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    void press(Qt::Key key) {
        ASSERT_NE(focused(), nullptr);
        pressKey(*focused(), key);
        settle();
    }
    template <typename T>
    T& only() const {
        auto* found = window->findChild<T*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // The shown widget of that object name (the two lock cards name their parts alike).
    QWidget* shown(const QString& objectName) const {
        for (auto* widget : window->findChildren<QWidget*>(objectName)) {
            if (widget->isVisible()) return widget;
        }
        return nullptr;
    }
    QWidget* toolbarItem(const QString& name) const {
        for (auto* button : window->findChild<QToolBar*>()->findChildren<QToolButton*>()) {
            if (button->isVisible() && nameOf(button) == name) return button;
        }
        return nullptr;
    }

    // The ring is on `control`, drawn, and stands apart from what lies beneath it on every side.
    void expectRingOn(QWidget* control) {
        ASSERT_NE(control, nullptr);
        SCOPED_TRACE("the ring on " + nameOf(control).toStdString());
        EXPECT_TRUE(KeyboardNavigation::showsFocusRings(*window));
        FocusRing* ring = KeyboardNavigation::focusRing(*window);
        ASSERT_NE(ring, nullptr);
        settle();
        ASSERT_TRUE(ring->isShown());
        EXPECT_EQ(ring->target(), control);
        const QImage with = window->grab().toImage();
        ring->hide();
        const QImage without = window->grab().toImage();
        ring->show();
        const QRectF path = ring->ringRect()->translated(control->mapTo(window.get(), QPointF(0, 0)));
        const double scale = with.devicePixelRatio();
        // At each side's middle, across the line: the pixel where the ring shows most.
        const QPointF sides[] = {{path.center().x(), path.top()},
                                 {path.center().x(), path.bottom()},
                                 {path.left(), path.center().y()},
                                 {path.right(), path.center().y()}};
        for (const QPointF& side : sides) {
            const bool across = side.y() == path.top() || side.y() == path.bottom();
            double best = 1.0;
            for (int offset = -2; offset <= 2; ++offset) {
                const QPoint at = ((side + (across ? QPointF(0, offset) : QPointF(offset, 0))) * scale).toPoint();
                if (!with.rect().contains(at)) continue;
                best =
                    std::max(best, ui_kit::contrastRatio(toRgba(with.pixelColor(at)), toRgba(without.pixelColor(at))));
            }
            EXPECT_GE(best, 3.0) << "at " << side.x() << "," << side.y();
        }
    }

    // The controls Tab visits from the focused one until it comes back to it, each wearing the ring.
    std::vector<QWidget*> tabCycle() {
        QWidget* start = focused();
        std::vector<QWidget*> visited{start};
        for (int step = 0; step < 100; ++step) {
            press(Qt::Key_Tab);
            expectRingOn(focused());
            if (focused() == start) return visited;
            visited.push_back(focused());
        }
        ADD_FAILURE() << "Tab never came back to " << nameOf(start).toStdString();
        return visited;
    }

    // Tab from `start` visits `stops` in order, each wearing the ring, and comes back to `start`.
    void expectTabOrder(QWidget* start, const std::vector<QWidget*>& stops) {
        ASSERT_EQ(focused(), start);
        QString expected;
        for (QWidget* stop : stops) expected += nameOf(stop) + QStringLiteral(", ");
        expected += nameOf(start);
        for (std::size_t step = 0; step <= stops.size(); ++step) {
            press(Qt::Key_Tab);
            QWidget* wanted = step < stops.size() ? stops[step] : start;
            ASSERT_EQ(focused(), wanted) << "stop " << step << " of " << expected.toStdString() << " is "
                                         << nameOf(focused()).toStdString();
            expectRingOn(wanted);
        }
        // Shift-Tab walks back.
        press(Qt::Key_Backtab);
        EXPECT_EQ(focused(), stops.empty() ? start : stops.back());
        press(Qt::Key_Tab);
    }

    tools::HeadlessWorkspace headless;
    ui_kit::AnimationClock animation{headless.clock, headless.main};
    tools::SignInRig signIn{headless.clock, headless.main};
    RootState root{*headless.workspace, *headless.vault, *headless.storage, headless.clock, headless.main};
    account::SignInRoomPictures roomPictures;
    testing::HeadlessLibraryScreens library{headless};
    std::unique_ptr<QMainWindow> window;

private:
    ColorScheme scheme_;
};

class KeyboardScreensTest : public ScreensTest, public ::testing::WithParamInterface<ColorScheme> {
protected:
    KeyboardScreensTest() : ScreensTest(GetParam()) {}
};

TEST_P(KeyboardScreensTest, EveryScreenIsWalkedWithTabReturnAndEscape) {
    // Sign-in: the one thing to do has the keyboard; the links open their sheets.
    open();
    auto& login = only<account::LoginView>();
    QWidget* google = &login.providerButton();
    QWidget* terms = &login.legalLinks().link(legal::LegalDocument::terms);
    QWidget* privacy = &login.legalLinks().link(legal::LegalDocument::privacy);
    ASSERT_EQ(focused(), google);
    EXPECT_FALSE(KeyboardNavigation::focusRing(*window) != nullptr && KeyboardNavigation::focusRing(*window)->isShown())
        << "no ring before the person used a key";
    expectTabOrder(google, {terms, privacy, toolbarItem("Settings")});

    // The document sheet: Return opens it, its Done has the keyboard, Escape closes it and the
    // keyboard goes back to the link.
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), terms);
    press(Qt::Key_Return);
    legal::LegalDocumentSheet* sheet = login.legalLinks().sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(focused(), &sheet->doneButton());
    expectTabOrder(&sheet->doneButton(), {&sheet->documentText()});
    press(Qt::Key_Escape);
    EXPECT_EQ(login.legalLinks().sheet(), nullptr);
    EXPECT_EQ(focused(), terms);
    expectRingOn(terms);
    // Return from the document presses Done, the sheet's default.
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), privacy);
    press(Qt::Key_Return);
    ASSERT_NE(login.legalLinks().sheet(), nullptr);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), &login.legalLinks().sheet()->documentText());
    press(Qt::Key_Return);
    EXPECT_EQ(login.legalLinks().sheet(), nullptr);
    EXPECT_EQ(focused(), privacy);

    // The agreement sheet: its tabs, the document, Cancel and Agree; Return picks a tab, Escape
    // and Cancel close it, and the keyboard goes back to Continue with Google.
    google->setFocus(Qt::OtherFocusReason);
    login.model().setRequiresLegalAgreement(true);
    settle();
    auto& agreement = login.agreement();
    QWidget* termsTab = &agreement.tab(legal::LegalDocument::terms);
    QWidget* privacyTab = &agreement.tab(legal::LegalDocument::privacy);
    ASSERT_EQ(focused(), termsTab);
    expectTabOrder(termsTab,
                   {privacyTab, &agreement.documentText(), &agreement.cancelButton(), &agreement.acceptButton()});
    press(Qt::Key_Tab);
    press(Qt::Key_Return);
    EXPECT_EQ(agreement.selected(), legal::LegalDocument::privacy);
    EXPECT_EQ(nameOf(&agreement.documentText()), "Privacy Policy");
    press(Qt::Key_Escape);
    EXPECT_FALSE(login.agreementSheet().isPresented());
    EXPECT_EQ(focused(), google);
    login.model().setRequiresLegalAgreement(true);
    settle();
    for (int step = 0; step < 3; ++step) press(Qt::Key_Tab);
    ASSERT_EQ(focused(), &agreement.cancelButton());
    press(Qt::Key_Enter);
    EXPECT_FALSE(login.agreementSheet().isPresented());
    EXPECT_EQ(focused(), google);

    // Setting up the notebook: Continue has the keyboard and Return presses it.
    headless.account.set("keyboard-account");
    open();
    QWidget* setup = shown(QStringLiteral("vaultPrimaryButton"));
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(focused(), setup);
    press(Qt::Key_Shift);  // the person is at the keys: the ring shows
    expectRingOn(setup);
    expectTabOrder(setup, {shown(QStringLiteral("vaultSignOutButton")), toolbarItem("Settings")});
    press(Qt::Key_Return);
    passUntil([&] { return root.content() == RootState::Content::library && !root.completingUnlock(); });

    // The library: the sidebar's destinations, the privacy switch and the lock, then the toolbar,
    // then the clients screen it opens on (a new notebook's: its search and "New Client").
    auto& library = only<LibraryView>();
    QWidget* clients = nullptr;
    QWidget* sessions = nullptr;
    QWidget* settingsRow = nullptr;
    for (auto* button : library.findChildren<QAbstractButton*>()) {
        if (nameOf(button) == "Clients") clients = button;
        if (nameOf(button) == "Sessions") sessions = button;
        if (nameOf(button) == "Settings") settingsRow = button;
    }
    const auto shownNamed = [&](const QString& name) -> QWidget* {
        for (auto* widget : library.findChildren<QWidget*>()) {
            if (widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus) && nameOf(widget) == name) return widget;
        }
        return nullptr;
    };
    ASSERT_EQ(focused(), clients) << "the library takes the keyboard once the reveal is over";
    auto* lock = library.findChild<QWidget*>(QStringLiteral("notebookLockButton"));
    expectTabOrder(clients,
                   {sessions, settingsRow, library.findChild<QWidget*>(QStringLiteral("clientNameVisibilityButton")),
                    lock, toolbarItem("Hide Sidebar"), shownNamed("Search clients"), shownNamed("New Client")});
    clients->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    press(Qt::Key_Return);
    EXPECT_EQ(library.selectedDestination(), LibraryView::Destination::sessions);
    lock->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Return);
    passUntil([&] { return root.content() == RootState::Content::vault && !root.doorsClosed(); });
    pass(1.0);

    // The locked notebook: Unlock has the keyboard once the doors have gone.
    QWidget* unlock = shown(QStringLiteral("vaultUnlockButton"));
    ASSERT_NE(unlock, nullptr);
    ASSERT_EQ(focused(), unlock);
    expectTabOrder(unlock, {shown(QStringLiteral("vaultSignOutButton")), toolbarItem("Settings")});

    // The locked settings: reached from the toolbar, left again with Escape.
    press(Qt::Key_Backtab);
    ASSERT_EQ(focused(), toolbarItem("Settings"));
    press(Qt::Key_Return);
    ASSERT_EQ(root.content(), RootState::Content::lockedSettings);
    settle();
    // Tab reaches every control of the screen, each wearing the ring, and the way back.
    QWidget* back = toolbarItem("Back to locked notebook");
    auto* settingsScreen = window->findChild<SettingsScreen*>();
    ASSERT_NE(settingsScreen, nullptr);
    ASSERT_TRUE(settingsScreen->isAncestorOf(focused())) << nameOf(focused()).toStdString();
    std::set<QWidget*> wanted{back};
    for (auto* widget : settingsScreen->findChildren<QWidget*>()) {
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) wanted.insert(widget);
    }
    EXPECT_GE(wanted.size(), 5U) << "Sign Out, the legal links and the deletion buttons";
    press(Qt::Key_Shift);
    const auto visited = tabCycle();
    EXPECT_EQ(std::set<QWidget*>(visited.begin(), visited.end()), wanted);
    press(Qt::Key_Escape);
    EXPECT_EQ(root.content(), RootState::Content::vault);
    unlock = shown(QStringLiteral("vaultUnlockButton"));
    EXPECT_EQ(focused(), unlock);

    // Return on Unlock opens the notebook again.
    press(Qt::Key_Return);
    passUntil([&] { return root.content() == RootState::Content::library && !root.completingUnlock(); });
}

TEST_F(ScreensTest, EveryControlOfEveryScreenHasANameAndARole) {
    const auto expectReadable = [&](const char* screen) {
        settle();
        SCOPED_TRACE(screen);
        EXPECT_EQ(unreadableControls(*window), std::vector<std::string>{});
    };
    open();
    expectReadable("sign-in");
    auto& login = only<account::LoginView>();
    login.model().setRequiresLegalAgreement(true);
    expectReadable("the agreement sheet");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&login.agreementSheet())->role(), QAccessible::Dialog);
    login.model().setRequiresLegalAgreement(false);
    login.legalLinks().setSelected(legal::LegalDocument::privacy);
    expectReadable("the document sheet");
    login.legalLinks().setSelected(std::nullopt);

    headless.account.set("readable-account");
    open();
    expectReadable("setting up the notebook");
    ASSERT_TRUE(headless.signInAndOpen("readable-account"));
    open();
    expectReadable("the library");
    // The library's screens over a notebook with a client and sessions.
    const auto seeded = testing::seedWindowNotebook(headless);
    ASSERT_NE(seeded.session, nullptr);
    auto& navigation = headless.workspace->navigation();
    navigation.setSection(std::string(kSessionsSection));
    navigation.setSelectedSessionID(seeded.session->id());
    open();
    pass(0.5);
    expectReadable("a session's page");
    auto* board = window->findChild<tile_board::SessionTileBoard*>();
    ASSERT_NE(board, nullptr);
    board->expand("transcript");
    pass(1.0);
    expectReadable("the transcript expanded");
    navigation.setSection(std::string(kClientsSection));
    navigation.setSelectedSessionID(std::nullopt);
    open();
    expectReadable("the clients");
    navigation.setSelectedClassID(seeded.client->id());
    open();
    pass(0.5);
    expectReadable("a client's record on the next session's preparation");
    navigation.setSelectedSessionID(seeded.session->id());
    pass(0.5);
    expectReadable("a client's record on a session");
    window.reset();  // locked with no window, so no doors close over one
    headless.workspace->notebook().lockNotebook();
    open();
    expectReadable("the locked notebook");
    headless.workspace->navigation().setShowsLockedSettings(true);
    open();
    expectReadable("the locked settings");
}

TEST_F(ScreensTest, TheClientsAndTheSessionPageAnswerTheKeyboard) {
    ASSERT_TRUE(headless.signInAndOpen("keys-account"));
    const auto seeded = testing::seedWindowNotebook(headless);
    ASSERT_NE(seeded.session, nullptr);
    auto& navigation = headless.workspace->navigation();

    // The clients list: a name of its own beside the sidebar's "Clients", the keyboard's row
    // drawn, Return opening it and the back button, from the keyboard, going back from the record.
    navigation.setSection(std::string(kClientsSection));
    open();
    QListView& list = only<clients::ClientListCard>().list();
    EXPECT_EQ(nameOf(&list), "Client list");
    const QRect first = list.visualRect(list.model()->index(0, 0));
    const QImage unfocused = list.viewport()->grab(first).toImage();
    list.setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_TRUE(list.currentIndex().isValid()) << "the keyboard is on no row";
    EXPECT_NE(list.viewport()->grab(list.visualRect(list.currentIndex())).toImage(), unfocused)
        << "the keyboard's row looks like any other";
    ASSERT_EQ(list.currentIndex().data(Qt::DisplayRole).toString().toStdString(), "Mary Ann Smith-Whitaker");
    press(Qt::Key_Return);
    passUntil([&] { return navigation.selectedClassID() == seeded.client->id(); });
    pass(0.5);
    auto* back = window->findChild<clients::ClientBackButton*>();
    ASSERT_NE(back, nullptr);
    back->setFocus(Qt::TabFocusReason);
    // Space presses a button when the key comes back up, as on the desktop.
    press(Qt::Key_Space);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(back, &release);
    passUntil([&] { return !navigation.selectedClassID(); });

    // A card's pencil opens its editor with the keyboard in the text, so typing goes in at once.
    navigation.setSection(std::string(kSessionsSection));
    navigation.setSelectedSessionID(seeded.session->id());
    open();
    pass(0.5);
    auto* board = window->findChild<tile_board::SessionTileBoard*>();
    ASSERT_NE(board, nullptr);
    QAbstractButton* pencil = nullptr;
    for (auto* button : board->findChildren<QAbstractButton*>())
        if (button->isVisible() && nameOf(button) == "Edit card content") pencil = button;
    ASSERT_NE(pencil, nullptr);
    pencil->click();
    pass(0.5);
    auto* editor = board->findChild<card_library::InsightTextEditor*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(focused(), &editor->textEdit()) << "the keyboard is on " << nameOf(focused()).toStdString();
    type(*focused(), QStringLiteral("Typed at once"));
    settle();
    EXPECT_TRUE(editor->textEdit().toPlainText().contains(QStringLiteral("Typed at once")));
    editor->doneButton().click();
    passUntil([&] { return board->cardEditing().editor() == nullptr && !board->state().expandedID; });

    // The session's rename sheet takes the keyboard in its field; Escape is its "Cancel".
    auto& detail = *window->findChild<sessions::SessionDetail*>();
    detail.titleButton().click();
    settle();
    ASSERT_TRUE(detail.isRenaming());
    ASSERT_EQ(focused(), &detail.renameField()) << "the keyboard is on " << nameOf(focused()).toStdString();
    type(detail.renameField(), QStringLiteral(" and more"));
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(detail.isRenaming());
    EXPECT_EQ(seeded.session->displayTitle(), "Sleep, work worries and the long drive home");
}

INSTANTIATE_TEST_SUITE_P(Schemes, KeyboardScreensTest, ::testing::Values(ColorScheme::light, ColorScheme::dark),
                         [](const ::testing::TestParamInfo<ColorScheme>& scheme) {
                             return scheme.param == ColorScheme::light ? "light" : "dark";
                         });

}  // namespace
}  // namespace rizi::app
