/*
 * Follows one card from a click on the open session page to the text shown on its tile. The
 * request goes from the board through the coordinator and the remote card service to a fake
 * server, and the answer is written to the session's record, which the page watches. The fixture
 * opens the notebook first, then builds the client and configures the coordinator with it; the
 * page comes last and goes first. The executor and the scripted clock have to be moved together,
 * because polling for the job waits on that clock.
 */
#include <gtest/gtest.h>
#include <QApplication>

#include <memory>
#include <string>

#include "app/library_screens.hpp"
#include "app/workspace_fixture.hpp"
#include "base/crypto.hpp"
#include "clients/folder_library.hpp"
#include "completion/completion_api_client.hpp"
#include "completion/insight_card_service.hpp"
#include "completion/mock_completion_services.hpp"
#include "model/persistence_notices.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_insight_kind.hpp"
#include "sealing/vault_access.hpp"
#include "sessions/views/session_detail.hpp"
#include "support/fake_services.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "ui_kit/views/markdown_text.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// A finished session's page is open on its board inside a real workspace; the card comes from the
// language-model service (the fake of the maker's service) through the real card generation.
class CardRouteTest : public ::testing::Test, public CardGenerationRig {
public:
    void SetUp() override {
        startCardRig();
        signInAndOpen();
        // Valid for 3600 s of the scripted clock. One runUntil passes at most 300 s, so the four
        // waits of the test cannot outlast it.
        access = std::make_shared<sealing::VaultAccess>("account-1", crypto::SymmetricKey::generate(),
                                                        clock.now().addingSeconds(3600), clock);
        modelTransport.attach(access);
        // Must be complete before the coordinator is configured, since it is moved into the card
        // service there and cannot be changed from here afterwards.
        completion::CompletionAPIClient client;
        client.tokenProvider = []() -> Task<Result<std::string, std::string>> { co_return std::string("token"); };
        client.transport = completion::CompletionAPIClient::clinicalTransport(modelTransport);
        client.baseURL = "https://services.rizi.test";
        client.insightJobs = std::make_shared<completion::InsightJobHandles>(plainDefaults, clock);
        client.polling = completion::InsightPollingPolicy::standard(clock);
        coordinator.configure("account-1", *storage->mainContext(),
                              std::make_shared<completion::MockSessionAnalysisService>(),
                              std::make_shared<completion::RemoteInsightCardService>(std::move(client)));
    }
    void TearDown() override {
        // The page was built over the screens, and the screens over the workspace, so they are
        // released in that order before the rig takes the workspace down.
        page.reset();
        sessions.reset();
        stopCardRig();
    }

    // Runs the main executor and the clock (the job's polls wait on it) until `done`.
    bool runUntil(const std::function<bool()>& done) {
        // Up to 600 rounds of 0.5 s. The executor goes first in each round and the clock moves
        // only if that was not enough, so time does not pass needlessly.
        for (int step = 0; step < 600 && !done(); ++step) {
            main.runUntil(done, std::chrono::milliseconds(20));
            if (!done()) clock.advance(seconds(0.5));
        }
        return done();
    }

    std::shared_ptr<model::TranscriptionSession> finishedSession() {
        auto session = addSession(false);
        session->applyTranscriptItems({model::TranscriptItem{Uuid::random(), "I slept better.", "Speaker 1", 0.0},
                                       model::TranscriptItem{Uuid::random(), "Since when?", "Speaker 2", 1.5}});
        session->setTranscriptionProcessingStateRawValue("completed");
        session->setTranscriptRetentionStartedAt(clock.now());
        // Waited for, so that the page opens on a stored session and the later check for unsaved
        // changes concerns the card alone.
        auto saved = spawn(main, model::saveAndFlush(*storage->mainContext()));
        EXPECT_TRUE(runUntil([&] { return saved.isDone(); }));
        return session;
    }

    // Every stage may be missing while the page is being built, and each then gives an empty
    // string, so this can be polled. Empty can thus mean no tile or no text yet, which is why the
    // test first asserts that the tile exists.
    static std::string cardText(sessions::SessionDetail& detail, const std::string& tileID) {
        auto* board = detail.tileBoard();
        auto* body = board != nullptr ? board->tileBody(tileID) : nullptr;
        auto* text = body != nullptr
                         ? body->contentWidget().findChild<ui_kit::MarkdownText*>(QStringLiteral("card-text"))
                         : nullptr;
        return text != nullptr ? text->text() : std::string();
    }

    rizi::testing::FakeServices fake;
    // Takes its options from the fake server, so it has to be declared after it. The same holds
    // for the folder library, which points at the covers above it.
    vault::ClinicalTransport modelTransport{fake.clientOptions()};
    std::shared_ptr<sealing::VaultAccess> access;
    WorkLimiter decodingLimiter{2};
    ui_kit::AnimationClock animations{clock, main};
    store::FolderCoverImageStore covers;
    clients::FolderLibrary folders{{.covers = &covers, .preferences = &preferences, .factPrompt = {}}};
    std::unique_ptr<LibraryScreens> sessions;
    std::unique_ptr<sessions::SessionDetail> page;
};

TEST_F(CardRouteTest, ACardFromTheLanguageModelReachesTheOpenBoardThroughTheSessionRecordAlone) {
    // The output is itself a JSON text inside the server's state; the card is expected to show
    // only the value of its "text" member.
    fake.setState(
        {{"completion", {{"output", R"({"text":"A calm session."})"}}}, {"insight_jobs", {{"running_polls", 0}}}});
    auto session = finishedSession();
    // Decoding is given the main executor and no thread of its own, so runUntil drives it as well.
    sessions = std::make_unique<LibraryScreens>(*workspace, LibraryScreens::Parts{
                                                                .cards = &coordinator,
                                                                .folderLibrary = &folders,
                                                                .preferences = &preferences,
                                                                .decoding = &main,
                                                                .decodingLimiter = &decodingLimiter,
                                                            });
    page = std::make_unique<sessions::SessionDetail>(*sessions, animations, session, 0.0);
    page->resize(1000, 700);
    page->show();
    ASSERT_TRUE(runUntil([&] { return page->showsContent() && page->tileBoard() != nullptr; }));
    ASSERT_NE(page->tileBoard()->tileBody("summary"), nullptr) << "the shipped board holds the summary";
    EXPECT_EQ(cardText(*page, "summary"), "");

    // Neither the notebook's save notices nor the workspace's own signal carry the card: the
    // card's save posts no recovery (nothing failed), and the workspace publishes nothing.
    int recoveries = 0;
    // Both counters are connected once the page has settled, so they count only what happens from
    // the card's request on.
    auto recovered =
        model::PersistenceNotices::shared().recovered.connect(nullptr, [&](const std::string&) { ++recoveries; });
    int published = 0;
    auto publishing = workspace->changed.connect([&] { ++published; });

    page->tileBoard()->actions().requestCard(model::defaultTemplate(model::SessionInsightKind::summary));
    EXPECT_TRUE(runUntil([&] { return cardText(*page, "summary") == "A calm session."; }))
        << cardText(*page, "summary");
    // The text may be on the tile before the coordinator has ended its work, so the check for
    // unsaved changes has to wait for it.
    EXPECT_TRUE(runUntil([&] { return !coordinator.hasPendingWork(); }));
    EXPECT_FALSE(storage->mainContext()->hasChanges()) << "the card is saved";
    EXPECT_EQ(recoveries, 0);
    EXPECT_EQ(published, 0);
}

}  // namespace
}  // namespace rizi::app
