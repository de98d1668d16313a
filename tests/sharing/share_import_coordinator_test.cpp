// Share links through the import coordinator, against the backend fake and a real keyring: a
// link kept until sign-in and then resolved into a pending import, the link forgotten only when
// it is done with, a second link that arrives during a resolution, a lock under the download,
// and refusals whose texts and events never carry the link.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/session_import_coordinator.hpp"
#include "common/tool_notebook.hpp"
#include "platform/build_configuration.hpp"
#include "session_fixtures.hpp"
#include "share_fixtures.hpp"
#include "support/fake_services.hpp"
#include "support/recording_analytics.hpp"
#include "support/temp_dir.hpp"

namespace rizi::app {
namespace {

namespace fs = std::filesystem;
using namespace sharing::testing;
using namespace ::testing;
using platform::AnalyticsEvent;
using Json = nlohmann::ordered_json;

// Drives a coordinator through share links from arrival to import, refusal or cancellation. A test
// calls link() to encrypt a document and register it with the backend fake, hands the URL to the
// coordinator, and then calls settle() to run the notebook's main loop until the resolution ends.
// The outcome is read from three places: the keyring item through stored(), the staging folder
// through staged(), and the recorded analytics through events(). The analytics client is
// process-wide, so the fixture installs its recorder before the coordinator exists and replaces it
// on teardown.
class ShareImportCoordinatorTest : public ::testing::Test {
protected:
    ShareImportCoordinatorTest() {
        platform::Analytics::shared().setClient(analytics);
        notebook = std::make_unique<rizi::tools::ToolNotebook>(dir.path() / "root", "account-7",
                                                               crypto::SymmetricKey::generate());
        EXPECT_FALSE(notebook->open(true));
        token = fake.accessToken();
        // The provider and staging callbacks capture this and read token and locked at each call.
        // A test can therefore change those fields after the service is built, but the service
        // must not be called once the fixture is gone.
        auto service = std::make_shared<sharing::DedoShareLinkService>(sharing::DedoShareLinkService::Dependencies{
            .tokenProvider = [this]() -> Task<Result<std::string, std::string>> { co_return token; },
            .client = &client,
            .baseURL = std::string(platform::build::kBackendOrigin) + "/functions/v1",
            .anonKey = "anon-key",
            .notebookUnlocked = [] { return true; },
            .stagingDirectory = [this]() -> Result<fs::path, sealing::VaultError> {
                // This is the one way the fixture simulates a lock. The notebookUnlocked callback
                // above keeps answering true, so the refusal comes only when the service asks
                // where to put the file.
                if (locked) return fail(sealing::VaultError::locked);
                return notebook->accountRoot / "PendingDedoImports";
            }});
        // The coordinator gets a bare pointer to the notebook's main loop, so the notebook has to
        // outlive it. It writes pending links to the same keyring item that stored() reads.
        coordinator = std::make_unique<DedoSessionImportCoordinator>(
            DedoSessionImportCoordinator::Dependencies{.preferences = &vault::VaultPreferences::shared(),
                                                       .main = &notebook->main,
                                                       .shareService = service,
                                                       .pendingShareStore = store});
    }
    // The order matters. The coordinator goes first because it points into the notebook, and the
    // loop is then drained while the notebook still exists, so work already queued can finish.
    // Clearing the store removes this test's item from the shared keyring, and the disabled client
    // stops later code from recording into this fixture.
    ~ShareImportCoordinatorTest() override {
        coordinator.reset();
        notebook->main.runUntilIdle();
        static_cast<void>(store.clear());
        static_cast<void>(notebook->close());
        platform::Analytics::shared().setClient(std::make_shared<platform::DisabledAnalyticsClient>());
    }

    // A link to a share of the good document, registered with the fake.
    std::string link(Json extra = Json::object()) {
        sharing::DedoShareRoute route(Uuid::random(), {}, 2);
        // The key depends on how many links were made before. The first link gets bytes 0 to 31
        // and the second 1 to 32, so two links in one test never share a key.
        for (std::size_t i = 0; i < route.key.size(); ++i) route.key[i] = static_cast<std::uint8_t>(i + made);
        // The counter rises here, after the key was filled, so the first link has key offset 0 and
        // the file name share1. The blob stays on disk because the fake is given its path, while
        // the plaintext file is overwritten by each call.
        const auto blob = dir.path() / ("share" + std::to_string(++made));
        writeShareBlob(route, bytesOf(goodDocument()), blob, dir.path() / "plain");
        Json entry = {{"share_id", route.shareID.toLowerString()}, {"blob_file", blob.string()}};
        // Members in extra replace those above or add to them. For example, {"status", 410} makes
        // the fake answer this share's resolve request with that status.
        entry.update(extra);
        fake.addShare(entry);
        return route.url();
    }

