#pragma once

// What the clients screen is handed of the workspace, which lives in a layer above it: the parts
// owned elsewhere (`library_workspace.hpp`), what the screen asks the workspace to do
// (`ClientActions`, which the workspace implements), and what app composes for the screen (the
// change signal, the folder library, the hidden-names preference). Everything is called on the
// main thread.

#include <memory>
#include <string>

#include "base/signal.hpp"
#include "base/task.hpp"
#include "clients/library_workspace.hpp"
#include "room/client_room_choices.hpp"
#include "room/window_frame_style.hpp"
#include "room/window_weather.hpp"
#include "ui_kit/interface_sounds.hpp"

namespace rizi::model {
class Folder;
}

namespace rizi::clients {

class FolderLibrary;

class ClientActions {
public:
    virtual ~ClientActions() = default;
    // Plays the effect when interface sounds may play now.
    virtual void playInterfaceSound(ui_kit::InterfaceSounds::Effect effect) = 0;
    // Brings the client's next-session preparation up to date, first selecting the client's
    // recording when `selectLiveSession`; a failure is shown by the workspace.
    [[nodiscard]] virtual Task<void> prepareNextSession(std::shared_ptr<model::Folder> client,
                                                        bool selectLiveSession) = 0;
    // Shows the sentence in the window's alert.
    virtual void showError(std::string sentence) = 0;
};

class ClientsWorkspace {
public:
    virtual ~ClientsWorkspace() = default;

    // Fires after any change of what the screen reads of the workspace (the folder library
    // announces its own changes; a record's own changes reach the screen from the record).
    [[nodiscard]] virtual Signal<>& clientsChanged() = 0;
    [[nodiscard]] virtual FolderLibrary& folderLibrary() = 0;
    // The notebook preference "privacy.hideClientNames".
    [[nodiscard]] virtual bool hidesClientNames() const = 0;

    [[nodiscard]] virtual NotebookSessions& notebookSessions() = 0;
    [[nodiscard]] virtual LibrarySelection& selection() = 0;
    [[nodiscard]] virtual RecordingProgress& recordingProgress() = 0;
    [[nodiscard]] virtual ClientActions& clientActions() = 0;
    // The rooms' one weather source, which the screen's room keeps fresh while it is shown; none
    // where the program runs without one.
    [[nodiscard]] virtual room::WindowWeather* roomWeather() { return nullptr; }
    // The room's stored lamp and rug and the window's frame, which its pickers change; none where
    // the program runs without them (the room then wears the defaults and offers no pickers).
    [[nodiscard]] virtual room::ClientRoomChoices* roomChoices() { return nullptr; }
    [[nodiscard]] virtual room::WindowFrameStyleChoice* roomWindowFrames() { return nullptr; }
};

}  // namespace rizi::clients
