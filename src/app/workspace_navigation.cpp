// The workspace's navigation and session-road state: the library's section and selection, the
// way back from a client record, the session list, and keeping the computer awake.

#include "app/workspace.hpp"
#include "model/session_manager.hpp"

namespace rizi::app {

void MacWorkspace::setSelectedSessionID(std::optional<Uuid> id) {
    const auto previous = selectedSessionID_;
    selectedSessionID_ = std::move(id);
    publish();
    selectedSessionIDDidChange(previous);
}

void MacWorkspace::selectedSessionIDDidChange(const std::optional<Uuid>& previous) {
    // A transcript whose retention ended is shredded when its session is opened.
    if (selectedSessionID_ && selectedSessionID_ != previous) scheduleTranscriptRetention(selectedSessionID_);
}

void MacWorkspace::setSelectedClassID(std::optional<Uuid> id) {
    selectedClassID_ = std::move(id);
    publish();
    selectedClassIDDidChange();
}

void MacWorkspace::selectedClassIDDidChange() {
    if (clientRecordReturnTarget_ && clientRecordReturnTarget_->first != selectedClassID_) {
        clientRecordReturnTarget_.reset();
    }
}

void MacWorkspace::setSection(std::string section) {
    section_ = std::move(section);
    publish();
    sectionDidChange();
}

void MacWorkspace::sectionDidChange() {
    if (section_ != kClientsSection) clientRecordReturnTarget_.reset();
    if (recordPageTransition_) {
        const auto belongsTo =
            *recordPageTransition_ == RecordPageTransition::openClient ? kClientsSection : kSessionsSection;
        if (belongsTo == section_) return;
    }
    recordPageTransition_.reset();
    publish();
}

void MacWorkspace::openClientRecord(const Uuid& clientID, const Uuid& sessionID) {
    if (section_ != kSessionsSection) return;
    recordPageTransition_ = RecordPageTransition::openClient;
    clientRecordReturnTarget_ = std::pair(clientID, sessionID);
    setSelectedClassID(clientID);
    setSelectedSessionID(sessionID);
    setSection(std::string(kClientsSection));
}

void MacWorkspace::returnFromClientRecord() {
    const auto target = std::exchange(clientRecordReturnTarget_, std::nullopt);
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
        setSelectedSessionID(std::nullopt);
    }
}

void MacWorkspace::reloadSessions() {
    auto* context = services_.storage->mainContext();
    if (services_.storage->modelContainer() && context != nullptr && services_.preferences != nullptr) {
        const auto& paths = services_.storage->paths();
        model::SessionManager manager(*context, *services_.preferences,
                                      paths ? std::optional(paths->recordingsDirectoryURL) : std::nullopt);
        sessions_ = manager.fetchSessions(currentAccountID());
        publish();
    }
    services_.library->reload();
    scheduleTranscriptRetention();
}

void MacWorkspace::setRecording(std::shared_ptr<model::TranscriptionSession> session) {
    recording_ = std::move(session);
    publish();
    updateSleepPrevention();
}

void MacWorkspace::setIsStartingRecording(bool starting) {
    isStartingRecording_ = starting;
    publish();
    updateSleepPrevention();
}

void MacWorkspace::setIsFinishingRecording(bool finishing) {
    isFinishingRecording_ = finishing;
    publish();
    updateSleepPrevention();
}

void MacWorkspace::updateSleepPrevention() {
    auto* prevention = services_.sleepPrevention;
    if (prevention == nullptr) return;
    const bool working = recording_ || isStartingRecording_ || isFinishingRecording_;
    if (working && !prevention->isActive()) prevention->begin(std::string(kSessionInProgressReason));
    if (!working && prevention->isActive()) prevention->end();
}

void MacWorkspace::resetNavigation() {
    sessions_.clear();
    setSelectedSessionID(std::nullopt);
    setSelectedClassID(std::nullopt);
    setSection(std::string(kClientsSection));
}

}  // namespace rizi::app
