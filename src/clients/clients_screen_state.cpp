/*
 * Keeps the client list and the record page in step with the workspace's selection and folder
 * library. A change signal from either runs update(), which notes a new selection, drops one whose
 * client is gone, restarts the record page's preparation when the shown client differs, and then
 * emits changed. Rows and empty states are computed on request from the library and the search
 * text. Opening, adding and deleting run as spawned coroutines that work on the workspace, so they
 * carry on after the screen is destroyed.
 */
#include "clients/clients_screen_state.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/task.hpp"
#include "clients/client_names.hpp"
#include "clients/clients_workspace.hpp"
#include "clients/folder_library.hpp"
#include "model/folder.hpp"
#include "model/transcription_session.hpp"
#include "model/up_next_record.hpp"

namespace rizi::clients {
namespace {

// The beat between the open sound and the record page, so the sound leads the slide.
constexpr Duration kOpenClientPause = std::chrono::milliseconds(60);

std::optional<Uuid> clientsScreenRecordingSession(ClientsWorkspace& workspace, const Uuid& clientID) {
    const auto recording = workspace.recordingProgress().recording();
    if (!recording) return std::nullopt;
    const auto client = recording->folder();
    if (!client || client->id() != clientID) return std::nullopt;
    return recording->id();
}

// Free of the screen: once the pause began the selection follows, even when the screen went
// away meanwhile (the workspace outlives every screen).
Task<void> openClientAfterPause(ClientsWorkspace& workspace, Clock& clock, Uuid id) {
    try {
        co_await clock.sleep(kOpenClientPause);
    } catch (const CancelledError&) {
        // A cut-short pause still opens the client.
    }
    // The session is written before the client, so the switch of client is not seen with the
    // previous client's session still selected. Without a recording of this client the session is
    // cleared.
    workspace.selection().setSelectedSessionID(clientsScreenRecordingSession(workspace, id));
    workspace.selection().setSelectedClassID(id);
}

Task<void> addClientThenOpen(ClientsWorkspace& workspace, std::string typedName, LifetimeWatch screen,
                             std::function<void(const Uuid&)> open) {
    auto added = co_await workspace.folderLibrary().addClient(std::move(typedName));
    if (!added) {
        // A blank name or a closed notebook adds nothing and says nothing; the store's refusal is
        // the clinician's to know.
        if (added.error().kind == FolderLibraryError::Kind::storeFailed) {
            workspace.clientActions().showError(std::string(kNewClientFailureText) + added.error().description());
        }
        co_return;
    }
    const auto& folder = added.value();
    // The notebook may have been closed or switched while the client was saved.
    if (!folder || folder->modelContext() == nullptr ||
        folder->modelContext() != workspace.notebookSessions().mainContext())
        co_return;
    // `open` captures the screen, so it may run only while the watch says the screen lives. The
    // reload below touches just the workspace and runs either way.
    if (screen.alive()) open(folder->id());
    workspace.notebookSessions().reloadSessions();
}

Task<void> deleteClientThenReload(ClientsWorkspace& workspace, Uuid id) {
    auto deleted = co_await workspace.folderLibrary().deleteClient(id);
    if (!deleted)
        workspace.clientActions().showError(std::string(kClientDeletionFailureText) + deleted.error().description());
    workspace.notebookSessions().reloadSessions();
}

}  // namespace

ClientsScreenState::ClientsScreenState(ClientsWorkspace& workspace, Clock& clock, Executor& main)
    : workspace_(workspace), clock_(clock), main_(main) {
    workspaceChanged_ = workspace_.clientsChanged().connect([this] { update(); });
    libraryChanged_ = workspace_.folderLibrary().changed().connect([this] { update(); });
    // Seeding lastSelection_ keeps the first signal from counting an unchanged selection as new.
    lastSelection_ = workspace_.selection().selectedClassID();
    selectionDidChange(lastSelection_);
    forgetVanishedClient();
    followRecordPage();
}

ClientsScreenState::~ClientsScreenState() {
    // Ending the lifetime makes a client still being saved skip its call into this object.
    lifetime_.end();
    recordPageTask_.cancel();
}

void ClientsScreenState::update() {
    const auto selection = workspace_.selection().selectedClassID();
    if (selection != lastSelection_) {
        lastSelection_ = selection;
        selectionDidChange(selection);
    }
    // Forgetting comes before following: outside the clients section selectedClient() returns
    // departingClient_, and a deleted one must be dropped first or its preparation would be
    // started or kept.
    forgetVanishedClient();
    followRecordPage();
    changed.emit();
}

void ClientsScreenState::selectionDidChange(const std::optional<Uuid>& id) {
    if (!id) {
        isOpeningClient_ = false;
        return;
    }
    // Outside the clients section departingClient_ keeps the last client noted, which
    // selectedClient() then goes on returning. An identifier that is not in the list leaves it
    // untouched too.
    if (!workspace_.selection().isClientsSection()) return;
    const auto& classes = workspace_.folderLibrary().classes();
    const auto it =
        std::find_if(classes.begin(), classes.end(), [&](const auto& folder) { return folder->id() == *id; });
    if (it != classes.end()) departingClient_ = *it;
}

// The open client was deleted (here or elsewhere): the selection goes, so the list shows and
// clients can be opened again instead of waiting for a back button that is no longer there.
void ClientsScreenState::forgetVanishedClient() {
    auto& library = workspace_.folderLibrary();
    const auto selection = workspace_.selection().selectedClassID();
    // While the library is not attached, a client missing from its list proves nothing, so the
    // selection stays. The test for no selection also ends the update that clearing it below sets
    // off.
    if (!selection || !library.isAttached()) return;
    const auto& classes = library.classes();
    const bool listed =
        std::any_of(classes.begin(), classes.end(), [&](const auto& folder) { return folder->id() == *selection; });
    if (listed) return;
    // Reset before the selection is cleared, because the clearing leads back into update(), which
    // would otherwise still find the deleted client here.
    if (departingClient_ && departingClient_->id() == *selection) departingClient_.reset();
    workspace_.selection().setSelectedClassID(std::nullopt);  // its change comes back through update()
}

// The record page brings the shown client's next-session preparation up to date each time it
// shows another client, cancelling the previous one's.
void ClientsScreenState::followRecordPage() {
    const auto client = selectedClient();
    const std::optional<Uuid> shown = client ? std::optional<Uuid>(client->id()) : std::nullopt;
    // Compared by identifier, so a signal that leaves the same client shown does not restart its
    // preparation. Going from a client to none cancels the task and starts no other.
    if (shown == recordPageClient_) return;
    recordPageClient_ = shown;
    recordPageTask_.cancel();
    recordPageTask_ = {};
    if (client) recordPageTask_ = spawn(main_, workspace_.clientActions().prepareNextSession(client, true));
}

std::shared_ptr<model::Folder> ClientsScreenState::selectedClient() const {
    if (!workspace_.selection().isClientsSection()) return departingClient_;
    const auto selection = workspace_.selection().selectedClassID();
    if (!selection) return nullptr;
    for (const auto& folder : workspace_.folderLibrary().classes()) {
        if (folder->id() == *selection) return folder;
    }
    return nullptr;
}

void ClientsScreenState::setSearch(std::string search) {
    if (search == search_) return;
    search_ = std::move(search);
    changed.emit();
}

bool ClientsScreenState::hidesClientNames() const {
    return workspace_.hidesClientNames();
}

std::vector<ClientRow> ClientsScreenState::rows() const {
    const bool hides = hidesClientNames();
    std::vector<ClientRow> rows;
    for (auto& client : matchingClients(workspace_.folderLibrary().classes(), search_)) {
        ClientRow row;
        row.displayName = clientDisplayName(client->name(), hides);
        for (const auto& session : client->sessions()) {
            ++row.sessionCount;
            // Sessions need no particular order: dates of 3, 9 and 7 May give a count of 3 and 9
            // May as the latest. Without sessions the date stays empty.
            if (!row.latestSession || session->createdDate() > *row.latestSession) {
                row.latestSession = session->createdDate();
            }
        }
        row.client = std::move(client);
        rows.push_back(std::move(row));
    }
    return rows;
}

ClientsScreenState::EmptyState ClientsScreenState::emptyState() const {
    const auto& classes = workspace_.folderLibrary().classes();
    if (classes.empty()) return EmptyState::noClients;
    if (matchingClients(classes, search_).empty()) return EmptyState::noMatches;
    return EmptyState::none;
}

void ClientsScreenState::openClient(const Uuid& id) {
    // Swallows a second click during the pause and while the record is open; the flag falls when
    // the selection becomes empty or returnToList() runs.
    if (isOpeningClient_) return;
    isOpeningClient_ = true;
    workspace_.clientActions().playInterfaceSound(ui_kit::InterfaceSounds::Effect::recordOpen);
    changed.emit();
    (void)spawn(main_, openClientAfterPause(workspace_, clock_, id));
}

void ClientsScreenState::submitNewClient(std::string typedName) {
    (void)spawn(main_, addClientThenOpen(workspace_, std::move(typedName), lifetime_.watch(),
                                         [this](const Uuid& id) { openClient(id); }));
}

void ClientsScreenState::returnToList() {
    workspace_.clientActions().playInterfaceSound(ui_kit::InterfaceSounds::Effect::back);
    // Cleared here as well, since a return while nothing is selected brings no change of selection
    // for update() to act on.
    isOpeningClient_ = false;
    workspace_.selection().returnFromClientRecord();
    changed.emit();
}

void ClientsScreenState::deleteClient(const Uuid& id) {
    (void)spawn(main_, deleteClientThenReload(workspace_, id));
}

std::optional<Uuid> ClientsScreenState::recordingSessionID(const Uuid& clientID) const {
    return clientsScreenRecordingSession(workspace_, clientID);
}

// True needs the selected session to belong to the shown client, to be inactive and to be in a
// state other than postSession; a session not found there counts as unsettled.
bool ClientsScreenState::selectedSessionIsSettled() const {
    const auto client = selectedClient();
    const auto selected = workspace_.selection().selectedSessionID();
    if (!client || !selected) return false;
    for (const auto& session : client->sessions()) {
        if (session->id() != *selected) continue;
        if (session->isActive()) return false;
        return session->transcriptProcessingState() != model::TranscriptProcessingState::postSession;
    }
    return false;
}

bool ClientsScreenState::offersNewSession(const model::Folder& client) const {
    if (workspace_.recordingProgress().recording() || workspace_.recordingProgress().isFinishingRecording())
        return false;
    if (client.currentUpNextRecord()) return true;
    // Without an up-next record the client must own the selected session; one selected under
    // another client does not count.
    const auto selected = workspace_.selection().selectedSessionID();
    if (!selected) return false;
    const auto sessions = client.sessions();
    return std::any_of(sessions.begin(), sessions.end(),
                       [&](const auto& session) { return session->id() == *selected; });
}

}  // namespace rizi::clients
