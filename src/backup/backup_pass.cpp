// The backup pass around the upload: the outbox lock, the sweep of stale captures, the
// fingerprint that lets an unchanged notebook cost no request, the marking of a clean notebook
// and the publishing of every outcome.

#include "backup/backup_files.hpp"
#include "backup/backup_service_messages.hpp"
#include "backup/notebook_archive.hpp"
#include "backup/notebook_backup_coordinator.hpp"
#include "base/background.hpp"

namespace rizi::backup {
namespace {

// The pass goes on only while it belongs to the coordinator's state and the notebook is open.
bool stillCurrent(const Uuid& current, const Uuid& generation, const sealing::VaultAccess& access) {
    return current == generation && access.isUnlocked();
}

}  // namespace

Task<void> NotebookBackupCoordinator::runPass(Uuid generation, std::filesystem::path root,
                                              std::shared_ptr<sealing::VaultAccess> access, std::string account) {
    auto open = [&root] { return NotebookBackupOutbox::open(root); };
    auto opened = co_await runOn(backgroundExecutor(), std::move(open));
    if (!opened) {
        auto handling = handlePassFailure(generation, root, std::move(opened).error());
        co_await std::move(handling);
        finishPass(generation);
        co_return;
    }
    // The lock is held elsewhere: this pass does not run, and says nothing.
    if (!opened->has_value()) {
        finishPass(generation);
        co_return;
    }
    // Held, with its lock, until the pass ends.
    const auto outbox = std::move(**opened);
    auto stepping = passSteps(generation, root, access, account, outbox);
    auto stepped = co_await std::move(stepping);
    if (!stepped) {
        auto handling = handlePassFailure(generation, root, std::move(stepped).error());
        co_await std::move(handling);
    }
    finishPass(generation);
}

Task<BackupResult<void>> NotebookBackupCoordinator::passSteps(const Uuid& generation, const std::filesystem::path& root,
                                                              const std::shared_ptr<sealing::VaultAccess>& access,
                                                              const std::string& account,
                                                              const NotebookBackupOutbox& outbox) {
    if (!local_) co_return BackupResult<void>();
    auto prune = [&outbox, &access] { return outbox.pruneCaptures(access); };
    auto pruned = co_await runOn(backgroundExecutor(), std::move(prune));
    if (!pruned) co_return fail(std::move(pruned).error());
    if (!stillCurrent(generation_, generation, *access)) co_return BackupResult<void>();

    auto fingerprintBefore = [&root] { return NotebookArchive::sourceFingerprint(root); };
    auto before = co_await runOn(backgroundExecutor(), std::move(fingerprintBefore));
    if (!before) co_return fail(std::move(before).error());
    if (!stillCurrent(generation_, generation, *access) || !local_) co_return BackupResult<void>();
    const bool noPending = !local_->pendingID.has_value();
    const bool needsUpload =
        local_->pendingID || local_->previousEnvelope || local_->revision == 0 || local_->cleanFingerprint != *before;
    if (!needsUpload) co_return BackupResult<void>();

    busy_ = true;
    publish();
    auto uploading = upload(account, root, access, outbox);
    auto uploaded = co_await std::move(uploading);
    if (!uploaded) co_return uploaded;
    if (!stillCurrent(generation_, generation, *access)) co_return BackupResult<void>();

    auto fingerprintAfter = [&root] { return NotebookArchive::sourceFingerprint(root); };
    auto after = co_await runOn(backgroundExecutor(), std::move(fingerprintAfter));
    if (!after) co_return fail(std::move(after).error());
    if (!stillCurrent(generation_, generation, *access)) co_return BackupResult<void>();

    // A pass that resumed an upload, or saw the notebook change meanwhile, leaves the notebook
    // unmarked, so the next pass looks again.
    if (noPending && *after == *before && local_ && !local_->pendingID) {
        auto clean = *local_;
        clean.cleanFingerprint = *after;
        auto writing = writeLocalState(std::move(clean));
        auto written = co_await std::move(writing);
        if (!written) co_return written;
    }
    error_.reset();
    publish();
    co_return BackupResult<void>();
}

Task<void> NotebookBackupCoordinator::handlePassFailure(const Uuid& generation, const std::filesystem::path& root,
                                                        BackupFailure failure) {
    if (generation_ != generation) co_return;
    if (failure.is(CaptureError::sourceChanged) || failure.is(CaptureError::databaseBusy)) {
        status_ = kWaitingToBackUpText;
        error_.reset();
        publish();
        co_return;
    }
    if (!failure.is(TransferError::expired)) {
        status_ = kNeedsAttentionText;
        error_ = failure.description();
        publish();
        co_return;
    }
    // The service forgot the prepared upload: it is dropped, and the next pass captures anew.
    if (!local_ || !local_->pendingID) co_return;
    const auto dropped = *local_->pendingID;
    auto state = *local_;
    state.pendingID.reset();
    auto writing = writeLocalState(state);
    auto written = co_await std::move(writing);
    if (generation_ != generation) co_return;
    if (!written) {
        status_ = kNeedsAttentionText;
        error_ = std::string(kPendingNotRestartedText);
        publish();
        co_return;
    }
    if (isUploadIdentifier(dropped)) {
        auto remove = [folder = root / NotebookBackupOutbox::kFolderName / dropped] {
            static_cast<void>(removeTree(folder));
        };
        co_await runOn(backgroundExecutor(), std::move(remove));
        if (generation_ != generation) co_return;
    }
    // A committed backup is still there on the service; only the newer changes wait.
    status_ = state.revision > 0 ? kWaitingToBackUpText : kNotBackedUpText;
    publish();
}

}  // namespace rizi::backup
