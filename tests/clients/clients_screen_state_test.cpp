// The clients screen's own steps over a real notebook in memory and a real folder library:
// which page shows, opening and going back, creating and deleting clients, the rows and empty
// states, and what the record page offers.

#include "clients/clients_screen_state.hpp"

#include <gtest/gtest.h>

#include "clients/clients_fixture.hpp"
#include "model/up_next_record.hpp"

namespace rizi::clients {
namespace {

using Effect = ui_kit::InterfaceSounds::Effect;
using model::Folder;
using model::TranscriptionSession;

class ClientsScreenStateTest : public clients_testing::ClientsFixture {
protected:
    ~ClientsScreenStateTest() override {
        screen.reset();
        settle();
    }

    ClientsScreenState& show() {
        screen = std::make_unique<ClientsScreenState>(workspace, clock, main);
        return *screen;
    }

    // Runs every task and timer the screen started (the opening's beat, the second-long preparation).
    void settle() { runFrames(200, std::chrono::milliseconds(10)); }

    std::unique_ptr<ClientsScreenState> screen;
};

TEST_F(ClientsScreenStateTest, OpeningPlaysTheSoundThenShowsTheRecordAndBackReturnsToTheList) {
    auto ann = client("Ann");
    auto bea = client("Bea");
    auto& state = show();
    EXPECT_EQ(state.selectedClient(), nullptr);

    // Two quick clicks on two rows open the first client only.
    state.openClient(ann->id());
    state.openClient(bea->id());
    EXPECT_TRUE(state.isOpeningClient());
    EXPECT_EQ(workspace.sounds, std::vector<Effect>{Effect::recordOpen});
    EXPECT_EQ(workspace.classID, std::nullopt);  // after the beat
    settle();
    EXPECT_EQ(workspace.classID, ann->id());
    EXPECT_EQ(state.selectedClient(), ann);
    // The record page brought the client's preparation up to date, selecting its recording.
    EXPECT_EQ(workspace.preparedFor, std::vector<std::string>{"Ann"});
    EXPECT_EQ(workspace.selectedLive, std::vector<bool>{true});

    state.returnToList();
    EXPECT_EQ(workspace.sounds.back(), Effect::back);
    EXPECT_EQ(workspace.returns, 1);
    EXPECT_EQ(state.selectedClient(), nullptr);
    EXPECT_FALSE(state.isOpeningClient());
    state.openClient(bea->id());
    settle();
    EXPECT_EQ(state.selectedClient(), bea);
}

TEST_F(ClientsScreenStateTest, OpeningTheRecordedClientSelectsTheRecordingAndAnotherClientNoSession) {
    auto ann = client("Ann");
    auto bea = client("Bea");
    auto live = sessionOf(ann, 0, "processing", true);
    workspace.recorded = live;
    workspace.sessionID = Uuid::random();
    auto& state = show();
    EXPECT_EQ(state.recordingSessionID(ann->id()), live->id());
    EXPECT_EQ(state.recordingSessionID(bea->id()), std::nullopt);

    state.openClient(ann->id());
    settle();
    EXPECT_EQ(workspace.sessionID, live->id());
    state.returnToList();
    state.openClient(bea->id());
    settle();
    EXPECT_EQ(workspace.sessionID, std::nullopt);
}

TEST_F(ClientsScreenStateTest, ANewClientIsStoredTrimmedAndOpenedOnlyInTheNotebookStillOpen) {
    auto& state = show();
    state.submitNewClient("  Mary Ann Smith \n");
    settle();
    ASSERT_EQ(library.classes().size(), 1u);
    const auto made = library.classes().front();
    EXPECT_EQ(made->name(), "Mary Ann Smith");
    EXPECT_EQ(state.selectedClient(), made);
    EXPECT_EQ(workspace.sounds, std::vector<Effect>{Effect::recordOpen});
    EXPECT_EQ(workspace.reloads, 1);
    EXPECT_TRUE(workspace.errors.empty());

    // The store refuses: the sentence is shown, nothing opens.
    state.returnToList();
    store->failNextSaves(1, "The disk is full.");
    state.submitNewClient("Lost");
    settle();
    EXPECT_EQ(workspace.errors, std::vector<std::string>{"Couldn\u2019t save the new client: The disk is full."});
    EXPECT_EQ(library.classes().size(), 1u);
    EXPECT_EQ(state.selectedClient(), nullptr);

    // A blank name adds and says nothing; a client saved after the notebook closed is not opened.
    state.submitNewClient(" \t");
    workspace.closeNotebook();
    state.submitNewClient("Late");
    settle();
    EXPECT_EQ(workspace.errors.size(), 1u);
    EXPECT_EQ(state.selectedClient(), nullptr);
    EXPECT_EQ(workspace.reloads, 1);
}

TEST_F(ClientsScreenStateTest, RowsFollowTheSearchOnFullNamesAlsoWhileInitialsShow) {
    auto& state = show();
    EXPECT_EQ(state.emptyState(), ClientsScreenState::EmptyState::noClients);

    auto mary = client("Mary Ann Smith");
    auto tom = client("Tom");
    sessionOf(mary, 3 * 86400.0);
    auto newest = sessionOf(mary, 86400.0);
    workspace.hidesNames = true;

    state.setSearch("ann smi");
    auto rows = state.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].client, mary);
    EXPECT_EQ(rows[0].displayName, "M A S");
    EXPECT_EQ(rows[0].sessionCount, 2);
    EXPECT_EQ(rows[0].latestSession, newest->createdDate());

