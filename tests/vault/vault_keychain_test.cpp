/*
 * Checks a keychain of protected and unprotected items against a live keyring, with the user's
 * presence replaced by a scripted answer that counts how often it is asked. Reads are coroutines,
 * so read() spawns them on a hand-driven executor and runs it until they finish, while contains(),
 * store() and remove() answer directly. The fixture and its random service name are made anew for
 * each test, and without a session bus the tests are skipped.
 */
#include "vault/vault_keychain.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/task_handle.hpp"
#include "base/uuid.hpp"

namespace rizi::vault {
namespace {

class ScriptedPresence final : public UserPresence {
public:
    Task<PresenceResult> confirm(PresenceReason reason) override {
        ++asked;
        lastReason = reason;
        co_return answer;
    }
    PresenceResult answer = PresenceResult::confirmed;
    int asked = 0;
    std::optional<PresenceReason> lastReason;
};

// A real keyring (a private D-Bus session with gnome-keyring, which scripts/test starts); each
// test keeps to a service of its own.
class VaultKeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "no session bus with a keyring (scripts/test provides one)";
        }
    }
    void TearDown() override {
        // Runs after a skipped SetUp too, and a test may never have stored some of these names, so
        // the results are dropped.
        for (const char* name : {"root/account-1", "storage/account-1", "root/account-2"}) (void)keychain.remove(name);
    }
    // A read as the vault does it: awaited on the main executor, the keyring's work on a worker.
    KeychainRead read(std::string name, bool allowsInteraction, PresenceReason reason = PresenceReason::unlocking) {
        auto reading = spawn(main, keychain.readWithUserPresence(std::move(name), allowsInteraction, reason));
        EXPECT_TRUE(main.runUntil([&] { return reading.isDone(); }));
        return reading.value();
    }
    ManualExecutor main;
    ScriptedPresence presence;
    // Declared after presence, which it is constructed with, because members are initialised in
    // order of declaration.
    VaultKeychain keychain{presence, "com.varnel.zudovadudod.vault.v1.test-" + Uuid::random().toString()};
};

const std::vector<std::uint8_t> kKey = {'{', '"', 'k', '"', '}'};

TEST_F(VaultKeychainTest, TheNotebookKeyIsAddedOnceAndReadOnlyWithPresence) {
    EXPECT_EQ(keychain.contains("root/account-1").value(), false);
    EXPECT_EQ(read("root/account-1", true).value(), std::nullopt);
    ASSERT_TRUE(keychain.store(kKey, "root/account-1", true));

    EXPECT_TRUE(keychain.contains("root/account-1").value()) << "a protected item exists without a prompt";
    // The read of the absent item above allowed interaction, yet nobody was asked: a missing item
    // ends the read before the prompt.
    EXPECT_EQ(presence.asked, 0);
    // With true as the last argument a second store is refused; with false, as in the markers test
    // below, it replaces the value.
    auto duplicate = keychain.store({'x'}, "root/account-1", true);
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().status, kStatusDuplicateItem);
    EXPECT_EQ(duplicate.error().description(), "Keychain error (-25299).");

    auto silent = read("root/account-1", false);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().status, kStatusInteractionNotAllowed);
    EXPECT_EQ(presence.asked, 0);

    EXPECT_EQ(read("root/account-1", true).value(), kKey) << "the old item stayed";
    EXPECT_EQ(presence.lastReason, PresenceReason::unlocking);
    EXPECT_EQ(read("root/account-1", true, PresenceReason::creating).value(), kKey);
    EXPECT_EQ(presence.lastReason, PresenceReason::creating) << "the prompt names the caller's moment";
    // The stored item stays the same from here on; only the presence answer differs, and each
    // refusal surfaces as a status of its own.
    presence.answer = PresenceResult::cancelled;
    EXPECT_EQ(read("root/account-1", true).error().status, kStatusUserCanceled);
    presence.answer = PresenceResult::failed;
    EXPECT_EQ(read("root/account-1", true).error().status, kStatusAuthFailed);
    EXPECT_FALSE(keychain.contains("root/account-2").value()) << "accounts never collide";
}

TEST_F(VaultKeychainTest, MarkersUpdateInPlaceAndDeletingNothingSucceeds) {
    ASSERT_TRUE(keychain.store({'1'}, "storage/account-1", false));
    ASSERT_TRUE(keychain.store({'2'}, "storage/account-1", false));
    EXPECT_EQ(read("storage/account-1", false).value(), (std::vector<std::uint8_t>{'2'}));
    EXPECT_EQ(presence.asked, 0) << "an unprotected item needs no presence";
    EXPECT_TRUE(keychain.remove("storage/account-1"));
    EXPECT_TRUE(keychain.remove("storage/account-1"));
    EXPECT_FALSE(keychain.contains("storage/account-1").value());
}

}  // namespace
}  // namespace rizi::vault
