/*
 * Runs the Google browser sign-in against fake services, from the page it opens to the tokens or
 * error it ends with. A test spawns signIn() on a manual executor, waits until the presenter has
 * recorded a page, plays the browser's part by handing back a redirect, and then runs the executor
 * until the task is done. The redirect has to repeat the state value of the page just opened, so
 * answer() can only follow a start() that opened one. The presenter, clock and executor are shared
 * by every service a test creates.
 */
#include "account/google_sign_in.hpp"

#include <gtest/gtest.h>

#include "sign_in_fixture.hpp"

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/task_handle.hpp"
#include "base/url.hpp"
#include "support/fake_services.hpp"

namespace rizi::account {
namespace {

constexpr const char* kClientID = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";

using testing::queryValue;
using testing::RecordingPresenter;

class GoogleSignInTest : public ::testing::Test {
public:
    GoogleSignInTest() { clock.drive(main); }
    // Counts the pages before spawning, so a later sign-in in the same test waits for its own page
    // and is not satisfied by an earlier one. The isDone() half ends the wait when the sign-in
    // finishes without opening a page.
    TaskHandle<Result<GoogleAuthTokens, GoogleSignInError>> start() {
        const auto before = presenter.opened.size();
        auto handle = spawn(main, service.signIn());
        EXPECT_TRUE(main.runUntil([&] { return presenter.opened.size() > before || handle.isDone(); }));
        return handle;
    }
    Result<GoogleAuthTokens, GoogleSignInError> finish(
        const TaskHandle<Result<GoogleAuthTokens, GoogleSignInError>>& handle) {
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }
    // What Google's page sends the browser back to.
    bool answer(const std::string& code = "code-1") {
        // The state comes from the newest page, and back() needs at least one page to have been
        // recorded.
        const auto& page = presenter.opened.back();
        return service.handleRedirect(GoogleSignInService::redirectURL(kClientID) + "?code=" + code +
                                      "&state=" + queryValue(page, "state"));
    }

    // Members are built in the order they are declared, so the executor, clock, fake, presenter
    // and settings have to stay above the service that is constructed from them.
    ManualExecutor main;
    FakeClock clock;
    rizi::testing::FakeServices fake;
    RecordingPresenter presenter;
    GoogleSignInService::Settings settings{.anonKey = "anon.key.value",
                                           .clientID = kClientID,
                                           .serverClientID = "123456789012-server.apps.googleusercontent.com",
                                           .authorizationEndpoint = "https://services.rizi.test/o/oauth2/v2/auth",
                                           .tokenEndpoint = "https://services.rizi.test/token"};
    GoogleSignInService service{settings, std::make_shared<http::Client>(fake.clientOptions()), clock, main, presenter};
};

TEST_F(GoogleSignInTest, TheTokensComeBackWithTheNonceThatWasHashedIntoTheRequest) {
    fake.script({.method = "POST", .path = "/token", .body = R"({"id_token":"id-1","access_token":"access-1"})"});
    auto handle = start();
    ASSERT_TRUE(answer());
    const auto tokens = finish(handle);
    ASSERT_TRUE(tokens) << tokens.error().description();
    EXPECT_EQ(tokens->idToken, "id-1");
    EXPECT_EQ(tokens->accessToken, "access-1");
    ASSERT_TRUE(tokens->rawNonce);
    const auto sent = queryValue(presenter.opened.back(), "nonce");
    EXPECT_NE(sent, *tokens->rawNonce);
    // The page carries only the hex SHA-256 of the nonce, while the caller receives the raw value,
    // so hashing the returned nonce must reproduce what was sent.
    EXPECT_EQ(sent, encoding::hexEncode(crypto::sha256(*tokens->rawNonce)));
    EXPECT_EQ(queryValue(presenter.opened.back(), "redirect_uri"),
              "com.googleusercontent.apps.123456789012-abcdefghijklmnopqrstuvwxyz012345:/oauth2callback");
    const auto body = fake.log().back()["body"].get<std::string>();
    EXPECT_NE(body.find("audience=123456789012-server.apps.googleusercontent.com"), std::string::npos) << body;
    EXPECT_FALSE(service.isSigningIn());
}

TEST_F(GoogleSignInTest, RefusalsBeforeThePageAndEndsWithoutTokens) {
    struct Case {
        std::string anonKey, clientID, serverClientID, text;
    };
    const Case cases[] = {
        {" \n", "REPLACE_WITH_ID", "",
         "Supabase is not configured. Set AppEnvironment.supabaseAnonKey before signing in."},
        {"key", "x-REPLACE_WITH-y", "server",
         "Google Sign-In is not configured. Set AppEnvironment.googleClientID and googleServerClientID."},
    };
    // The first case has both a blank key and a placeholder client ID, which pins that the key is
    // checked first. The second has the placeholder in the middle of the ID, so a match on the
    // whole string or its start would not catch it.
    for (const auto& testCase : cases) {
        GoogleSignInService refusing({testCase.anonKey, testCase.clientID, testCase.serverClientID},
                                     std::make_shared<http::Client>(), clock, main, presenter);
        auto handle = spawn(main, refusing.signIn());
        EXPECT_EQ(finish(handle).error().description(), testCase.text);
    }
    presenter.window = false;
    EXPECT_EQ(finish(spawn(main, service.signIn())).error().description(), "Unable to present Google Sign-In.");
    EXPECT_FALSE(service.isSigningIn());
    presenter.window = true;
    // The refusing services used this same presenter, so an empty list shows that none of the
    // refusals above opened a page.
    EXPECT_TRUE(presenter.opened.empty());

    auto first = start();
    EXPECT_EQ(finish(spawn(main, service.signIn())).error().description(), "Google Sign-In is already in progress.");
    // The refused second call leaves the first sign-in pending. Cancelling ends it, and the
    // sign-in started below would otherwise be refused as already in progress.
    service.cancel();
    EXPECT_EQ(finish(first).error().description(), "Google Sign-In was cancelled.");

    fake.script({.method = "POST", .path = "/token", .body = R"({"id_token":"id-1"})"});
    auto again = start();
    ASSERT_TRUE(answer());
    EXPECT_EQ(finish(again).error().description(), "Google Sign-In did not return an ID token.");
}

TEST(GoogleRedirectTest, TheClientIdentifierReversed) {
    EXPECT_EQ(GoogleSignInService::redirectURL("a.b.c"), "c.b.a:/oauth2callback");
    // Empty parts between dots are dropped before reversing: ".a..b." leaves a and b, giving
    // "b.a".
    EXPECT_EQ(GoogleSignInService::redirectURL(".a..b."), "b.a:/oauth2callback");
}

}  // namespace
}  // namespace rizi::account
