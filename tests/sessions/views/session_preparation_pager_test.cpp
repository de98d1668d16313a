/*
 * Drives a session preparation pager through clicks, workspace changes and a hand-moved clock, and
 * checks which of its two pages shows. The fixture builds one client with two sessions and creates
 * the pager on demand, since its starting page depends on the workspace's selection at that
 * moment. Showing the preparation starts a refresh that answers as time advances, so the tests
 * reach the loading, failed and loaded states by choosing how far to move the clock. The fake
 * workspace records selection writes, sounds, refreshes and retries, which the expectations
 * compare as whole lists, so an extra call fails as surely as a missing one.
 */
#include "sessions/views/session_preparation_pager.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "model/transcription_session.hpp"
#include "sessions/fake_sessions_workspace.hpp"
#include "sessions/views/preparation_toggle_button.hpp"
#include "sessions/views/session_detail.hpp"
#include "support/widget_input.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/up_next_board_view.hpp"

namespace rizi::sessions {
namespace {

using Effect = ui_kit::InterfaceSounds::Effect;

// Holds at most one pager for a test to work on. Opening another page replaces it, so references
// from an earlier open call dangle afterwards.
class PreparationPagerTest : public ::testing::Test, public sessions_testing::SessionsViewRig {
protected:
    // The body runs after the member initializers below, so older already exists. Selecting it
    // makes openClientPage start on the session page by default.
    PreparationPagerTest() { workspace.selected = older->id(); }
    ~PreparationPagerTest() override {
        // The pager goes first, so refreshes that answer during the ten seconds find it already
        // gone. The workspace and the clock must still be alive for that, so it cannot be left to
        // member destruction.
        pager.reset();
        advance(10.0);  // every refresh still out answers and unwinds
        // Reduced motion is a setting outside the fixture, so a test that turned it on must not
        // leave it on for the next one.
        ui_kit::setReduceMotion(false);
    }

    // A client's page, starting on the preparation exactly when nothing is selected.
    SessionPreparationPager& openClientPage(const std::shared_ptr<model::TranscriptionSession>& shown) {
        pager = std::make_unique<SessionPreparationPager>(workspace, animations, shown, client, latest->id(),
                                                          !workspace.selected.has_value(),
                                                          [this](bool shows) { visibility.push_back(shows); });
        pager->resize(1000, 700);
        pager->show();
        return *pager;
    }
    SessionPreparationPager& openAllSessionsPage(const std::shared_ptr<model::TranscriptionSession>& shown) {
        pager = std::make_unique<SessionPreparationPager>(workspace, animations, shown, nullptr, std::nullopt, false,
                                                          [](bool) {});
        pager->resize(1000, 700);
        pager->show();
        return *pager;
    }
    void advance(double s) {
        settle();  // every posted step runs first and arms its timers
        clock.advance(seconds(s));
        settle();
    }
    // A preparation the client can show: the latest session's analysis is available.
    void makePreparationAvailable() { ASSERT_TRUE(client->hasUpNextPreparation(clock.now())); }

