/*
 * Creates a session for a client folder, changes its name, transcript lines, chat and active
 * state, and clears what refers to it. The work is done on records in one model context, and
 * changes wait there until that context is saved. Methods with a save flag leave the saving to the
 * caller when it is false. createSession hands a failed save back as an error, while methods that
 * go through save() report the failure and return nothing.
 */
#include "model/session_manager.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <unordered_set>

#include "base/contracts.hpp"
#include "base/files.hpp"
#include "base/unicode.hpp"
#include "model/folder.hpp"
#include "model/save_and_flush.hpp"
#include "model/up_next_record.hpp"

namespace rizi::model {
namespace {

constexpr std::string_view kClientFolderType = "class";

// Where a stored recording name points inside `directory`, as the account layout resolves it:
// only the last component of a name with separators in it; nothing for a name that cannot be
// one plain file name there.
std::optional<std::filesystem::path> recordingLocation(const std::filesystem::path& directory,
                                                       const std::optional<std::string>& name) {
    if (!name || name->empty()) return std::nullopt;
    std::string_view last(*name);
    // For "old/take.wav" the separator is at 3, so four characters go and "take.wav" is left.
    if (const auto separator = last.find_last_of("/\\"); separator != std::string_view::npos) {
        last.remove_prefix(separator + 1);
    }
    if (!files::isPlainPathComponent(last)) return std::nullopt;
    return directory / std::filesystem::path(std::string(last));
}

}  // namespace

std::string_view description(SessionCreationError error) {
    switch (error) {
        case SessionCreationError::clientUnavailable:
            return "This client is no longer available. Open a client record to start a session.";
    }
    return {};
}

std::string SessionError::description() const {
    if (const auto* creation = std::get_if<SessionCreationError>(&cause)) {
        return std::string(model::description(*creation));
    }
    return std::get<StoreError>(cause).description;
}

// A usable client is a live, top-level folder of the client type whose owner is the given account;
// a folder without an owner is refused.
bool isUsableClient(const Folder& folder, std::string_view owner) {
    if (folder.isDeleted()) return false;
    const auto& folderOwner = folder.ownerUserID();
    if (!folderOwner || !sameAccount(*folderOwner, owner)) return false;
    if (folder.parent() != nullptr) return false;
    return folder.folderTypeRawValue() == kClientFolderType;
}

bool sameAccount(std::string_view a, std::string_view b) {
    return a == b || unicode::lowercased(a) == unicode::lowercased(b);
}

SessionManager::SessionManager(ModelContext& context, PreferencesStore& defaults,
                               std::optional<std::filesystem::path> recordingsDirectory)
    : context_(context), defaults_(defaults), recordingsDirectory_(std::move(recordingsDirectory)) {}

Result<std::shared_ptr<TranscriptionSession>, SessionError> SessionManager::createSession(const Uuid& folderID,
                                                                                          const std::string& owner,
                                                                                          bool save) {
    FetchDescriptor<Folder> byId;
    byId.predicate = Predicate<Folder>::matching([folderID](const Folder& folder) { return folder.id() == folderID; });
    auto folders = context_.fetch(byId);
    if (!folders) return fail(SessionError{std::move(folders).error()});
    // The empty check must come first, since front() on an empty list is undefined. A missing
    // folder and an unusable one give the same error.
    if (folders->empty() || !isUsableClient(*folders->front(), owner)) {
        return fail(SessionError{SessionCreationError::clientUnavailable});
    }
    const auto folder = folders->front();

    // Read once, so session, membership and folder carry exactly the same time.
    const Date now = modelNow();
    auto session = std::make_shared<TranscriptionSession>();
    session->setId(Uuid::random());
    session->setOwnerUserID(owner);
    session->setCreatedDate(now);
    session->setUpdatedAt(now);
    session->setIsActive(true);
    session->setTranscriptRetentionPolicy(accountDefault(owner, defaults_));
    session->updateInsightEnvelope(static_cast<int>(model::kInsightEnvelopeVersion), {});
    context_.insert(session);

    auto membership = std::make_shared<FolderMembership>();
    membership->setId(Uuid::random());
    membership->setOwnerUserID(owner);
    membership->setCreatedDate(now);
    membership->setUpdatedAt(now);
    // The relationship keeps both lists in step: the membership joins the session's
    // memberships, then the folder's.
    membership->setSession(session);
    membership->setFolder(folder);
    context_.insert(membership);
    folder->setUpdatedAt(now);

    if (save) {
        if (auto saved = context_.save(); !saved) {
            // Takes both new records out again so that a later save does not write a session the
            // caller was told had failed. With save false there is no such undoing here.
            context_.remove(membership);
            context_.remove(session);
            return fail(SessionError{std::move(saved).error()});
        }
    }
    return session;
}

std::vector<std::shared_ptr<TranscriptionSession>> SessionManager::fetchSessions(
    const std::optional<std::string>& owner) {
    FetchDescriptor<TranscriptionSession> descriptor;
    // Owners are compared letter for letter, unlike in sameAccount, so pass the text as it is
    // stored on the sessions. No owner means the sessions of all accounts.
    if (owner) {
        descriptor.predicate = Predicate<TranscriptionSession>::matching(
            [wanted = *owner](const TranscriptionSession& session) { return session.ownerUserID() == wanted; });
    }
    descriptor.sortBy.push_back(
        SortDescriptor<TranscriptionSession>::by(&TranscriptionSession::createdDate, SortOrder::reverse));
    auto sessions = context_.fetch(descriptor);
    // A failed fetch looks the same to the caller as having no sessions.
    if (!sessions) return {};
    return std::move(sessions).value();
}

void SessionManager::replaceSegments(const std::shared_ptr<TranscriptionSession>& session,
                                     const std::vector<TranscriptItem>& items, bool save) {
    RIZI_EXPECTS(session != nullptr);
    // Copied before applyTranscriptItems changes the list, as the dropped lines could not be found
    // afterwards. With identifiers 1, 2, 3 before and 2, 3, 4 after, only 1 is missing from kept
    // and gets examined.
    const auto previous = session->segments();
    session->applyTranscriptItems(items);
    std::unordered_set<Uuid> kept;
    for (const auto& segment : session->segments()) kept.insert(segment->id());
    // The records delete the lines they drop themselves; this catches any that were left.
    for (const auto& segment : previous) {
        // The context check keeps a line that is not part of this context from being removed
        // through it.
        if (kept.count(segment->id()) == 0 && !segment->isDeleted() && segment->modelContext() == &context_) {
            context_.remove(segment);
        }
    }
    session->setUpdatedAt(modelNow());
    // The parameter hides the method of the same name, so this-> is needed to call it.
    if (save) this->save();
}

void SessionManager::renameSession(const std::shared_ptr<TranscriptionSession>& session, std::string_view title) {
    RIZI_EXPECTS(session != nullptr);
    auto trimmed = unicode::trimmingWhitespaceAndNewlines(title);
    // A title of blanks clears the custom name instead of storing empty text.
    session->setCustomName(trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(trimmed)));
    session->setUpdatedAt(modelNow());
    save();
}