    state.setSearch("");
    rows = state.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].client, tom);
    EXPECT_EQ(rows[1].sessionCount, 0);
    EXPECT_EQ(rows[1].latestSession, std::nullopt);
    EXPECT_EQ(state.emptyState(), ClientsScreenState::EmptyState::none);

    state.setSearch("nobody");
    EXPECT_TRUE(state.rows().empty());
    EXPECT_EQ(state.emptyState(), ClientsScreenState::EmptyState::noMatches);
}

TEST_F(ClientsScreenStateTest, TheRecordPageInsetAndNewSessionFollowTheSelectedSession) {
    auto ann = client("Ann");
    auto bea = client("Bea");
    auto settled = sessionOf(ann, 100);
    auto processing = sessionOf(ann, 50, "postSession");
    auto unreadable = sessionOf(ann, 40, "no such state");
    auto elsewhere = sessionOf(bea, 10);
    workspace.classID = ann->id();
    auto& state = show();

    struct Case {
        const char* what;
        std::optional<Uuid> selected;
        bool settled;
    };
    for (const auto& c : {Case{"finished", settled->id(), true}, Case{"after-session work", processing->id(), false},
                          Case{"unknown state counts as settled", unreadable->id(), true},
                          Case{"another client's", elsewhere->id(), false}, Case{"none", std::nullopt, false}}) {
        SCOPED_TRACE(c.what);
        workspace.sessionID = c.selected;
        EXPECT_EQ(state.selectedSessionIsSettled(), c.settled);
        EXPECT_EQ(state.detailBottomInset(), c.settled ? 0.0 : 24.0);
    }

    // "New Session": for a selected session of the client or a current preparation, never while
    // a recording runs or is being finished.
    workspace.sessionID = settled->id();
    EXPECT_TRUE(state.offersNewSession(*ann));
    EXPECT_FALSE(state.offersNewSession(*bea));
    workspace.finishing = true;
    EXPECT_FALSE(state.offersNewSession(*ann));
    workspace.finishing = false;
    workspace.recorded = elsewhere;
    EXPECT_FALSE(state.offersNewSession(*ann));
    workspace.recorded.reset();
    workspace.sessionID.reset();
    EXPECT_FALSE(state.offersNewSession(*bea));
    model::UpNextRecord prepared;
    prepared.afterSessionID = elsewhere->id();
    ASSERT_TRUE(bea->setUpNextRecords({prepared}));
    EXPECT_TRUE(state.offersNewSession(*bea));
}

TEST_F(ClientsScreenStateTest, TheRecordPagePreparesEachShownClientAndDropsTheLastOnesWork) {
    auto ann = client("Ann");
    auto bea = client("Bea");
    workspace.classID = ann->id();
    auto& state = show();
    main.runUntilIdle();
    EXPECT_EQ(workspace.preparedFor, std::vector<std::string>{"Ann"});

    workspace.setSelectedClassID(bea->id());  // a selection made elsewhere shows the record at once
    main.runUntilIdle();
    EXPECT_EQ(state.selectedClient(), bea);
    EXPECT_EQ(workspace.preparedFor, (std::vector<std::string>{"Ann", "Bea"}));
    EXPECT_EQ(workspace.preparationsCancelled, 1);

    // Leaving the section keeps the last client's page while the library switches away.
    workspace.clientsSection = false;
    workspace.changed.emit();
    EXPECT_EQ(state.selectedClient(), bea);

    screen.reset();
    main.runUntilIdle();
    EXPECT_EQ(workspace.preparationsCancelled, 2);
}

TEST_F(ClientsScreenStateTest, DeletingTheOpenClientClearsTheSelectionSoClientsOpenAgain) {
    auto ann = client("Ann");
    auto bea = client("Bea");
    auto& state = show();
    state.openClient(ann->id());
    settle();
    ASSERT_TRUE(state.isOpeningClient());

    state.deleteClient(ann->id());
    settle();
    EXPECT_EQ(workspace.reloads, 1);
    EXPECT_EQ(library.classes(), std::vector<std::shared_ptr<Folder>>{bea});
    EXPECT_EQ(workspace.classID, std::nullopt);
    EXPECT_EQ(state.selectedClient(), nullptr);
    EXPECT_FALSE(state.isOpeningClient());
    state.openClient(bea->id());
    settle();
    EXPECT_EQ(state.selectedClient(), bea);

    // A refused deletion is shown and the client stays.
    store->failNextSaves(1, "The disk is full.");
    state.deleteClient(bea->id());
    settle();
    EXPECT_EQ(workspace.errors, std::vector<std::string>{"Couldn\u2019t delete the client: The disk is full."});
    EXPECT_EQ(state.selectedClient(), bea);
}

}  // namespace
}  // namespace rizi::clients
