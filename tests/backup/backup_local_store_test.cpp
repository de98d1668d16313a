/*
 * Checks the backup items kept in the keyring, a checkpoint and a device token for each account,
 * and how the checkpoint guards the state file on disk. Each test runs the store's tasks on a
 * manual executor and then looks at the result from two sides: through the store, and through
 * `secret-tool` as a separate program. A state is compared with the checkpoint before it is
 * written, and a stored state moves the checkpoint on. That makes the order of writes within a
 * test matter, and a test that needs an earlier checkpoint puts it back through the keychain
 * directly.
 */
#include "backup/backup_local_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/encoding.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"
#include "vault/user_presence.hpp"

namespace rizi::backup {
namespace {

// Stands in for the presence prompt the keychain requires. Being asked at all fails the test, and
// the answer `failed` lets the waiting task end.
class NoPresence final : public vault::UserPresence {
public:
    Task<vault::PresenceResult> confirm(vault::PresenceReason) override {
        ADD_FAILURE() << "backup items never ask for presence";
        co_return vault::PresenceResult::failed;
    }
};

const std::string kStateNotebook = "3f1c9a2e-8b4d-4e6f-9a1b-2c3d4e5f6a7b";

// The salt is fixed, so two calls with the same arguments compare equal. `notebook` changes only
// the state's own identifier; the envelope keeps kStateNotebook.
NotebookLocalState stateAt(std::int64_t revision, std::optional<std::string> manifest,
                           std::string notebook = kStateNotebook) {
    NotebookLocalState state;
    state.notebook = std::move(notebook);
    state.envelope.account = "account-1";
    state.envelope.notebook = kStateNotebook;
    state.envelope.salt = std::vector<std::uint8_t>(32, 1);
    state.revision = revision;
    state.manifestID = std::move(manifest);
    state.completedSetup = true;
    return state;
}

// A real keyring (a private session bus with gnome-keyring, tests/support/with_keyring.sh); each
// test keeps to a keychain service of its own, which `secret-tool` reads from outside.
class BackupLocalStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves the test body out, but TearDown still runs.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "no session bus with a keyring (tests/support/with_keyring.sh provides one)";
        }
    }

    void TearDown() override {
        // Lists every item the tests create, so a test that uses a new name must add it here or
        // the item stays in the keyring. Results are ignored because a test creates only some of
        // them.
        for (const char* item : {"backup-checkpoint/account-1", "backup-device/account-1", "backup-device/account-2"}) {
            static_cast<void>(keychain.remove(item));
        }
    }

    // Nothing runs on `main` by itself, so the task is driven here until it is done and its value
    // can be read.
    template <class T>
    T run(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }
    BackupResult<void> write(NotebookLocalState state) {
        return run(local.writeLocalState(root.path(), "account-1", std::move(state)));
    }
    // The item's secret as the keyring holds it, read by another program.
    std::string itemFromOutside(const std::string& name) {
        // The keychain keeps secrets as base64 text, so the output is decoded. A missing item and
        // one that does not decode both give an empty string.
        const auto output =
            rizi::testing::runShell("secret-tool lookup xdg:schema " + rizi::testing::shellQuoted(service) +
                                    " account " + rizi::testing::shellQuoted(name) + " 2>/dev/null");
        const auto bytes = encoding::base64Decode(output.text);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }

    // The order of these members matters: the keychain is built from `presence` and `service`, and
    // the store from the keychain. The random part of the service name keeps runs on the same
    // keyring apart.
    ManualExecutor main;
    NoPresence presence;
    std::string service = "com.varnel.zudovadudod.vault.v1.test-" + Uuid::random().toString();
    vault::VaultKeychain keychain{presence, service};
    BackupLocalStore local{keychain};
    rizi::testing::TempDir root;
};

