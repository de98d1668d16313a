#pragma once

// A validated shared session saved as a new session of the signed-in account: a separate copy
// that shares no identifier with the sender's, with its recording copied into the account's
// recordings, the account's transcript retention applied and no client. Nothing is left behind
// when it fails: the session leaves the context again and a copied recording is removed.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/task.hpp"
#include "model/model_context.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"
#include "sharing/import_error.hpp"
#include "sharing/session_bundle.hpp"
#include "sharing/session_import_preview.hpp"
#include "sharing/shared_session_document.hpp"

namespace rizi::sharing {

// The open notebook the session goes into.
struct ImportDestination {
    model::ModelContext* context = nullptr;          // the notebook's main context
    model::PreferencesStore* preferences = nullptr;  // the account's encrypted preferences (retention)
    std::filesystem::path recordingsDirectory;       // the account's recordings
    AvailableCapacity availableCapacity = volumeAvailableCapacity;
};

// Validates the document, copies the recording (sealed, as every file below the notebook's root),
// builds the session and saves and flushes it: a finished call means the session is on disk.
// Only import errors come back: validation's unchanged, insufficientStorage when the recording
// would leave less than the margin free, couldNotSave for everything else. Main thread; the
// context and preferences must outlive the task.
[[nodiscard]] Task<Result<std::shared_ptr<model::TranscriptionSession>, DedoSessionImportError>> saveImportedSession(
    DedoSessionDocumentV1 document, std::optional<DedoSessionAudioAttachment> audio, std::string owner,
    ImportDestination destination);

}  // namespace rizi::sharing
