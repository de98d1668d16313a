/*
 * Answers the page's and the pager's questions from the arguments alone, keeping no state between
 * calls. Recording and post-session processing are tested separately, since padding needs the
 * first without the second and the preparation outside a client's page needs neither.
 * preparationClient may answer null, which canShowPreparation accepts and turns into a plain no.
 */
#include "sessions/session_page_rules.hpp"

#include <algorithm>

#include "model/folder.hpp"
#include "model/transcription_session.hpp"

namespace rizi::sessions {

namespace {

bool pageRulesInPostSession(const model::TranscriptionSession& session) {
    return session.transcriptProcessingState() == model::TranscriptProcessingState::postSession;
}

}  // namespace

std::vector<model::TranscriptItem> sessionSearchItems(model::TranscriptionSession& session) {
    // The live transcript wins: while the session is active its prepared presentation is not even
    // asked for.
    if (session.isActive()) return session.transcriptItems();
    auto prepared = session.preparedPresentation();
    if (!prepared) return {};
    return std::move(*prepared);
}

double sessionPageBottomPadding(const model::TranscriptionSession& session, bool isFinishingRecording) {
    const bool padded = session.isActive() && !isFinishingRecording && !pageRulesInPostSession(session);
    return padded ? SessionPageMeasures::kRecordingBottomPadding : 0.0;
}

std::shared_ptr<model::Folder> preparationClient(const model::TranscriptionSession& session,
                                                 const std::shared_ptr<model::Folder>& clientRecord) {
    return clientRecord ? clientRecord : session.folder();
}

bool canShowPreparation(const model::TranscriptionSession& session, const model::Folder* client, bool onClientPage,
                        Date now) {
    if (client == nullptr) return false;
    const bool prepared = client->hasUpNextPreparation(now);
    if (onClientPage) return prepared;
    return prepared && !session.isActive() && !pageRulesInPostSession(session);
}

std::string_view preparationForwardTitle(const std::optional<Uuid>& recordingClientID,
                                         const std::optional<Uuid>& clientID) {
    // Two empty optionals compare equal, but an empty one differs from a set one: a recording
    // without a client on a client's pager gives "Prepare Next Session".
    return recordingClientID == clientID ? "View Session Prep" : "Prepare Next Session";
}

std::optional<Uuid> preparationReturnTarget(const std::optional<Uuid>& remembered, const model::Folder& client,
                                            const std::optional<Uuid>& latestSessionID) {
    if (remembered) {
        const auto sessions = client.sessions();
        const bool belongs = std::any_of(sessions.begin(), sessions.end(), [&](const auto& session) {
            // Being in the client's list is not enough, as a deleted session must not be selected
            // again; the fallback is then the latest session, which may be empty too.
            return session->id() == *remembered && !session->isDeleted();
        });
        if (belongs) return remembered;
    }
    return latestSessionID;
}

std::optional<std::string> preparationLoadError(const Result<bool, std::string>& outcome) {
    // This tests whether the load failed, not the bool it carries: an error gives the failure
    // sentence, true gives nothing, and false, a load that succeeded without a preparation, gives
    // the unavailable sentence.
    if (!outcome) return preparationFailureMessage(outcome.error());
    if (*outcome) return std::nullopt;
    return std::string(kPreparationUnavailableMessage);
}

std::string preparationFailureMessage(std::string_view cause) {
    return "Couldn’t load preparation: " + std::string(cause);
}

}  // namespace rizi::sessions