    // The resolution advances only while the main loop runs, so checks made before this call see
    // it in flight and checks made after it see its result.
    void settle() {
        EXPECT_TRUE(notebook->main.runUntil([&] { return !coordinator->isResolvingShare(); }));
    }

    // Tests compare the whole list rather than look for one file, so a leftover from an earlier or
    // failed download also fails them.
    [[nodiscard]] std::vector<fs::path> staged() const {
        return filesBelow(notebook->accountRoot / "PendingDedoImports");
    }

    [[nodiscard]] std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const auto& tracked : analytics->events) names.emplace_back(platform::displayName(tracked.event));
        return names;
    }

    // Compares by URL, so a test can match the result directly with the address it passed in. An
    // empty result covers both no item and an item that does not load as a route.
    [[nodiscard]] std::optional<std::string> stored() const {
        const auto route = store.load();
        return route ? std::optional(route->url()) : std::nullopt;
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlasts the
    // notebook and blobs kept in it. The client follows the fake because its options come from it.
    rizi::testing::TempDir dir;
    rizi::testing::FakeServices fake;
    http::Client client{fake.clientOptions()};
    std::shared_ptr<rizi::testing::RecordingAnalytics> analytics =
        std::make_shared<rizi::testing::RecordingAnalytics>();
    std::unique_ptr<rizi::tools::ToolNotebook> notebook;
    // One item per test: the tests share the keyring daemon and may run at once.
    sharing::DedoPendingShareStore store{"com.varnel.zudovadudod.pending-share.test." + Uuid::random().toString(),
                                         "current"};
    std::unique_ptr<DedoSessionImportCoordinator> coordinator;
    std::string token;
    bool locked = false;
    int made = 0;
};

TEST_F(ShareImportCoordinatorTest, ALinkKeptBeforeSignInIsResolvedAfterItAndForgottenOnceConfirmed) {
    const auto address = link();
    // An empty optional means the link was accepted. A refusal would return the text to show, as
    // the last test in this file checks.
    EXPECT_EQ(coordinator->keepLinkUntilOpen(address), std::nullopt);
    EXPECT_EQ(stored(), address);
    EXPECT_FALSE(coordinator->isResolvingShare());
    EXPECT_TRUE(fake.log().empty()) << "nothing is resolved before the opening";

    coordinator->resumeAfterSignIn();
    // The flag is set before the loop has run, so callers can rely on it as soon as
    // resumeAfterSignIn returns.
    EXPECT_TRUE(coordinator->isResolvingShare());
    settle();
    ASSERT_TRUE(coordinator->pendingImport()) << coordinator->errorMessage().value_or("");
    EXPECT_EQ(coordinator->pendingImport()->preview.segmentCount, 1);
    // The staging folder holds exactly the file that the preview refers to.
    EXPECT_EQ(staged(), std::vector<fs::path>{coordinator->pendingImport()->stagedPath});
    EXPECT_EQ(stored(), address) << "kept until the import is confirmed or cancelled";
    // The sequence is strict: the import is previewed before the link counts as resolved, and no
    // failure event may appear in between.
    EXPECT_THAT(events(),
                ElementsAre("Session Share Link Opened", "Session Share Link Resolution Started",
                            "Session Share Link Decrypted", "Session Import Previewed", "Session Share Link Resolved"));

    // Confirming is what ends the link's life. Only after it are the keyring item and the staged
    // file both expected to be gone.
    notebook->finish(coordinator->confirmImport("account-7", notebook->context()));
    EXPECT_TRUE(coordinator->takeImportedSession());
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_THAT(staged(), IsEmpty());
}

TEST_F(ShareImportCoordinatorTest, AFailureThatMayPassKeepsTheLinkAndAnyOtherForgetsIt) {
    struct Case {
        int status;
        const char* text;
        const char* category;
        bool retry;
    };
    // The retry column also decides whether the link survives. A 503 may pass, so the link stays
    // stored and can be retried; 410 and 404 are final, so it is dropped at once.
    const Case cases[] = {
        {503, "Dedo couldn\u2019t open this shared session right now.", "server", true},
        {410, "This Dedo link has expired.", "expired", false},
        {404, "This Dedo link isn\u2019t available yet or no longer exists.", "unavailable", false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.status);
        const auto address = link({{"status", testCase.status}});
        coordinator->handleIncomingURL(address, true);
        settle();
        EXPECT_EQ(coordinator->errorMessage(), std::optional<std::string>(testCase.text));
        EXPECT_EQ(coordinator->canRetryShare(), testCase.retry);
        EXPECT_EQ(stored().has_value(), testCase.retry);
        // The failure has to be the last event recorded, since the list keeps growing across the
        // cases.
        const auto& failed = analytics->events.back();
        EXPECT_EQ(failed.event, AnalyticsEvent::sessionImportFailed);
        EXPECT_EQ(failed.properties.at("phase"), platform::AnalyticsValue(std::string("link_resolution")));
        EXPECT_EQ(failed.properties.at("error_category"), platform::AnalyticsValue(std::string(testCase.category)));
        // A written link ends with its key, as in "#v=2&k=" followed by 43 characters, so
        // everything after "k=" is the key text.
        const auto key = address.substr(address.find("k=") + 2);
        // Goes through the events of earlier cases too, and looks in every string property, so a
        // key leaking from any phase is caught. Values of other types are skipped.
        for (const auto& tracked : analytics->events) {
            for (const auto& [name, value] : tracked.properties) {
                if (const auto* text = std::get_if<std::string>(&value)) {
                    EXPECT_EQ(text->find(key), std::string::npos);
                }
            }
        }
        // Cancelling forgets the link that the 503 case kept, so each case starts with an empty
        // store.
        coordinator->cancelPendingImport();
        EXPECT_EQ(stored(), std::nullopt);
    }
    EXPECT_THAT(staged(), IsEmpty());
}

TEST_F(ShareImportCoordinatorTest, ALockUnderTheDownloadKeepsTheLinkForTheNextOpening) {
    locked = true;
    const auto address = link();
    coordinator->handleIncomingURL(address, true);
    settle();
    EXPECT_EQ(coordinator->errorMessage(), std::optional<std::string>("Unlock your data to continue."));
    EXPECT_TRUE(coordinator->canRetryShare());
    EXPECT_EQ(stored(), address);

    locked = false;
    // No address is passed this time. The coordinator has to take the link from the store, which
    // proves that the failed attempt left it usable.
    coordinator->resumeAfterSignIn();
    settle();
    EXPECT_TRUE(coordinator->pendingImport());
}

TEST_F(ShareImportCoordinatorTest, ALinkOpenedDuringAResolutionIsResolvedNext) {
    const auto first = link();
    const auto second = link();
    coordinator->handleIncomingURL(first, true);
    ASSERT_TRUE(coordinator->isResolvingShare());
    coordinator->handleIncomingURL(second, true);
    // The store holds one link, and the newer one replaces the older as soon as it arrives, even
    // though the first is still being resolved.
    EXPECT_EQ(stored(), second);
    // Waiting for the flag alone could stop after the first resolution, so the condition also
    // requires two resolved events.
    ASSERT_TRUE(notebook->main.runUntil([&] {
        return !coordinator->isResolvingShare() &&
               std::count_if(analytics->events.begin(), analytics->events.end(), [](const auto& tracked) {
                   return tracked.event == AnalyticsEvent::sessionShareLinkResolved;
               }) == 2;
    }));
    ASSERT_TRUE(coordinator->pendingImport());
    EXPECT_EQ(staged(), std::vector<fs::path>{coordinator->pendingImport()->stagedPath})
        << "the first link's staged file went when the second replaced it";
    EXPECT_EQ(stored(), second);
    coordinator->cancelPendingImport();
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_THAT(staged(), IsEmpty());
}

TEST_F(ShareImportCoordinatorTest, ALinkThatDoesNotReadIsRefusedAndNothingIsStored) {
    const std::string host(sharing::shareHost());
    // The first address has no valid identifier. The second is well formed but names version 3, so
    // it gets the update text although its key is also unreadable.
    const std::pair<std::string, std::string> cases[] = {
        {"https://" + host + "/s/nothing", "This Dedo link is invalid."},
        {"https://" + host + "/s/3f1c9a2e-8b4d-4e6f-9a1b-2c3d4e5f6a7b#v=3&k=x",
         "Update Dedo to open this shared session."},
    };
    for (const auto& [address, text] : cases) {
        coordinator->handleIncomingURL(address, true);
        EXPECT_EQ(coordinator->errorMessage(), std::optional<std::string>(text));
        // The phase differs from the link_resolution of a backend failure. The refusal happens
        // during the call itself, so no settle() is needed.
        EXPECT_EQ(analytics->events.back().properties.at("phase"),
                  platform::AnalyticsValue(std::string("link_validation")));
        EXPECT_EQ(stored(), std::nullopt);
    }
    EXPECT_EQ(coordinator->keepLinkUntilOpen("https://" + host + "/s/nothing"),
              std::optional<std::string>("This Dedo link is invalid."));
}

}  // namespace
}  // namespace rizi::app