    std::shared_ptr<model::Folder> client = workspace.newClient("Avery");
    std::shared_ptr<model::TranscriptionSession> older = workspace.newSession(client, 7 * 86'400.0);
    std::shared_ptr<model::TranscriptionSession> latest = workspace.newSession(client);
    std::vector<bool> visibility;
    model::InMemoryPreferencesStore boardPreferences;  // outlives the pager's tile board
    std::unique_ptr<SessionPreparationPager> pager;
};

TEST_F(PreparationPagerTest, TheToggleSlidesToThePreparationAndBackToTheRememberedSession) {
    makePreparationAvailable();
    auto& page = openClientPage(older);
    ASSERT_NE(page.sessionPage(), nullptr);
    EXPECT_EQ(page.sessionPage()->headerTrailingInset(), 250.0);
    EXPECT_TRUE(page.toggleButton().isVisible());
    EXPECT_EQ(page.toggleButton().title(), QStringLiteral("Prepare Next Session"));

    rizi::testing::click(page.toggleButton());
    EXPECT_TRUE(page.showsPreparation());
    EXPECT_EQ(page.preparationReturnSessionID(), std::optional<Uuid>(older->id()));
    EXPECT_TRUE(workspace.selectionWrites.empty()) << "going to the preparation keeps the selection";
    EXPECT_EQ(page.toggleButton().title(), QStringLiteral("Back to Session"));
    EXPECT_TRUE(page.preparationLoadingLabel().isVisible());
    // A tenth of a second lands inside the slide: the progress is strictly between 0 and 1, and
    // the preparation page has moved in from x = 1000, the pager's right edge.
    advance(0.1);
    EXPECT_GT(page.slideProgress(), 0.0);
    EXPECT_LT(page.slideProgress(), 1.0);
    EXPECT_LT(page.preparationPage().x(), 1000);
    advance(2.0);
    EXPECT_EQ(page.slideProgress(), 1.0);
    EXPECT_EQ(page.sessionPage(), nullptr) << "the session page left";
    ASSERT_NE(page.preparationBoard(), nullptr) << "the refresh stored the client's record";
    EXPECT_FALSE(page.preparationLoadingLabel().isVisible());

    rizi::testing::click(page.toggleButton());
    EXPECT_FALSE(page.showsPreparation());
    EXPECT_EQ(workspace.selectionWrites, std::vector<std::optional<Uuid>>{older->id()});
    EXPECT_EQ(workspace.sounds, (std::vector<Effect>{Effect::recordOpen, Effect::back}));
    EXPECT_EQ(visibility, (std::vector<bool>{false, true, false}));
    ASSERT_NE(page.sessionPage(), nullptr);
    EXPECT_FALSE(page.sessionPage()->isContentReady()) << "a fresh session page";
    EXPECT_EQ(workspace.refreshedClients, std::vector<Uuid>{client->id()});
}

// With the notebook's preferences open the preparation is the client's tile board over its
// current record; "Retry" asks the workspace, and the same board follows the record's changes.
TEST_F(PreparationPagerTest, ThePreparationIsTheClientsTileBoard) {
    workspace.preferencesStore = &boardPreferences;
    makePreparationAvailable();
    const auto record = client->prepareUpNextRecord(latest);
    ASSERT_TRUE(record);
    // A copy: edits to it reach the client only through setUpNextRecords, and the same copy is
    // edited again further down. Its first card is the homework one, as the Retry button is looked
    // up in that tile.
    auto records = client->upNextRecords();
    records[0].cards[0].state = model::InsightJobState::failed;
    records[0].cards[0].error = "The service is busy.";
    ASSERT_TRUE(client->setUpNextRecords(records));
    workspace.selected.reset();
    auto& page = openClientPage(latest);
    ASSERT_TRUE(page.showsPreparation());

    auto* shown = qobject_cast<tile_board::UpNextBoardView*>(page.preparationBoard());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->source().client, client);
    EXPECT_EQ(shown->source().recordID, record->id);
    EXPECT_EQ(shown->source().session, latest);
    const std::string homework = model::UpNextRecord::templateFor(model::UpNextTemplateKind::homework).id.toString();
    auto* body = shown->board().tileBody(homework);
    ASSERT_NE(body, nullptr);
    auto* retry = body->contentWidget().findChild<QPushButton*>();
    ASSERT_NE(retry, nullptr);
    retry->click();
    using Retry = sessions_testing::FakeSessionsWorkspace::UpNextRetry;
    EXPECT_EQ(workspace.upNextRetries, (std::vector<Retry>{{client->id(), record->id, latest->id()}}));

