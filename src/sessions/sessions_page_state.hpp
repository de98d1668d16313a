#pragma once

// What the sessions page decides, free of widgets: which sessions it lists and in what order,
// which one it shows, the list's selection, the rows' values, and the picking, renaming and
// stepping between sessions. One page is either a client's (with `client`) or the page of all
// sessions (without).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "sessions/session_swipe_navigation.hpp"
#include "sessions/sessions_workspace.hpp"

namespace rizi::model {
class Folder;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::sessions {

struct SessionListItem;

class SessionsPageState final : public SessionSwipeWorkspace {
public:
    SessionsPageState(SessionsWorkspace& workspace, std::shared_ptr<model::Folder> client);

    [[nodiscard]] const std::shared_ptr<model::Folder>& client() const { return client_; }
    [[nodiscard]] bool isClientPage() const { return client_ != nullptr; }

    // The listed sessions: the client's, or every session; never one still being started;
    // newest first, equal dates by identifier text.
    [[nodiscard]] std::vector<std::shared_ptr<model::TranscriptionSession>> visibleSessions() const;
    // The rows' values for those sessions. The client line and the suggestions dot appear on
    // the page of all sessions only.
    [[nodiscard]] std::vector<SessionListItem> listItems(
        const std::vector<std::shared_ptr<model::TranscriptionSession>>& visible) const;

    // The session the page of all sessions shows: the selection while the library shows the
    // sessions section, else the last one it showed there.
    [[nodiscard]] std::optional<Uuid> displayedSessionID() const;
    // Follows the workspace's selection while in the sessions section (call on every change).
    void selectionMayHaveChanged();

    // The list's highlighted row: none while a client's pager shows the preparation.
    [[nodiscard]] std::optional<Uuid> listSelection() const;
    // A row was picked: on a client page the pager returns to the session; a different session
    // plays the record-open sound; then the workspace selects it.
    void selectSession(const std::optional<Uuid>& id);
    void setClientShowsPreparation(bool shows) { clientShowsPreparation_ = shows; }
    [[nodiscard]] bool clientShowsPreparation() const { return clientShowsPreparation_; }
    [[nodiscard]] int clientSessionSelectionRequest() const { return clientSessionSelectionRequest_; }

    // The running recording when it is the selected, listed session.
    [[nodiscard]] std::optional<Uuid> recordingScrollTarget(
        const std::vector<std::shared_ptr<model::TranscriptionSession>>& visible) const;

    // The rename dialog's values: the session and the field's text, prefilled with its title.
    void beginRename(const std::shared_ptr<model::TranscriptionSession>& session);
    [[nodiscard]] const std::shared_ptr<model::TranscriptionSession>& sessionToRename() const {
        return sessionToRename_;
    }
    [[nodiscard]] const std::string& renamedSession() const { return renamedSession_; }
    void setRenamedSession(std::string text) { renamedSession_ = std::move(text); }
    [[nodiscard]] bool canSaveRename() const;
    void saveRename();

    // Stepping with a swipe through the listed sessions.
    [[nodiscard]] std::vector<SwipeSession> swipeCandidates() const override;
    [[nodiscard]] std::optional<Uuid> selectedSessionID() const override;
    [[nodiscard]] std::optional<Uuid> pendingSessionID() const override;
    void stepToSession(const Uuid& id) override;

private:
    SessionsWorkspace& workspace_;
    std::shared_ptr<model::Folder> client_;
    std::shared_ptr<model::TranscriptionSession> sessionToRename_;
    std::string renamedSession_;
    std::optional<Uuid> departingSessionID_;
    bool clientShowsPreparation_ = false;
    int clientSessionSelectionRequest_ = 0;
};

// "Select a session" while there are sessions to pick, "Start a new session" while there are none.
[[nodiscard]] std::string unavailableSessionText(bool hasVisibleSessions);

}  // namespace rizi::sessions
