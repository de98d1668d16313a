#pragma once

// A workspace for the clients screen's tests over a real notebook in memory and a real folder
// library: the section, selections and recording are plain fields whose setters announce the
// change as the workspace would; sounds, reloads, preparations and errors are written down.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/task.hpp"
#include "clients/clients_workspace.hpp"
#include "clients/folder_library.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"

namespace rizi::clients_testing {

class FakeClientsWorkspace final : public clients::ClientsWorkspace {
public:
    FakeClientsWorkspace(clients::FolderLibrary& library, model::ModelContext& context, Clock& clock)
        : library_(library), context_(&context), clock_(clock) {}

    [[nodiscard]] Signal<>& clientsChanged() override { return changed; }
    [[nodiscard]] clients::FolderLibrary& folderLibrary() override { return library_; }
    [[nodiscard]] bool isClientsSection() const override { return clientsSection; }
    [[nodiscard]] std::optional<Uuid> selectedClassID() const override { return classID; }
    void setSelectedClassID(std::optional<Uuid> id) override {
        classID = id;
        changed.emit();
    }
    [[nodiscard]] std::optional<Uuid> selectedSessionID() const override { return sessionID; }
    void setSelectedSessionID(std::optional<Uuid> id) override {
        sessionID = id;
        changed.emit();
    }
    [[nodiscard]] std::shared_ptr<model::TranscriptionSession> recording() const override { return recorded; }
    [[nodiscard]] bool isFinishingRecording() const override { return finishing; }
    [[nodiscard]] model::ModelContext* mainContext() const override { return context_; }
    [[nodiscard]] bool hidesClientNames() const override { return hidesNames; }
    void playInterfaceSound(ui_kit::InterfaceSounds::Effect effect) override { sounds.push_back(effect); }
    void reloadSessions() override {
        ++reloads;
        library_.reload();
    }
    [[nodiscard]] Task<void> prepareNextSession(std::shared_ptr<model::Folder> client, bool selectLive) override {
        preparedFor.push_back(client->name());
        selectedLive.push_back(selectLive);
        try {
            co_await clock_.sleep(preparationTime);
        } catch (const CancelledError&) {
            ++preparationsCancelled;
            throw;
        }
    }
    void returnFromClientRecord() override {
        ++returns;
        classID.reset();
        sessionID.reset();
        changed.emit();
    }
    void showError(std::string sentence) override { errors.push_back(std::move(sentence)); }

    // The notebook closed (or another opened): no main context.
    void closeNotebook() { context_ = nullptr; }

    Signal<> changed;
    bool clientsSection = true;
    std::optional<Uuid> classID;
    std::optional<Uuid> sessionID;
    std::shared_ptr<model::TranscriptionSession> recorded;
    bool finishing = false;
    bool hidesNames = false;
    Duration preparationTime = std::chrono::seconds(1);

    std::vector<ui_kit::InterfaceSounds::Effect> sounds;
    std::vector<std::string> preparedFor;
    std::vector<bool> selectedLive;
    std::vector<std::string> errors;
    int preparationsCancelled = 0;
    int reloads = 0;
    int returns = 0;

private:
    clients::FolderLibrary& library_;
    model::ModelContext* context_;
    Clock& clock_;
};

}  // namespace rizi::clients_testing
