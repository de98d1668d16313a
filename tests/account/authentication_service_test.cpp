/*
 * Takes the account service through sign-in, refresh, legal agreement, sign-out and erasure
 * against fake servers, and checks three things: what the service reports, what the session store
 * holds and which requests were sent. Operations are coroutines spawned on a manual executor, and
 * a test has to run that executor until the handle is done or the awaited state is reached. Time
 * comes from a fake clock that the tests move by hand. A scripted answer replaces the fake
 * server's own for one request, so a failure followed by the same call again shows the recovery.
 * The account deletion service is also tested alone at the end, without the shared fixture.
 */
#include "account/authentication_service.hpp"

#include <gtest/gtest.h>

#include "sign_in_fixture.hpp"

#include "app/signed_in_account.hpp"
#include "base/url.hpp"
#include "platform/analytics.hpp"
#include "support/fake_services.hpp"
#include "support/recording_analytics.hpp"

namespace rizi::account {
namespace {

using rizi::testing::RecordingAnalytics;
using rizi::testing::ScriptedAnswer;

using testing::RecordingPresenter;

// The order of the members matters: service comes last because makeService, its initialiser, uses
// the store, the sign-in service, the client, the clock and the executor, which must exist by
// then.
class AuthenticationServiceTest : public ::testing::Test {
public:
    // Runs after the member initialisers, so the service already exists, but it is not started: a
    // test calls start() itself when it needs it. By default neither document has to be agreed to,
    // so a plain sign-in goes straight through.
    AuthenticationServiceTest() {
        clock.drive(main);
        platform::Analytics::shared().setClient(analytics);
        fake.setState({{"terms_of_use_required", false}, {"privacy_policy_required", false}});
    }
    ~AuthenticationServiceTest() override {
        // The service goes first and the executor is drained while the fakes are still alive, so
        // work it left behind can finish. The analytics object is shared by the whole process and
        // outlives the fixture, so it must not keep this test's recorder.
        service.reset();
        main.runUntilIdle();
        platform::Analytics::shared().setClient(std::make_shared<platform::DisabledAnalyticsClient>());
    }
    // Uses the fixture's store, so a second service made after the first is gone finds the session
    // that one left.
    std::unique_ptr<AuthenticationService> makeService() {
        return std::make_unique<AuthenticationService>(
            testing::serviceDependencies(store, cognito, client, clock, main));
    }
    // Runs the executor until the task is done and returns its result. It uses EXPECT_TRUE because
    // the ASSERT macros cannot be used in a function that returns a value.
    template <class T>
    T finish(const TaskHandle<T>& handle) {
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }
    // A sign-in with Google through the browser, as the person would do it.
    Result<void, SignInError> signIn() {
        // Tests sign in more than once, so a new page is recognised by the count going up, not by
        // the list being non-empty.
        const auto before = presenter.opened.size();
        auto handle = spawn(main, service->signInWithProvider(FederatedProvider::google));
        // The second condition ends the wait for a sign-in that finishes without opening the
        // browser.
        EXPECT_TRUE(main.runUntil([&] { return presenter.opened.size() > before || handle.isDone(); }));
        if (!handle.isDone()) {
            // Plays the browser's part: the fake follows the address opened last, and the redirect
            // it yields is handed to the waiting sign-in.
            EXPECT_TRUE(cognito->handleRedirect(fake.followAuthorize(presenter.opened.back())));
        }
        return finish(handle);
    }
    // Counts logged requests with this path whose body contains the grant text. The default empty
    // text is found in every body, so without a grant all requests to the path count.
    std::size_t requestsTo(const std::string& path, const std::string& grant = "") {
        std::size_t count = 0;
        for (const auto& entry : fake.log()) {
            if (entry["path"] == path && entry["body"].get<std::string>().find(grant) != std::string::npos) ++count;
        }
        return count;
    }
    // Moves the clock on by 3301 s, which leaves 299 s of an hour.
    void expireSoon() { clock.advance(seconds(3600 - 299)); }

