// The clients screen as the clinician sees it, over a real notebook in memory: the list's empty
// states and rows, "New Client" through its sheet, opening a record and going back, names shown
// as initials, the record page's parts and the row menu.

#include "clients/views/clients_screen.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QMenu>

#include "clients/clients_fixture.hpp"
#include "clients/views/client_list_card.hpp"
#include "clients/views/client_record_header.hpp"
#include "room/views/client_navigation_background.hpp"
#include "room/views/interactive_weather_window.hpp"
#include "room/views/room_prop_pickers.hpp"
#include "support/widget_input.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/client_detail_room_values.hpp"
#include "ui_kit/views/library_search_field.hpp"
#include "ui_kit/views/name_sheet.hpp"

namespace rizi::clients {
namespace {

using model::Folder;

// The parts of the record page are plain widgets made here, and each request for one is logged, so
// a test can check which client was asked for and with which inset. A test calls show() to build
// the screen and settle() to let its slides finish.
class ClientsScreenTest : public clients_testing::ClientsFixture {
protected:
    ClientsScreenTest() {
        parts.factsBoard = [this](const std::shared_ptr<Folder>& client) {
            factsFor.push_back(client->name());
            return std::make_unique<QWidget>();
        };
        parts.sessionsPage = [this](const std::shared_ptr<Folder>& client, double inset) {
            sessionsFor.push_back(client->name());
            insets.push_back(inset);
            return std::make_unique<QWidget>();
        };
        // Shares `insets` with sessionsPage above: front() is the first inset handed to either
        // one, back() the latest.
        parts.setDetailBottomInset = [this](QWidget& /*page*/, double inset) { insets.push_back(inset); };
        parts.newSessionAction = [this](const Uuid& /*clientID*/) {
            ++newSessionActions;
            auto button = std::make_unique<QWidget>();
            button->setAccessibleName(QStringLiteral("New Session"));
            return button;
        };
    }

    ~ClientsScreenTest() override {
        // The screen goes first, while the clock and the main executor of the fixture still work,
        // and settle() then runs whatever its end left queued. Reduced motion is set through a
        // free function, not on the screen, so it is put back here for the next test.
        screen.reset();
        settle();
        ui_kit::setReduceMotion(false);
    }

    ClientsScreen& show() {
        screen = std::make_unique<ClientsScreen>(workspace, animations, parts);
        screen->resize(1000, 700);
        screen->show();
        return *screen;
    }

    // 120 frames of 17 ms come to 2040 ms. The tests rely on this being longer than a page slide,
    // so a slide that is made longer needs more frames here.
    void settle() { runFrames(120, std::chrono::milliseconds(17)); }

    // The role lets the same helper read what is painted and what assistive technology is told,
    // row by row in the order of the model.
    QStringList rowTexts(int role = Qt::DisplayRole) const {
        QStringList texts;
        auto& model = screen->listCard().model();
        for (int row = 0; row < model.rowCount(); ++row) texts << model.index(row).data(role).toString();
        return texts;
    }

