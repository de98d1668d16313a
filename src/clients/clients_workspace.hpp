#pragma once

// What the clients screen needs of the workspace, which lives in a layer above it and implements
// this. Everything is called on the main thread.

#include <memory>
#include <optional>
#include <string>

#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "ui_kit/interface_sounds.hpp"

namespace rizi::model {
class Folder;
class ModelContext;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::clients {

class FolderLibrary;

class ClientsWorkspace {
public:
    virtual ~ClientsWorkspace() = default;

    // Fires after any change of what the getters below answer (the folder library announces its
    // own changes).
    [[nodiscard]] virtual Signal<>& clientsChanged() = 0;

    [[nodiscard]] virtual FolderLibrary& folderLibrary() = 0;
    // The library shows the clients section.
    [[nodiscard]] virtual bool isClientsSection() const = 0;
    [[nodiscard]] virtual std::optional<Uuid> selectedClassID() const = 0;
    // Runs the workspace's reaction to a changed client selection.
    virtual void setSelectedClassID(std::optional<Uuid> id) = 0;
    [[nodiscard]] virtual std::optional<Uuid> selectedSessionID() const = 0;
    virtual void setSelectedSessionID(std::optional<Uuid> id) = 0;
    // The session recording now (also while it starts or finishes), if any.
    [[nodiscard]] virtual std::shared_ptr<model::TranscriptionSession> recording() const = 0;
    [[nodiscard]] virtual bool isFinishingRecording() const = 0;
    // The open notebook's main context; none while no notebook is open.
    [[nodiscard]] virtual model::ModelContext* mainContext() const = 0;
    // The notebook preference "privacy.hideClientNames".
    [[nodiscard]] virtual bool hidesClientNames() const = 0;

    // Plays the effect when interface sounds may play now.
    virtual void playInterfaceSound(ui_kit::InterfaceSounds::Effect effect) = 0;
    virtual void reloadSessions() = 0;
    // Brings the client's next-session preparation up to date, first selecting the client's
    // recording when `selectLiveSession`; a failure is shown by the workspace.
    [[nodiscard]] virtual Task<void> prepareNextSession(std::shared_ptr<model::Folder> client,
                                                        bool selectLiveSession) = 0;
    // Leaves the client record: back to the session it was opened from when that still exists,
    // else to the list with no session selected.
    virtual void returnFromClientRecord() = 0;
    // Shows the sentence in the window's alert.
    virtual void showError(std::string sentence) = 0;
};

}  // namespace rizi::clients