TEST_F(BackupLocalStoreTest, TheCheckpointRefusesEveryStateBehindIt) {
    // No checkpoint: anything goes.
    EXPECT_TRUE(run(local.verifyCheckpoint(stateAt(1, std::nullopt, "another"), "account-1")));
    ASSERT_TRUE(run(local.storeCheckpoint(stateAt(5, "M"), "account-1")));
    EXPECT_EQ(itemFromOutside("backup-checkpoint/account-1"),
              R"({"notebook":")" + kStateNotebook + R"(","revision":5,"manifest":"M"})");

    struct Case {
        NotebookLocalState state;
        bool accepted;
    };
    // Against revision 5 with manifest "M", a higher revision passes with any manifest or none,
    // since 6 is above 5. An equal revision passes only with the same manifest, a lower one is
    // refused, and another notebook is refused even at revision 9.
    const Case cases[] = {
        {stateAt(6, "M2"), true},
        {stateAt(6, std::nullopt), true},
        {stateAt(5, "M"), true},
        {stateAt(5, std::nullopt), false},
        {stateAt(5, "M2"), false},
        {stateAt(4, "M"), false},
        {stateAt(9, "M", "another-notebook"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state.revision) + " " + c.state.manifestID.value_or("-") + " " +
                     c.state.notebook);
        auto verified = run(local.verifyCheckpoint(c.state, "account-1"));
        EXPECT_EQ(verified.hasValue(), c.accepted);
        if (!verified) {
            EXPECT_TRUE(verified.error().is(sealing::VaultError::invalidEnvelope));
        }
        // Storing applies the same rule as verifying, so a caller that skips the check still
        // cannot move the checkpoint back.
        EXPECT_EQ(run(local.storeCheckpoint(c.state, "account-1")).hasValue(), c.accepted);
        // Put the checkpoint back where the table starts.
        const std::string start = R"({"notebook":")" + kStateNotebook + R"(","revision":5,"manifest":"M"})";
        // An accepted row has moved the checkpoint, for example to 6 and "M2", and the later row
        // with 5 and "M" would then be refused. Writing through the keychain goes round that rule.
        ASSERT_TRUE(keychain.store({start.begin(), start.end()}, "backup-checkpoint/account-1", false));
    }
    EXPECT_TRUE(run(local.verifyCheckpoint(stateAt(1, std::nullopt), "account-2"))) << "each account its own";
}

TEST_F(BackupLocalStoreTest, ARefusedStateIsNeverWrittenAndAStoredOneMovesTheCheckpoint) {
    // Revision 0 never looks at the checkpoint: an unreadable one does not stop it.
    ASSERT_TRUE(keychain.store({'n', 'o', 't'}, "backup-checkpoint/account-1", false));
    ASSERT_TRUE(write(stateAt(0, std::nullopt)));
    EXPECT_EQ(itemFromOutside("backup-checkpoint/account-1"), "not");
    // From revision 1 on the checkpoint is read, and one that does not parse is not treated as
    // absent, which would let anything through.
    EXPECT_FALSE(write(stateAt(1, "M"))) << "a checkpoint that does not read refuses";
    ASSERT_TRUE(keychain.remove("backup-checkpoint/account-1"));

    ASSERT_TRUE(write(stateAt(5, "M")));
    // The whole state is compared, so this also shows that the envelope and the setup flag survive
    // the file.
    EXPECT_EQ(*readLocalStateFile(root.path()), std::optional(stateAt(5, "M")));
    EXPECT_EQ(itemFromOutside("backup-checkpoint/account-1"),
              R"({"notebook":")" + kStateNotebook + R"(","revision":5,"manifest":"M"})");

    // A rolled-back state: refused before the file is touched.
    auto rolledBack = write(stateAt(4, "old"));
    ASSERT_FALSE(rolledBack);
    EXPECT_TRUE(rolledBack.error().is(sealing::VaultError::invalidEnvelope));
    EXPECT_EQ(*readLocalStateFile(root.path()), std::optional(stateAt(5, "M"))) << "the file kept the newer state";

    ASSERT_TRUE(write(stateAt(6, "N")));
    EXPECT_EQ(itemFromOutside("backup-checkpoint/account-1"),
              R"({"notebook":")" + kStateNotebook + R"(","revision":6,"manifest":"N"})");
}

TEST_F(BackupLocalStoreTest, OneDeviceTokenPerAccountKeptInTheKeyring) {
    const auto first = run(local.deviceToken("account-1"));
    ASSERT_TRUE(first) << first.error().description();
    // 64 lowercase hexadecimal digits, that is 32 bytes.
    EXPECT_EQ(first->size(), 64u);
    EXPECT_TRUE(std::all_of(first->begin(), first->end(),
                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
    // The second call returns the stored token; a new one each time would make the same device
    // look like another.
    EXPECT_EQ(*run(local.deviceToken("account-1")), *first);
    EXPECT_EQ(itemFromOutside("backup-device/account-1"), *first) << "the keyring holds the token itself";
    EXPECT_NE(*run(local.deviceToken("account-2")), *first);

    // An item that is not text is replaced by a new token.
    ASSERT_TRUE(keychain.store({0xff, 0xfe}, "backup-device/account-1", false));
    const auto replaced = run(local.deviceToken("account-1"));
    ASSERT_TRUE(replaced);
    EXPECT_NE(*replaced, *first);
    EXPECT_EQ(itemFromOutside("backup-device/account-1"), *replaced);
}

}  // namespace
}  // namespace rizi::backup
