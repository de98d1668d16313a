#pragma once

// The clients screen as a value the views draw: which page shows (the list, or the record of
// the selected client), the rows the search leaves, and the screen's own steps (opening a
// client, creating one, going back, the record page's preparation task). It keeps only what the
// screen itself owns (the search text, whether a client is being opened, the last client shown);
// everything else is read from the workspace each time.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date.hpp"
#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"

namespace rizi {
class Clock;
class Executor;
}  // namespace rizi

namespace rizi::model {
class Folder;
}

namespace rizi::clients {

class ClientsWorkspace;

struct ClientRow {
    std::shared_ptr<model::Folder> client;
    std::string displayName;            // initials while names are hidden
    std::optional<Date> latestSession;  // none: no sessions yet
    int sessionCount = 0;
};

class ClientsScreenState final {
public:
    // What the list card shows instead of rows.
    enum class EmptyState { none, noClients, noMatches };

    // `main` runs the screen's tasks; `clock` paces the opening.
    ClientsScreenState(ClientsWorkspace& workspace, Clock& clock, Executor& main);
    ~ClientsScreenState();
    ClientsScreenState(const ClientsScreenState&) = delete;
    ClientsScreenState& operator=(const ClientsScreenState&) = delete;

    // Fires after anything the getters answer may have changed.
    Signal<> changed;

    // The client whose record shows; none: the list. While the library is switching away from
    // the clients section it is the last client shown there, so the leaving page stays put.
    [[nodiscard]] std::shared_ptr<model::Folder> selectedClient() const;

    [[nodiscard]] const std::string& search() const { return search_; }
    void setSearch(std::string search);
    // The clients the search leaves, in name order, with what their rows show.
    [[nodiscard]] std::vector<ClientRow> rows() const;
    [[nodiscard]] EmptyState emptyState() const;
    [[nodiscard]] bool hidesClientNames() const;

    // A client is being opened or is open: a second open waits for the way back.
    [[nodiscard]] bool isOpeningClient() const { return isOpeningClient_; }
    // Plays the open sound and, after a short beat, selects the client (and its recording, when
    // it is the one being recorded).
    void openClient(const Uuid& id);
    // Creates a client named `typedName` (trimmed by the library); once it is saved in the
    // notebook still open, opens it and reloads the sessions. A failed save is shown.
    void submitNewClient(std::string typedName);
    // The back button: the back sound, then the workspace leaves the record.
    void returnToList();
    // Deletes the client at once; a refusal or failure is shown.
    void deleteClient(const Uuid& id);

    // The recording's session when it belongs to the client.
    [[nodiscard]] std::optional<Uuid> recordingSessionID(const Uuid& clientID) const;
    // The selected session is the shown client's, not being recorded and past its after-session
    // processing.
    [[nodiscard]] bool selectedSessionIsSettled() const;
    // The sessions page's bottom inset: 0 when the selected session is settled, else 24.
    [[nodiscard]] double detailBottomInset() const { return selectedSessionIsSettled() ? 0.0 : 24.0; }
    // Whether the record page offers "New Session" for the client now.
    [[nodiscard]] bool offersNewSession(const model::Folder& client) const;

private:
    void update();
    void selectionDidChange(const std::optional<Uuid>& id);
    void forgetVanishedClient();
    void followRecordPage();

    ClientsWorkspace& workspace_;
    Clock& clock_;
    Executor& main_;
    std::string search_;
    bool isOpeningClient_ = false;
    std::shared_ptr<model::Folder> departingClient_;
    std::optional<Uuid> lastSelection_;
    std::optional<Uuid> recordPageClient_;
    TaskHandle<void> recordPageTask_;
    Connection workspaceChanged_;
    Connection libraryChanged_;
    Lifetime lifetime_;
};

}  // namespace rizi::clients
