/*
 * Keeps the selected session and client, the section and the page transition, and publishes
 * changes through one hook. The larger moves, such as opening a client from a session and coming
 * back, run through the single setters, whose side effects on the return target and the transition
 * make the order of the calls matter. Hooks may be unset and are checked before use.
 */
#include "app/navigation.hpp"

namespace rizi::app {

void Navigation::publish() {
    if (hooks_.changed) hooks_.changed();
}

void Navigation::setSelectedSessionID(std::optional<Uuid> id) {
    const auto previous = state_.selectedSessionID;
    state_.selectedSessionID = std::move(id);
    publish();
    // A transcript whose retention ended is shredded when its session is opened.
    const auto& selected = state_.selectedSessionID;
    // Reselecting the same session or clearing the selection does not run the hook.
    if (selected && selected != previous && hooks_.sessionOpened) hooks_.sessionOpened(*selected);
}

void Navigation::setSelectedClassID(std::optional<Uuid> id) {
    state_.selectedClassID = std::move(id);
    publish();
    // The way back holds only while its own client stays selected; choosing another client or none
    // forgets it.
    if (clientRecordReturnTarget_ && clientRecordReturnTarget_->first != state_.selectedClassID) {
        clientRecordReturnTarget_.reset();
    }
}

void Navigation::setSection(std::string section) {
    state_.section = std::move(section);
    publish();
    if (state_.section != kClientsSection) clientRecordReturnTarget_.reset();
    // openClient survives a move to the clients section and returnToSession a move to the sessions
    // section; otherwise the transition is cleared and published again.
    if (const auto& transition = state_.recordPageTransition) {
        const auto belongsTo = *transition == RecordPageTransition::openClient ? kClientsSection : kSessionsSection;
        if (belongsTo == state_.section) return;
    }
    state_.recordPageTransition.reset();
    publish();
}

void Navigation::openClientRecord(const Uuid& clientID, const Uuid& sessionID) {
    if (state_.section != kSessionsSection) return;
    state_.recordPageTransition = RecordPageTransition::openClient;
    // Survives the setters below, because the selected client matches it and the section becomes
    // the clients' one.
    clientRecordReturnTarget_ = std::pair(clientID, sessionID);
    setSelectedClassID(clientID);
    setSelectedSessionID(sessionID);
    setSection(std::string(kClientsSection));
}

void Navigation::returnFromClientRecord() {
    // Taken out first, since clearing the client below would drop it.
    const auto target = std::exchange(clientRecordReturnTarget_, std::nullopt);
    const bool possible = state_.section == kClientsSection && target &&
                          std::optional(target->first) == state_.selectedClassID && hooks_.hasSession &&
                          hooks_.hasSession(target->second);
    state_.recordPageTransition =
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

void Navigation::openRecordingRoute() {
    const auto route = hooks_.recordingRoute ? hooks_.recordingRoute() : std::nullopt;
    if (!route) return;
    setSelectedClassID(route->clientID);
    setSelectedSessionID(route->sessionID);
    setSection(std::string(route->destination()));
    // Counts up even when selection and section already match the route, so a repeated request
    // still changes the state.
    ++state_.recordingNavigationRequest;
    publish();
}

bool Navigation::isShowingRecordingRoute() const {
    const auto route = hooks_.recordingRoute ? hooks_.recordingRoute() : std::nullopt;
    return route && route->isShowing(state_.section, state_.selectedClassID, state_.selectedSessionID);
}

void Navigation::reset() {
    setSelectedSessionID(std::nullopt);
    // A return target's client never equals none, so this drops the target too.
    setSelectedClassID(std::nullopt);
    setSection(std::string(kClientsSection));
}

void Navigation::setShowsLockedSettings(bool shows) {
    if (showsLockedSettings_ == shows) return;
    showsLockedSettings_ = shows;
    publish();
}

}  // namespace rizi::app
