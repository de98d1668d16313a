#pragma once

// The one way a shared session enters the notebook. A session file opened with the program, or
// picked with "Import Dedo Session…", is staged sealed in the account's staging folder, read and
// validated, and waits as the pending import until the clinician confirms (saved as a new
// session, the staged files removed only once it is on disk) or cancels (the staged files
// removed). It shows nothing itself: the import presenter shows the pending import and the
// failure text. A share link that reads is kept in the keyring's pending-link item first, signed in
// or not, and resolved, downloaded and decrypted into the staging folder once the notebook is
// open; it stays stored until the import is confirmed or cancelled or fails for good, so a link
// opened before sign-in or unlock, or one that failed for a reason that may pass, is resolved
// later. Every step reports an analytics event for the screen "session_import". Main thread.

#include <atomic>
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
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "model/model_context.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"
#include "sharing/import_error.hpp"
#include "sharing/import_staging.hpp"
#include "sharing/pending_share_store.hpp"
#include "sharing/session_bundle.hpp"
#include "sharing/session_import_preview.hpp"
#include "sharing/share_link_service.hpp"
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
        // Where a share link's resolution runs; links are only stored without it.
        Executor* main = nullptr;
        // Absent: link sharing is not configured, and a stored link fails as "configuration".
        std::shared_ptr<const sharing::DedoShareLinkService> shareService;
        sharing::DedoPendingShareStore pendingShareStore;
    };

    explicit DedoSessionImportCoordinator(Dependencies dependencies);
    ~DedoSessionImportCoordinator() override;

    [[nodiscard]] bool isAvailable() const override { return true; }
    // Link sharing configured once its transport exists (the program's graph builds it later).
    void setShareService(std::shared_ptr<const sharing::DedoShareLinkService> service);
    // Failures are published, never returned: the presenter's alert shows them.
    [[nodiscard]] std::optional<std::string> handleIncomingURL(const std::string& address) override;
    void handleIncomingURL(const std::string& address, bool isAuthenticated);
    [[nodiscard]] std::optional<std::string> keepLinkUntilOpen(const std::string& address) override;
    void resumeAfterSignIn() override;
    void cancelPendingImport() override;
    void suspendUntilOpen() override;
    [[nodiscard]] bool isResolvingShare() const override { return resolvingShare_; }
    [[nodiscard]] bool hasPendingImport() const override { return pendingImport_.has_value(); }
    [[nodiscard]] std::set<std::filesystem::path> stagedFiles() const override;

    // Saves the pending import as a new session of `owner` in `context`, saved and flushed;
    // nothing when nothing is pending or a save already runs. A failure keeps the pending
    // import, so it can be confirmed again or cancelled.
    [[nodiscard]] Task<void> confirmImport(std::string owner, model::ModelContext& context);

    [[nodiscard]] const std::optional<PendingImport>& pendingImport() const { return pendingImport_; }
    [[nodiscard]] const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<std::string> message);
    [[nodiscard]] bool canRetryShare() const { return canRetryShare_; }
    // Resolves the stored link; nothing while one is being resolved or when none is stored.
    void retryShare();
    // How much of a share's blob has come, 0 to 1, while one downloads.
    [[nodiscard]] std::optional<double> shareProgress() const { return shareProgress_; }
    // Called from any thread by the share service's download.
    void reportShareProgress(std::uint64_t received, std::uint64_t total);
    [[nodiscard]] bool isSaving() const { return saving_; }
    // The session the last confirmation created, handed over once.
    [[nodiscard]] std::shared_ptr<model::TranscriptionSession> takeImportedSession();

    [[nodiscard]] static std::string_view errorCategory(const sharing::DedoSessionImportError& error);
    [[nodiscard]] static std::string_view errorCategory(const sharing::ShareRoadError& error);
    // "none", "under_10_mib", "10_to_49_mib", "50_to_199_mib" or "200_mib_or_more".
    [[nodiscard]] static std::string_view audioSizeBucket(std::optional<std::int64_t> byteSize);

    Signal<> changed;

private:
    [[nodiscard]] Result<void, sharing::DedoSessionImportError> preparePreview(const std::filesystem::path& staged);
    void report(const std::optional<sharing::DedoSessionImportError>& error, std::string_view description,
                std::string_view phase);
    void reportCategory(std::string_view category, std::string_view description, std::string_view phase);
    [[nodiscard]] Task<void> resolveShare(sharing::DedoShareRoute route);
    [[nodiscard]] Task<Result<std::filesystem::path, sharing::ShareRoadError>> fetchShare(
        const sharing::DedoShareRoute& route);
    void endResolution(const sharing::DedoShareRoute& route);
    // Clears the stored link only while it is still `route`: a newer one waits its turn.
    void forgetLink(const std::optional<sharing::DedoShareRoute>& route);
    static void removeStagedFiles(const PendingImport& import);

    Dependencies dependencies_;
    std::optional<PendingImport> pendingImport_;
    std::optional<std::string> errorMessage_;
    std::shared_ptr<model::TranscriptionSession> importedSession_;
    std::optional<std::filesystem::path> stagedAwaitingAuthentication_;
    bool saving_ = false;
    bool resolvingShare_ = false;
    bool canRetryShare_ = false;
    std::optional<double> shareProgress_;
    std::shared_ptr<std::atomic<std::uint64_t>> progressBytes_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    TaskHandle<void> resolving_;
    // The link the pending import came from, so confirming or cancelling forgets only that one.
    std::optional<sharing::DedoShareRoute> pendingRoute_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rizi::app
