/*
 * Turns the workspace's sessions, selection and recording state into what one page lists,
 * highlights and steps through. The selection lives in the workspace: picking and swiping write it
 * there, and the page reads it back on demand. The page itself keeps the last session shown in the
 * sessions section, the rename in progress and the pager's flag and counter. listItems and
 * recordingScrollTarget take a list built by visibleSessions, so one result can serve both.
 */
#include "sessions/sessions_page_state.hpp"

#include <algorithm>

#include "base/unicode.hpp"
#include "clients/client_names.hpp"
#include "model/folder.hpp"
#include "model/transcription_session.hpp"
#include "sessions/session_list.hpp"

namespace rizi::sessions {

SessionsPageState::SessionsPageState(SessionsWorkspace& workspace, std::shared_ptr<model::Folder> client)
    : workspace_(workspace), client_(std::move(client)) {
    // Records the current selection at once, so that leaving the sessions section before any
    // change still finds a session to show.
    selectionMayHaveChanged();
}

std::vector<std::shared_ptr<model::TranscriptionSession>> SessionsPageState::visibleSessions() const {
    auto sessions = client_ ? client_->sessions() : workspace_.notebookSessions().allSessions();
    if (const auto pending = workspace_.recordingProgress().startState().pendingSessionID) {
        std::erase_if(sessions, [&](const auto& session) { return session->id() == *pending; });
    }
    return clients::matchingSessions(std::move(sessions));
}

std::vector<SessionListItem> SessionsPageState::listItems(
    const std::vector<std::shared_ptr<model::TranscriptionSession>>& visible) const {
    std::vector<SessionListItem> items;
    items.reserve(visible.size());
    const bool hideNames = workspace_.hidesClientNames();
    for (const auto& session : visible) {
        auto item = sessionListItem(*session);
        // A client's page keeps the record's plain values; on the page of all sessions, a session
        // without a folder keeps them too.
        if (!client_) {
            if (const auto folder = session->folder()) {
                item.clientName = clients::clientDisplayName(folder->name(), hideNames);
                item.hasPendingFactSuggestions = !folder->clientFactReview().suggestions.empty();
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<Uuid> SessionsPageState::displayedSessionID() const {
    // With A shown, leaving the section and selecting B elsewhere still answers A, so the
    // departing page does not switch content.
    if (!client_ && !workspace_.selection().isSessionsSection()) return departingSessionID_;
    return workspace_.selection().selectedSessionID();
}

void SessionsPageState::selectionMayHaveChanged() {
    if (!client_ && workspace_.selection().isSessionsSection())
        departingSessionID_ = workspace_.selection().selectedSessionID();
}

std::optional<Uuid> SessionsPageState::listSelection() const {
    if (client_ && clientShowsPreparation_) return std::nullopt;
    return workspace_.selection().selectedSessionID();
}

void SessionsPageState::selectSession(const std::optional<Uuid>& id) {
    // Counts every pick, even of the session already selected, so that a pick shows as a change
    // when the selection itself stays the same.
    if (client_ && id) ++clientSessionSelectionRequest_;
    // The comparison has to come before the selection is set below, or no pick would ever look
    // different and the sound would never play.
    if (id && workspace_.selection().selectedSessionID() != id) {
        workspace_.sessionActions().playInterfaceSound(ui_kit::InterfaceSounds::Effect::recordOpen);
    }
    workspace_.selection().setSelectedSessionID(id);
}

std::optional<Uuid> SessionsPageState::recordingScrollTarget(
    const std::vector<std::shared_ptr<model::TranscriptionSession>>& visible) const {
    const auto recording = workspace_.recordingProgress().recording();
    // An empty selection also differs from the recording's identifier, so nothing selected means
    // no scroll target.
    if (!recording || workspace_.selection().selectedSessionID() != recording->id()) return std::nullopt;
    const bool listed = std::any_of(visible.begin(), visible.end(),
                                    [&](const auto& session) { return session->id() == recording->id(); });
    return listed ? std::optional(recording->id()) : std::nullopt;
}

void SessionsPageState::beginRename(const std::shared_ptr<model::TranscriptionSession>& session) {
    sessionToRename_ = session;
    // A null session clears the text, and canSaveRename then answers false.
    renamedSession_ = session ? session->displayTitle() : std::string();
}

bool SessionsPageState::canSaveRename() const {
    return !unicode::trimmingWhitespaceAndNewlines(renamedSession_).empty();
}

void SessionsPageState::saveRename() {
    if (!sessionToRename_ || !canSaveRename()) return;
    // Trimming serves only the emptiness test; the title is handed over as typed, with any outer
    // spaces.
    workspace_.sessionActions().renameSession(sessionToRename_, renamedSession_);
}

std::vector<SwipeSession> SessionsPageState::swipeCandidates() const {
    // Neither filtered nor sorted here: sessionSwipeTarget drops the pending session and puts the
    // rest in order.
    const auto sessions = client_ ? client_->sessions() : workspace_.notebookSessions().allSessions();
    std::vector<SwipeSession> candidates;
    candidates.reserve(sessions.size());
    for (const auto& session : sessions) candidates.push_back({session->id(), session->createdDate()});
    return candidates;
}

std::optional<Uuid> SessionsPageState::selectedSessionID() const {
    return workspace_.selection().selectedSessionID();
}

std::optional<Uuid> SessionsPageState::pendingSessionID() const {
    return workspace_.recordingProgress().startState().pendingSessionID;
}

void SessionsPageState::stepToSession(const Uuid& id) {
    workspace_.sessionActions().playInterfaceSound(ui_kit::InterfaceSounds::Effect::recordOpen);
    workspace_.selection().setSelectedSessionID(id);
}

std::string unavailableSessionText(bool hasVisibleSessions) {
    return hasVisibleSessions ? "Select a session" : "Start a new session";
}

}  // namespace rizi::sessions
