// The workspace's navigation and session-road state: the library's section and selection, the
// way back from a client record, the session list, and keeping the computer awake.

#include "app/workspace.hpp"
#include "model/session_manager.hpp"

namespace rizi::app {

// The hook runs after the publish and gets the previous value, so choosing the same session again
// publishes but schedules no second retention pass.
void Workspace::setSelectedSessionID(std::optional<Uuid> id) {
    const auto previous = selectedSessionID_;
    selectedSessionID_ = std::move(id);
    publish();
    selectedSessionIDDidChange(previous);
}

void Workspace::selectedSessionIDDidChange(const std::optional<Uuid>& previous) {
    // A transcript whose retention ended is shredded when its session is opened.
    if (selectedSessionID_ && selectedSessionID_ != previous) scheduleTranscriptRetention(selectedSessionID_);
}

void Workspace::setSelectedClassID(std::optional<Uuid> id) {
    selectedClassID_ = std::move(id);
    publish();
    selectedClassIDDidChange();
}

void Workspace::selectedClassIDDidChange() {
    // The way back is kept only while its own client stays selected; choosing another client, or
    // none, drops it.
    if (clientRecordReturnTarget_ && clientRecordReturnTarget_->first != selectedClassID_) {
        clientRecordReturnTarget_.reset();
    }
}

void Workspace::setSection(std::string section) {
    section_ = std::move(section);
    publish();
    sectionDidChange();
}

void Workspace::sectionDidChange() {
    if (section_ != kClientsSection) clientRecordReturnTarget_.reset();
    // A transition survives only the move to its own section: `openClient` is kept on arriving at
    // the clients section, and any other section clears it and publishes a second time.
    if (recordPageTransition_) {
        const auto belongsTo =
            *recordPageTransition_ == RecordPageTransition::openClient ? kClientsSection : kSessionsSection;
        if (belongsTo == section_) return;
    }
    recordPageTransition_.reset();
    publish();
}

void Workspace::openClientRecord(const Uuid& clientID, const Uuid& sessionID) {
    if (section_ != kSessionsSection) return;
    // Both are set before the setters, whose hooks test them: the target's client equals the new
    // selection and `openClient` belongs to the clients section, so neither is cleared on the way.
    recordPageTransition_ = RecordPageTransition::openClient;
    clientRecordReturnTarget_ = std::pair(clientID, sessionID);
    setSelectedClassID(clientID);
    setSelectedSessionID(sessionID);
    setSection(std::string(kClientsSection));
}

void Workspace::returnFromClientRecord() {
    // Taken out of the member first, because clearing the client selection below would drop it
    // through the hook.
    const auto target = std::exchange(clientRecordReturnTarget_, std::nullopt);
    // With no target and no selected client the two optionals compare equal, so the separate
    // `target` test is what keeps the session search from reading an empty one.
    const bool possible =
        section_ == kClientsSection && (target ? std::optional(target->first) : std::nullopt) == selectedClassID_ &&
        target && std::any_of(sessions_.begin(), sessions_.end(), [&](const auto& session) {
            return session->id() == target->second;
        });
    recordPageTransition_ =
        possible ? std::optional(RecordPageTransition::returnToSession) : std::optional<RecordPageTransition>();
    publish();
    setSelectedClassID(std::nullopt);
    if (possible) {
        setSelectedSessionID(target->second);
        setSection(std::string(kSessionsSection));
    } else {
        // Without a valid way back the section stays as it is and only the selections are cleared.
        setSelectedSessionID(std::nullopt);
    }
}

void Workspace::reloadSessions() {
    auto* context = services_.storage->mainContext();
    // Without an open container the old list stays, but the library reload and the retention pass
    // below still run.
    if (services_.storage->modelContainer() && context != nullptr && services_.preferences != nullptr) {
        const auto& paths = services_.storage->paths();
        model::SessionManager manager(*context, *services_.preferences,
                                      paths ? std::optional(paths->recordingsDirectory) : std::nullopt);
        sessions_ = manager.fetchSessions(currentAccountID());
        publish();
    }
    services_.library->reload();
    scheduleTranscriptRetention();
}

void Workspace::setRecording(std::shared_ptr<model::TranscriptionSession> session) {
    recording_ = std::move(session);
    publish();
    updateSleepPrevention();
}

void Workspace::setIsStartingRecording(bool starting) {
    isStartingRecording_ = starting;
    publish();
    updateSleepPrevention();
}

void Workspace::setIsFinishingRecording(bool finishing) {
    isFinishingRecording_ = finishing;
    publish();
    updateSleepPrevention();
}

void Workspace::updateSleepPrevention() {
    auto* prevention = services_.sleepPrevention;
    if (prevention == nullptr) return;
    const bool working = recording_ || isStartingRecording_ || isFinishingRecording_;
    // The hold is taken or released only when the combined state changes, so several flags may
    // overlap without a second `begin`.
    if (working && !prevention->isActive()) prevention->begin(std::string(kSessionInProgressReason));
    if (!working && prevention->isActive()) prevention->end();
}

void Workspace::resetNavigation() {
    // Clearing the client selection below also drops the way back, which the move to the clients
    // section alone would keep.
    sessions_.clear();
    setSelectedSessionID(std::nullopt);
    setSelectedClassID(std::nullopt);
    setSection(std::string(kClientsSection));
}

}  // namespace rizi::app
