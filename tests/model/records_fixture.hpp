/*
 * Gives record tests a fresh store, container and context on the application schema, with time and
 * queued work under the test's control. The builders fill in records and bring them into the
 * context but never save, so each test chooses when that happens.
 */
#pragma once

// A notebook in memory with the real schema, a fake clock behind the records' "now", and
// builders for the records the tests need.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "model/in_memory_store.hpp"
#include "model/model_clock.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"

namespace rizi::model::testing {

// The identifier is random unless one is given, so two calls with the same text make two different
// lines.
inline TranscriptItem item(const std::string& text, double timestamp, Uuid id = Uuid::random()) {
    TranscriptItem made;
    made.id = id;
    made.text = text;
    made.speaker = "Speaker 1";
    made.timestamp = timestamp;
    made.isPartial = false;
    return made;
}

class RecordsTest : public ::testing::Test {
protected:
    RecordsTest() {
        clock.drive(main);
        setModelClock(&clock);
    }
    // This body runs before the members are destroyed, so the global clock pointer is cleared
    // while the clock it points to still exists.
    ~RecordsTest() override { setModelClock(nullptr); }

    std::shared_ptr<TranscriptionSession> newSession(const std::string& owner = "account-1") {
        auto session = std::make_shared<TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID(owner);
        session->setCreatedDate(clock.now());
        session->setIsActive(true);
        context.insert(session);
        return session;
    }

    std::shared_ptr<Folder> newClient(const std::string& name, std::int64_t sortIndex = 0,
                                      const std::string& owner = "account-1") {
        auto folder = std::make_shared<Folder>();
        folder->setId(Uuid::random());
        folder->setOwnerUserID(owner);
        folder->setName(name);
        folder->setSortIndex(sortIndex);
        context.insert(folder);
        return folder;
    }

    // The membership is not inserted here. It joins the context through the folder and session it
    // links.
    std::shared_ptr<FolderMembership> link(const std::shared_ptr<Folder>& folder,
                                           const std::shared_ptr<TranscriptionSession>& session) {
        auto membership = std::make_shared<FolderMembership>();
        membership->setId(Uuid::random());
        membership->setFolder(folder);
        membership->setSession(session);
        return membership;
    }

    // Order matters: each member uses ones above it, and destruction runs in reverse, so the
    // context goes before its container and executor.
    ManualExecutor main;
    FakeClock clock{Date::fromReferenceSeconds(800'000'000)};
    std::shared_ptr<InMemoryDataStore> store = std::make_shared<InMemoryDataStore>(appSchemaV1(), "Notebook-1");
    std::shared_ptr<ModelContainer> container = std::make_shared<ModelContainer>(appSchemaV1(), store);
    ModelContext context{container, &main};
};

}  // namespace rizi::model::testing