    ManualExecutor main;
    FakeClock clock;
    rizi::testing::FakeServices fake;
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<InMemoryAuthSessionStore> store = std::make_shared<InMemoryAuthSessionStore>();
    std::shared_ptr<http::Client> client = std::make_shared<http::Client>(fake.clientOptions());
    RecordingPresenter presenter;
    std::shared_ptr<CognitoSignInService> cognito = std::make_shared<CognitoSignInService>(
        [] { return CognitoConfiguration::standard(); }, client, clock, main, presenter);
    std::unique_ptr<AuthenticationService> service = makeService();
};

TEST_F(AuthenticationServiceTest, ASignInIsAdoptedStoredAndKeptFresh) {
    service->start();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(service->isAuthenticated());
    EXPECT_EQ(service->currentUser()->email, "clinician@example.test");
    EXPECT_FALSE(service->isLoading());
    const auto stored = store->load().value();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->user, *service->currentUser());
    // The token is still fresh here, so the lookup returns the stored one unchanged.
    const auto first = finish(spawn(main, service->validAccessToken())).value();
    EXPECT_EQ(first, stored->accessToken);

    // 299 s before expiry the token is renewed, once for ten askers at the same time.
    expireSoon();
    std::vector<TaskHandle<Result<std::string, SignInError>>> lookups;
    // All ten are spawned before the executor runs again, so they overlap and have to share one
    // renewal.
    for (int index = 0; index < 10; ++index) lookups.push_back(spawn(main, service->validAccessToken()));
    for (const auto& lookup : lookups) {
        const auto token = finish(lookup);
        ASSERT_TRUE(token) << describe(token.error());
        // The loop finishes the front lookup first, so its value is there to compare with from the
        // first round on.
        EXPECT_EQ(*token, lookups.front().value().value());
        EXPECT_NE(*token, first);
    }
    // Counts every renewal sent, whoever asked for it, so one from the service's own loop would
    // show up here too.
    EXPECT_EQ(requestsTo("/oauth2/token", "grant_type=refresh_token"), 1U);
    EXPECT_EQ(store->load().value()->accessToken, lookups.front().value().value());
}

TEST_F(AuthenticationServiceTest, ARefreshWhoseAskerStoppedWaitingStillEndsAndTheNextOneRuns) {
    service->start();
    ASSERT_TRUE(signIn());
    const auto before = store->load().value()->accessToken;
    // The executor runs before the cancel, so the renewal gets started first; cancelling earlier
    // would test a task that never ran.
    auto asker = spawn(main, service->refreshSession());
    main.runUntilIdle();
    asker.cancel();  // the loop or a screen that started it went away
    // The asker's handle is given up, so a changed token in the store is what shows that the
    // renewal went on to its end.
    ASSERT_TRUE(main.runUntil([&] { return store->load().value()->accessToken != before; }));
    // Lets the steps after the store was written run too, before the restoring flag is checked.
    main.runUntilIdle();
    EXPECT_FALSE(service->isRestoringSession());

    const auto renewed = finish(spawn(main, service->refreshSession()));
    ASSERT_TRUE(renewed) << describe(renewed.error());
    EXPECT_EQ(requestsTo("/oauth2/token", "grant_type=refresh_token"), 2U)
        << "a refresh of its own, not the old answer";
}

TEST_F(AuthenticationServiceTest, ARejectedRefreshTokenSignsOut) {
    service->start();
    ASSERT_TRUE(signIn());
    // Answers a single token request. It is set after the sign-in, which would otherwise use it
    // up.
    fake.script({.method = "POST", .path = "/oauth2/token", .status = 400, .body = R"({"error":"invalid_grant"})"});
    expireSoon();  // the loop or the lookup, whichever asks first, hears the refusal
    const auto token = spawn(main, service->validAccessToken());
    // Waits for both, because the lookup's answer and the sign-out need not come in the same step.
    EXPECT_TRUE(main.runUntil([&] { return token.isDone() && !service->isAuthenticated(); }));
    ASSERT_FALSE(token.value());
    EXPECT_FALSE(service->currentUser());
    EXPECT_FALSE(store->load().value()) << "the stored copy is gone";
    // Signed out, a lookup fails with the plain request to log in, not with the server's refusal.
    const auto after = finish(spawn(main, service->validAccessToken()));
    ASSERT_FALSE(after);
    EXPECT_EQ(describe(after.error()), "You are not authenticated. Please log in.");
}

TEST_F(AuthenticationServiceTest, ARestoredSessionIsPublishedOnlyOnceARefreshConfirmedIt) {
    service->start();
    ASSERT_TRUE(signIn());
    // Ends the first service without signing out, so its session stays in the store as after
    // closing the program. The log is cleared to let the count below cover only the second
    // service.
    service.reset();
    main.runUntilIdle();
    fake.resetLog();

    // The network is down for the first pass; the loop signs the person in by itself later.
    fake.script({.method = "POST", .path = "/oauth2/token", .status = 503});
    service = makeService();
    bool sawRestoring = false;
    // Connected before start(), so the first notice is not missed. The flag is only ever raised,
    // so a later notice with restoring over does not undo it.
    auto watching = service->changed.connect([&] { sawRestoring |= service->isRestoringSession(); });
    service->start();
    EXPECT_FALSE(service->currentUser()) << "not published before the refresh";
    // The first pass is over when one token request is logged and the restoring flag is down; each
    // alone could hold at another moment.
    main.runUntil([&] { return !service->isRestoringSession() && requestsTo("/oauth2/token") == 1; });
    EXPECT_TRUE(sawRestoring);
    EXPECT_FALSE(service->currentUser());
    EXPECT_FALSE(service->isRestoringSession());
    EXPECT_TRUE(store->load().value()) << "a network failure clears nothing";

    // The 503 has been used up, so the refresh after one loop interval gets the fake's normal
    // answer and the session is published.
    clock.advance(kRefreshLoopInterval);
    EXPECT_TRUE(main.runUntil([&] { return service->isAuthenticated(); }));
    EXPECT_EQ(service->currentUser()->id, "8d3f2a61-4c7e-4b1a-9f0e-2a6c5d7e9b14");
}

TEST_F(AuthenticationServiceTest, TheAgreementHoldsTheSessionUntilItIsAccepted) {
    // Replaces the state set by the fixture, so the terms still have to be accepted after the
    // browser part has succeeded.
    fake.setState({{"terms_of_use_required", true}, {"privacy_policy_required", false}});
    service->start();
    const auto waiting = signIn();
    ASSERT_FALSE(waiting);
    EXPECT_EQ(describe(waiting.error()),
              "Please review and agree to the Terms of Service and Privacy Policy before continuing.");
    EXPECT_FALSE(service->isAuthenticated());
    // The first value stands for the terms, the second for the privacy policy.
    EXPECT_EQ(service->pendingLegalAgreementRequirements(), (LegalAgreementRequirements{true, false}));
    EXPECT_FALSE(store->load().value()) << "nothing adopted yet";

    // A reply that does not confirm both documents keeps the session waiting.
    fake.script({.method = "POST", .path = "/auth/legal/accept", .body = R"({"terms_of_use_required":false})"});
    const auto unconfirmed = finish(spawn(main, service->acceptLegalAgreements()));
    ASSERT_FALSE(unconfirmed);
    EXPECT_EQ(describe(unconfirmed.error()), "We couldn\u2019t record your agreement. Please try again.");
    // Status 201 with an empty object does not count as a confirmation either.
    fake.script({.method = "POST", .path = "/auth/legal/accept", .status = 201, .body = "{}"});
    EXPECT_FALSE(finish(spawn(main, service->acceptLegalAgreements())));
    // The waiting session has survived two failed attempts, which is what lets the third succeed
    // without a new sign-in.
    EXPECT_TRUE(service->pendingLegalAgreementRequirements());

    // Nothing is scripted now, so the fake's own reply confirms both documents and the session is
    // adopted and stored.
    ASSERT_TRUE(finish(spawn(main, service->acceptLegalAgreements())));
    EXPECT_TRUE(service->isAuthenticated());
    EXPECT_FALSE(service->pendingLegalAgreementRequirements());
    EXPECT_TRUE(store->load().value());
    // Covers every request under this path, whichever call sent it. The size of 3 proves that
    // nothing besides the three listed fields is sent.
    for (const auto& entry : fake.log()) {
        if (entry["path"].get<std::string>().starts_with("/auth/legal/")) {
            const auto body = json::parse(entry["body"].get<std::string>()).value();
            EXPECT_EQ(body.size(), 3U);
            EXPECT_EQ(body["terms_version"], "2026-10-08");
            EXPECT_EQ(body["privacy_version"], "2026-10-08");
            EXPECT_EQ(body["app_version"], "1.0");
        }
    }
}

TEST_F(AuthenticationServiceTest, StatusRepliesRequireWhatTheyDoNotClearlyWaive) {
    struct Case {
        const char* body;
        LegalAgreementRequirements requirements;
    };
    // A missing key leaves its document required, and so does the string "false" or the number 1.
    // The boolean false and the number 0 waive it.
    const Case cases[] = {
        {"{}", {true, true}},
        {R"({"terms_of_use_required":false})", {false, true}},
        {R"({"terms_of_use_required":false,"privacy_policy_required":"false"})", {false, true}},
        {R"({"terms_of_use_required":0,"privacy_policy_required":1})", {false, true}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.body);
        fake.script({.method = "POST", .path = "/auth/legal/status", .body = testCase.body});
        // Each case leaves at least one document required, so no sign-in here completes. The same
        // service is used throughout, and each sign-in replaces the session left waiting by the
        // one before.
        ASSERT_FALSE(signIn());
        EXPECT_EQ(service->pendingLegalAgreementRequirements(), testCase.requirements);
    }
    // The first case sent the same body and got both documents required; with status 201 the reply
    // is an error instead, and no session is left waiting.
    fake.script({.method = "POST", .path = "/auth/legal/status", .status = 201, .body = "{}"});
    const auto created = signIn();
    ASSERT_FALSE(created);
    EXPECT_EQ(describe(created.error()), "We couldn\u2019t record your agreement. Please try again.");
    EXPECT_FALSE(service->pendingLegalAgreementRequirements()) << "a new sign-in drops the waiting session";
}

TEST_F(AuthenticationServiceTest, SignOutIsLocalFirstAndReportsOnlyTheRevoke) {
    service->start();
    ASSERT_TRUE(signIn());
    // Makes only the revoke fail, so the checks below can tell the local sign-out from the
    // server's part.
    fake.script({.method = "POST", .path = "/oauth2/revoke", .status = 500});
    const auto signedOut = finish(spawn(main, service->signOut()));
    ASSERT_FALSE(signedOut) << "the revoke's failure is reported";
    EXPECT_FALSE(service->isAuthenticated());
    EXPECT_FALSE(service->isLoading());
    EXPECT_FALSE(store->load().value());
    // The event is recorded although the revoke failed, because the person is signed out on this
    // device either way.
    EXPECT_EQ(analytics->events.back().event, platform::AnalyticsEvent::signOutCompleted);
    EXPECT_EQ(analytics->resets, 1);

    // Nothing stored: nothing sent.
    fake.resetLog();
    // Succeeds without a session, and the analytics identity is reset again, which brings the
    // count to 2.
    EXPECT_TRUE(finish(spawn(main, service->signOut())));
    EXPECT_TRUE(fake.log().empty());
    EXPECT_EQ(analytics->resets, 2);

    // Only a session waiting for the agreement: that one is revoked.
    fake.setState({{"terms_of_use_required", true}});
    ASSERT_FALSE(signIn());
    fake.resetLog();
    // This session was never adopted or stored, yet its token is revoked and the pending
    // requirements disappear.
    EXPECT_TRUE(finish(spawn(main, service->signOut())));
    EXPECT_EQ(requestsTo("/oauth2/revoke"), 1U);
    EXPECT_FALSE(service->pendingLegalAgreementRequirements());
}

TEST_F(AuthenticationServiceTest, EraseClearsOnlyAfterTheServerDeletedTheAccount) {
    service->start();
    ASSERT_TRUE(signIn());
    // The body holds two texts on purpose: the check below shows that "reason" wins over the
    // nested message.
    fake.script({.method = "POST",
                 .path = "/auth/delete-account",
                 .status = 500,
                 .body = R"({"reason":"Deletion is paused","error":{"message":"other"}})"});
    const auto refused = finish(spawn(main, service->eraseAccount(service->accountDeletionService())));
    ASSERT_FALSE(refused);
    EXPECT_EQ(describe(refused.error()), "Deletion is paused");
    // A refused erasure must leave session and stored copy in place, so that the person can try
    // again.
    EXPECT_TRUE(service->isAuthenticated());
    EXPECT_TRUE(store->load().value());

    fake.resetLog();
    ASSERT_TRUE(finish(spawn(main, service->eraseAccount(service->accountDeletionService()))));
    EXPECT_FALSE(service->isAuthenticated());
    EXPECT_FALSE(store->load().value());
    EXPECT_EQ(requestsTo("/oauth2/revoke"), 0U) << "an erase sends no revoke";
    ASSERT_EQ(requestsTo("/auth/delete-account"), 1U);
    // The log was just cleared and the token is still fresh, so no renewal comes first and entry 0
    // is the deletion itself.
    const auto request = fake.log()[0];
    EXPECT_EQ(request["body"], "{}");
    EXPECT_FALSE(request["headers"].contains("apikey"));

    // With the session gone there is no token to send, so the deletion service passes on the
    // service's own refusal.
    const auto afterwards = finish(spawn(main, service->accountDeletionService()->deleteAccount()));
    ASSERT_FALSE(afterwards);
    EXPECT_EQ(describe(afterwards.error()), "You are not authenticated. Please log in.");
}

TEST_F(AuthenticationServiceTest, TheWorkspaceSeesTheSignedInAccountThroughItsView) {
    app::AuthenticationAccount view(*service);
    // Connected before start() and sign-in. Only "more than none" is checked below, because the
    // number of notices is not part of the contract.
    int notices = 0;
    auto watching = view.changed().connect([&] { ++notices; });
    service->start();
    ASSERT_TRUE(signIn());
    EXPECT_TRUE(view.isAuthenticated());
    EXPECT_EQ(view.currentUserID(), std::optional<std::string>("8d3f2a61-4c7e-4b1a-9f0e-2a6c5d7e9b14"));
    EXPECT_GT(notices, 0);
    const auto token = finish(spawn(main, view.validAccessToken()));
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, store->load().value()->accessToken);

