/*
 * Takes the browser sign-in service through the life of a session against a fake provider: opening
 * the page, taking the redirect, trading the code for tokens, reading the user, then renewing and
 * revoking. A test typically spawns a sign-in, waits for the page, follows it at the fake and
 * passes the redirect to the service, which lets the waiting coroutine go on. Scripted answers
 * replace the fake's own reply for one request, so a failure is set up just before the call it
 * should hit. The last test checks form encoding alone.
 */
#include "account/cognito_sign_in.hpp"

#include <gtest/gtest.h>

#include "sign_in_fixture.hpp"

#include "base/encoding.hpp"
#include "base/task_handle.hpp"
#include "base/url.hpp"
#include "support/fake_services.hpp"

namespace rizi::account {
namespace {

// Serves both as the expected user id and in a scripted reply. It has to be a UUID, since a
// subject such as "google_123" ends the sign-in.
constexpr const char* kSubject = "8d3f2a61-4c7e-4b1a-9f0e-2a6c5d7e9b14";

using testing::queryValue;
using testing::RecordingPresenter;

class CognitoSignInTest : public ::testing::Test {
public:
    CognitoSignInTest() { clock.drive(main); }

    template <class T>
    T finish(const TaskHandle<T>& handle) {
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }
    // Starts a sign-in and waits until the browser was asked to open the page.
    TaskHandle<Result<AuthSession, SignInError>> startSignIn() {
        const auto before = presenter.opened.size();
        auto handle = spawn(main, service.signIn(FederatedProvider::google));
        EXPECT_TRUE(main.runUntil([&] { return presenter.opened.size() > before || handle.isDone(); }));
        return handle;
    }
    // Needs a configuration that lets the page open, because it reads the last opened page at
    // once. The redirect must be accepted even in tests of bad replies: those failures come later,
    // when the service asks for tokens or for the user.
    Result<AuthSession, SignInError> signInThroughTheBrowser() {
        auto handle = startSignIn();
        const auto redirect = fake.followAuthorize(presenter.opened.back());
        EXPECT_TRUE(service.handleRedirect(redirect)) << redirect;
        return finish(handle);
    }
    AuthSession session() {
        return AuthSession{.accessToken = "a",
                           .refreshToken = "refresh-unknown",
                           .expiresAt = clock.now(),
                           .user = User{kSubject, "clinician@example.test", clock.now(), std::nullopt, "google"},
                           .issuer = configuration.issuer,
                           .nativeApple = std::nullopt};
    }
    static std::string errorText(const SignInError& error) { return describe(error); }

