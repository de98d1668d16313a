#pragma once

// The session store: the one place where session records are created for a client, listed for
// an account, renamed, closed, given their final transcript and chat, saved, and stripped of
// their recording file and next-session references before they are deleted. Callers make one
// for a single operation around the notebook's main context and drop it afterwards.
//
// It also carries the transcript retention operations (the sweep, the shred of one session, a
// policy change and the wait for shreds under way); they take their context as an argument.
//
// Everything here runs on the main thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "base/date.hpp"
#include "base/result.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "model/data_store.hpp"
#include "model/model_context.hpp"
#include "model/preferences_store.hpp"
#include "model/session_chat_message.hpp"
#include "model/session_deletion.hpp"
#include "model/transcript_values.hpp"
#include "model/transcription_session.hpp"

namespace rizi::model {

enum class SessionCreationError { clientUnavailable };

// "This client is no longer available. Open a client record to start a session."
[[nodiscard]] std::string_view description(SessionCreationError error);

// Why a session could not be created: the client was refused, or the store failed.
struct SessionError {
    std::variant<SessionCreationError, StoreError> cause;

    [[nodiscard]] bool isClientUnavailable() const { return std::holds_alternative<SessionCreationError>(cause); }
    [[nodiscard]] std::string description() const;
};

// Whether two account identifiers name one account: equal once both are lower-cased
// (root locale, so the user's language never changes the answer).
[[nodiscard]] bool sameAccount(std::string_view a, std::string_view b);
// Whether a session of `owner` may be made for the folder: a client (not a group, not nested)
// of that account that is not deleted.
[[nodiscard]] bool isUsableClient(const Folder& folder, std::string_view owner);

class SessionManager final {
public:
    // `recordingsDirectory`: where the open account keeps its recordings (none when no account
    // is open: then no recording is ever removed).
    SessionManager(ModelContext& context, PreferencesStore& defaults,
                   std::optional<std::filesystem::path> recordingsDirectory);

    // A new active session of the client `folderID` owned by `owner`, with the account's default
    // retention policy and a membership in the client. A missing, deleted, foreign, ownerless,
    // nested or non-client folder is refused before anything is made. With `save`, a failed save
    // takes the new records out of the context again.
    [[nodiscard]] Result<std::shared_ptr<TranscriptionSession>, SessionError> createSession(const Uuid& folderID,
                                                                                            const std::string& owner,
                                                                                            bool save);
    // Newest first; only `owner`'s (exact match) when given. A failed fetch gives an empty list.
    [[nodiscard]] std::vector<std::shared_ptr<TranscriptionSession>> fetchSessions(
        const std::optional<std::string>& owner);
    // The whole transcript replaced; lines that left it are deleted.
    void replaceSegments(const std::shared_ptr<TranscriptionSession>& session, const std::vector<TranscriptItem>& items,
                         bool save);
    // Trimmed of white space and line breaks; a blank title clears the custom one. Saves.
    void renameSession(const std::shared_ptr<TranscriptionSession>& session, std::string_view title);
    // Ends recording. The retention period starts the first time only.
    void deactivateSession(const std::shared_ptr<TranscriptionSession>& session, bool save);
    // The chat replaced by `messages` in order; the old message records are deleted. Saves.
    void replaceChatMessages(const std::shared_ptr<TranscriptionSession>& session,
                             const std::vector<model::SessionChatMessage>& messages);
    // Saves the context; a failure is printed ("Error saving context: ...") and the changes stay.
    void save();

    // Removes the session's recording from the recordings directory. Only a regular file directly
    // inside it is removed (never a link, a folder or anything elsewhere); failures are ignored.
    // The session's audio fields stay and nothing is saved.
    void deleteAudioFile(const TranscriptionSession& session) const;
    // Drops the next-session records prepared after this session from each of its clients.
    // Records that cannot be read are left as they are. Nothing is saved.
    void removeUpNextReferences(const TranscriptionSession& session) const;

    // Deletes the session with its transcript, markers, chat and client memberships, and takes
    // it out of its clients' next-session records; then saves and waits for the disk. Only after
    // that is the recording file removed. Refused while the session records, is being finished
    // (`isBeingFinished`) or is still being processed. When the save or the write fails, every
    // record is put back as it was and the failure returned. The manager must outlive the task.
    [[nodiscard]] Task<Result<void, SessionDeletionError>> deleteSession(std::shared_ptr<TranscriptionSession> session,
                                                                         bool isBeingFinished);

    // --- Transcript retention --------------------------------------------------------------
    // All four run on the main executor. Cancellation ends them with CancelledError; a shred
    // that has begun is not cancelled with its caller.

    // The sweep over `sessions`: repairs missing policies and durations of the account's
    // sessions in `context`, shreds the finished sessions whose deadline has passed (or whose
    // earlier shred was interrupted), and saves when it changed something or an earlier save of
    // retention changes in `context` failed.
    [[nodiscard]] static Task<Result<void, StoreError>> purgeExpiredTranscripts(
        std::vector<std::shared_ptr<TranscriptionSession>> sessions, ModelContext& context, std::string accountID,
        Date now, Clock& clock);
    // Deletes the session's transcript lines and markers and clears what was derived from them.
    // True when it shredded, false when there was nothing to shred. At most one shred runs per
    // session: a second request waits for the running one and gets its result.
    [[nodiscard]] static Task<Result<bool, StoreError>> shredTranscript(std::shared_ptr<TranscriptionSession> session,
                                                                        ModelContext& context, Date now, Clock& clock);
    // Sets and saves the session's policy, makes it the owner's default in `accountDefaults`,
    // then sweeps the session.
    [[nodiscard]] static Task<Result<void, StoreError>> setTranscriptRetentionPolicy(
        TranscriptRetentionPolicy policy, std::shared_ptr<TranscriptionSession> session, ModelContext& context,
        Date now, Clock& clock, PreferencesStore& accountDefaults);
    // Waits for the shreds under way in `context` when called; their errors are dropped.
    [[nodiscard]] static Task<void> waitForPurges(ModelContext& context);

private:
    ModelContext& context_;
    PreferencesStore& defaults_;
    std::optional<std::filesystem::path> recordingsDirectory_;
};

}  // namespace rizi::model
