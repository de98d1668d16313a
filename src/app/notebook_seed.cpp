/*
 * Builds a filled notebook in two passes. The JSON is first parsed into plain structs, where a
 * missing key or wrong type throws; then each client becomes a folder, each of its sessions a
 * completed transcription session, and a membership object joins the two. A single save at the end
 * commits the lot, and both kinds of failure come back as a sentence in the result.
 */
#include "app/notebook_seed.hpp"

#include <memory>
#include <vector>

#include "model/folder.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"

namespace rizi::app {
namespace {

struct SeedSession {
    std::string title;
    double minutesAgo = 0;
    std::vector<model::TranscriptItem> lines;
};

struct SeedClient {
    std::string name;
    std::vector<SeedSession> sessions;
};

// Read whole before anything is inserted, so a malformed description leaves the notebook alone.
std::vector<SeedClient> readSeed(const json::Json& description) {
    std::vector<SeedClient> clients;
    for (const auto& entry : description.at("clients")) {
        // A name is required, while a client without "sessions" simply gets an empty folder.
        SeedClient client{entry.at("name").get<std::string>(), {}};
        for (const auto& recorded : entry.value("sessions", json::Json::array())) {
            // Without "minutesAgo" the session is dated exactly at `now`.
            SeedSession session{recorded.at("title").get<std::string>(), recorded.value("minutesAgo", 0.0), {}};
            for (const auto& line : recorded.value("lines", json::Json::array())) {
                model::TranscriptItem item;
                item.id = Uuid::random();
                item.speaker = line.at(0).get<std::string>();
                item.text = line.at(1).get<std::string>();
                // The size is read before the line is added, so the lines of a session fall at 0,
                // 4, 8 and so on.
                item.timestamp = 4.0 * static_cast<double>(session.lines.size());
                session.lines.push_back(std::move(item));
            }
            client.sessions.push_back(std::move(session));
        }
        clients.push_back(std::move(client));
    }
    return clients;
}

}  // namespace

Result<void, std::string> seedNotebook(model::ModelContext& context, const std::string& accountID,
                                       const json::Json& description, Date now) {
    std::vector<SeedClient> clients;
    try {
        clients = readSeed(description);
    } catch (const json::Json::exception& error) {
        return fail(std::string("The description is malformed: ") + error.what());
    }
    for (const auto& seed : clients) {
        auto client = std::make_shared<model::Folder>();
        client->setId(Uuid::random());
        client->setOwnerUserID(accountID);
        client->setName(seed.name);
        context.insert(client);
        for (const auto& recorded : seed.sessions) {
            auto session = std::make_shared<model::TranscriptionSession>();
            session->setId(Uuid::random());
            session->setOwnerUserID(accountID);
            session->setCustomName(recorded.title);
            // A session 90 minutes old is moved by -5400 seconds from `now`.
            session->setCreatedDate(now.addingSeconds(-60.0 * recorded.minutesAgo));
            context.insert(session);
            // The link is made once both of its ends are in the context.
            auto membership = std::make_shared<model::FolderMembership>();
            membership->setId(Uuid::random());
            membership->setFolder(client);
            membership->setSession(session);
            session->applyTranscriptItems(recorded.lines);
            // Marks the session as finished, so that it is not taken for one still recording or
            // being transcribed.
            session->setIsActive(false);
            session->setTranscriptionProcessingStateRawValue("completed");
        }
    }
    if (auto saved = context.save(); !saved) return fail(saved.error().description);
    return {};
}

}  // namespace rizi::app
