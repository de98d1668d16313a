/*
 * Runs three passes over a context's records, changing the fetched objects through their setters;
 * no pass saves the context, so that is left to the caller. A fetch that fails skips its records
 * silently. The first two passes both set updatedAt to the present time, so each first keeps the
 * old value as the retention start if none is set, and an active session gets the same start
 * whichever of them runs first.
 */
#include "store/notebook_repair.hpp"

#include <sys/stat.h>

#include "model/transcription_session.hpp"

namespace rizi::store {
namespace {

constexpr std::string_view kInterruptedSpeakers = "Speaker identification was interrupted.";

// Anything at the path counts, a directory too, and links are followed; a stat that fails for
// whatever reason counts as no file.
bool fileExists(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Fills gaps only: a record that has an owner keeps it, even one that differs from `owner`.
template <class Record>
void giveOwner(const std::vector<std::shared_ptr<Record>>& records, const std::string& owner) {
    for (const auto& record : records) {
        if (!record->ownerUserID()) record->setOwnerUserID(owner);
    }
}

}  // namespace

void NotebookRepair::markInterruptedDiarization(model::ModelContext& context) {
    auto sessions = context.fetch<model::TranscriptionSession>();
    if (!sessions) return;
    for (const auto& session : sessions.value()) {
        const auto& state = session->diarizationStateRawValue();
        // "failed" is not among these states, so a second run passes over a session already
        // repaired.
        if (state != "pending" && state != "processing") continue;
        // Must come before updatedAt moves: for a session last changed at 10:00 and repaired at
        // 12:00, closeInterruptedSessions would otherwise start retention at 12:00.
        if (session->isActive() && !session->transcriptRetentionStartedAt()) {
            session->setTranscriptRetentionStartedAt(session->updatedAt());
        }
        session->setDiarizationStateRawValue("failed");
        session->setDiarizationErrorMessage(std::string(kInterruptedSpeakers));
        // A session cut off after its recording keeps "postSession": its title, cards and
        // preparation still run once the notebook is open.
        session->setUpdatedAt(model::modelNow());
    }
}

void NotebookRepair::closeInterruptedSessions(model::ModelContext& context, const RecordingLocator& recordingPath) {
    auto sessions = context.fetch<model::TranscriptionSession>();
    if (!sessions) return;
    for (const auto& session : sessions.value()) {
        if (!session->isActive()) continue;
        const Date lastChange = session->updatedAt();
        session->setIsActive(false);
        if (!session->transcriptRetentionStartedAt()) session->setTranscriptRetentionStartedAt(lastChange);
        // An empty `recordingPath` function counts as no recording. A recording on disk sets
        // "repairRequired" whatever the state was; without one, only "processing" changes.
        const auto recording = recordingPath ? recordingPath(session->audioFileName()) : std::nullopt;
        if (recording && fileExists(*recording)) {
            session->setTranscriptionProcessingStateRawValue("repairRequired");
        } else if (session->transcriptionProcessingStateRawValue() == "processing") {
            // Nothing to transcribe again from: the lines it kept are its transcript, and the
            // steps after a session (title, cards, preparation) run once the notebook is open.
            session->setTranscriptionProcessingStateRawValue("postSession");
        }
        session->setUpdatedAt(model::modelNow());
    }
}

void NotebookRepair::assignMissingOwners(model::ModelContext& context, const std::optional<std::string>& owner) {
    if (!owner) return;
    if (auto sessions = context.fetch<model::TranscriptionSession>()) {
        for (const auto& session : sessions.value()) {
            if (session->ownerUserID()) continue;  // the children of an owned session are not looked at
            session->setOwnerUserID(*owner);
            giveOwner(session->segments(), *owner);
            giveOwner(session->persistedMarkers(), *owner);
            giveOwner(session->persistedChatMessages(), *owner);
        }
    }
    // Fetched apart from the sessions, so a failure there does not keep these from getting an
    // owner.
    if (auto folders = context.fetch<model::Folder>()) giveOwner(folders.value(), *owner);
    if (auto memberships = context.fetch<model::FolderMembership>()) giveOwner(memberships.value(), *owner);
}

}  // namespace rizi::store