void SessionManager::deactivateSession(const std::shared_ptr<TranscriptionSession>& session, bool save) {
    RIZI_EXPECTS(session != nullptr);
    const Date now = modelNow();
    session->setIsActive(false);
    // Set only the first time: deactivating a session again moves updatedAt but does not restart
    // the retention period.
    if (!session->transcriptRetentionStartedAt()) session->setTranscriptRetentionStartedAt(now);
    session->setUpdatedAt(now);
    if (save) this->save();
}

void SessionManager::replaceChatMessages(const std::shared_ptr<TranscriptionSession>& session,
                                         const std::vector<model::SessionChatMessage>& messages) {
    RIZI_EXPECTS(session != nullptr);
    // Taken before the replacement, for the same comparison by identifier as in replaceSegments; a
    // message whose identifier recurs is not removed here.
    const auto previous = session->persistedChatMessages();
    session->replaceChatMessages(messages);
    const auto current = session->persistedChatMessages();
    for (const auto& old : previous) {
        const bool recurs = std::any_of(current.begin(), current.end(),
                                        [&](const auto& message) { return message->id() == old->id(); });
        if (!recurs && !old->isDeleted() && old->modelContext() == &context_) context_.remove(old);
    }
    session->setUpdatedAt(modelNow());
    save();
}

// Callers learn nothing of a failure, so code that must react to one has to save through the
// context itself, as createSession does.
void SessionManager::save() {
    if (auto saved = context_.save(); !saved) {
        std::cout << "Error saving context: " << saved.error().description << std::endl;
        // Printing alone would leave the clinician believing it was saved.
        reportPersistenceFailure(saved.error(), context_);
    }
}

// Does nothing without a recordings directory or a usable file name. The name is read from the
// session, so call it while the record can still be read.
void SessionManager::deleteAudioFile(const TranscriptionSession& session) const {
    if (!recordingsDirectory_) return;
    const auto location = recordingLocation(*recordingsDirectory_, session.audioFileName());
    if (!location) return;
    // Only a regular file itself: a link is not followed and not removed, a folder never.
    struct stat status {};
    if (::lstat(location->c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
    (void)files::removeFile(*location);
}

// Walks the session's folders, so it has to run while the session is still linked to them. It
// changes the folders' lists but saves nothing; that is left to the caller.
void SessionManager::removeUpNextReferences(const TranscriptionSession& session) const {
    const Uuid sessionID = session.id();
    for (const auto& folder : session.folders()) {
        // Data that is not a list is left as it is (setUpNextRecords refuses to write over it);
        // elements of a list that cannot be read are written back untouched by setUpNextRecords.
        if (folder->hasUnreadableUpNextData()) continue;
        auto records = folder->upNextRecords();
        std::erase_if(records, [&](const model::UpNextRecord& record) { return record.afterSessionID == sessionID; });
        (void)folder->setUpNextRecords(records);
    }
}

}  // namespace rizi::model
