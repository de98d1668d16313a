#pragma once

// The year of practice as the notebook's own code makes it (year_sqlite_workload.hpp has its
// counts and the plain-SQLite form): 100 clients, 1,000 sessions with 600 transcript lines and
// their insight cards each (or some years of it), written into one encrypted record database. Shared by the benchmarks
// that work on that notebook.

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "model/in_memory_store.hpp"
#include "model/model_clock.hpp"
#include "model/session_manager.hpp"
#include "model/transcription_session.hpp"
#include "store/encrypted_data_store.hpp"
#include "store/record_database.hpp"
#include "year_sqlite_workload.hpp"

namespace bench_workload::year {

inline constexpr double kYearSeconds = 365.0 * 24 * 3600;

// The run's notebook key; made before the child that makes the notebook, which seals under it.
inline const std::vector<std::uint8_t>& keyBytes() {
    static const auto bytes = rizi::crypto::randomBytes(32);
    return bytes;
}

inline rizi::SystemClock& benchClock() {
    static rizi::SystemClock clock;
    return clock;
}

// The open notebook's access for `account`, never lapsing during a run.
inline std::shared_ptr<rizi::sealing::VaultAccess> benchAccess(const char* account) {
    using namespace rizi;
    return std::make_shared<sealing::VaultAccess>(account, *crypto::SymmetricKey::fromBytes(keyBytes()),
                                                  Date::fromReferenceSeconds(4e9), benchClock());
}

// A line of talk of about the length a recognizer gives; `round` changes words, not the length.
inline std::string lineText(long line, int round) {
    static const std::array<std::string_view, 4> sentences = {
        "I noticed that the mornings are harder since the move and I do not really know why",
        "we talked about the week before and how the conversation with my sister went on Sunday",
        "when that happens I try the breathing we practised but it only helps for a little while",
        "it sounds like part of you wanted to say something and another part held it back there"};
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, " %06d", round % 1'000'000);
    return std::string(sentences[static_cast<std::size_t>(line) % sentences.size()]) + stamp;
}

inline std::vector<rizi::model::TranscriptItem> transcript(long session) {
    using namespace rizi;
    std::vector<model::TranscriptItem> items;
    items.reserve(kLinesPerSession);
    for (long i = 0; i < kLinesPerSession; ++i) {
        model::TranscriptItem item;
        item.id = Uuid::random();
        item.text = lineText(session * kLinesPerSession + i, 0);
        item.speaker = i % 2 == 0 ? "Speaker 1" : "Speaker 2";
        item.timestamp = static_cast<double>(i) * 5.0;
        items.push_back(std::move(item));
    }
    return items;
}

// The three built-in cards, generated: a summary of some paragraphs, three due dates and five
// action items, a few KB of text in all.
inline std::vector<rizi::model::SessionInsightCard> insightCards() {
    using namespace rizi;
    const std::string paragraph =
        "The client described a difficult fortnight at work and linked it to sleeping badly. We explored what "
        "happens in the evenings, the thoughts that come up before sleep, and how the new routine has gone. "
        "She named two moments when she managed to step back from the worry and noticed what helped. ";
    const std::string hash(64, 'a');
    std::vector<model::SessionInsightCard> cards;
    for (auto kind :
         {model::InsightBuiltin::summary, model::InsightBuiltin::dueDates, model::InsightBuiltin::actionItems}) {
        auto card = model::SessionInsightCard::placeholder(model::InsightTemplate::builtin(kind));
        model::InsightContent content;
        if (kind == model::InsightBuiltin::summary) {
            content.text = paragraph + "\n\n" + paragraph + "\n\n" + paragraph + "\n\n" + paragraph;
        } else {
            std::vector<model::InsightItem> items;
            const int count = kind == model::InsightBuiltin::dueDates ? 3 : 5;
            for (int i = 0; i < count; ++i) {
                model::InsightItem item;
                item.id = Uuid::random();
                item.title = "Try the wind-down routine on three evenings and note how long sleep takes";
                item.details =
                    "Agreed together; she will bring the notes to the next session so we can look at "
                    "what made the difference on the better nights.";
                if (kind == model::InsightBuiltin::dueDates) item.dueAt = "2026-03-1" + std::to_string(i);
                items.push_back(std::move(item));
            }
            content.items = std::move(items);
        }
        card.content = std::move(content);
        card.state = model::InsightJobState::ready;
        card.transcriptHash = hash;
        card.executionHash = model::SessionInsightCard::makeExecutionHash(card, hash);
        card.generatedAt = "2026-03-02T10:15:00Z";
        card.model = "bench-model";
        cards.push_back(std::move(card));
    }
    return cards;
}

