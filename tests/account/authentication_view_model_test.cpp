/*
 * Drives the sign-in screen's model through Google, email and legal-agreement steps against fake
 * services and checks the message, activity and analytics events they leave behind. Model, service
 * and provider share one manual executor, so a test can stop a step midway: it spawns the step,
 * waits for the page to open, hands back a redirect or a cancel, and waits for the end. Analytics
 * go through a shared object that the fixture sets and later replaces. Email addresses are checked
 * in a table of their own, without the fixture.
 */
#include "account/authentication_view_model.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "sign_in_fixture.hpp"

#include "platform/analytics.hpp"
#include "support/fake_services.hpp"
#include "support/recording_analytics.hpp"

namespace rizi::account {
namespace {

using rizi::testing::RecordingAnalytics;
using rizi::testing::ScriptedAnswer;
using rizi::testing::TrackedEvent;
using testing::RecordingPresenter;
using Activity = AuthSignInActivity;

// A missing key reads as an empty string, so the caller's comparison fails in the ordinary way. A
// property that holds another type than a string makes std::get throw.
std::string text(const platform::AnalyticsProperties& properties, const std::string& key) {
    const auto found = properties.find(key);
    return found == properties.end() ? std::string() : std::get<std::string>(found->second);
}

// Google's tokens as the older mode's provider would hand them out, or its failure.
class ScriptedGoogleTokens final : public GoogleAuthTokenProviding {
public:
    // The count goes up before the failure is looked at, so failed and cancelled requests are
    // counted too. The failure is read on each call, which lets a test change it between two runs.
    Task<Result<GoogleAuthTokens, GoogleSignInError>> signIn() override {
        ++asked;
        if (failure) co_return fail(*failure);
        co_return GoogleAuthTokens{.rawNonce = std::nullopt, .idToken = "id", .accessToken = "access"};
    }
    std::optional<GoogleSignInError> failure;
    int asked = 0;
};

class AuthenticationViewModelTest : public ::testing::Test {
public:
    // The analytics client is set on a shared object that outlives the fixture, so the destructor
    // has to replace it. With both agreement flags false a Google sign-in goes straight through;
    // tests of the agreement set them again.
    AuthenticationViewModelTest() {
        clock.drive(main);
        platform::Analytics::shared().setClient(analytics);
        fake.setState({{"terms_of_use_required", false}, {"privacy_policy_required", false}});
    }
    // The model was built on a reference to the service, so it goes first. The executor then runs
    // what the two left queued while clock, client and provider still exist, and the shared
    // analytics stops pointing at this fixture's recorder.
    ~AuthenticationViewModelTest() override {
        model.reset();
        service.reset();
        main.runUntilIdle();
        platform::Analytics::shared().setClient(std::make_shared<platform::DisabledAnalyticsClient>());
    }
    // Each call gives the service an empty session store of its own, so no signed-in state passes
    // from one service to the next. The flag picks between the identity provider's page and the
    // older mode that takes Google tokens.
    std::unique_ptr<AuthenticationService> makeService(bool federated = true) {
        auto dependencies =
            testing::serviceDependencies(std::make_shared<InMemoryAuthSessionStore>(), cognito, client, clock, main);
        dependencies.usesFederatedSignIn = federated;
        return std::make_unique<AuthenticationService>(std::move(dependencies));
    }
    // ASSERT_TRUE leaves only this helper when a step hangs; the calling test still goes on to its
    // own checks.
    void finish(const TaskHandle<void>& handle) {
        ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    }
    // Starts the Google step and waits until the browser was asked to open the page (or the
    // step ended without it).
    TaskHandle<void> startGoogle() {
        // The list keeps the pages of earlier steps, so the wait compares with the count from
        // before: with one page already there, it ends at two.
        const auto before = presenter.opened.size();
        auto handle = spawn(main, model->signInWithGoogle());
        EXPECT_TRUE(main.runUntil([&] { return presenter.opened.size() > before || handle.isDone(); }));
        return handle;
    }
    // What the browser does with the page: the fake provider answers and hands the redirect back.
    void followPage() { EXPECT_TRUE(cognito->handleRedirect(fake.followAuthorize(presenter.opened.back()))); }
    // Runs a whole Google step. When no page opened, the step has already ended and followPage is
    // skipped, since it would read the last entry of a list that may be empty.
    void signInWithGoogle() {
        auto handle = startGoogle();
        if (!handle.isDone()) followPage();
        finish(handle);
    }
    [[nodiscard]] int eventsOf(platform::AnalyticsEvent event) const {
        return static_cast<int>(std::count_if(analytics->events.begin(), analytics->events.end(),
                                              [&](const TrackedEvent& tracked) { return tracked.event == event; }));
    }

