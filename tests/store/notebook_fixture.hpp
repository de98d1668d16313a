/*
 * Lets a test open one notebook path as often as it likes: the containers share a random key, so a
 * later one reads what an earlier one saved. Coroutines run on an executor that the test's own
 * thread turns, so a helper waiting for a task has to keep turning it until the task is done. The
 * model clock points to the fixture's clock while the test lives, and a separate counter listens
 * for notices of failed and recovered saves.
 */
#pragma once

// A real notebook file in a temporary folder, opened through the encrypted store with a real
// key, and the helpers the store tests share.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "model/model_clock.hpp"
#include "model/persistence_notices.hpp"
#include "model/save_and_flush.hpp"
#include "model/transcription_session.hpp"
#include "store/encrypted_data_store.hpp"
#include "support/temp_dir.hpp"

namespace rizi::store::testing {

class NotebookTest : public ::testing::Test {
protected:
    NotebookTest() { model::setModelClock(&clock); }
    // Cleared before the members are destroyed, so the model is not left with a pointer to a dead
    // clock.
    ~NotebookTest() override { model::setModelClock(nullptr); }

    std::shared_ptr<sealing::VaultAccess> newAccess(const std::string& account = "account-1") {
        // The date lies one week ahead: 7 days of 86,400 seconds make 604,800.
        return std::make_shared<sealing::VaultAccess>(account, *crypto::SymmetricKey::fromBytes(keyBytes),
                                                      clock.now().addingSeconds(604'800), clock);
    }

    // A container over the notebook file; fails the test when it cannot be opened.
    std::shared_ptr<model::ModelContainer> open(bool createIfMissing,
                                                std::shared_ptr<sealing::VaultAccess> access = {}) {
        // Each call without an access gets a new one, so invalidating one container's access
        // leaves the others usable. A test that wants to invalidate an access passes its own.
        if (!access) access = newAccess();
        auto configuration =
            EncryptedStoreConfiguration::make(model::appSchemaV1(), file(), std::move(access), createIfMissing);
        auto container = makeContainer(configuration);
        EXPECT_TRUE(container) << (container ? "" : container.error().description());
        return container ? container.value() : nullptr;
    }

    static EncryptedDataStore& storeOf(const std::shared_ptr<model::ModelContainer>& container) {
        // The cast is to a reference, so a container over another kind of store throws
        // std::bad_cast.
        return dynamic_cast<EncryptedDataStore&>(container->store());
    }

    std::shared_ptr<model::TranscriptionSession> addSession(model::ModelContext& context, const std::string& title) {
        auto session = std::make_shared<model::TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID("account-1");
        session->setCustomName(title);
        context.insert(session);
        return session;
    }

    Result<void, model::StoreError> saveAndFlush(model::ModelContext& context) {
        // The name is qualified because inside this class the bare one means this method.
        auto handle = spawn(main, model::saveAndFlush(context));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        // A task that ended without a value is turned into a failed StoreError, so callers have
        // one kind of result to check.
        return handle.hasValue() ? handle.value() : fail(model::StoreError{model::StoreError::Kind::failed, "stopped"});
    }

    std::vector<std::string> titles(const std::shared_ptr<model::ModelContainer>& container) {
        model::ModelContext context(container);
        model::FetchDescriptor<model::TranscriptionSession> descriptor;
        // Sorting by title makes the result independent of the order of saving; tests list their
        // expected titles alphabetically.
        descriptor.sortBy = {
            model::SortDescriptor<model::TranscriptionSession>::by(&model::TranscriptionSession::displayTitle)};
        auto sessions = context.fetch(descriptor);
        EXPECT_TRUE(sessions);
        std::vector<std::string> found;
        if (sessions) {
            for (const auto& session : *sessions) found.push_back(session->displayTitle());
        }
        return found;
    }

    [[nodiscard]] std::filesystem::path file() const { return folder / "clinical.vault"; }

    // The first member is destroyed last, so the folder outlives the executor and the clock.
    rizi::testing::TempDir folder;
    ManualExecutor main;
    SystemClock clock;  // after the executor: its thread stops first
    // Drawn anew for each test, since GoogleTest builds a fresh fixture every time.
    std::vector<std::uint8_t> keyBytes = crypto::randomBytes(32);
};

// Counts the notices about local saving while it lives.
class NoticeCounter final {
public:
    NoticeCounter()
        : failed_(model::PersistenceNotices::shared().failed.connect(
              nullptr, [this](const model::PersistenceFailure&) { ++failures; })),
          recovered_(model::PersistenceNotices::shared().recovered.connect(
              nullptr, [this](const std::string&) { ++recoveries; })) {}
    // Atomic, so a notice may arrive on one thread while the test reads the count on another.
    std::atomic<int> failures{0};
    std::atomic<int> recoveries{0};

private:
    // Declared after the counters and therefore destroyed before them; the handlers write to the
    // counters through this.
    Connection failed_;
    Connection recovered_;
};

}  // namespace rizi::store::testing
