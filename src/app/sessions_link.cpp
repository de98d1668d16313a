/*
 * Passes the library screens' questions and requests on to the workspace's navigation, notebook
 * and recording road, and to the insight service, without keeping a copy of their state. Change
 * notices from the workspace and the preferences are joined into one signal that carries no
 * values, so a listener reads the getters again to learn what is new. Deletions are the one kind
 * of work started and held here: each runs on the main executor, and its handle stays until a
 * later deletion clears it or the link goes.
 */
#include "app/sessions_link.hpp"

#include "base/executor.hpp"
#include "base/work_limiter.hpp"
#include "clients/client_names.hpp"
#include "model/model_context.hpp"

namespace rizi::app {

// Both callbacks capture `this`, so the link has to stay at one address while connected. Without
// preferences the second connection stays empty and workspace changes alone are announced.
SessionsLink::SessionsLink(Workspace& workspace, Services services) : workspace_(workspace), services_(services) {
    workspaceChanged_ = workspace_.changed.connect([this] { changed_.emit(); });
    if (services_.preferences != nullptr) {
        preferencesChanged_ = services_.preferences->observeChanges([this] { changed_.emit(); });
    }
}

// The callbacks emit through this object, so they are disconnected before its members go.
// Deletions still held are cancelled with the link.
SessionsLink::~SessionsLink() {
    workspaceChanged_.disconnect();
    preferencesChanged_.disconnect();
    for (auto& deletion : deletions_) deletion.cancel();
}

const std::vector<std::shared_ptr<model::TranscriptionSession>>& SessionsLink::allSessions() const {
    return workspace_.notebook().sessions();
}

std::optional<Uuid> SessionsLink::selectedSessionID() const {
    return workspace_.navigation().selectedSessionID();
}

void SessionsLink::setSelectedSessionID(std::optional<Uuid> id) {
    workspace_.navigation().setSelectedSessionID(std::move(id));
}

// The road sets this once the session is created, before it is saved, and clears it when the start
// ends. After a failed save the ID can name an already removed session until the paced wait is
// over.
std::optional<Uuid> SessionsLink::pendingSessionID() const {
    return workspace_.recordingRoad().startState().pendingSessionID;
}

bool SessionsLink::isSessionsSection() const {
    return workspace_.navigation().section() == kSessionsSection;
}

std::shared_ptr<model::TranscriptionSession> SessionsLink::recording() const {
    return workspace_.recordingRoad().recording();
}

bool SessionsLink::isFinishingRecording() const {
    return workspace_.recordingRoad().state().phase == RecordingPhase::finishing;
}

int SessionsLink::recordingNavigationRequest() const {
    return static_cast<int>(workspace_.navigation().state().recordingNavigationRequest);
}

// Null without storage or before a model container exists, so callers check the result each time
// they ask.
model::ModelContext* SessionsLink::mainContext() const {
    if (services_.storage == nullptr || !services_.storage->modelContainer()) return nullptr;
    return services_.storage->mainContext();
}

// Names are shown unless the preference is stored as true: missing preferences and a key never
// written both give false.
bool SessionsLink::hidesClientNames() const {
    if (services_.preferences == nullptr) return false;
    return services_.preferences->boolForKey(clients::kHideClientNamesKey).value_or(false);
}

void SessionsLink::reloadSessions() {
    workspace_.notebook().reloadSessions();
}

void SessionsLink::playInterfaceSound(ui_kit::InterfaceSounds::Effect effect) {
    workspace_.playInterfaceSound(effect);
}

void SessionsLink::openClientRecord(const Uuid& clientID, const Uuid& sessionID) {
    workspace_.navigation().openClientRecord(clientID, sessionID);
}

void SessionsLink::renameSession(const std::shared_ptr<model::TranscriptionSession>& session, std::string_view name) {
    workspace_.renameSession(session, name);
}

bool SessionsLink::canDeleteSession(const model::TranscriptionSession& session) const {
    return workspace_.canDeleteSession(session);
}

// Finished handles are dropped first so the list does not grow with each deletion: with two done
// and one running, a call leaves two, the running one and the new one.
void SessionsLink::deleteSession(const std::shared_ptr<model::TranscriptionSession>& session) {
    std::erase_if(deletions_, [](const TaskHandle<bool>& deletion) { return deletion.isDone(); });
    deletions_.push_back(spawn(*services_.main, workspace_.deleteSession(session)));
}

// Hands back the service's own task instead of awaiting it here. The context travels by reference,
// so the caller keeps it alive until that task ends.
Task<Result<bool, std::string>> SessionsLink::refreshUpNext(std::shared_ptr<model::Folder> client,
                                                            model::ModelContext& context) {
    return services_.insights->refreshUpNext(std::move(client), context);
}

void SessionsLink::generateUpNextCards(const std::shared_ptr<model::Folder>& client, const Uuid& recordID,
                                       const std::shared_ptr<model::TranscriptionSession>& session,
                                       model::ModelContext& context) {
    services_.insights->generateUpNextCards(client, recordID, session, context);
}

void SessionsLink::generateBoardCard(const insights::InsightTemplate& insightTemplate,
                                     const std::shared_ptr<model::TranscriptionSession>& session,
                                     model::ModelContext& context, bool force) {
    services_.insights->generateBoardCard(insightTemplate, session, context, force);
}

void SessionsLink::requestPreparedTranscript(const std::shared_ptr<model::TranscriptionSession>& session,
                                             model::ModelContext& context) {
    services_.insights->prepareTranscript(session, context);
}

bool SessionsLink::isStartingRecording() const {
    return workspace_.recordingRoad().state().phase == RecordingPhase::starting;
}

// Turns true after the trace's finishing moment and one further wait, just before the last wait
// that precedes the capture. It falls back to false when the start state is reset.
bool SessionsLink::isFinishingSessionStart() const {
    return workspace_.recordingRoad().startState().isFinishingSessionStart;
}

// Empty until the start's pace has run out: with a pace of 3.2 s and 2.0 s spent preparing, it is
// set about 1.2 s after the preparation. It is a wall-clock date, while the pace itself is
// measured on the continuous clock.
std::optional<Date> SessionsLink::sessionStartTraceFinishingAt() const {
    return workspace_.recordingRoad().startState().traceFinishingAt;
}

void SessionsLink::startSession(const Uuid& clientID) {
    workspace_.startSession(clientID);
}

// --- The clients screen ------------------------------------------------------------------------

bool SessionsLink::isClientsSection() const {
    return workspace_.navigation().section() == kClientsSection;
}

std::optional<Uuid> SessionsLink::selectedClassID() const {
    return workspace_.navigation().selectedClassID();
}

void SessionsLink::setSelectedClassID(std::optional<Uuid> id) {
    workspace_.navigation().setSelectedClassID(std::move(id));
}

Task<void> SessionsLink::prepareNextSession(std::shared_ptr<model::Folder> client, bool selectLiveSession) {
    return workspace_.prepareNextSession(std::move(client), selectLiveSession);
}

void SessionsLink::returnFromClientRecord() {
    workspace_.navigation().returnFromClientRecord();
}

void SessionsLink::showError(std::string sentence) {
    workspace_.setError(std::move(sentence));
}

}  // namespace rizi::app
