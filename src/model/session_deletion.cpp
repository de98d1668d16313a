#include "model/session_deletion.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/contracts.hpp"
#include "model/folder.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_children.hpp"
#include "model/session_manager.hpp"

namespace rizi::model {

std::optional<SessionDeletionRefusal> sessionDeletionRefusal(const TranscriptionSession& session,
                                                             bool isBeingFinished) {
    if (session.isDeleted() || session.modelContext() == nullptr) return SessionDeletionRefusal::unavailable;
    if (session.isActive()) return SessionDeletionRefusal::recording;
    if (isBeingFinished) return SessionDeletionRefusal::finishing;
    if (session.transcriptProcessingState() == TranscriptProcessingState::postSession) {
        return SessionDeletionRefusal::processing;
    }
    return std::nullopt;
}

bool canDeleteSession(const TranscriptionSession& session, bool isBeingFinished) {
    return !sessionDeletionRefusal(session, isBeingFinished).has_value();
}

std::string SessionDeletionError::description() const {
    if (const auto* failure = std::get_if<StoreError>(&cause)) return failure->description;
    return {};
}

namespace {

// The session, every record its deletion removes with it, and the clients whose lists and
// next-session records it changes.
std::vector<std::shared_ptr<PersistentModel>> sessionDeletionRecords(
    const std::shared_ptr<TranscriptionSession>& session) {
    std::vector<std::shared_ptr<PersistentModel>> records{session};
    for (const auto& segment : session->segments()) records.push_back(segment);
    for (const auto& marker : session->persistedMarkers()) records.push_back(marker);
    for (const auto& message : session->persistedChatMessages()) records.push_back(message);
    std::vector<std::shared_ptr<Folder>> clients;
    for (const auto& membership : session->folderMemberships()) {
        records.push_back(membership);
        if (auto client = membership->folder();
            client && std::find(clients.begin(), clients.end(), client) == clients.end()) {
            clients.push_back(std::move(client));
        }
    }
    records.insert(records.end(), clients.begin(), clients.end());
    return records;
}

}  // namespace

Task<Result<void, SessionDeletionError>> SessionManager::deleteSession(std::shared_ptr<TranscriptionSession> session,
                                                                       bool isBeingFinished) {
    RIZI_EXPECTS(session != nullptr);
    if (session->modelContext() != &context_) co_return fail(SessionDeletionError{SessionDeletionRefusal::unavailable});
    if (const auto refusal = sessionDeletionRefusal(*session, isBeingFinished)) {
        co_return fail(SessionDeletionError{*refusal});
    }

    const auto before = context_.checkpoint(sessionDeletionRecords(session));
    const auto contextAlive = context_.identityToken();
    removeUpNextReferences(*session);
    context_.remove(session);

    auto saved = co_await saveAndFlush(context_);
    if (!saved) {
        // Everything goes back. When the store had taken the deletion but could not write it,
        // the restored records are handed to it again at once, so that what it writes later,
        // and what it keeps for recovery at a lock, has the session. The recording stays in
        // every case: a file removed for a deletion that never reaches the disk would be lost.
        if (!contextAlive.expired()) {
            const bool taken = session->modelContext() != &context_;
            context_.restore(before);
            if (taken) (void)context_.save();
        }
        co_return fail(SessionDeletionError{std::move(saved).error()});
    }
    deleteAudioFile(*session);
    co_return Result<void, SessionDeletionError>{};
}

}  // namespace rizi::model