    records[0].cards[0].state = model::InsightJobState::generating;
    records[0].cards[0].error.reset();
    ASSERT_TRUE(client->setUpNextRecords(records));
    // Announces the change to the pager. The same pointer afterwards shows that the board was
    // updated and not rebuilt, which also keeps body valid for the checks below.
    workspace.changed();
    EXPECT_EQ(page.preparationBoard(), shown) << "the board stays and reads the record again";
    EXPECT_TRUE(body->isLoading());
    EXPECT_EQ(body->contentWidget().findChild<QPushButton*>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PreparationPagerTest, GoingBackAfterTheRememberedSessionWasDeletedSelectsTheLatest) {
    makePreparationAvailable();
    auto& page = openClientPage(older);
    page.togglePreparation();
    advance(2.0);
    // Removed while the preparation is showing, so the id remembered by the pager no longer names
    // a session of the client. The return falls back to latest, whose id was given when the page
    // was opened.
    workspace.context().remove(older);
    page.togglePreparation();
    EXPECT_EQ(workspace.selectionWrites, std::vector<std::optional<Uuid>>{latest->id()});
    EXPECT_FALSE(page.showsPreparation());
}

// Runs three ways a load can fail: an answer of false, a refusal with a message, and an exception.
// The first has a sentence of its own; the other two share a prefix followed by their text.
TEST_F(PreparationPagerTest, AFailedLoadShowsItsSentenceAndTryAgainLoadsAfresh) {
    const struct {
        const char* name;
        Result<bool, std::string> outcome;
        std::optional<std::string> thrown;
        std::string message;
    } cases[] = {
        {"nothing to prepare", false, std::nullopt, "Preparation isn’t available for the latest completed session."},
        {"refused", fail(std::string("The service is down.")), std::nullopt,
         "Couldn’t load preparation: The service is down."},
        {"thrown", true, std::string("Network error: offline"), "Couldn’t load preparation: Network error: offline"},
    };
    for (const auto& c : cases) {
        workspace.refreshOutcome = c.outcome;
        workspace.refreshFailure = c.thrown;
        workspace.selected.reset();
        auto& page = openClientPage(latest);
        EXPECT_TRUE(page.showsPreparation()) << c.name << ": nothing selected starts on the preparation";
        EXPECT_EQ(page.sessionPage(), nullptr) << c.name;
        advance(1.0);
        EXPECT_EQ(page.preparationError(), std::optional<std::string>(c.message)) << c.name;
        EXPECT_TRUE(page.retryButton().isVisible()) << c.name;
        EXPECT_EQ(page.preparationErrorLabel().text().toStdString(), c.message) << c.name;
        EXPECT_EQ(page.preparationBoard(), nullptr) << c.name;

        workspace.refreshOutcome = true;
        workspace.refreshFailure.reset();
        rizi::testing::click(page.retryButton());
        // Runs posted work without moving the clock: the new attempt has started, but its answer
        // is still waiting for time to pass.
        settle();
        EXPECT_EQ(page.preparationError(), std::nullopt) << c.name << ": the message goes as the new attempt starts";
        EXPECT_TRUE(page.preparationLoadingLabel().isVisible()) << c.name;
        advance(1.0);
        EXPECT_NE(page.preparationBoard(), nullptr) << c.name;
        // Drops the data stored by the successful retry; otherwise the next case would begin with
        // something to show, and its check for a null board could fail.
        client->setUpNextData(std::nullopt);
    }
}

TEST_F(PreparationPagerTest, ALoadGivenUpKeepsItsLateAnswerOrFailureOff) {
    makePreparationAvailable();
    const struct {
        const char* name;
        Result<bool, std::string> outcome;
        std::optional<std::string> thrown;
    } cases[] = {
        {"late false", false, std::nullopt},
        {"late refusal", fail(std::string("The service is down.")), std::nullopt},
        {"late throw", true, std::string("offline")},
    };
    for (const auto& c : cases) {
        workspace.refreshOutcome = c.outcome;
        workspace.refreshFailure = c.thrown;
        auto& page = openClientPage(older);
        page.togglePreparation();
        // Half a second is short of the refresh's answer. The further second spent on the session
        // lets it arrive, and its failure must not become the page's error.
        advance(0.5);
        page.togglePreparation();  // back to the session while the refresh is out
        advance(1.0);
        EXPECT_EQ(page.preparationError(), std::nullopt) << c.name;
        // Shown again: a new load, whose own answer counts.
        page.togglePreparation();
        // Counterpart to the check above: with the same outcome configured, a load that is not
        // given up does set the error, so the earlier empty error cannot come from a load that
        // never failed.
        advance(1.0);
        EXPECT_TRUE(page.preparationError().has_value()) << c.name;
        page.togglePreparation();
        advance(1.0);
        workspace.selected = older->id();
    }
}

TEST_F(PreparationPagerTest, PicksSelectionsAndTheRecordingBringTheSessionBack) {
    makePreparationAvailable();
    auto& page = openClientPage(older);

    // A pick in the client's list, even of the session already selected.
    page.togglePreparation();
    // The number changes while the selection stays the same, so it is the request that brings the
    // session back, and no selection write follows.
    page.setSelectionRequest(1);
    EXPECT_FALSE(page.showsPreparation());
    EXPECT_TRUE(workspace.selectionWrites.empty());

    // The selection cleared shows the preparation; a session selected brings the session back.
    workspace.setSelectedSessionID(std::nullopt);
    EXPECT_TRUE(page.showsPreparation());
    workspace.setSelectedSessionID(latest->id());
    EXPECT_FALSE(page.showsPreparation());

    // Asked to show the recording: back only while the recording is the selected session.
    page.togglePreparation();
    // The selection is latest at this point, so a new navigation request for a recording of older
    // must leave the preparation in place.
    workspace.recordingSession = older;
    ++workspace.navigationRequest;
    workspace.changed();
    EXPECT_TRUE(page.showsPreparation()) << "the recording is not the selected session";
    workspace.selected = older->id();
    ++workspace.navigationRequest;
    workspace.changed();
    EXPECT_FALSE(page.showsPreparation());
    // Opening gives the first false. Toggle and pick, clearing and selecting, toggle and recording
    // request then add a true and a false per pair. The request for the unselected recording adds
    // no entry, which leaves seven.
    EXPECT_EQ(visibility, (std::vector<bool>{false, true, false, true, false, true, false}));
}

TEST_F(PreparationPagerTest, TheAllSessionsPageOffersThePreparationOnlyForAFinishedSession) {
    makePreparationAvailable();
    const struct {
        const char* name;
        // Both fields count: the last case is no longer active, yet its processing state alone
        // keeps the preparation from being offered.
        bool active;
        const char* processing;
        bool offered;
    } cases[] = {
        {"finished", false, "completed", true},
        {"recording", true, "processing", false},
        {"after its recording", false, "postSession", false},
    };
    for (const auto& c : cases) {
        older->setIsActive(c.active);
        older->setTranscriptionProcessingStateRawValue(c.processing);
        auto& page = openAllSessionsPage(older);
        EXPECT_EQ(page.canShowPreparation(), c.offered) << c.name;
        EXPECT_EQ(page.toggleButton().isVisible(), c.offered) << c.name;
        EXPECT_EQ(page.sessionPage()->headerTrailingInset(), c.offered ? 250.0 : 0.0) << c.name;
    }
    older->setIsActive(false);
    older->setTranscriptionProcessingStateRawValue("completed");
    auto& page = openAllSessionsPage(older);
    page.togglePreparation();
    advance(1.0);
    page.togglePreparation();
    EXPECT_TRUE(workspace.selectionWrites.empty()) << "going back there keeps the selection";
    EXPECT_EQ(page.preparationReturnSessionID(), std::nullopt);

    // A client without preparation: no toggle and no header inset.
    auto lone = workspace.newClient("Blake");
    auto unprepared = workspace.newSession(lone);
    unprepared->setDiarizationStateRawValue("pending");
    auto& bare = openAllSessionsPage(unprepared);
    EXPECT_FALSE(bare.canShowPreparation());
    EXPECT_FALSE(bare.toggleButton().isVisible());
    EXPECT_EQ(bare.sessionPage()->headerTrailingInset(), 0.0);
}

TEST_F(PreparationPagerTest, TheToggleIsAsWideAsItsTitleAndAnArrowBoxWithMotionReducedItFades) {
    makePreparationAvailable();
    auto& page = openClientPage(older);
    auto& toggle = page.toggleButton();
    const double width = PreparationToggleButton::titleWidth(toggle.title());
    EXPECT_EQ(width, std::ceil(width));
    EXPECT_EQ(toggle.labelWidth(), width + 22.0);
    // 22 and 32 are added to the title, so a title 150 wide would give a label of 172 and a button
    // of 204.
    EXPECT_EQ(toggle.sizeHint().width(), static_cast<int>(width + 22.0 + 32.0));
    // QRect::right() is the last pixel inside, x + width - 1, so a gap of 24 at the right of 1000
    // gives 975.
    EXPECT_EQ(toggle.geometry().right(), 1000 - 24 - 1);
    EXPECT_EQ(toggle.y(), 8);

    // Set before toggling, so the change runs as a fade: the page is at x = 0 at once, and 0.2
    // seconds are enough to finish.
    ui_kit::setReduceMotion(true);
    page.togglePreparation();
    EXPECT_EQ(page.preparationPage().x(), 0) << "with motion reduced the pages cross-fade in place";
    advance(0.2);
    EXPECT_EQ(page.slideProgress(), 1.0);
}

}  // namespace
}  // namespace rizi::sessions
