/*
 * Exercises analytics at three levels: the shared facade that checks events and adds common
 * properties, the factory that picks a live or a disabled client, and the client that batches
 * events and posts them. The facade tests put a recording client into the process-wide instance
 * and read back what reached it. The batching test moves time with a fake clock and runs work on a
 * manual executor against a scripted service, so no real minute passes.
 */
#include "platform/analytics.hpp"

#include <gtest/gtest.h>

#include "platform/product_analytics_client.hpp"
#include "support/fake_services.hpp"
#include "support/recording_analytics.hpp"

namespace rizi::platform {
namespace {

using RecordingClient = rizi::testing::RecordingAnalytics;

class AnalyticsFacadeTest : public ::testing::Test {
public:
    // The default member initializer of client runs before this body, although it is declared
    // further down, so the recorder already exists here.
    AnalyticsFacadeTest() { Analytics::shared().setClient(client); }
    // The shared instance outlives each fixture. Without this swap it would keep this test's
    // recorder and later tests in the process would write to it.
    ~AnalyticsFacadeTest() override { Analytics::shared().setClient(std::make_shared<DisabledAnalyticsClient>()); }
    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
};

TEST_F(AnalyticsFacadeTest, UnsafePropertyNamesRefuseTheWholeEvent) {
    auto& analytics = Analytics::shared();
    // The list mixes case, a leading $ and words joined by underscores, so an exact match on
    // lower-case names would not be enough. Each event also carries a harmless session_id: an
    // empty recorder therefore shows that one bad name drops the whole event, not just that
    // property.
    for (const char* name :
         {"Title", "email", "$EMAIL", "summary_text", "note_Content", "audio_filename", "refresh_token"}) {
        analytics.track(AnalyticsEvent::sessionOpened, "clients",
                        {{"session_id", std::string("S")}, {name, std::string("x")}});
    }
    EXPECT_TRUE(client->events.empty());

    analytics.track(AnalyticsEvent::sessionOpened, "clients",
                    {{"session_id", std::string("S")}, {"screen", std::string("mine")}});
    ASSERT_EQ(client->events.size(), 1U);
    const auto& properties = client->events[0].properties;
    EXPECT_EQ(properties.at("screen"), AnalyticsValue(std::string("mine"))) << "the event's own value wins";
    EXPECT_EQ(properties.at("platform"), AnalyticsValue(std::string("linux")));
    EXPECT_EQ(properties.at("environment"), AnalyticsValue(std::string("production")));
    EXPECT_EQ(properties.at("app_version"), AnalyticsValue(AppInfo::version()));
    EXPECT_EQ(properties.at("build_number"), AnalyticsValue(AppInfo::build()));
    EXPECT_EQ(properties.at("session_id"), AnalyticsValue(std::string("S")));
}

TEST_F(AnalyticsFacadeTest, ASignInIdentifiesAndNamesItsProvider) {
    const std::string userID = "8d3f2a61-4c7e-4b1a-9f0e-2a6c5d7e9b14";
    // No provider is passed, yet the event must say google, so the missing value has a default.
    // The true flag selects the restored-session event.
    Analytics::shared().trackSignIn(userID, std::nullopt, true);
    EXPECT_EQ(client->identified, std::vector<std::string>{userID});
    ASSERT_EQ(client->events.size(), 1U);
    EXPECT_EQ(client->events[0].event, AnalyticsEvent::authenticatedSessionRestored);
    EXPECT_EQ(client->events[0].properties.at("provider"), AnalyticsValue(std::string("google")));
    EXPECT_EQ(client->events[0].properties.at("screen"), AnalyticsValue(std::string("authentication")));
    EXPECT_EQ(displayName(AnalyticsEvent::appChatRetryRequested), "App Chat Retry Requested");
}

TEST(AnalyticsClientChoiceTest, OnlyAUsableTokenEnablesTheService) {
    ManualExecutor main;
    FakeClock clock;
    auto transport = std::make_shared<http::Client>();
    // An empty optional leaves the key out altogether, which is a different case from a key whose
    // text is blank.
    const auto choose = [&](std::optional<InfoValue> token) {
        InfoDictionary info;
        if (token) info.emplace(kAnalyticsTokenKey, *token);
        return makeAnalyticsClient(info, transport, clock, main);
    };
    const auto disabled = [](const std::shared_ptr<AnalyticsClient>& client) {
        return dynamic_cast<DisabledAnalyticsClient*>(client.get()) != nullptr;
    };
    EXPECT_TRUE(disabled(choose(std::nullopt)));
    EXPECT_TRUE(disabled(choose(InfoValue(std::string(" \n")))));
    // A build variable that was never expanded arrives as this literal text. It is neither blank
    // nor a number, so it needs its own check.
    EXPECT_TRUE(disabled(choose(InfoValue(std::string("$(RIZI_ANALYTICS_TOKEN)")))));
    EXPECT_TRUE(disabled(choose(InfoValue(std::int64_t{42})))) << "a token that is not text";
    EXPECT_FALSE(disabled(choose(InfoValue(std::string("0123456789abcdef")))));
    // Nothing is asserted on these calls; the disabled client only has to accept them without
    // throwing.
    auto off = std::make_shared<DisabledAnalyticsClient>();
    off->identify("x");
    off->reset();
}

TEST(ProductAnalyticsClientTest, EventsGoInOneBatchEveryMinuteWithoutTheCallersAddress) {
    ManualExecutor main;
    FakeClock clock;
    clock.drive(main);
    rizi::testing::FakeServices fake;
    auto client = ProductAnalyticsClient::make({.token = "project-token",
                                                .endpoint = "https://api.mixpanel.com",
                                                .transport = std::make_shared<http::Client>(fake.clientOptions()),
                                                .clock = &clock,
                                                .main = &main});
    client->track(AnalyticsEvent::signInStarted, {{"provider", std::string("google")}});
    client->identify("user-1");
    client->track(AnalyticsEvent::signInCompleted, {{"count", std::int64_t{3}}, {"when", Date::fromUnixSeconds(0)}});
    // Runs the pending work without moving the clock, so a send triggered by track or identify
    // itself would show up in the log.
    main.runUntilIdle();
    EXPECT_TRUE(fake.log().empty()) << "nothing before the minute is up";

    // The service is away for one flush: the batch waits for the next.
    fake.script({.method = "POST", .path = "/track", .status = 503});
    clock.advance(kAnalyticsFlushInterval);
    // Two events still queued with no request in flight means the 503 has been handled and the
    // batch was kept.
    EXPECT_TRUE(main.runUntil([&] { return client->queuedCount() == 2 && !client->isSending(); }));
    // The reset comes while the failed batch is still waiting. The second event must keep user-1
    // all the same, so the identity is fixed when an event is tracked, not when it is sent.
    client->reset();
    client->track(AnalyticsEvent::signOutCompleted, {});
    clock.advance(kAnalyticsFlushInterval);
    EXPECT_TRUE(main.runUntil([&] { return client->queuedCount() == 0 && !client->isSending(); }));

    const auto log = fake.log();
    // The first entry is the refused request and the second the retry. The retry holds 2 kept
    // events plus the 1 tracked after the reset, in the order they were tracked.
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[1]["path"], "/track");
    EXPECT_EQ(log[1]["query"]["ip"], "0");
    const auto batch = json::parse(log[1]["body"].get<std::string>()).value();
    ASSERT_EQ(batch.size(), 3U);
    EXPECT_EQ(batch[0]["event"], "Sign In Started");
    EXPECT_EQ(batch[0]["properties"]["token"], "project-token");
    EXPECT_EQ(batch[0]["properties"]["provider"], "google");
    EXPECT_EQ(batch[1]["properties"]["distinct_id"], "user-1");
    EXPECT_EQ(batch[1]["properties"]["count"], 3);
    EXPECT_EQ(batch[1]["properties"]["when"], "1970-01-01T00:00:00Z");
    EXPECT_NE(batch[2]["properties"]["distinct_id"], "user-1") << "reset forgets the user";
    // The first event was tracked before identify and the last after reset. Their ids must differ,
    // so reset makes a new anonymous id instead of going back to the earlier one.
    EXPECT_NE(batch[0]["properties"]["distinct_id"], batch[2]["properties"]["distinct_id"]);
}

}  // namespace
}  // namespace rizi::platform
