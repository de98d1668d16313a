#pragma once

// The one way a shared session enters the notebook. A session file opened with the program, or
// picked with "Import Dedo Session…", is staged sealed in the account's staging folder, read and
// validated, and waits as the pending import until the clinician confirms (saved as a new
// session, the staged files removed only once it is on disk) or cancels (the staged files
// removed). It shows nothing itself: the import presenter shows the pending import and the
// failure text, and the workspace hands it addresses only while the notebook is unlocked. Every
// step reports an analytics event for the screen "session_import". Main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/workspace_services.hpp"
#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "model/model_context.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"
#include "sharing/import_error.hpp"
#include "sharing/import_staging.hpp"
#include "sharing/session_bundle.hpp"
#include "sharing/session_import_preview.hpp"
#include "sharing/shared_session_document.hpp"

namespace rizi::app {

inline constexpr std::string_view kImportFailedText = "Dedo couldn\u2019t import this session.";

class DedoSessionImportCoordinator final : public SessionImportServicing {
public:
    struct PendingImport {
        Uuid id;  // made when the preview is prepared
        std::filesystem::path stagedPath;
        sharing::DedoSessionDocumentV1 document;
        std::optional<sharing::DedoSessionAudioAttachment> audio;
        sharing::DedoSessionImportPreview preview;
    };

    struct Dependencies {
        model::PreferencesStore* preferences = nullptr;  // the account's encrypted preferences
        // Where the recording of a confirmed import goes; by default the open account's recordings.
        std::function<std::optional<std::filesystem::path>()> recordingsDirectory;
        sharing::AvailableCapacity availableCapacity = sharing::volumeAvailableCapacity;
    };

    explicit DedoSessionImportCoordinator(Dependencies dependencies);
    ~DedoSessionImportCoordinator() override;

    [[nodiscard]] bool isAvailable() const override { return true; }
    // Failures are published, never returned: the presenter's alert shows them.
    [[nodiscard]] std::optional<std::string> handleIncomingURL(const std::string& address) override;
    void handleIncomingURL(const std::string& address, bool isAuthenticated);
    void resumeAfterSignIn() override;
    void cancelPendingImport() override;
    [[nodiscard]] bool isResolvingShare() const override { return false; }
    [[nodiscard]] bool hasPendingImport() const override { return pendingImport_.has_value(); }
    [[nodiscard]] std::set<std::filesystem::path> stagedFiles() const override;

    // Saves the pending import as a new session of `owner` in `context`, saved and flushed;
    // nothing when nothing is pending or a save already runs. A failure keeps the pending
    // import, so it can be confirmed again or cancelled.
    [[nodiscard]] Task<void> confirmImport(std::string owner, model::ModelContext& context);

    [[nodiscard]] const std::optional<PendingImport>& pendingImport() const { return pendingImport_; }
    [[nodiscard]] const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<std::string> message);
    [[nodiscard]] bool canRetryShare() const { return false; }
    void retryShare() {}  // share links are not taken yet: nothing is ever stored to retry
    [[nodiscard]] bool isSaving() const { return saving_; }
    // The session the last confirmation created, handed over once.
    [[nodiscard]] std::shared_ptr<model::TranscriptionSession> takeImportedSession();

    [[nodiscard]] static std::string_view errorCategory(const sharing::DedoSessionImportError& error);
    // "none", "under_10_mib", "10_to_49_mib", "50_to_199_mib" or "200_mib_or_more".
    [[nodiscard]] static std::string_view audioSizeBucket(std::optional<std::int64_t> byteSize);

    Signal<> changed;

private:
    [[nodiscard]] Result<void, sharing::DedoSessionImportError> preparePreview(const std::filesystem::path& staged);
    void report(const std::optional<sharing::DedoSessionImportError>& error, std::string_view description,
                std::string_view phase);
    static void removeStagedFiles(const PendingImport& import);

    Dependencies dependencies_;
    std::optional<PendingImport> pendingImport_;
    std::optional<std::string> errorMessage_;
    std::shared_ptr<model::TranscriptionSession> importedSession_;
    std::optional<std::filesystem::path> stagedAwaitingAuthentication_;
    bool saving_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rizi::app
