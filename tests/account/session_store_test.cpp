/*
 * Checks how a session is written as JSON and read back, and how the keyring-backed stores save,
 * load, clear and migrate it. The JSON tests need no services, while the store tests use a real
 * keyring over the session bus and are skipped without one. Two stores share one set of defaults
 * but use different service names; only the one built with the last argument true takes over an
 * older copy left in the defaults. Several checks read the keyring through a separate command, so
 * a store is not judged by its own answers alone.
 */
#include "account/session_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/uuid.hpp"
#include "support/shell.hpp"

namespace rizi::account {
namespace {

// The access token is the parameter because the store tests use it to tell one saved session from
// another. nativeApple is left unset, which the stored form test relies on.
AuthSession sampleSession(std::string accessToken = "access-1") {
    AuthSession session;
    session.accessToken = std::move(accessToken);
    session.refreshToken = "refresh-1";
    session.expiresAt = *parseISO8601("2026-03-01T09:30:00Z");
    session.user = User{"8d3f2a61-4c7e-4b1a-9f0e-2a6c5d7e9b14", "clinician@example.test",
                        *parseISO8601("2026-02-01T08:00:00Z"), "Ada Example", "google"};
    session.issuer = "https://cognito-idp.us-east-1.amazonaws.com/us-east-1_RiziTest1";
    return session;
}

TEST(AuthSessionTest, TheStoredFormRoundTripsAndLeavesAbsentMembersOut) {
    auto session = sampleSession();
    session.issuer.reset();
    session.user.displayName.reset();
    // Adding 0.75 also tells cutting off from rounding: the text must still say 09:30:00, where
    // rounding would give 09:30:01.
    session.expiresAt = session.expiresAt.addingSeconds(0.75);  // a fraction of a second is not kept
    const auto text = encodeSession(session);
    EXPECT_EQ(text.find("issuer"), std::string::npos);
    EXPECT_EQ(text.find("nativeApple"), std::string::npos);
    EXPECT_EQ(text.find("display_name"), std::string::npos);
    EXPECT_NE(text.find("\"expires_at\":\"2026-03-01T09:30:00Z\""), std::string::npos) << text;

    const auto read = decodeSession(text);
    ASSERT_TRUE(read);
    // The fraction was lost in writing, so the expected session goes back to the whole second
    // before the two are compared.
    session.expiresAt = *parseISO8601("2026-03-01T09:30:00Z");
    EXPECT_EQ(*read, session);
}

// Comparing the whole text fixes the order of the members as well as their values. It also shows
// that a nativeApple of false is written out, unlike one that is absent.
TEST(AuthSessionTest, AFullStoredSessionWritesBackByteForByte) {
    constexpr std::string_view kStored =
        R"({"access_token":"a","refresh_token":"r","expires_at":"2026-03-01T09:30:00Z","user":{"id":"u-1",)"
        R"("email":"e@example.test","created_at":"2026-02-01T08:00:00Z","display_name":"Ada","auth_provider":"google"},)"
        R"("issuer":"https://issuer.example.test","nativeApple":false})";
    const auto read = decodeSession(kStored);
    ASSERT_TRUE(read);
    EXPECT_EQ(encodeSession(*read), kStored);
}

TEST(AuthSessionTest, ReadingIsStrictOnRequiredMembersOnly) {
    const std::string user =
        R"({"id":"8d3f2a61-4c7e-4b1a-9f0e-2a6c5d7e9b14","email":"","created_at":"2026-02-01T08:00:00Z"})";
    // Splices extra members in after the user object, so each argument starts with its own comma.
    // The user here has an empty email and no display name or provider, and must still be
    // accepted.
    const auto with = [&](const std::string& members) {
        return decodeSession(
            R"({"access_token":"a","refresh_token":"r","expires_at":"2026-03-01T09:30:00+01:00","user":)" + user +
            members + "}");
    };
    const auto plain = with("");
    ASSERT_TRUE(plain);
    // 09:30 at one hour ahead of UTC is 08:30 UTC, and the session is written back in that form.
    EXPECT_EQ(iso8601(plain->expiresAt), "2026-03-01T08:30:00Z") << "offsets are honoured";
    EXPECT_TRUE(with(R"(,"issuer":null,"nativeApple":null,"unknown":[1])")) << "null optionals and unknown keys";
    EXPECT_EQ(with(R"(,"nativeApple":true)")->nativeApple, std::optional<bool>(true));
    EXPECT_FALSE(with(R"(,"nativeApple":"yes")")) << "a mistyped optional";
    EXPECT_FALSE(with(R"(,"issuer":7)"));
    // This one lacks refresh_token, which is required, so the whole session is rejected.
    EXPECT_FALSE(decodeSession(R"({"access_token":"a","expires_at":"2026-03-01T09:30:00Z","user":)" + user + "}"));
    EXPECT_FALSE(decodeSession(
        R"({"access_token":"a","refresh_token":"r","expires_at":"2026-03-01T09:30:00.5Z","user":)" + user + "}"))
        << "fractions are not the stored form";
    EXPECT_FALSE(decodeSession("not json"));
}

class KeychainSessionStoreTest : public ::testing::Test {
public:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs, so clear()
        // may be called there without a bus and its result is ignored.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "no session bus with a keyring (scripts/test provides one)";
        }
    }
    void TearDown() override {
        for (auto* store : {&federated, &legacy}) (void)store->clear();
    }
    // Looks the item up from another process by the same service and account the stores use. An
    // empty result means that nothing was printed for that pair.
    std::string secretTool(const std::string& service) {
        return rizi::testing::runShell("secret-tool lookup service " + rizi::testing::shellQuoted(service) +
                                       " account varnel.auth.session")
            .text;
    }

