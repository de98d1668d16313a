/*
 * Drives the session detail page against a fake workspace and checks what it shows: the loading
 * pause, the header with its search bar, renaming, the transcript, the cards and the recording
 * band. The tests run the clock and the executors by hand, so scheduled work waits until a test
 * lets it go and loading can be stopped halfway. A test opens a page, usually brings it past
 * loading with ready(), changes the session or the workspace, calls workspace.changed() where the
 * page has to hear of it, and reads the widgets back. Page and test share one session object, so
 * neither works on a copy.
 */
#include "sessions/views/session_detail.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "card_library/card_library.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/preferences_store.hpp"
#include "model/session_insight_kind.hpp"
#include "model/session_tile_layout.hpp"
#include "model/transcription_session.hpp"
#include "sessions/fake_sessions_workspace.hpp"
#include "sessions/views/transcript_search_bar.hpp"
#include "support/widget_input.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/transcript_pill.hpp"

namespace rizi::sessions {
namespace {

// Each call draws a new random id, so two lines with the same text are still different lines.
// Comparing ids therefore tells live lines from prepared ones whatever their text says.
model::TranscriptItem detailLine(const std::string& text) {
    model::TranscriptItem item;
    item.id = Uuid::random();
    item.text = text;
    item.speaker = "Speaker 1";
    return item;
}

// Keeps the order of the items, so comparing two results checks the sequence as well as the
// identity of the lines.
std::vector<Uuid> detailIds(const std::vector<model::TranscriptItem>& items) {
    std::vector<Uuid> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

class SessionDetailTest : public ::testing::Test, public sessions_testing::SessionsViewRig {
protected:
    // The constructor body runs once the members are built, so the workspace gets the address of a
    // finished store. Templates and layouts that a test saves there are the ones the page's board
    // is built from.
    SessionDetailTest() { workspace.preferencesStore = &boardPreferences; }
    ~SessionDetailTest() override {
        // The page goes first, while the workspace, the session and the preferences it uses still
        // exist; settle() then runs what it left behind on the executors.
        page.reset();
        settle();
        // This setting is not part of the fixture, so a test that turned it on would otherwise
        // leave it on for the next one.
        ui_kit::setReduceMotion(false);
    }

    // Replaces the page of an earlier call, so a reference returned before is dead after the next
    // open(). The new page is built before the old one is destroyed, and the two exist together
    // for a moment. The fixed size of 1000 by 700 gives the geometry checks known numbers to work
    // with.
    SessionDetail& open(const std::shared_ptr<model::TranscriptionSession>& session, double inset = 0.0) {
        page = std::make_unique<SessionDetail>(workspace, animations, session, inset);
        page->resize(1000, 700);
        page->show();
        return *page;
    }
    void advance(double s) { clock.advance(seconds(s)); }
    // Past the pause and the decoding: the content shows.
    void ready() {
        // Lets the loading task start and reach its pause before the clock moves; a pause that
        // begins after the advance would not be over. 0.06 seconds is just enough, since the
        // loading test still sees nothing decoded at 0.05.
        main.runUntilIdle();
        advance(0.06);
        settle();
    }

    // The transcript's lines as the board shows them: the recording tile's, else the pill's.
    static std::vector<QLabel*> boardLines(SessionDetail& detail) {
        auto* board = detail.tileBoard();
        // An empty list stands for a missing board as well as for a board with neither tile nor
        // pill. The expired transcript below counts on the second case: its expected size is 0.
        if (board == nullptr) return {};
        if (auto* tile = board->tileBody("transcript")) return tile->lineLabels();
        if (auto* pill = board->transcriptPill()) return pill->lineLabels();
        return {};
    }

    model::InMemoryPreferencesStore boardPreferences;
    // Declared before the session, because members are built in this order and the session is
    // created for this client.
    std::shared_ptr<model::Folder> client = workspace.newClient("Avery");
    std::shared_ptr<model::TranscriptionSession> session = workspace.newSession(client);
    std::unique_ptr<SessionDetail> page;
};

TEST_F(SessionDetailTest, LoadingPausesThenWarmsTheCardsAndRewarmsWithoutPauseWhenTheyChange) {
    auto& detail = open(session);
    main.runUntilIdle();
    EXPECT_TRUE(detail.loadingLabel().isVisible());
    EXPECT_EQ(detail.loadingLabel().text(), QStringLiteral("Loading session…"));
    advance(0.05);
    // The return value counts the jobs that ran, so 0 shows that the decode was not even queued
    // yet, rather than queued and waiting.
    EXPECT_EQ(decoder.runUntilIdle(), 0U) << "nothing is decoded during the pause";
    advance(0.01);
    // At 0.06 seconds the decode is queued but the decoder has not been run, which leaves the page
    // between the pause and readiness.
    EXPECT_FALSE(detail.isContentReady()) << "ready only once the cards are decoded";
    EXPECT_EQ(decoder.runUntilIdle(), 1U);
    // The decoded result comes back to the page through the main executor; without this run the
    // page would still be loading.
    main.runUntilIdle();
    EXPECT_TRUE(detail.showsContent());
    EXPECT_FALSE(detail.loadingLabel().isVisible());
    ASSERT_NE(detail.tileBoard(), nullptr);
    EXPECT_TRUE(detail.tileBoard()->isVisible());

    // New stored cards: loading until they are decoded again, this time without the pause.
    session->setAnalysisData(model::Bytes{'{', '}'});
    workspace.changed();
    EXPECT_FALSE(detail.showsContent());
    EXPECT_TRUE(detail.loadingLabel().isVisible());
    // The clock is not advanced from here to the end. If the second load paused as the first one
    // did, the decoder would find no job and the count below would be 0.
    main.runUntilIdle();
    EXPECT_EQ(decoder.runUntilIdle(), 1U);
    main.runUntilIdle();
    EXPECT_TRUE(detail.showsContent());
}

TEST_F(SessionDetailTest, AnAlreadyDecodedSessionStillPausesAndACancelledTaskNeverSetsReady) {
    // Decodes the cards before a page exists, so that the pause is the one thing left to wait for.
    // The content then shows at 0.06 seconds without a run of the decoder.
    auto warm = spawn(main, session->warmInsightCache(decoder, workspace.decodingLimiter()));
    settle();
    ASSERT_TRUE(session->insightCacheIsCurrent());
    auto& detail = open(session);
    main.runUntilIdle();
    advance(0.05);
    EXPECT_FALSE(detail.showsContent());
    advance(0.01);
    EXPECT_TRUE(detail.showsContent());

    // Another session while the first one's cards are being decoded: that decode ends without
    // making the new session's page ready.
    auto other = workspace.newSession(client);
    // Gives this session cards that are not decoded yet, so its load has to go through the decoder
    // and can be interrupted there.
    other->setAnalysisData(model::Bytes{'{', '}'});
    auto third = workspace.newSession(client);
    detail.setSession(other);
    main.runUntilIdle();
    advance(0.06);
    // Only the main executor and the clock have run, so the decode is still outstanding. If it had
    // finished, the switch below would have nothing to cancel and the test would prove nothing.
    ASSERT_FALSE(other->insightCacheIsCurrent());
    detail.setSession(third);  // cancels the task whose decode of `other` is under way
    settle();
    // settle() has let the old decode end, but the pause of `third` has not passed. Readiness at
    // this point could only have leaked over from `other`.
    EXPECT_FALSE(detail.isContentReady());
    EXPECT_FALSE(detail.showsContent());
    advance(0.06);
    settle();
    EXPECT_TRUE(detail.showsContent());
}

// Two inputs decide the layout. The inset alone sets the header's minimum height, 38 with an inset
// of 250 and 0 without, even when the search is collapsed. Where the bar goes depends on the inset
// and on whether the search is expanded.
TEST_F(SessionDetailTest, TheSearchBarStandsBesideTheTitleOrOnItsOwnRowByTheHeaderInset) {
    const struct {
        const char* name;
        double inset;
        bool expanded;
        SessionDetail::SearchBarPlacement placement;
        int minimumHeaderHeight;
    } cases[] = {
        {"free header", 0.0, true, SessionDetail::SearchBarPlacement::besideTitle, 0},
        {"toggle over the header", 250.0, true, SessionDetail::SearchBarPlacement::ownRow, 38},
        {"collapsed, free header", 0.0, false, SessionDetail::SearchBarPlacement::none, 0},
        {"collapsed, toggle", 250.0, false, SessionDetail::SearchBarPlacement::none, 38},
    };
    for (const auto& c : cases) {
        // Each case gets a page of its own, so the placement left by the previous case cannot
        // carry over.
        auto& detail = open(session, c.inset);
        ready();
        detail.transcriptSearch().setExpanded(c.expanded);
        workspace.changed();  // a later refresh leaves the search as it is
        // Widths and positions are read next, so the pending layout has to be applied first;
        // otherwise they could still be those from before the bar moved.
        detail.layout()->activate();
        QApplication::processEvents();
        EXPECT_EQ(detail.searchBarPlacement(), c.placement) << c.name;
        EXPECT_EQ(detail.searchBar().isVisible(), c.expanded) << c.name;
        EXPECT_EQ(detail.headerRow().minimumHeight(), c.minimumHeaderHeight) << c.name;
        if (c.placement == SessionDetail::SearchBarPlacement::besideTitle) {
            EXPECT_EQ(detail.searchBar().width(), 360) << c.name;
            EXPECT_TRUE(detail.headerRow().isAncestorOf(&detail.searchBar())) << c.name;
        }
        if (c.placement == SessionDetail::SearchBarPlacement::ownRow) {
            EXPECT_EQ(detail.searchBar().width(), 360) << c.name << ": the row is wider than the bar's most";
            EXPECT_FALSE(detail.headerRow().isAncestorOf(&detail.searchBar())) << c.name;
            EXPECT_GT(detail.searchBar().mapTo(&detail, QPoint()).y(), detail.headerRow().geometry().bottom())
                << c.name;
        }
    }
}

TEST_F(SessionDetailTest, RenamingTrimsRefusesBlankNamesAndIgnoresASecondBegin) {
    auto& detail = open(session);
    ready();
    rizi::testing::click(detail.titleButton());
    ASSERT_TRUE(detail.isRenaming());
    EXPECT_EQ(detail.renameField().text(), QStringLiteral("New Session"));
    EXPECT_EQ(detail.renameField().placeholderText(), QStringLiteral("Name"));

    // White space and a line break count as blank, so the check is on the trimmed text and not on
    // the field being empty.
    detail.renameField().setText(QStringLiteral("  \n "));
    EXPECT_FALSE(detail.renameSaveButton().isEnabled());
    // The field keeps the spaces as typed. Trimming happens on saving, where "  Intake  " becomes
    // "Intake".
    detail.renameField().setText(QStringLiteral("  Intake  "));
    EXPECT_TRUE(detail.renameSaveButton().isEnabled());
    // The pencil and the title's menu item while the alert is up change nothing.
    rizi::testing::click(detail.pencilButton());
    // The menu item is the title button's first action. Had either way in begun the rename again,
    // the field would have gone back to the session's current name.
    detail.titleButton().actions().at(0)->trigger();
    EXPECT_EQ(detail.renameField().text(), QStringLiteral("  Intake  "));

    rizi::testing::click(detail.renameSaveButton());
    EXPECT_FALSE(detail.isRenaming());
    EXPECT_EQ(session->customName(), std::optional<std::string>("Intake"));
    EXPECT_EQ(detail.titleButton().text(), QStringLiteral("Intake"));
    EXPECT_FALSE(workspace.context().hasChanges()) << "the rename is saved";

    // Cancel keeps the name; without an open notebook "Save" only closes the alert.
    detail.beginRename();
    detail.renameField().setText(QStringLiteral("Other"));
    rizi::testing::click(detail.renameCancelButton());
    EXPECT_FALSE(detail.isRenaming());
    workspace.notebookOpen = false;
    detail.beginRename();
    detail.renameField().setText(QStringLiteral("Other"));
    // Called directly rather than by a click, so the outcome does not depend on the button's
    // state. The alert closes and the name stays "Intake", although the field held "Other".
    detail.saveRename();
    EXPECT_FALSE(detail.isRenaming());
    EXPECT_EQ(session->customName(), std::optional<std::string>("Intake"));
}

TEST_F(SessionDetailTest, TheTranscriptShowsLiveItemsWhileRecordingElseThePreparedOnesWhileCurrent) {
    // Two live lines against one attributed line: the lists differ in length as well as in ids, so
    // both the id check and the label count reveal which one is shown.
    const std::vector<model::TranscriptItem> live = {detailLine("first words"), detailLine("more words")};
    const std::vector<model::TranscriptItem> attributed = {detailLine("attributed line")};

    auto recordingSession = workspace.newSession(client);
    recordingSession->setIsActive(true);
    recordingSession->applyTranscriptItems(live);

    auto finished = workspace.newSession(client);
    finished->applyTranscriptItems(live);
    // The stamp is taken after the items are applied. It ties the prepared lines to this very
    // transcript, which is what makes them count as current.
    finished->storePreparedPresentation(live, attributed, finished->analysisSourceStamp());

    auto expired = workspace.newSession(client);
    expired->applyTranscriptItems(live);
    expired->storePreparedPresentation(live, attributed, expired->analysisSourceStamp());
    // The shredding time is the one thing that sets this session apart from the finished one. Its
    // lines and prepared lines are still stored, yet none may be shown.
    expired->setTranscriptShreddedAt(clock.now());

    const struct {
        const char* name;
        std::shared_ptr<model::TranscriptionSession> session;
        std::vector<Uuid> expected;
        bool live;
    } cases[] = {
        {"recording", recordingSession, detailIds(live), true},
        {"finished", finished, detailIds(attributed), false},
        {"expired", expired, {}, false},
    };
    // Without animations the board can be read straight after expand(), with no need to advance
    // the clock through a transition.
    ui_kit::setReduceMotion(true);
    for (const auto& c : cases) {
        auto& detail = open(c.session);
        ready();
        EXPECT_EQ(detailIds(detail.searchItems()), c.expected) << c.name;
        ASSERT_NE(detail.tileBoard(), nullptr) << c.name;
        // Recording, the transcript fills the board with its find bar out; afterwards it is the
        // pill, expanded for reading (a shredded transcript has no pill).
        EXPECT_EQ(detail.tileBoard()->state().isRecordingBoard(), c.live) << c.name;
        EXPECT_EQ(detail.transcriptSearch().isExpanded(), c.live) << c.name;
        if (!c.live) detail.tileBoard()->expand("transcript");
        EXPECT_EQ(boardLines(detail).size(), c.expected.size()) << c.name;
    }

    // A query selects its first result, and the board tints that line.
    auto& detail = open(recordingSession);
    ready();
    // Matching ignores case: "WORDS" hits both "first words" and "more words", and the earlier
    // line becomes the selection.
    detail.transcriptSearch().setQuery("WORDS");
    EXPECT_EQ(detail.transcriptSearch().selectedResult(), std::optional<Uuid>(live[0].id));
    // The page owns the search and passes it on, so query, selection and the label's property are
    // checked at each station from the page to the painted line.
    EXPECT_TRUE(detail.tileBoard()->transcriptSearch().isSearching());
    EXPECT_EQ(detail.tileBoard()->transcriptSearch().selection(), std::optional<Uuid>(live[0].id));
    EXPECT_TRUE(boardLines(detail).at(0)->property("selectedResult").toBool());
}

TEST_F(SessionDetailTest, TheFindBarIsOutWhileTheTranscriptFillsTheBoard) {
    ui_kit::setReduceMotion(true);
    const std::vector<model::TranscriptItem> lines = {detailLine("first words")};
    session->applyTranscriptItems(lines);
    // The same lines serve as source and as prepared result, which gives the finished session its
    // pill without a request to the workspace.
    session->storePreparedPresentation(lines, lines, session->analysisSourceStamp());
    auto& detail = open(session);
    ready();
    auto* board = detail.tileBoard();
    ASSERT_NE(board, nullptr);
    ASSERT_NE(board->transcriptPill(), nullptr);
    EXPECT_FALSE(detail.transcriptSearch().isExpanded()) << "the cards on the grid, the pill below";
    EXPECT_EQ(detail.searchBarPlacement(), SessionDetail::SearchBarPlacement::none);
    board->expand("transcript");
    // Nothing here called setExpanded(): the find bar follows the board's state, out on expand()
    // and away again on collapse(), which also clears the query.
    EXPECT_TRUE(detail.transcriptSearch().isExpanded());
    detail.transcriptSearch().setQuery("first");
    // A click in the find bar leaves the transcript expanded.
    rizi::testing::click(detail.searchBar());
    EXPECT_EQ(board->state().expandedID, "transcript");
    board->collapse();
    EXPECT_FALSE(detail.transcriptSearch().isExpanded());
    EXPECT_EQ(detail.transcriptSearch().query(), "") << "the next reading starts afresh";
}

TEST_F(SessionDetailTest, AFinishedSessionWithoutItsPreparedLinesAsksForThemOncePerTranscriptState) {
    const std::vector<model::TranscriptItem> lines = {detailLine("first words")};
    auto finished = workspace.newSession(client);
    finished->applyTranscriptItems(lines);
    auto recordingSession = workspace.newSession(client);
    recordingSession->setIsActive(true);

    // Opened first, while the list of requests is still empty. The page for the finished session
    // then replaces it, so a later entry can only come from that one.
    open(recordingSession);
    ready();
    EXPECT_TRUE(workspace.preparedTranscriptRequests.empty()) << "a recording shows its live lines";

    auto& detail = open(finished);
    ready();
    EXPECT_EQ(workspace.preparedTranscriptRequests, std::vector<Uuid>{finished->id()});
    workspace.changed();
    EXPECT_EQ(workspace.preparedTranscriptRequests.size(), 1U) << "the same transcript is asked for once";

    // Changed items are a new transcript state, so the earlier request no longer covers them and
    // the count goes from 1 to 2.
    finished->applyTranscriptItems({detailLine("first words"), detailLine("and more")});
    workspace.changed();
    EXPECT_EQ(workspace.preparedTranscriptRequests.size(), 2U) << "a changed transcript is asked for again";

    // No workspace.changed() comes between storing and reading, so searchItems() has to pick up
    // the stored lines without it. The source has two lines and the prepared list one, which shows
    // that the prepared list is used.
    finished->storePreparedPresentation(finished->transcriptItems(), lines, finished->analysisSourceStamp());
    EXPECT_EQ(detailIds(detail.searchItems()), detailIds(lines)) << "the prepared lines show once they arrive";
    EXPECT_EQ(workspace.preparedTranscriptRequests.size(), 2U);
}

TEST_F(SessionDetailTest, EachCardOnTheBoardIsAskedForOncePerAnalysisSource) {
    const std::optional<std::string> owner = std::string(sessions_testing::FakeSessionsWorkspace::kAccount);
    auto goals = model::InsightTemplate::makeNew();
    goals.title = "Goals";
    goals.prompt = "List the client's goals.";
    ASSERT_TRUE(card_library::saveTemplate(goals, owner, boardPreferences));
    // Takes the summary off the default board and puts the library card at position 1. That leaves
    // two cards that ask for their content: the clinical note and "Goals".
    const auto board = *model::SessionTileLayout::defaultLayout().removingTile("summary").addingTile(
        insights::insightTileID(goals), 1);
    // The key is made from the account's name and must belong to the same owner as the template,
    // or the page would not find this board.
    ASSERT_TRUE(board.store(boardPreferences, model::SessionTileLayout::defaultStorageKey(*owner)));
    auto finished = workspace.newSession(client);
    finished->applyTranscriptItems({detailLine("first words")});

    open(finished);
    ready();
    // The session kind's card and the library's both ask, once each.
    std::vector<std::string> asked = workspace.boardCardRefreshes;
    // The order in which the cards ask is not part of the rule, so the names are sorted before
    // they are compared.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{model::defaultTitle(model::SessionInsightKind::clinicalNote), "Goals"}));
    workspace.changed();
    EXPECT_EQ(workspace.boardCardRefreshes.size(), 2U) << "a redraw with the same source asks nothing";

    finished->applyTranscriptItems({detailLine("first words"), detailLine("and more")});
    workspace.changed();
    // The list of requests is never cleared, so the counts add up: 2 on opening, 4 after the new
    // transcript, 6 after the new title, with both cards asking each time.
    EXPECT_EQ(workspace.boardCardRefreshes.size(), 4U) << "a new transcript revision asks again";
    finished->setCustomName(std::string("Second session"));
    workspace.changed();
    EXPECT_EQ(workspace.boardCardRefreshes.size(), 6U) << "so does a new title";
}

TEST_F(SessionDetailTest, StepsThroughResultsScrollTheSelectedLineIntoView) {
    std::vector<model::TranscriptItem> lines;
    for (int i = 0; i < 60; ++i) lines.push_back(detailLine(i == 5 || i == 55 ? "the dream again" : "ordinary talk"));
    // While recording, the transcript is a tile that fills the board, which is why tileBody()
    // finds it below.
    session->setIsActive(true);
    session->applyTranscriptItems(lines);
    ui_kit::setReduceMotion(true);
    auto& detail = open(session);
    ready();
    detail.layout()->activate();
    QApplication::processEvents();
    auto* tile = detail.tileBoard()->tileBody("transcript");
    ASSERT_NE(tile, nullptr);
    auto* area = tile->findChild<QScrollArea*>();
    auto& scroll = *area->verticalScrollBar();
    // If the lines fitted without scrolling, the checks on the scroll position would mean nothing.
    ASSERT_GT(scroll.maximum(), 0);

    detail.transcriptSearch().setQuery("dream");
    EXPECT_EQ(detail.transcriptSearch().selectedResult(), std::optional<Uuid>(lines[5].id));
    const int nearTop = scroll.value();
    detail.searchBar().step(+1);
    EXPECT_EQ(detail.transcriptSearch().selectedResult(), std::optional<Uuid>(lines[55].id));
    EXPECT_GT(scroll.value(), nearTop);
    // Labels stand in the order of the items, so index 55 is the second match. The check below
    // maps the top left corner of its row into the viewport.
    const QWidget* row = tile->lineLabels()[55];
    const QRect shown = area->viewport()->rect();
    EXPECT_TRUE(shown.contains(row->mapTo(area->viewport(), QPoint(0, 0))));
}

// The band depends on any recording, the anchor on this session's own. The padding of 24 needs
// more: this session recording, in the state "processing", and not being stopped. The pages are
// read without ready(), so the band does not wait for the cards.
TEST_F(SessionDetailTest, TheRecordingBandIsKeptWhileAnyRecordingRunsAndPublishedOnlyForThisSession) {
    auto other = workspace.newSession(client);
    const struct {
        const char* name;
        bool thisRecords;
        bool otherRecords;
        bool finishing;
        const char* processing;
        bool band;
        bool anchor;
        double padding;
    } cases[] = {
        {"no recording", false, false, false, "completed", false, false, 0.0},
        {"this session records", true, false, false, "processing", true, true, 24.0},
        {"this recording is being stopped", true, false, true, "processing", true, true, 0.0},
        {"this session after its recording", true, false, false, "postSession", true, true, 0.0},
        {"another session records", false, true, false, "completed", true, false, 0.0},
    };
    for (const auto& c : cases) {
        session->setIsActive(c.thisRecords);
        session->setTranscriptionProcessingStateRawValue(c.processing);
        workspace.recordingSession = c.thisRecords ? session : (c.otherRecords ? other : nullptr);
        workspace.finishingRecording = c.finishing;
        auto& detail = open(session);
        detail.layout()->activate();
        EXPECT_EQ(detail.recordingBand().isVisible(), c.band) << c.name;
        EXPECT_EQ(detail.bottomPadding(), c.padding) << c.name;
        ASSERT_EQ(detail.recordingControlsAnchor().has_value(), c.anchor) << c.name;
        if (c.anchor) {
            EXPECT_EQ(detail.recordingControlsAnchor()->height(), 56) << c.name;
            // QRect::bottom() is the last row inside the rectangle, hence the extra 1. On a page
            // 700 high the anchor covers 624 to 679, and 700 - 679 - 1 gives the gap of 20.
            EXPECT_EQ(detail.height() - detail.recordingControlsAnchor()->bottom() - 1, 20) << c.name;
        }
        // The old page has to be gone before the next case changes the session and the workspace,
        // or it would react to a half-set state.
        page.reset();
        settle();
    }

    // The recording starting while the page shows publishes the band.
    workspace.recordingSession = nullptr;
    session->setIsActive(false);
    auto& detail = open(session);
    int published = 0;
    QObject::connect(&detail, &SessionDetail::recordingControlsAnchorChanged, [&] { ++published; });
    session->setIsActive(true);
    workspace.recordingSession = session;
    workspace.changed();
    // Three steps start the recording, but the anchor changes once, so exactly one signal is
    // expected.
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(detail.recordingControlsAnchor().has_value());
}

}  // namespace
}  // namespace rizi::sessions
