/*
 * Builds everything a backup pass needs in one process: a signed-in account at a fake service, a
 * notebook on disk, a keyring and a coordinator wired to them. A test stores a state with load,
 * runs passes with pass, and then compares the requests sent, the service's status and the state
 * file. Asynchronous work is driven by one manually pumped executor, so it advances only while a
 * helper or test runs it. Members are declared in the order they depend on each other, with the
 * coordinator last.
 */
#pragma once

// A coordinator over a real notebook, the real keyring (tests/support/with_keyring.sh) and the
// fake backup service on loopback, signed in as the fake's account: what a backup pass meets in
// the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "../account/sign_in_fixture.hpp"
#include "account/cognito_configuration.hpp"
#include "backup/notebook_backup_coordinator.hpp"
#include "backup/recovery_keys.hpp"
#include "backup_fixture.hpp"
#include "base/task_handle.hpp"
#include "legal/practice_legal_documents.hpp"
#include "model/preferences_store.hpp"
#include "model/therapist_profile.hpp"
#include "service_identifiers.hpp"
#include "vault/user_presence.hpp"

namespace rizi::backup::testing {

// ADD_FAILURE does not stop the function, so the coroutine still returns a refusal and the test
// goes on to finish as failed.
class NoPresencePrompt final : public vault::UserPresence {
public:
    Task<vault::PresenceResult> confirm(vault::PresenceReason) override {
        ADD_FAILURE() << "backup never asks for presence";
        co_return vault::PresenceResult::failed;
    }
};

inline const std::string kAgreement = "Business Associate Agreement\n\nTerms.\n";

// The practice's receipt for `agreement`, signed for the fake's account by Ana Ruiz of Ruiz Therapy.
inline legal::BAAReceipt receiptFor(const std::string& agreement) {
    // The hash is computed from the same text that is stored beside it, so the two agree for
    // whatever agreement is passed in.
    return {.accountId = kServiceAccount,
            .receiptId = "1F0E2D3C-4B5A-4968-8776-655443322110",
            .version = std::string(legal::kAgreementVersion),
            .documentHash = legal::practiceDocumentHash(agreement),
            .documentText = agreement,
            .signerName = "Ana Ruiz",
            .practiceName = "Ruiz Therapy",
            .appVersion = "1.0",
            .acceptedAt = "2026-10-09T14:03:00Z"};
}
inline void storeReceipt(model::PreferencesStore& preferences, const legal::BAAReceipt& receipt) {
    // The preferences take bytes, so the encoded text is copied into a byte vector.
    const auto text = *legal::encodeReceipt(receipt);
    preferences.setData(legal::kReceiptKey, std::vector<std::uint8_t>(text.begin(), text.end()));
}

class BackupPassTest : public BackupTest {
protected:
    BackupPassTest() {
        // Set in the constructor because SetUp comes later and makes the database and the access,
        // which should belong to the fake's account.
        accountID = kServiceAccount;
        signInClock.drive(main);
        // The coordinator was already built with the other members. That works because its token
        // callback reads this field only when called.
        token = account::testing::signInAtFake(fake, main, signInClock, kServiceAccount);
    }
    void SetUp() override {
        // Skipping leaves SetUp before the database is made, and the test body does not run.
        // TearDown still does.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "no session bus with a keyring (tests/support/with_keyring.sh provides one)";
        }
        makeDatabase(40);
        access = newAccess();
    }
    void TearDown() override {
        // Keyring items live outside the test's folder and have to be removed by name. The results
        // are dropped because a test may have stored neither item.
        for (const auto& prefix : {BackupLocalStore::kCheckpointItemPrefix, BackupLocalStore::kDeviceItemPrefix}) {
            static_cast<void>(keychain.remove(std::string(prefix) + kServiceAccount));
        }
    }

    template <class T>
    T finish(Task<T> task) {
        // The task runs on `main` and moves forward only while runUntil pumps it. The branch on
        // void is settled at compile time, since a void task has no value to return.
        auto handle = spawn(main, std::move(task));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        if constexpr (!std::is_void_v<T>) return handle.value();
    }

