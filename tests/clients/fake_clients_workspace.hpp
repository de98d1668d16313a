/*
 * Stands in for the workspace behind the clients screen, so a test can steer what the screen reads
 * and check what it asked for. The workspace accessors hand back this same object, so selection,
 * recording and action calls all end in one set of public fields. The selection setters store
 * first and then emit the shared signal, while action calls only leave a trace in counters and
 * lists. Folders come from the library passed in, and preparing a session waits on the test's
 * clock, so a test must advance that clock to see it end.
 */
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

// Every part the screen is handed is this one object.
class FakeClientsWorkspace final : public clients::ClientsWorkspace,
                                   public clients::NotebookSessions,
                                   public clients::LibrarySelection,
                                   public clients::RecordingProgress,
                                   public clients::ClientActions {
public:
    // The library and the clock are held by reference and must outlive this object. The context is
    // kept as a pointer because closing the notebook sets it to null.
    FakeClientsWorkspace(clients::FolderLibrary& library, model::ModelContext& context, Clock& clock)
        : library_(library), context_(&context), clock_(clock) {}

    [[nodiscard]] Signal<>& clientsChanged() override { return changed; }
    [[nodiscard]] clients::FolderLibrary& folderLibrary() override { return library_; }
    [[nodiscard]] clients::NotebookSessions& notebookSessions() override { return *this; }
    [[nodiscard]] clients::LibrarySelection& selection() override { return *this; }
    [[nodiscard]] clients::RecordingProgress& recordingProgress() override { return *this; }
    [[nodiscard]] clients::ClientActions& clientActions() override { return *this; }
    [[nodiscard]] room::ClientRoomChoices* roomChoices() override { return &roomChoices_; }
    [[nodiscard]] room::WindowFrameStyleChoice* roomWindowFrames() override { return &windowFrames_; }
    [[nodiscard]] bool isClientsSection() const override { return clientsSection; }
    [[nodiscard]] bool isSessionsSection() const override { return !clientsSection; }
    [[nodiscard]] const std::optional<Uuid>& selectedClassID() const override { return classID; }
    // The field is written before the signal goes out, so a listener that reads the selection back
    // sees the new id. The signal is sent even when the id did not change.
    void setSelectedClassID(std::optional<Uuid> id) override {
        classID = id;
        changed.emit();
    }
    [[nodiscard]] const std::optional<Uuid>& selectedSessionID() const override { return sessionID; }
    void setSelectedSessionID(std::optional<Uuid> id) override {
        sessionID = id;
        changed.emit();
    }
    void openClientRecord(const Uuid&, const Uuid&) override {}
    [[nodiscard]] std::int64_t recordingNavigationRequest() const override { return 0; }
    [[nodiscard]] const std::shared_ptr<model::TranscriptionSession>& recording() const override { return recorded; }
    [[nodiscard]] bool isStartingRecording() const override { return false; }
    [[nodiscard]] bool isFinishingRecording() const override { return finishing; }
    [[nodiscard]] const clients::SessionStartState& startState() const override { return noStart_; }
    [[nodiscard]] const std::vector<std::shared_ptr<model::TranscriptionSession>>& allSessions() const override {
        return noSessions_;
    }
    [[nodiscard]] model::ModelContext* mainContext() const override { return context_; }
    [[nodiscard]] bool hidesClientNames() const override { return hidesNames; }
    void playInterfaceSound(ui_kit::InterfaceSounds::Effect effect) override { sounds.push_back(effect); }
    // Counts the request and then really reloads the library, so its listeners run as well.
    void reloadSessions() override {
        ++reloads;
        library_.reload();
    }
    // The client's name and the flag are noted before the first suspension, so they stay on record
    // even if the task is cancelled during the sleep. The client is dereferenced and must not be
    // null. A cancellation is counted and rethrown, so the awaiting caller still sees it.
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
    // Both selections are cleared before the one signal, so no listener sees a session without its
    // client.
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
    store::InMemoryUserDefaults roomDefaults;
    // Both choices are built on roomDefaults, which therefore has to stay declared above them.
    room::ClientRoomChoices roomChoices_{roomDefaults};
    room::WindowFrameStyleChoice windowFrames_{roomDefaults};
    // Writing this field or the ones below directly sends no signal; a test that wants the screen
    // to notice emits changed itself.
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
    clients::SessionStartState noStart_;
    std::vector<std::shared_ptr<model::TranscriptionSession>> noSessions_;
    clients::FolderLibrary& library_;
    model::ModelContext* context_;
    Clock& clock_;
};

}  // namespace rizi::clients_testing
