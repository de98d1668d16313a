// The upload after the reconciliation: find or make the capture, tell the service what it holds
// (prepare), send what it lacks one object at a time, commit, and record the commit. Each step
// is on disk before the next relies on it, so a stop anywhere resumes: a recorded `pendingID`
// with its "pending.json" prepares the same upload again, and the service answers only what it
// still lacks.

#include <algorithm>

#include "backup/backup_files.hpp"
#include "backup/backup_service_messages.hpp"
#include "backup/notebook_archive.hpp"
#include "backup/notebook_backup_coordinator.hpp"
#include "base/background.hpp"
#include "base/encoding.hpp"

namespace rizi::backup {
namespace {

// The service's current manifest, checked against its name and opened under the notebook key.
BackupResult<NotebookManifest> openCurrentManifest(const std::string& bytes, const std::string& name,
                                                   const sealing::VaultAccess& access, const std::string& account,
                                                   const std::string& notebook) {
    const auto sealed = encoding::asBytes(bytes);
    // A manifest's name is the hash of its sealed bytes. Checking it first means that bytes other
    // than the named ones get no further, and the key is not asked for.
    if (sha256Hex(sealed) != name) return fail(sealing::VaultError::invalidEnvelope);
    // The hold ends with this lambda, before the manifest is opened, so opening does not keep it.
    // The price is that a lock can come in between, which the check after opening catches.
    auto key = [&access] {
        const auto hold = access.hold();
        return access.currentKey();
    }();
    if (!key) return fail(key.error());
    auto manifest = NotebookManifest::open(sealed, *key, account, notebook);
    if (!access.isUnlocked()) return fail(sealing::VaultError::locked);
    return manifest;
}

// The service already holds exactly these files.
bool sameContent(const NotebookManifest& next, const NotebookManifest& previous) {
    // Compares pairs in order, so both manifests must list their files in the same order. Lists of
    // different lengths are unequal, and a new revision number alone does not count as new
    // content.
    return std::equal(next.files.begin(), next.files.end(), previous.files.begin(), previous.files.end(),
                      [](const auto& a, const auto& b) { return a.path == b.path && a.hash == b.hash; });
}

// Has three outcomes: a failure, an empty optional when there is no record, and a checked record.
// transfer takes the empty one as the sign to make a new capture, so an unreadable record must not
// look like it.
BackupResult<std::optional<Pending>> readPending(const std::filesystem::path& file) {
    auto bytes = files::readFileIfPresent(file);
    if (!bytes) return fail(std::move(bytes).error());
    if (!bytes->has_value()) return std::optional<Pending>();
    const auto& content = **bytes;
    auto pending =
        json::decodeText<Pending>(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    if (!pending) return fail(std::move(pending).error());
    // Its names become request paths.
    const bool named = isObjectName(pending->manifestID) &&
                       std::all_of(pending->objects.begin(), pending->objects.end(),
                                   [](const std::string& object) { return isObjectName(object); });
    if (!named) return fail(sealing::VaultError::invalidStore);
    return std::optional<Pending>(std::move(pending).value());
}

}  // namespace

Task<BackupResult<void>> NotebookBackupCoordinator::transfer(const std::string& account,
                                                             const std::filesystem::path& root,
                                                             const std::shared_ptr<sealing::VaultAccess>& access,
                                                             const NotebookBackupOutbox& outbox,
                                                             Reconciled reconciled) {
    // Remembered so that, after a co_await, the shown status is touched only if generation_ is
    // still the same. The transfer itself goes on either way; just its display updates are
    // dropped.
    const auto generation = generation_;
    // Refers into `reconciled`, which this coroutine owns, so it stays valid across each co_await.
    // The reference parameters have no such owner here: the caller must keep them alive until the
    // task ends.
    auto& local = reconciled.local;
    const auto& current = reconciled.status.current;

    std::optional<NotebookManifest> previous;
    // With no current backup at the service `previous` stays empty; the capture then gets a null
    // previous manifest and the comparison of contents is skipped.
    if (current) {
        const auto path = objectPath(current->id, current->manifest);
        // Both parts come from the service's answer, so an identifier or name that makes no valid
        // path ends the transfer before a request is sent.
        if (!path) co_return fail(sealing::VaultError::invalidEnvelope);
        auto downloading = gateway_.sendRequest("GET", *path, std::nullopt, std::nullopt, account);
        auto downloaded = co_await std::move(downloading);
        if (!downloaded) co_return fail(std::move(downloaded).error());
        // Capturing by reference works because this frame, which holds the downloaded bytes, waits
        // until the worker is done.
        auto open = [&] {
            return openCurrentManifest(*downloaded, current->manifest, *access, account, local.notebook);
        };
        auto opened = co_await runOn(backgroundExecutor(), std::move(open));
        if (!opened) co_return fail(std::move(opened).error());
        previous = std::move(opened).value();
    }

    // A recorded upload whose "pending.json" is gone can never resume; it is let go first, so a
    // new capture does not find its folder in the way.
    auto settle = [&outbox, &local] { return outbox.settleLostUpload(local); };
    auto settledLost = co_await runOn(backgroundExecutor(), std::move(settle));
    if (!settledLost) co_return fail(std::move(settledLost).error());
    // An empty answer means that no upload was lost. Otherwise the returned state must be on disk
    // before a new upload is chosen, or a restart would find the lost one again.
    if (settledLost->has_value()) {
        local = std::move(**settledLost);
        auto writing = writeLocalState(local);
        auto written = co_await std::move(writing);
        if (!written) co_return written;
    }

    Prepared prepared;
    // A recorded upload keeps its identifier, so the service sees the same upload again; only
    // without one is a new identifier drawn.
    prepared.upload = local.pendingID.value_or(Uuid::random().toLowerString());
    // The identifier becomes a folder name and part of request paths, and a recorded one was read
    // from disk, so it is checked before either use.
    if (!isUploadIdentifier(prepared.upload)) co_return fail(sealing::VaultError::invalidStore);
    prepared.capture = outbox.folder() / prepared.upload;
    auto readRecord = [file = prepared.capture / kPendingFileName] { return readPending(file); };
    auto record = co_await runOn(backgroundExecutor(), std::move(readRecord));
    if (!record) co_return fail(std::move(record).error());
    // Also decides the cleanup further down: a folder that was already recorded must outlive a
    // failure in this pass, since a later pass resumes from it.
    const bool pendingExisted = record->has_value();

    // Resuming takes names from the record and makes no new capture, so changes made to the
    // notebook since then wait for the next upload.
    if (pendingExisted) {
        prepared.manifestID = (*record)->manifestID;
        prepared.objects = (*record)->objects;
    } else {
        // The capture carries the revision it would become: with a local revision of 7 it is made
        // as 8, while prepareAndCommit still sends 7. The pointers to `previous` and the clock
        // must stay valid until the capture returns.
        NotebookArchive::CaptureRequest request{.root = root,
                                                .access = access,
                                                .notebook = local.notebook,
                                                .revision = local.revision + 1,
                                                .previous = local.manifestID,
                                                .previousManifest = previous ? &*previous : nullptr,
                                                .directory = prepared.capture,
                                                .clock = &clock_};
        auto capture = [&request] { return NotebookArchive::capture(request); };
        auto captured = co_await runOn(backgroundExecutor(), std::move(capture));
        if (!captured) co_return fail(std::move(captured).error());
        prepared.manifestID = captured->manifestID;
        prepared.objects = captured->objects;

        // Starts as success and collects a lock or a failed write, so that both go through the one
        // cleanup below.
        auto recorded = BackupResult<void>();
        if (!access->isUnlocked()) {
            recorded = fail(sealing::VaultError::locked);
        } else if (previous && sameContent(captured->manifest, *previous)) {
            // The service already holds this content: record it without sending anything.
            auto remove = [folder = prepared.capture] { static_cast<void>(removeTree(folder)); };
            co_await runOn(backgroundExecutor(), std::move(remove));
            // Only the time is taken over from the service. No pendingID is set, so the next pass
            // has nothing to resume.
            local.lastCommittedAt = current->committed;
            auto writing = writeLocalState(local);
            auto written = co_await std::move(writing);
            if (!written) co_return written;
            if (generation_ == generation) applyLastCommitted(local.lastCommittedAt);
            co_return BackupResult<void>();
        } else {
            auto writePending = [&prepared] {
                auto text = json::encodeText(Pending{prepared.manifestID, prepared.objects});
                if (!text) return BackupResult<void>(fail(std::move(text).error()));
                // Unnamed until whole: a stop while it is written leaves no stray file that would
                // make the folder no capture for the next pass's sweep.
                auto written = createWholeFile(prepared.capture, kPendingFileName, encoding::asBytes(*text));
                // Syncing the folder puts the record's name on disk too. The state must not name
                // this upload before that, or a crash could leave it pointing at a capture without
                // its record.
                if (written) written = syncFolder(prepared.capture);
                if (!written) return BackupResult<void>(fail(std::move(written).error()));
                return BackupResult<void>();
            };
            recorded = co_await runOn(backgroundExecutor(), std::move(writePending));
        }
        if (!recorded) {
            // Nothing names this capture yet; the outbox keeps a folder the state names.
            auto discard = [&outbox, folder = prepared.capture] { static_cast<void>(outbox.discardCapture(folder)); };
            co_await runOn(backgroundExecutor(), std::move(discard));
            co_return recorded;
        }
    }

    // From this write on, a restart resumes this upload. It comes after the capture and its
    // record, because both must exist once the state names them, and before the first request to
    // the service about this upload.
    local.pendingID = prepared.upload;
    auto writing = writeLocalState(local);
    auto written = co_await std::move(writing);
    if (!written) {
        // A capture made in this pass is named by no written state, so it can go. A resumed one is
        // still named by the state on disk and stays.
        if (!pendingExisted) {
            auto discard = [&outbox, folder = prepared.capture] { static_cast<void>(outbox.discardCapture(folder)); };
            co_await runOn(backgroundExecutor(), std::move(discard));
        }
        co_return written;
    }
    if (generation_ == generation) {
        status_ = kBackingUpText;
        publish();
    }
    // Copied now because prepareAndCommit overwrites local.currentID through the reference. If it
    // was A and this upload is B, a successful commit leaves B there and folder A is discarded
    // below.
    const auto previousCurrent = local.currentID;
    auto committing = prepareAndCommit(account, access, reconciled, prepared);
    auto committed = co_await std::move(committing);
    // A stop between an earlier commit's record and the removal of its capture left that folder
    // behind; now that the state names it no longer, it goes as this commit's own capture did.
    if (committed && previousCurrent && *previousCurrent != prepared.upload) {
        auto discard = [&outbox, folder = outbox.folder() / *previousCurrent] {
            static_cast<void>(outbox.discardCapture(folder));
        };
        co_await runOn(backgroundExecutor(), std::move(discard));
    }
    co_return committed;
}

Task<BackupResult<void>> NotebookBackupCoordinator::prepareAndCommit(
    const std::string& account, const std::shared_ptr<sealing::VaultAccess>& access, Reconciled& reconciled,
    const Prepared& prepared) {
    // Works on the caller's state by reference but changes it only after the service has confirmed
    // the commit. A failure before that leaves pendingID set, so a later pass can prepare the same
    // upload again.
    const auto generation = generation_;
    auto& local = reconciled.local;
    const auto& device = reconciled.device;

    auto preparing = gateway_.sendRequest(
        "POST", "prepare", prepareBody(prepared.upload, local.revision, prepared.manifestID, prepared.objects), device,
        account);
    auto answer = co_await std::move(preparing);
    if (!answer) co_return fail(std::move(answer).error());
    auto preparation = decodePreparation(*answer);
    if (!preparation) co_return fail(std::move(preparation).error());

    // One at a time, in the service's order; only objects of this upload.
    for (const auto& name : preparation->missing) {
        // The names come from the service and are used to read files from the capture folder. One
        // that is not among this upload's objects stops the transfer before any file is read for
        // it.
        const bool ours = std::find(prepared.objects.begin(), prepared.objects.end(), name) != prepared.objects.end();
        const auto path = objectPath(prepared.upload, name);
        if (!ours || !path || !access->isUnlocked()) co_return fail(sealing::VaultError::invalidEnvelope);
        // Each object is read only when its turn comes, so memory holds the bytes of one object at
        // a time, not of the whole capture.
        auto read = [file = prepared.capture / name] { return files::readFileNoFollow(file); };
        auto bytes = co_await runOn(backgroundExecutor(), std::move(read));
        if (!bytes) co_return fail(std::move(bytes).error());
        std::string body(bytes->begin(), bytes->end());
        auto sending = gateway_.sendRequest("PUT", *path, std::move(body), device, account);
        auto sent = co_await std::move(sending);
        if (!sent) co_return fail(std::move(sent).error());
    }

    // Reached only when each missing object was sent without an error. If `missing` was empty, as
    // when a stop came just before the commit, this follows the prepare directly.
    auto committing = gateway_.sendRequest("POST", "commit", commitBody(prepared.upload), device, account);
    auto commitAnswer = co_await std::move(committing);
    if (!commitAnswer) co_return fail(std::move(commitAnswer).error());
    auto status = decodeRemoteStatus(*commitAnswer);
    if (!status) co_return fail(std::move(status).error());
    const auto& current = status->current;
    // The answer must name this very upload and manifest and carry a revision. Recording anything
    // else would clear pendingID for an upload that is not the current one.
    if (!current || current->id != prepared.upload || current->manifest != prepared.manifestID || !status->revision) {
        co_return fail(sealing::VaultError::invalidEnvelope);
    }

    // Taken from the service, not counted up here, so the next capture builds on the number the
    // service holds.
    local.revision = *status->revision;
    local.manifestID = current->manifest;
    local.currentID = prepared.upload;
    // Cleared in the same write that makes the upload current, so the written state does not name
    // it as both pending and current.
    local.pendingID.reset();
    local.lastCommittedAt = current->committed;
    auto writing = writeLocalState(local);
    auto written = co_await std::move(writing);
    if (!written) co_return written;
    // Only after the state is written: removing the folder first would, on a stop in between,
    // leave a pendingID without its "pending.json". A failed removal is ignored, as the commit is
    // already recorded.
    auto remove = [folder = prepared.capture] { static_cast<void>(removeTree(folder)); };
    co_await runOn(backgroundExecutor(), std::move(remove));
    if (generation_ == generation) applyLastCommitted(local.lastCommittedAt);
    co_return BackupResult<void>();
}

}  // namespace rizi::backup