    // The fixture is built anew for each test, so the random suffix keeps tests and parallel runs
    // away from each other's items. It has to be declared before the stores, which build their
    // service names from it.
    const std::string service = "com.varnel.zudovadudod.auth.test-" + Uuid::random().toString();
    store::InMemoryUserDefaults defaults;
    KeychainSessionStore federated{service + ".cognito", "varnel.auth.session", defaults, false};
    KeychainSessionStore legacy{service, "varnel.auth.session", defaults, true};
};

TEST_F(KeychainSessionStoreTest, SavingReplacesTheOneItemAndClearingIsQuietWhenEmpty) {
    defaults.setData(kLegacySessionDefaultsKey, {'x'});
    // An empty keyring is a successful load holding no session, which is different from a failed
    // load.
    EXPECT_EQ(federated.load().value(), std::nullopt);
    EXPECT_TRUE(defaults.data(kLegacySessionDefaultsKey)) << "the federated store never touches the defaults";

    ASSERT_TRUE(federated.save(sampleSession("first")));
    ASSERT_TRUE(federated.save(sampleSession("second")));
    EXPECT_EQ(federated.load().value()->accessToken, "second");
    const auto outside = decodeSession(secretTool(service + ".cognito"));
    ASSERT_TRUE(outside) << "the item holds the session's JSON";
    EXPECT_EQ(outside->accessToken, "second");

    // After two saves a single clear() must leave nothing, which would fail if the second save had
    // added an item beside the first.
    ASSERT_TRUE(federated.clear());
    EXPECT_EQ(federated.load().value(), std::nullopt);
    EXPECT_TRUE(federated.clear()) << "nothing stored";
}

TEST_F(KeychainSessionStoreTest, TheOlderCopyMovesIntoTheKeyringOnlyWhenItReads) {
    const auto text = encodeSession(sampleSession("older"));
    defaults.setData(kLegacySessionDefaultsKey, std::vector<std::uint8_t>(text.begin(), text.end()));
    const auto moved = legacy.load();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->value().accessToken, "older");
    // The copy leaves the defaults during the first load, so the second load can only succeed if
    // the session was also written to the keyring.
    EXPECT_FALSE(defaults.data(kLegacySessionDefaultsKey));
    EXPECT_EQ(legacy.load().value()->accessToken, "older") << "now read from the keyring";

    // A keyring item wins and the older copy goes.
    defaults.setData(kLegacySessionDefaultsKey, {'{'});
    // The lone brace could not be decoded, so this load would fail if the defaults were consulted
    // ahead of the keyring.
    EXPECT_EQ(legacy.load().value()->accessToken, "older");
    EXPECT_FALSE(defaults.data(kLegacySessionDefaultsKey));

    // An older copy that does not decode stays where it is, and nothing is stored.
    ASSERT_TRUE(legacy.clear());
    // With the keyring emptied, the same unreadable byte is now the only candidate. The load must
    // fail and keep it, since removing it would destroy the only copy.
    defaults.setData(kLegacySessionDefaultsKey, {'{'});
    const auto broken = legacy.load();
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().description(), "Could not decode the auth session from Keychain storage.");
    EXPECT_TRUE(defaults.data(kLegacySessionDefaultsKey));
    EXPECT_TRUE(secretTool(service).empty());
}

TEST_F(KeychainSessionStoreTest, AnItemThatDoesNotDecodeIsReportedAndKept) {
    // Writes the item directly, under the schema and attributes the federated store looks up, to
    // plant content that save() would never produce.
    const secrets::SecretItems items(std::string(kSessionSchemaName), {"service", "account"});
    const std::string garbage = "garbage";
    ASSERT_TRUE(items.store("x", std::span(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size()),
                            {{"service", service + ".cognito"}, {"account", "varnel.auth.session"}}));
    const auto read = federated.load();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, KeychainSessionStoreError::Kind::decodingFailed);
    EXPECT_EQ(secretTool(service + ".cognito"), "garbage");
    ASSERT_TRUE(federated.save(sampleSession()));
    EXPECT_TRUE(federated.load()) << "the next save overwrites it";
}

TEST(KeychainSessionStoreErrorTest, StatusesReadAsKeychainErrors) {
    EXPECT_EQ((KeychainSessionStoreError{KeychainSessionStoreError::Kind::unexpectedStatus, -25293}).description(),
              "Keychain error (-25293).");
}

}  // namespace
}  // namespace rizi::account
