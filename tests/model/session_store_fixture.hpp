#pragma once

// A notebook in memory with the real schema, a fake clock behind the records' "now", a manual
// main executor, and builders for clients, sessions and transcripts.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "model/in_memory_store.hpp"
#include "model/model_clock.hpp"
#include "model/model_context.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"

namespace rizi::model::session_store_testing {

inline TranscriptItem line(const std::string& text, double timestamp) {
    TranscriptItem made;
    made.id = Uuid::random();
    made.text = text;
    made.speaker = "Speaker 1";
    made.timestamp = timestamp;
    return made;
}

inline TranscriptMarker marker(double start, double end) {
    TranscriptMarker made;
    made.id = Uuid::random();
    made.startTime = start;
    made.endTime = end;
    made.note = "note";
    return made;
}

// Forwards to the in-memory store and notes how many records each successful save deleted.
class SaveLoggingStore final : public DataStore {
public:
    explicit SaveLoggingStore(std::shared_ptr<InMemoryDataStore> inner) : inner_(std::move(inner)) {}

    [[nodiscard]] const std::string& identifier() const override { return inner_->identifier(); }
    [[nodiscard]] const Schema& schema() const override { return inner_->schema(); }
    [[nodiscard]] Result<StoreFetchResult, StoreError> fetch(const StoreFetchRequest& request) override {
        return inner_->fetch(request);
    }
    [[nodiscard]] Result<SaveResult, StoreError> save(SaveRequest request) override {
        const auto deleted = request.deleted.size();
        auto saved = inner_->save(std::move(request));
        if (saved) deletedPerSave.push_back(deleted);
        return saved;
    }
    [[nodiscard]] Result<std::unordered_map<PersistentIdentifier, SnapshotRef>, StoreError> cachedSnapshots(
        const std::vector<PersistentIdentifier>& identifiers) override {
        return inner_->cachedSnapshots(identifiers);
    }

    std::vector<std::size_t> deletedPerSave;

private:
    std::shared_ptr<InMemoryDataStore> inner_;
};

class SessionStoreTest : public ::testing::Test {
protected:
    SessionStoreTest() {
        clock.drive(main);
        setModelClock(&clock);
    }
    ~SessionStoreTest() override { setModelClock(nullptr); }
    // What a test's objects cancelled as they went (a board's waits) unwinds on the main
    // executor: it runs once more, so no task is left half done.
    void TearDown() override { main.runUntilIdle(); }

    std::shared_ptr<Folder> newClient(const std::optional<std::string>& owner = kOwner) {
        auto folder = std::make_shared<Folder>();
        folder->setId(Uuid::random());
        folder->setOwnerUserID(owner);
        folder->setName("Client");
        context.insert(folder);
        return folder;
    }

    // A session of `owner` with a valid policy, `lines` transcript lines starting at 0, 10, 20, ...
    // and `markers` markers, saved.
    std::shared_ptr<TranscriptionSession> newSession(bool active, std::size_t lines = 0, std::size_t markers = 0,
                                                     const std::optional<std::string>& owner = kOwner) {
        auto session = std::make_shared<TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID(owner);
        session->setCreatedDate(clock.now());
        session->setIsActive(active);
        session->setTranscriptRetentionPolicy(TranscriptRetentionPolicy::thirtyDays);
        if (!active) session->setTranscriptRetentionStartedAt(clock.now());
        context.insert(session);
        std::vector<TranscriptItem> items;
        for (std::size_t i = 0; i < lines; ++i) items.push_back(line("words " + std::to_string(i), 10.0 * i));
        session->applyTranscriptItems(items);
        std::vector<TranscriptMarker> made;
        for (std::size_t i = 0; i < markers; ++i) made.push_back(marker(1.0 + i, 2.0 + i));
        session->replaceMarkers(made);
        EXPECT_TRUE(context.save());
        return session;
    }

    template <class M>
    std::size_t stored() {
        ModelContext fresh(container);
        auto found = fresh.fetch<M>();
        EXPECT_TRUE(found);
        return found ? found->size() : 0;
    }

    // Runs the main executor, stepping the fake clock 1 ms at a time while the task waits on it.
    template <class T>
    void runToEnd(const TaskHandle<T>& task) {
        main.runUntilIdle();
        for (int step = 0; step < 100'000 && !task.isDone(); ++step) {
            clock.advance(std::chrono::milliseconds(1));
            main.runUntilIdle();
        }
        ASSERT_TRUE(task.isDone());
    }

    template <class T>
    T valueOf(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        runToEnd(handle);
        if (const auto failure = handle.failure()) std::rethrow_exception(failure);
        if (!handle.hasValue()) throw std::runtime_error("the task ended without a value");
        return handle.value();
    }

    static constexpr const char* kOwner = "account-1";

    ManualExecutor main;
    FakeClock clock{Date::fromReferenceSeconds(800'000'000)};
    std::shared_ptr<InMemoryDataStore> store = std::make_shared<InMemoryDataStore>(appSchemaV1(), "Notebook-1");
    std::shared_ptr<SaveLoggingStore> saveLog = std::make_shared<SaveLoggingStore>(store);
    std::shared_ptr<ModelContainer> container = std::make_shared<ModelContainer>(appSchemaV1(), saveLog);
    ModelContext context{container};
    InMemoryPreferencesStore preferences;
};

}  // namespace rizi::model::session_store_testing