// Runs in the child: every client made as the program makes them (the session store, the
// transcript applied at stop, the insight cards), one client at a time in a throwaway context
// whose store has the notebook's identifier, each client's records written in one save. A
// practice of some years has the year's clients, each with the year's sessions every year.
inline int generateNotebook(const std::filesystem::path& file,
                            const std::shared_ptr<rizi::sealing::VaultAccess>& access, rizi::Clock& clock,
                            int years = 1) {
    using namespace rizi;
    const std::string account = access->accountID();
    model::setModelClock(&clock);
    const auto made = store::EncryptedStoreConfiguration::make(model::appSchemaV1(), file, access, true);
    const auto& cards = insightCards();
    auto database = store::EncryptedRecordDatabase::open(file, access, true);
    if (!database) return 6;
    const long sessionsPerClient = static_cast<long>(kSessionsPerClient) * years;
    const long sessions = static_cast<long>(kSessions) * years;
    long written = 0;
    std::map<std::string, std::pair<std::size_t, std::size_t>> sizes;  // count and bytes per entity
    const double span = kYearSeconds * years;
    const Date start = clock.now().addingSeconds(-span);
    for (long client = 0; client < kClients; ++client) {
        std::vector<store::EncryptedRecordDatabase::Row> rows;
        auto memory = std::make_shared<model::InMemoryDataStore>(model::appSchemaV1(), made->name);
        model::ModelContext context(std::make_shared<model::ModelContainer>(model::appSchemaV1(), memory));
        model::InMemoryPreferencesStore preferences;
        model::SessionManager manager(context, preferences, std::nullopt);
        auto folder = std::make_shared<model::Folder>();
        folder->setId(Uuid::random());
        folder->setOwnerUserID(account);
        folder->setName("Client " + std::to_string(client));
        folder->setSortIndex(client);
        folder->setCreatedDate(start);
        context.insert(folder);
        for (long i = 0; i < sessionsPerClient; ++i) {
            const long index = client * sessionsPerClient + i;
            auto session = manager.createSession(folder->id(), account, false);
            if (!session) return 1;
            session.value()->setCreatedDate(
                start.addingSeconds(span * static_cast<double>(index) / static_cast<double>(sessions)));
            session.value()->setCustomName("Session " + std::to_string(index));
            manager.replaceSegments(session.value(), transcript(index), false);
            session.value()->updateInsightEnvelope(static_cast<int>(model::kInsightEnvelopeVersion), cards);
            manager.deactivateSession(session.value(), false);
        }
        if (!context.save()) return 2;
        for (const auto* entity : model::appSchemaV1().entities()) {
            auto fetched = memory->fetch(model::StoreFetchRequest{entity->name, {}, false});
            if (!fetched) return 3;
            for (const auto& snapshot : fetched->snapshots) {
                auto id = store::recordID(snapshot->identifier);
                auto json = model::encodeSnapshot(*snapshot);
                if (!id || !json) return 4;
                auto& [count, bytes] = sizes[entity->name];
                ++count;
                bytes += json->size();
                rows.push_back({std::move(id).value(), std::move(json).value()});
            }
        }
        written += static_cast<long>(rows.size());
        if (!database.value()->save(rows, {})) return 6;
    }
    for (const auto& [entity, size] : sizes) {
        std::cerr << "  " << entity << ": " << size.first << " records of " << size.second / size.first
                  << " bytes on average\n";
    }
    return written == kClients + sessions * (2L + kLinesPerSession) ? 0 : 5;  // memberships and lines
}

// Runs a save to its end on `main`, as the program's main thread would.
inline bool settle(rizi::ManualExecutor& main, rizi::Task<rizi::Result<void, rizi::model::StoreError>> task) {
    using namespace rizi;
    auto handle = spawn(main, std::move(task));
    return main.runUntil([&] { return handle.isDone(); }, std::chrono::minutes(10)) && handle.hasValue() &&
           handle.value().hasValue();
}

// The session the year's making named "Session <index>".
inline std::shared_ptr<rizi::model::TranscriptionSession> sessionNamed(rizi::model::ModelContext& context, long index) {
    using namespace rizi;
    model::FetchDescriptor<model::TranscriptionSession> named;
    named.predicate = model::Predicate<model::TranscriptionSession>::matching(
        [wanted = "Session " + std::to_string(index)](const model::TranscriptionSession& session) {
            return session.customName() == wanted;
        });
    auto found = context.fetch(named);
    return found && found->size() == 1 ? found->front() : nullptr;
}

// Makes the notebook at `file` in a child process, so that its making never counts in this
// process's time or peak memory; call it before any thread exists. False when it failed.
inline bool makeNotebookInChild(const std::filesystem::path& file,
                                const std::shared_ptr<rizi::sealing::VaultAccess>& access, rizi::Clock& clock,
                                int years = 1) {
    std::filesystem::remove(file);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(generateNotebook(file, access, clock, years));
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "The year notebook could not be made (status " << status << ").\n";
        return false;
    }
    return true;
}

}  // namespace bench_workload::year