    fake.script({.method = "POST", .path = "/oauth2/revoke", .status = 500});
    const auto signedOut = finish(spawn(main, view.signOut()));
    ASSERT_FALSE(signedOut);
    // The view's errors are compared as plain text, without the describe() that the service's own
    // errors need.
    EXPECT_EQ(signedOut.error(), "AWS could not complete sign-in. Please try again.") << "the revoke's sentence";
    EXPECT_FALSE(view.isAuthenticated()) << "signed out here all the same";
    EXPECT_EQ(finish(spawn(main, view.validAccessToken())).error(), "You are not authenticated. Please log in.");
}

// These calls are refused without start() and without a session. The loading flag is checked after
// the last two, since a refusal that left it set would keep the interface waiting.
TEST_F(AuthenticationServiceTest, TheOlderEntryPointsRefuseInThisMode) {
    const auto email = finish(spawn(main, service->signInWithEmail("a@b.test", "pw")));
    ASSERT_FALSE(email);
    EXPECT_EQ(describe(email.error()), "Please continue with Google or Apple.");
    const auto idToken = finish(spawn(main, service->signInWithIDToken({})));
    ASSERT_FALSE(idToken);
    EXPECT_EQ(describe(idToken.error()), "Please use AWS sign-in with Google or Apple.");
    const auto legacy = finish(spawn(main, service->legacyAccessToken()));
    ASSERT_FALSE(legacy);
    EXPECT_EQ(describe(legacy.error()), "This cloud feature is awaiting the AWS backend migration.");
    const auto nothingWaiting = finish(spawn(main, service->acceptLegalAgreements()));
    ASSERT_FALSE(nothingWaiting);
    EXPECT_FALSE(service->isLoading());
    // Spawned directly, not through signIn(), which always uses Google.
    const auto apple = finish(spawn(main, service->signInWithProvider(FederatedProvider::apple)));
    ASSERT_FALSE(apple);
    EXPECT_EQ(describe(apple.error()), "Apple sign-in is no longer available. Use Google to sign in.");
    EXPECT_FALSE(service->isLoading());
}