    // A notebook whose recovery words were confirmed, as setup leaves it: revision 0.
    NotebookLocalState setUpState(std::uint8_t entropyByte = 7) {
        NotebookLocalState state;
        state.notebook = kNotebook;
        state.envelope = envelopeFor(entropyByte);
        state.completedSetup = true;
        return state;
    }
    vault::NotebookRecoveryEnvelope envelopeFor(std::uint8_t entropyByte) {
        // The entropy is 32 copies of one byte, so a test gets different recovery words just by
        // passing another number, such as 9 or 11 instead of 7.
        const std::vector<std::uint8_t> entropy(32, entropyByte);
        auto envelope = vault::NotebookRecoveryEnvelope::seal(kServiceAccount, kNotebook, entropy, key());
        EXPECT_TRUE(envelope);
        return *envelope;
    }
    // Stores the state as the account's file and loads it as the opening of the notebook does.
    void load(const NotebookLocalState& state) {
        // The file has to be written first, because the coordinator reads its state from the root.
        ASSERT_TRUE(writeLocalStateFile(root, state));
        ASSERT_TRUE(finish(coordinator.loadLocalState(kServiceAccount, root)));
    }
    // For tests that have written the state file themselves and need the coordinator to take it
    // up.
    void reload() { ASSERT_TRUE(finish(coordinator.loadLocalState(kServiceAccount, root))); }
    // One pass; the requests the service received during it.
    // (The log is read, not reset: a reset would also drop the answers a test scripted.)
    nlohmann::ordered_json pass() {
        // The log's length marks where this pass begins: with 5 entries before and 9 after,
        // entries 5 to 8 belong to it.
        const auto earlier = fake.log().size();
        finish(coordinator.runPass(coordinator.generation(), root, access, kServiceAccount));
        auto log = fake.log();
        nlohmann::ordered_json during = nlohmann::ordered_json::array();
        for (std::size_t i = earlier; i < log.size(); ++i) during.push_back(log[i]);
        return during;
    }
    NotebookLocalState stateOnDisk() { return stateIn(root); }
    vault::NotebookRemoteStatus serviceStatus() {
        // This sends a request of its own, which pass does not count, because it notes the log's
        // length only when it starts.
        auto status = finish(coordinator.gateway().fetchStatus());
        EXPECT_TRUE(status) << status.error().description();
        return status ? *status : vault::NotebookRemoteStatus();
    }
    // The capture folders left in the outbox.
    std::vector<std::string> captureFolders() {
        std::vector<std::string> names;
        std::error_code error;
        // With an error code, a missing outbox gives an empty list instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(root / ".backup-outbox", error)) {
            if (entry.is_directory()) names.push_back(entry.path().filename().string());
        }
        return names;
    }
    static std::vector<std::string> requests(const nlohmann::ordered_json& log) {
        std::vector<std::string> lines;
        for (const auto& entry : log) {
            std::string path = entry["path"];
            // Object paths contain an upload ID and an object name that change from run to run, so
            // they are cut to a fixed text. The common prefix goes too, leaving lines such as "GET
            // status".
            if (path.starts_with("/v1/notebooks/objects/")) path = "/v1/notebooks/objects/…";
            lines.push_back(entry["method"].get<std::string>() + " " +
                            path.substr(std::string("/v1/notebooks/").size()));
        }
        return lines;
    }
    static std::vector<std::string> sentObjects(const nlohmann::ordered_json& log) {
        std::vector<std::string> names;
        for (const auto& entry : log) {
            if (entry["method"] == "PUT")
                names.push_back(
                    entry["path"].get<std::string>().substr(std::string("/v1/notebooks/objects/").size() + 37));
        }
        return names;
    }

    // Members are built in this order and destroyed in reverse, so the executor, the fake and the
    // keyring outlive the coordinator that uses them.
    ManualExecutor main;
    FakeClock signInClock;
    rizi::testing::FakeServices fake;
    std::string token;
    NoPresencePrompt presence;
    // A random service name keeps tests that share one keyring from seeing each other's items.
    vault::VaultKeychain keychain{presence, "com.varnel.zudovadudod.vault.v1.test-" + Uuid::random().toString()};
    std::shared_ptr<sealing::VaultAccess> access;
    // What the program hands a coordinator, bound to the fake's account; no notebook preferences.
    NotebookBackupCoordinator::Dependencies dependencies() { return dependencies(keychain); }
    // Takes the keyring as a parameter so that a test can put another implementation in its place.
    NotebookBackupCoordinator::Dependencies dependencies(vault::VaultKeychainStoring& keyring) {
        return {.service = {.baseURL = account::accountGatewayOrigin(), .clientOptions = fake.clientOptions()},
                .boundAccount = [] { return std::optional<std::string>(kServiceAccount); },
                .tokens = [this](std::string) -> Task<Result<std::string, std::string>> { co_return token; },
                .keychain = keyring,
                .clock = clock,
                .settleLocalWrites = {},
                .preferences = {},
                .legalResources = {},
                .signedInAccount = {}};
    }
    // Calling a member function here is sound only because everything it reads has been declared,
    // and so built, above.
    NotebookBackupCoordinator coordinator{dependencies()};
};

}  // namespace rizi::backup::testing