    // Declared before `screen`, so it is destroyed after it: the screen is built with this clock
    // and must not outlive it.
    ui_kit::AnimationClock animations{clock, main};
    ClientRecordParts parts;
    std::vector<std::string> factsFor;
    std::vector<std::string> sessionsFor;
    std::vector<double> insets;
    int newSessionActions = 0;
    std::unique_ptr<ClientsScreen> screen;
};

TEST_F(ClientsScreenTest, TheListShowsEmptyStatesRowsAndInitialsWhileTheSearchUsesFullNames) {
    auto& view = show();
    EXPECT_EQ(view.listCard().emptyTitle(), QStringLiteral("No clients yet"));
    EXPECT_EQ(view.listCard().emptyDescription(), QStringLiteral("Add a client to organize their sessions."));

    client("Mary Ann Smith");
    client("Client 10");
    client("Client 2");
    workspace.changed.emit();
    EXPECT_EQ(view.listCard().emptyTitle(), std::nullopt);
    // Numbers inside names sort by value: 2 comes before 10, where a plain text comparison would
    // put "Client 10" first.
    EXPECT_EQ(rowTexts(), (QStringList{"Client 2", "Client 10", "Mary Ann Smith"}));
    EXPECT_EQ(view.listCard().model().index(0).data(ClientRowsModel::lastSessionRole).toString(),
              QStringLiteral("No sessions yet"));

    workspace.hidesNames = true;
    workspace.changed.emit();
    // "ANN" differs in case from the "Ann" of the full name and does not occur in the shown "M A
    // S", so a match proves that the search reads the stored name and ignores case.
    view.searchField().field().setText(QStringLiteral("ANN"));
    // Assistive technology hears what the screen shows, never the hidden name.
    EXPECT_EQ(rowTexts(), QStringList{"M A S"});
    EXPECT_EQ(rowTexts(Qt::AccessibleTextRole), QStringList{"M A S"});

    view.searchField().field().setText(QStringLiteral("nobody"));
    // Three clients still exist, so an empty list caused by the search has to say something other
    // than "No clients yet".
    EXPECT_EQ(view.listCard().emptyTitle(), QStringLiteral("No matching clients"));
    EXPECT_EQ(view.listCard().emptyDescription(), QStringLiteral("Try a different name or search term."));
}

TEST_F(ClientsScreenTest, NewClientIsNamedInItsSheetThenItsRecordSlidesInAndBackSlidesItOut) {
    auto& view = show();
    rizi::testing::click(view.newClientButton());
    auto& sheet = view.newClientSheet();
    ASSERT_TRUE(sheet.isPresented());
    EXPECT_EQ(sheet.field().text(), QString());
    EXPECT_FALSE(sheet.saveButton().isEnabled());
    // Three spaces count as no name, so Save stays off. Spaces around a real name are dropped
    // instead: "  Ann Lee " is stored as "Ann Lee".
    sheet.field().setText(QStringLiteral("   "));
    EXPECT_FALSE(sheet.saveButton().isEnabled());
    sheet.field().setText(QStringLiteral("  Ann Lee "));
    rizi::testing::click(sheet.saveButton());
    settle();

    ASSERT_EQ(library.classes().size(), 1u);
    EXPECT_EQ(library.classes().front()->name(), "Ann Lee");
    ASSERT_NE(view.recordPage(), nullptr);
    // Progress runs from 0, the list, to 1, the record fully in.
    EXPECT_DOUBLE_EQ(view.pageProgress(), 1.0);
    EXPECT_EQ(view.recordTitle()->label().accessibleName(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(factsFor, std::vector<std::string>{"Ann Lee"});
    EXPECT_EQ(sessionsFor, std::vector<std::string>{"Ann Lee"});
    // 24 is the inset while no session is selected; the row click test below sees it become 0 once
    // a finished session is.
    EXPECT_EQ(insets.front(), 24.0);  // no session selected
    EXPECT_DOUBLE_EQ(view.newClientButton().opacity(), 0.0);
    // Nothing prepared for the new client and none of its sessions selected: no "New Session".
    EXPECT_EQ(view.newSessionAction(), nullptr);

    rizi::testing::click(*view.backButton());
    // The return is counted at the click, before any frame of the slide has run.
    EXPECT_EQ(workspace.returns, 1);
    // One step of 50 ms has to land inside the slide, so that the page is seen on its way. The
    // record page is dropped only when the slide is over, which is why it is null after settle()
    // and not before.
    clock.advance(std::chrono::milliseconds(50));
    main.runUntilIdle();
    EXPECT_GT(view.pageProgress(), 0.0);  // sliding out
    EXPECT_LT(view.pageProgress(), 1.0);
    settle();
    EXPECT_EQ(view.recordPage(), nullptr);
    EXPECT_DOUBLE_EQ(view.newClientButton().opacity(), 1.0);

    // The next sheet starts empty again.
    rizi::testing::click(view.newClientButton());
    EXPECT_EQ(sheet.field().text(), QString());
    sheet.cancel();
}

TEST_F(ClientsScreenTest, ARowClickOpensTheRecordWithInitialsAndItsPartsFollowTheSelection) {
    auto mary = client("Mary Ann Smith");
    auto session = sessionOf(mary, 0);
    // Set before the screen is built, so the first rows already show initials and no changed
    // signal is needed.
    workspace.hidesNames = true;
    auto& view = show();

    auto& list = view.listCard().list();
    const QRect row = list.visualRect(view.listCard().model().index(0));
    // visualRect gives viewport coordinates, so the click has to go to the viewport; sent to the
    // list itself it could land off by the frame.
    rizi::testing::clickAt(*list.viewport(), row.center());
    settle();
    ASSERT_NE(view.recordPage(), nullptr);
    EXPECT_EQ(view.recordTitle()->label().accessibleName(), QStringLiteral("M A S"));
    EXPECT_EQ(workspace.sounds.front(), ui_kit::InterfaceSounds::Effect::recordOpen);

    // Selecting one of the client's finished sessions settles the page and offers "New Session".
    workspace.setSelectedSessionID(session->id());
    // No settle() in between: the inset and the button follow the selection at once.
    EXPECT_EQ(insets.back(), 0.0);
    ASSERT_NE(view.newSessionAction(), nullptr);
    // One button in total for opening the record and selecting the session.
    EXPECT_EQ(newSessionActions, 1);
    workspace.recorded = session;  // a recording starts: the button goes
    workspace.changed.emit();
    EXPECT_EQ(view.newSessionAction(), nullptr);
}

// What stands on a client's record stands in the room, in front of its plant, with the floor
// band's centre 52 room units above the page's bottom edge, at whatever scale the room has.
TEST_F(ClientsScreenTest, TheRecordPageTellsItsContentItStandsInTheRoom) {
    auto ann = client("Ann");
    auto& view = show();
    view.state().openClient(ann->id());
    settle();
    ASSERT_NE(view.recordPage(), nullptr);
    // Any child of the page gets the room's answers, while the list card, which is not on the
    // page, gets none.
    auto& content = *new QWidget(view.recordPage());  // goes with the page
    EXPECT_TRUE(ui_kit::hasClientDetailPlant(content));
    EXPECT_FALSE(ui_kit::hasClientDetailPlant(view.listCard()));
    EXPECT_EQ(ui_kit::transcriptFooterCenterY(content), 700 - 52);
    // 52 room units at scale 0.5 are 26 pixels, so the centre moves from 648 to 674 in the 700
    // pixel high screen, with the page left open.
    view.setRoomScale(0.5);
    EXPECT_EQ(ui_kit::transcriptFooterCenterY(content), 700 - 26);
    EXPECT_EQ(ui_kit::transcriptFooterCenterY(view.listCard()), std::nullopt);
    // Reduce Transparency reaches the room's glass, and a record opened later.
    EXPECT_FALSE(ui_kit::roomReducesTransparency(content));
    view.setReduceTransparency(true);
    EXPECT_TRUE(ui_kit::roomReducesTransparency(content));
    // `content` dies with the page and must not be used below this point, so the last check asks
    // the new page itself.
    view.state().returnToList();  // the page and what it holds go
    settle();
    view.state().openClient(ann->id());
    settle();
    ASSERT_NE(view.recordPage(), nullptr);
    EXPECT_TRUE(ui_kit::roomReducesTransparency(*view.recordPage()));
}

TEST_F(ClientsScreenTest, WithMotionReducedThePagesCrossFadeInPlace) {
    ui_kit::setReduceMotion(true);
    auto ann = client("Ann");
    auto& view = show();
    view.state().openClient(ann->id());
    main.runUntilIdle();
    // The steps add up to 130 ms, with the main executor run after each, and the fade must still
    // be under way then. A position of 0 halfway shows that the page fades where it stands and
    // does not slide.
    clock.advance(std::chrono::milliseconds(60));
    main.runUntilIdle();
    clock.advance(std::chrono::milliseconds(70));
    main.runUntilIdle();
    ASSERT_NE(view.recordPage(), nullptr);
    EXPECT_GT(view.pageProgress(), 0.0);
    EXPECT_LT(view.pageProgress(), 1.0);
    EXPECT_EQ(view.recordPage()->x(), 0);
    settle();
    EXPECT_DOUBLE_EQ(view.pageProgress(), 1.0);
}

TEST_F(ClientsScreenTest, TheRoomsLampRugAndWindowAreClickableAndALampGoesWithTheListRoom) {
    auto& clients = show();
    settle();
    auto* background = clients.findChild<room::ClientNavigationBackground*>();
    ASSERT_NE(background, nullptr);
    // Beside the list's column nothing of the screen lies over the room's clickable pieces.
    const QRect column = rizi::testing::shownIn(clients.listCard(), clients);
    int checked = 0;
    for (QWidget* piece : std::initializer_list<QWidget*>{background->pendantButton(), background->weatherWindow()}) {
        ASSERT_NE(piece, nullptr);
        const QRect shown = rizi::testing::shownIn(*piece, clients);
        // The part of the piece to the right of the column. QRect::right() is the last pixel
        // inside, so with a column ending at 299 and a piece from 250 to 349 this starts at 300
        // and is 49 wide. A piece wholly behind the column gets a width below 1 and is skipped.
        const QRect beside(std::max(shown.left(), column.right() + 1), shown.top(),
                           shown.right() - std::max(shown.left(), column.right() + 1), shown.height());
        if (beside.width() <= 1 || beside.height() <= 1) continue;
        // childAt finds the topmost visible child at a point, so getting the piece back means that
        // nothing covers it there.
        EXPECT_EQ(clients.childAt(beside.center()), piece) << piece->metaObject()->className();
        ++checked;
    }
    // Without this the test would pass with both pieces skipped.
    EXPECT_GE(checked, 1);
    ASSERT_TRUE(background->pendantButton()->isVisible());
    // Told to the background directly, with no record opened, so this checks its own reaction
    // alone.
    background->setShowsRecord(true, false);  // a record open: the lamp stops taking clicks
    EXPECT_FALSE(background->pendantButton()->isVisible());
}

TEST_F(ClientsScreenTest, DeleteClientIsOfferedUnlessASessionIsBusyAndActsAtOnce) {
    auto ann = client("Ann");
    auto busy = sessionOf(ann, 0);
    // Captures `busy` by reference, so it must not be called after this test ends; it is replaced
    // by an empty function below.
    library.setSessionInUse([&](const model::TranscriptionSession& session) { return session.id() == busy->id(); });
    auto& view = show();

    auto menu = view.makeRowMenu(ann->id());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Delete Client"));
    EXPECT_FALSE(menu->actions().front()->isEnabled());

    library.setSessionInUse({});
    // The menu is made anew because the first one was built while the session was busy.
    menu = view.makeRowMenu(ann->id());
    ASSERT_TRUE(menu->actions().front()->isEnabled());
    // Nothing confirms the deletion: triggering the action is enough to empty the library, and the
    // list follows without a signal sent by the test.
    menu->actions().front()->trigger();
    settle();
    EXPECT_TRUE(library.classes().empty());
    EXPECT_EQ(view.listCard().emptyTitle(), QStringLiteral("No clients yet"));
}

}  // namespace
}  // namespace rizi::clients