    ManualExecutor main;
    FakeClock clock;
    rizi::testing::FakeServices fake;
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<http::Client> client = std::make_shared<http::Client>(fake.clientOptions());
    RecordingPresenter presenter;
    std::shared_ptr<CognitoSignInService> cognito = std::make_shared<CognitoSignInService>(
        [] { return CognitoConfiguration::standard(); }, client, clock, main, presenter);
    std::unique_ptr<AuthenticationService> service = makeService();
    std::unique_ptr<AuthenticationViewModel> model = std::make_unique<AuthenticationViewModel>(*service);
};

TEST_F(AuthenticationViewModelTest, AGoogleSignInIsOneStepAtATimeAndEndsWithAnEmptyForm) {
    // Both fields are filled so that the email request further down is held back by the running
    // step and not by an empty form, and so that their clearing on success can be seen.
    model->setEmail("clinician@example.test");
    model->setPassword("typed");
    auto first = startGoogle();
    ASSERT_FALSE(first.isDone());
    EXPECT_EQ(model->activeSignInActivity(), Activity::google);
    EXPECT_TRUE(service->isLoading());
    ASSERT_EQ(analytics->events.size(), 1U);
    EXPECT_EQ(analytics->events[0].event, platform::AnalyticsEvent::signInStarted);
    EXPECT_EQ(text(analytics->events[0].properties, "provider"), "google");

    // Any second request while the step runs changes nothing.
    for (auto second : {spawn(main, model->signInWithGoogle()), spawn(main, model->acceptLegalAgreements()),
                        spawn(main, model->signInWithEmail())}) {
        finish(second);
    }
    EXPECT_EQ(presenter.opened.size(), 1U);
    EXPECT_EQ(analytics->events.size(), 1U);
    EXPECT_EQ(model->activeSignInActivity(), Activity::google);

    followPage();
    finish(first);
    EXPECT_TRUE(service->isAuthenticated());
    EXPECT_EQ(model->activeSignInActivity(), Activity::none);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_FALSE(model->requiresLegalAgreement());
    EXPECT_EQ(model->email(), "");
    EXPECT_EQ(model->password(), "");
    EXPECT_EQ(eventsOf(platform::AnalyticsEvent::signInFailed), 0);
}

TEST_F(AuthenticationViewModelTest, ClosingTheProviderPageEndsTheStepSilently) {
    presenter.opens = false;
    signInWithGoogle();
    ASSERT_TRUE(model->errorMessage()) << "a failure first, so there is a message to clear";
    presenter.opens = true;
    // The failed step above has already been counted, so the cancelled one is checked against this
    // number and not against zero.
    const int failures = eventsOf(platform::AnalyticsEvent::signInFailed);

    auto handle = startGoogle();
    EXPECT_FALSE(model->errorMessage()) << "a new step clears the last message";
    // Stands for the person closing the page: the wait ends as a cancellation, which the model
    // drops without a message or a failure event.
    cognito->cancelSignIn();
    finish(handle);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(model->activeSignInActivity(), Activity::none);
    EXPECT_FALSE(service->isLoading());
    EXPECT_EQ(eventsOf(platform::AnalyticsEvent::signInFailed), failures);
}

TEST_F(AuthenticationViewModelTest, AFailedGoogleSignInShowsItsSentence) {
    const auto configuration = CognitoConfiguration::standard().value();
    struct Case {
        const char* name;
        std::function<void()> arrange;      // before the step
        std::function<std::string()> page;  // the redirect the browser hands back
        std::string sentence;
    };
    // Reads the last page when called, not when the table is built; at that point no page has been
    // opened.
    const auto followed = [&] { return fake.followAuthorize(presenter.opened.back()); };
    const Case cases[] = {
        {"the code is refused",
         [&] {
             fake.script(
                 {.method = "POST", .path = "/oauth2/token", .status = 400, .body = R"({"error":"invalid_grant"})"});
         },
         followed, "The sign-in could not be completed (invalid_grant)."},
        {"the user lookup fails", [&] { fake.script({.method = "GET", .path = "/oauth2/userInfo", .status = 500}); },
         followed, "AWS could not complete sign-in. Please try again."},
        {"the legal status fails",
         [&] { fake.script({.method = "POST", .path = "/auth/legal/status", .status = 500}); }, followed,
         "We couldn\u2019t record your agreement. Please try again."},
        {"the page reports an error", [] {},
         [&] {
             // The state is copied from the page just opened, because a redirect with another
             // state would not be accepted and the step would keep waiting.
             return configuration.redirectURL +
                    "?error=access_denied&state=" + testing::queryValue(presenter.opened.back(), "state");
         },
         "The sign-in page reported an error (access_denied)."},
        {"no browser opens", [&] { presenter.opens = false; }, nullptr, "The web browser could not be opened."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The last case turns this off; setting it each round keeps the cases independent of their
        // order.
        presenter.opens = true;
        testCase.arrange();
        auto handle = startGoogle();
        // The case in which no browser opens has an empty function here: its step ends by itself,
        // so there is no redirect to hand back.
        if (testCase.page) {
            EXPECT_TRUE(cognito->handleRedirect(testCase.page()));
        }
        finish(handle);
        EXPECT_EQ(model->errorMessage(), std::optional(testCase.sentence));
        EXPECT_EQ(model->activeSignInActivity(), Activity::none);
        EXPECT_FALSE(model->requiresLegalAgreement());
        EXPECT_FALSE(service->isAuthenticated());
        const auto& last = analytics->events.back();
        EXPECT_EQ(last.event, platform::AnalyticsEvent::signInFailed);
        EXPECT_EQ(text(last.properties, "provider"), "google");
        EXPECT_EQ(text(last.properties, "error_category"), "authentication");
    }
}

// With terms still open, the Google step ends without an error and without signing anyone in. The
// model keeps the agreement flag up until acceptLegalAgreements succeeds, and only then is the
// service authenticated.
TEST_F(AuthenticationViewModelTest, TheTermsRoadSignsInOnlyOnceTheyAreAccepted) {
    fake.setState({{"terms_of_use_required", true}, {"privacy_policy_required", true}});
    signInWithGoogle();
    EXPECT_TRUE(model->requiresLegalAgreement());
    EXPECT_EQ(model->activeSignInActivity(), Activity::none);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(eventsOf(platform::AnalyticsEvent::signInFailed), 0);
    EXPECT_FALSE(service->isAuthenticated());

    // A refused acceptance keeps the agreement up with its sentence.
    fake.script({.method = "POST", .path = "/auth/legal/accept", .status = 500});
    // The scripted 500 answers one request only, so this attempt fails and the repeat below gets
    // the fake's normal answer.
    finish(spawn(main, model->acceptLegalAgreements()));
    EXPECT_TRUE(model->requiresLegalAgreement());
    EXPECT_EQ(model->errorMessage(),
              std::optional<std::string>("We couldn\u2019t record your agreement. Please try again."));
    EXPECT_FALSE(service->isAuthenticated());

    auto accepting = spawn(main, model->acceptLegalAgreements());
    // Stops midway, while the acceptance is running, to see its activity and the cleared message;
    // finish then runs it to the end.
    ASSERT_TRUE(main.runUntil([&] { return model->activeSignInActivity() == Activity::legalAgreement; }));
    EXPECT_FALSE(model->errorMessage());
    finish(accepting);
    EXPECT_TRUE(service->isAuthenticated());
    EXPECT_FALSE(model->requiresLegalAgreement());
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(model->activeSignInActivity(), Activity::none);
}

TEST_F(AuthenticationViewModelTest, DecliningTheTermsLeavesThePersonSignedOut) {
    fake.setState({{"terms_of_use_required", true}});
    signInWithGoogle();
    ASSERT_TRUE(model->requiresLegalAgreement());
    model->setRequiresLegalAgreement(false);  // the sheet's Cancel
    main.runUntilIdle();
    EXPECT_FALSE(service->isAuthenticated());
    EXPECT_EQ(model->activeSignInActivity(), Activity::none);
    EXPECT_FALSE(model->errorMessage());

    // The next "Continue with Google" starts afresh and asks again.
    fake.resetLog();
    signInWithGoogle();
    EXPECT_TRUE(model->requiresLegalAgreement());
    // Resetting the fake's log leaves the presenter's list alone, so it holds one page from each
    // of the two sign-ins.
    EXPECT_EQ(presenter.opened.size(), 2U);
}

TEST_F(AuthenticationViewModelTest, TheScreenGoingAwayMidwayLeavesTheServiceIdle) {
    auto handle = startGoogle();
    ASSERT_TRUE(service->isLoading());
    // The step is cancelled before its model is destroyed. The handle and the service outlive the
    // model, so the test can still wait for the end and see that service and provider are both
    // free again.
    handle.cancel();
    model.reset();
    EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    EXPECT_FALSE(service->isLoading());
    EXPECT_FALSE(cognito->isSigningIn());
}

TEST(EmailAddressCheck, TheWholeTextMustBeAnAddress) {
    // The last label decides several cases: "o" is too short, "or" passes, "org1" fails on its
    // digit. Other labels are looser, so "example-" passes, but an empty one as in "a@.org" does
    // not. Spaces around the address are not trimmed.
    const std::pair<const char*, bool> cases[] = {
        {"clinician@example.org", true},
        {"CLINICIAN@EXAMPLE.ORG", true},
        {"a.b+c%d_e-f@mail.example.co", true},
        {"clinician@example.o", false},
        {"clinician@example.or", true},
        {" clinician@example.org", false},
        {"clinician@example.org ", false},
        {"clinician.example.org", false},
        {"clinician@example", false},
        {"", false},
        {"klinik\u00e9r@example.org", false},
        {"a@b@example.org", false},
        {"a@.org", false},
        {"a@b.c.d.example.org", true},
        {"a@example.org1", false},
        {"a@example-.org", true},
        {"@example.org", false},
        {"a@example.", false},
    };
    for (const auto& [address, valid] : cases) EXPECT_EQ(isValidEmailAddress(address), valid) << address;
    // The longest text the field takes, pasted whole, is checked and not a crash.
    EXPECT_TRUE(isValidEmailAddress(std::string(32767, 'a') + "@example.org"));
    // Both texts fail on their last label: one letter is too few and 65 are too many.
    EXPECT_FALSE(isValidEmailAddress("a@" + std::string(32767, 'b') + ".c"));
    EXPECT_FALSE(isValidEmailAddress("a@example." + std::string(65, 'o')));
}

TEST_F(AuthenticationViewModelTest, EmailSignInChecksItsFieldsFirst) {
    finish(spawn(main, model->signInWithEmail()));
    EXPECT_FALSE(model->errorMessage()) << "empty fields do nothing";
    model->setEmail("clinician@example.test");
    EXPECT_TRUE(model->isEmailSignInDisabled());
    finish(spawn(main, model->signInWithEmail()));
    EXPECT_FALSE(model->errorMessage()) << "an empty password does nothing";
    EXPECT_TRUE(analytics->events.empty());

    model->setEmail("clinician@example.t");
    model->setPassword("typed");
    // The button goes by whether both fields are filled, not by whether the address is valid. That
    // is checked when the step starts, and here the last label "t" is one letter short.
    EXPECT_FALSE(model->isEmailSignInDisabled());
    finish(spawn(main, model->signInWithEmail()));
    EXPECT_EQ(model->errorMessage(), std::optional<std::string>(kInvalidEmailText));
    EXPECT_TRUE(analytics->events.empty()) << "no event for an address that is not one";
    EXPECT_EQ(model->activeSignInActivity(), Activity::none);

    // This program signs in through the identity provider; the older path refuses.
    model->setEmail("clinician@example.test");
    finish(spawn(main, model->signInWithEmail()));
    EXPECT_EQ(model->errorMessage(), std::optional<std::string>("Please continue with Google or Apple."));
    // The attempts turned away above added no events, so started and failed both come from this
    // one.
    ASSERT_EQ(analytics->events.size(), 2U);
    EXPECT_EQ(analytics->events[0].event, platform::AnalyticsEvent::signInStarted);
    EXPECT_EQ(text(analytics->events[0].properties, "provider"), "email");
    EXPECT_EQ(analytics->events[1].event, platform::AnalyticsEvent::signInFailed);
    EXPECT_EQ(model->email(), "clinician@example.test") << "a failure keeps what was typed";
    EXPECT_EQ(model->activeSignInActivity(), Activity::none);
}

TEST_F(AuthenticationViewModelTest, TheOlderModeAsksGoogleForTokensFirst) {
    service = makeService(false);
    ScriptedGoogleTokens tokens;
    // Builds a fresh model for each provider, so a returned message comes from this run and not an
    // earlier one; nullopt means the step ended without any message.
    const auto run = [&](GoogleAuthTokenProviding* provider) {
        model = std::make_unique<AuthenticationViewModel>(*service, provider);
        finish(spawn(main, model->signInWithGoogle()));
        EXPECT_EQ(model->activeSignInActivity(), Activity::none);
        return model->errorMessage();
    };
    EXPECT_EQ(run(&tokens), std::optional<std::string>(
                                "Supabase is not configured. Set AppEnvironment.supabaseAnonKey before signing in."))
        << "the tokens go to the service, which refuses them here";
    tokens.failure = GoogleSignInError{GoogleSignInError::Kind::failed, "Google Sign-In failed (access_denied)."};
    EXPECT_EQ(run(&tokens), std::optional<std::string>("Google Sign-In failed (access_denied)."));
    tokens.failure = GoogleSignInError{GoogleSignInError::Kind::cancelled, {}};
    const int failures = eventsOf(platform::AnalyticsEvent::signInFailed);
    EXPECT_EQ(run(&tokens), std::nullopt);
    EXPECT_EQ(eventsOf(platform::AnalyticsEvent::signInFailed), failures) << "a cancel is no failure";
    EXPECT_EQ(run(nullptr), std::optional<std::string>("Unable to present Google Sign-In."));
    // The granted, failed and cancelled runs asked once each; the run with a null provider had
    // nobody to ask.
    EXPECT_EQ(tokens.asked, 3);
    EXPECT_TRUE(presenter.opened.empty()) << "the identity provider is not asked in this mode";
}

}  // namespace
}  // namespace rizi::account