TEST(AccountDeletionServiceTest, AddressesAndRepliesThatDoNotHoldAreRefused) {
    ManualExecutor main;
    rizi::testing::FakeServices fake;
    auto client = std::make_shared<http::Client>(fake.clientOptions());
    const std::string origin = accountGatewayOrigin();
    // Shared by all services made below, so it shows whether any of them asked for a token.
    int tokensAsked = 0;
    // The provider refers to the local counter, so a service made here must not outlive this test.
    const auto make = [&](std::string base, RemoteAccountDeletionService::Backend backend) {
        return RemoteAccountDeletionService({.tokenProvider = [&]() -> Task<Result<std::string, SignInError>> {
                                                 ++tokensAsked;
                                                 co_return std::string("token");
                                             },
                                             .transport = client,
                                             .baseURL = std::move(base),
                                             .backend = backend,
                                             .gatewayOrigin = origin,
                                             .anonKey = "anon"});
    };
    // Takes the service by value, which keeps it alive in the parameter until its coroutine is
    // done. Success gives an empty string, a failure its sentence.
    const auto run = [&](RemoteAccountDeletionService service) {
        auto handle = spawn(main, service.deleteAccount());
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        const auto& result = handle.value();
        return result ? std::string() : describe(result.error());
    };
    using Backend = RemoteAccountDeletionService::Backend;
    for (const auto& base : {"http" + origin.substr(5), origin + "?a=1", origin + "#x", origin + "/",
                             "https://user@" + origin.substr(8)}) {
        EXPECT_EQ(run(make(base, Backend::cognito)), "The account deletion URL is invalid.") << base;
    }
    EXPECT_EQ(tokensAsked, 0) << "a bad address asks for no token";

    const std::string unexpected = "The account deletion API returned an unexpected response.";
    // A good status is not enough: a 200 with success false or an empty body is refused, as is a
    // 202. For an error status the server's own text is used, and a general sentence where the
    // body is not JSON.
    const std::pair<ScriptedAnswer, std::string> replies[] = {
        {{.status = 200, .body = R"({"success":false})"}, unexpected},
        {{.status = 200, .body = ""}, unexpected},
        {{.status = 202, .body = "{}"}, unexpected},
        {{.status = 403, .body = R"({"error":{"message":"Forbidden here"}})"}, "Forbidden here"},
        {{.status = 500, .body = R"({"reason":""})"}, ""},
        {{.status = 502, .body = "<html>"}, "The account deletion API returned an error."},
    };
    // Copied, not referenced, because method and path are filled in here while the table is
    // constant.
    for (auto [answer, text] : replies) {
        answer.method = "POST";
        answer.path = "/auth/delete-account";
        fake.script(answer);
        EXPECT_EQ(run(make(origin, Backend::cognito)), text) << answer.body;
    }

    fake.script({.method = "POST", .path = "/functions/v1/delete-account", .body = R"({"success":true})"});
    // This backend has its own address and path, so a base other than the gateway origin is
    // accepted for it.
    EXPECT_EQ(run(make("https://services.rizi.test/functions/v1", Backend::legacySupabase)), "");
    EXPECT_EQ(fake.log().back()["headers"]["apikey"], "anon") << "the older backend gets its key";
}

}  // namespace
}  // namespace rizi::account