    ManualExecutor main;
    FakeClock clock;
    rizi::testing::FakeServices fake;
    CognitoConfiguration configuration = CognitoConfiguration::standard().value();
    RecordingPresenter presenter;
    std::shared_ptr<http::Client> client = std::make_shared<http::Client>(fake.clientOptions());
    // The lambda hands out the fixture's configuration when the service asks for it, so a test can
    // break or restore the member without building a new service.
    CognitoSignInService service{[this]() -> Result<CognitoConfiguration, AuthError> { return configuration; }, client,
                                 clock, main, presenter};
};

TEST_F(CognitoSignInTest, TheBrowserFlowEndsInASessionOfTheProvider) {
    auto signedIn = signInThroughTheBrowser();
    ASSERT_TRUE(signedIn) << errorText(signedIn.error());
    EXPECT_EQ(signedIn->issuer, configuration.issuer);
    EXPECT_EQ(signedIn->nativeApple, std::nullopt);
    EXPECT_EQ(signedIn->user.id, kSubject);
    EXPECT_EQ(signedIn->user.email, "clinician@example.test");
    EXPECT_EQ(signedIn->user.authProvider, std::optional<std::string>("google"));
    // The clock moves when a test advances it, so the expiry can be compared exactly: 3600 seconds
    // after now.
    EXPECT_EQ(signedIn->expiresAt, clock.now().addingSeconds(3600));
    EXPECT_FALSE(service.isSigningIn());

    const auto& page = presenter.opened.back();
    EXPECT_TRUE(page.starts_with(configuration.domain + "/oauth2/authorize?"));
    // PKCE ties two requests together: the page carries a challenge made with S256, and the token
    // request must later send the verifier it was made from, which the last check looks for.
    EXPECT_EQ(queryValue(page, "code_challenge_method"), "S256");
    EXPECT_EQ(queryValue(page, "identity_provider"), "Google");
    EXPECT_EQ(queryValue(page, "prompt"), "select_account");
    EXPECT_EQ(queryValue(page, "scope"), "openid email profile");
    EXPECT_EQ(queryValue(page, "redirect_uri"), "com.varnel.zudovadudod://oauth/callback");
    const auto log = fake.log();
    ASSERT_EQ(log.size(), 3U) << "authorize, token, userInfo";
    EXPECT_NE(log[1]["body"].get<std::string>().find("code_verifier="), std::string::npos);
}

TEST_F(CognitoSignInTest, ForgedRedirectsChangeNothing) {
    EXPECT_FALSE(service.handleRedirect("com.varnel.zudovadudod://oauth/callback?code=x&state=y"))
        << "no sign-in is waiting";

    auto handle = startSignIn();
    const auto redirect = fake.followAuthorize(presenter.opened.back());
    // The real state goes into three of the forged addresses, so these are refused for the address
    // itself: an extra slash, a longer path, another scheme. The first one has the right address
    // and a wrong state.
    const auto state = queryValue(redirect, "state");
    const std::vector<std::string> forged = {
        "com.varnel.zudovadudod://oauth/callback?code=stolen&state=other",
        "com.varnel.zudovadudod://oauth/callback/?code=x&state=" + state,
        "com.varnel.zudovadudod://oauth/callbackx?code=x&state=" + state,
        "com.evil://oauth/callback?code=x&state=" + state,
    };
    for (const auto& address : forged) EXPECT_FALSE(service.handleRedirect(address)) << address;
    main.runUntilIdle();
    EXPECT_FALSE(handle.isDone());

    EXPECT_TRUE(service.handleRedirect(redirect));
    // The executor has not run since the first call, so the redirect is used up when it is taken
    // and not when the sign-in finishes.
    EXPECT_FALSE(service.handleRedirect(redirect)) << "a redirect is taken once";
    ASSERT_TRUE(finish(handle));
    EXPECT_FALSE(service.handleRedirect(redirect)) << "replayed after the sign-in";
}

TEST_F(CognitoSignInTest, OneSignInAtATimeAndAWaitThatEndsByCancelOrTimeOut) {
    auto first = startSignIn();
    // The second request has to fail by itself instead of waiting or replacing the first, because
    // no redirect is handed back for it.
    auto second = finish(spawn(main, service.signIn(FederatedProvider::google)));
    ASSERT_FALSE(second);
    EXPECT_EQ(errorText(second.error()), "AWS could not complete sign-in. Please try again.");
    EXPECT_FALSE(first.isDone()) << "the open sign-in goes on";

    service.cancelSignIn();
    auto cancelled = finish(first);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(isCancellation(cancelled.error()));
    EXPECT_EQ(errorText(cancelled.error()), "Sign-in was cancelled.");

    auto waiting = startSignIn();
    // Moving the clock by the whole limit ends the wait without real time passing. The result
    // counts as a cancellation, the same kind that cancelSignIn gives.
    clock.advance(kSignInTimeout);
    auto timedOut = finish(waiting);
    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(isCancellation(timedOut.error())) << "the screen never stays on \"Connecting…\"";

    // With no window to show the page on, the sign-in ends with the general error and not with the
    // text of a cancellation.
    presenter.window = false;
    auto windowless = finish(spawn(main, service.signIn(FederatedProvider::google)));
    ASSERT_FALSE(windowless);
    EXPECT_EQ(errorText(windowless.error()), "AWS could not complete sign-in. Please try again.");
}

TEST_F(CognitoSignInTest, ConfigurationsThatDoNotHoldAreRefusedBeforeAnythingIsShown) {
    const auto valid = configuration;
    // Each entry breaks a valid configuration in one place. The http case cuts the five letters of
    // "https" and puts "http" before the rest. The two issuer cases name different regions in host
    // and pool, eu-west-1 against us-east-1, once each way round.
    const std::vector<std::function<void(CognitoConfiguration&)>> breakages = {
        [](auto& c) { c.clientID = "REPLACE_ME"; },
        [](auto& c) { c.clientID.clear(); },
        [](auto& c) { c.domain += ":8443"; },
        [](auto& c) { c.domain += "/login"; },
        [](auto& c) { c.domain += "?x=1"; },
        [](auto& c) { c.domain = "http" + c.domain.substr(5); },
        [](auto& c) { c.domain = "https://example.com"; },
        [](auto& c) { c.issuer = "https://cognito-idp.eu-west-1.amazonaws.com/us-east-1_Rz7Dv4Nb2"; },
        [](auto& c) { c.issuer = "https://cognito-idp.us-east-1.amazonaws.com/eu-west-1_Rz7Dv4Nb2"; },
        [](auto& c) { c.redirectURL += "/"; },
    };
    for (std::size_t index = 0; index < breakages.size(); ++index) {
        SCOPED_TRACE(index);
        // Starting again from the valid copy keeps one breakage from hiding the next.
        configuration = valid;
        breakages[index](configuration);
        auto result = finish(spawn(main, service.signIn(FederatedProvider::google)));
        ASSERT_FALSE(result);
        EXPECT_EQ(errorText(result.error()), "AWS sign-in is not configured yet.");
    }
    configuration = valid;
    configuration.domain += "/";
    EXPECT_TRUE(configuration.validated()) << "a path of exactly \"/\" is allowed";

    // The configuration holds again at this point, so the refusal is due to the provider asked
    // for.
    auto apple = finish(spawn(main, service.signIn(FederatedProvider::apple)));
    ASSERT_FALSE(apple);
    EXPECT_EQ(errorText(apple.error()), "Apple sign-in is no longer available. Use Google to sign in.");
    EXPECT_TRUE(presenter.opened.empty());
}

// Joins header, claims and signature with dots, as a JWT does. The first two are base64url text;
// the signature is a fixed word.
std::string idToken(const json::Json& claims) {
    return encoding::base64UrlEncode(std::string(R"({"alg":"HS256"})")) + "." +
           encoding::base64UrlEncode(claims.dump()) + ".signature";
}

TEST_F(CognitoSignInTest, TokenAndUserRepliesThatDoNotHoldEndTheSignIn) {
    // Issuer, audience and expiry fit the configuration and the clock, leaving the nonce as the
    // one claim that does not match this sign-in.
    const auto claims = [&](const std::string& nonce) {
        return json::Json{{"iss", configuration.issuer},
                          {"aud", configuration.clientID},
                          {"nonce", nonce},
                          {"exp", clock.now().unixSeconds() + 3600}};
    };
    const std::string invalid = "AWS could not complete sign-in. Please try again.";
    struct Case {
        const char* name;
        std::vector<rizi::testing::ScriptedAnswer> answers;
    };
    const std::vector<Case> cases = {
        {"no refresh token",
         {{.method = "POST",
           .path = "/oauth2/token",
           .body = json::Json{{"access_token", "a"}, {"expires_in", 3600}, {"id_token", "x.y.z"}}.dump()}}},
        {"an ID token for another sign-in",
         {{.method = "POST",
           .path = "/oauth2/token",
           .body = json::Json{{"access_token", "a"},
                              {"refresh_token", "r"},
                              {"expires_in", 3600},
                              {"id_token", idToken(claims("someone else's nonce"))}}
                       .dump()}}},
        {"user information refused", {{.path = "/oauth2/userInfo", .status = 401, .body = "{}"}}},
        {"a subject that is no UUID", {{.path = "/oauth2/userInfo", .body = R"({"sub":"google_123"})"}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Scripts are set before the sign-in starts and are used up by it. Requests without a
        // script get the fake's normal reply, so each case fails at its own point.
        for (const auto& answer : testCase.answers) fake.script(answer);
        auto result = signInThroughTheBrowser();
        ASSERT_FALSE(result);
        EXPECT_EQ(errorText(result.error()), invalid);
    }

    // A reply with only the subject is enough: a missing email becomes an empty string and a
    // missing name stays unset.
    fake.script({.path = "/oauth2/userInfo", .body = std::string(R"({"sub":")") + kSubject + R"("})"});
    auto withoutEmail = signInThroughTheBrowser();
    ASSERT_TRUE(withoutEmail);
    EXPECT_EQ(withoutEmail->user.email, "");
    EXPECT_EQ(withoutEmail->user.displayName, std::nullopt);
}

TEST_F(CognitoSignInTest, RefreshRenewsTheTokenAndRereadsTheUser) {
    auto signedIn = signInThroughTheBrowser();
    ASSERT_TRUE(signedIn);
    // The clock moves so that the new expiry differs from the old one: counted from the sign-in,
    // the old one lies at 3600 seconds and the new one at 3700.
    clock.advance(seconds(100));
    auto renewed = finish(spawn(main, service.refresh(*signedIn)));
    ASSERT_TRUE(renewed) << errorText(renewed.error());
    EXPECT_NE(renewed->accessToken, signedIn->accessToken);
    EXPECT_EQ(renewed->refreshToken, signedIn->refreshToken) << "kept when the reply has none";
    EXPECT_EQ(renewed->issuer, signedIn->issuer);
    EXPECT_EQ(renewed->expiresAt, clock.now().addingSeconds(3600));
    // Entries 0 to 2 are the authorize, token and userInfo requests of the sign-in, so entry 3 is
    // the token request of the refresh.
    const auto body = fake.log()[3]["body"].get<std::string>();
    EXPECT_EQ(body.substr(0, 10), "client_id=") << "form pairs sorted by name: " << body;

    struct Case {
        const char* name;
        rizi::testing::ScriptedAnswer answer;
        std::string error;
    };
    const std::string invalid = "AWS could not complete sign-in. Please try again.";
    const std::string expired = "Your session has expired. Please sign in again.";
    // The text goes into the JSON as it stands: 0 becomes a number, while "3600" with its quotes
    // becomes a string and is refused, although the same digits as a number would be a normal
    // lifetime.
    const auto token = [](const std::string& expiresIn) {
        return rizi::testing::ScriptedAnswer{.method = "POST",
                                             .path = "/oauth2/token",
                                             .body = R"({"access_token":"n","expires_in":)" + expiresIn + "}"};
    };
    // Of these cases, only the 400 with invalid_grant tells the person that the session has
    // expired; the others give the general message. In the last one the renewal itself succeeds,
    // and the user lookup then returns a subject that is not the session's user.
    const std::vector<Case> cases = {
        {"refresh token rejected",
         {.method = "POST", .path = "/oauth2/token", .status = 400, .body = R"({"error":"invalid_grant"})"},
         expired},
        {"another 400",
         {.method = "POST", .path = "/oauth2/token", .status = 400, .body = R"({"error":"invalid_client"})"},
         invalid},
        {"a 500", {.method = "POST", .path = "/oauth2/token", .status = 500}, invalid},
        {"no expiry", token("0"), invalid},
        {"negative expiry", token("-5"), invalid},
        {"expiry as text", token(R"("3600")"), invalid},
        {"another person",
         {.path = "/oauth2/userInfo", .body = R"({"sub":"00000000-0000-4000-8000-000000000000"})"},
         invalid},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fake.script(testCase.answer);
        auto result = finish(spawn(main, service.refresh(*signedIn)));
        ASSERT_FALSE(result);
        EXPECT_EQ(errorText(result.error()), testCase.error);
    }

    fake.resetLog();
    auto older = session();
    // A session that names no issuer is treated like one of another issuer: both calls refuse it
    // before anything is sent.
    older.issuer.reset();
    auto refreshed = finish(spawn(main, service.refresh(older)));
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(errorText(refreshed.error()), expired);
    auto revoked = finish(spawn(main, service.revoke(older)));
    ASSERT_FALSE(revoked);
    EXPECT_EQ(errorText(revoked.error()), expired);
    EXPECT_TRUE(fake.log().empty()) << "a session of another issuer sends nothing";
}

TEST_F(CognitoSignInTest, ANativeSessionIsRenewedThroughTheServiceInterface) {
    auto signedIn = signInThroughTheBrowser();
    ASSERT_TRUE(signedIn);
    auto native = *signedIn;
    // The flag alone changes the route: the same refresh token now goes to InitiateAuth and the
    // user is read with GetUser, in place of the token and userInfo paths. The provider is then
    // reported as apple, although the sign-in went through Google.
    native.nativeApple = true;
    fake.resetLog();
    auto renewed = finish(spawn(main, service.refresh(native)));
    ASSERT_TRUE(renewed) << errorText(renewed.error());
    EXPECT_EQ(renewed->nativeApple, std::optional<bool>(true));
    EXPECT_EQ(renewed->user.authProvider, std::optional<std::string>("apple"));
    const auto log = fake.log();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[0]["headers"]["x-amz-target"], "AWSCognitoIdentityProviderService.InitiateAuth");
    EXPECT_EQ(log[0]["headers"]["content-type"], "application/x-amz-json-1.1");
    EXPECT_FALSE(log[0]["headers"].contains("authorization"));
    EXPECT_EQ(log[1]["headers"]["x-amz-target"], "AWSCognitoIdentityProviderService.GetUser");

    native.refreshToken = "refresh-unknown";
    auto rejected = finish(spawn(main, service.refresh(native)));
    ASSERT_FALSE(rejected);
    EXPECT_EQ(errorText(rejected.error()), "Your session has expired. Please sign in again.");
}

TEST_F(CognitoSignInTest, RevokeSucceedsOnlyOnA200) {
    auto signedIn = signInThroughTheBrowser();
    ASSERT_TRUE(signedIn);
    // The refusal is scripted for one request, so the second revoke reaches the fake's own
    // handling. After that the fake turns the refresh token down, which shows up as an expired
    // session.
    fake.script({.method = "POST", .path = "/oauth2/revoke", .status = 400});
    auto refused = finish(spawn(main, service.revoke(*signedIn)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(errorText(refused.error()), "AWS could not complete sign-in. Please try again.");
    EXPECT_TRUE(finish(spawn(main, service.revoke(*signedIn)))) << "a 200 with an empty body";
    auto afterRevoke = finish(spawn(main, service.refresh(*signedIn)));
    ASSERT_FALSE(afterRevoke);
    EXPECT_EQ(errorText(afterRevoke.error()), "Your session has expired. Please sign in again.");
}

TEST(FormRequestTest, PairsAreSortedAndEncodedByCharacterClass) {
    const auto request =
        formRequest("https://x.test/oauth2/token", {{"token", "a+b/c=d-e.f_g~h é"}, {"client_id", "1"}});
    // The pairs come in with token first and go out sorted by name. Plus, slash, equals and space
    // are percent-encoded, the space as %20 and not as a plus; the marks - . _ ~ and the letter é
    // stay as they are.
    EXPECT_EQ(request.body, "client_id=1&token=a%2Bb%2Fc%3Dd-e.f_g~h%20é");
    EXPECT_EQ(request.headers, (http::Headers{{"Content-Type", "application/x-www-form-urlencoded"}}));
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
}

}  // namespace
}  // namespace rizi::account
