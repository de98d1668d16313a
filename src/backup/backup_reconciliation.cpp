// The first stage of every upload: the service's record must be the one this computer expects
// (the same notebook, device-proof key, recovery envelope and committed revision) before
// anything is sent. It enrols the notebook the first time, replaces the envelope after new
// recovery words, and adopts a commit the service made but whose answer never arrived.

#include "backup/backup_files.hpp"
#include "backup/backup_service_messages.hpp"
#include "backup/notebook_backup_coordinator.hpp"
#include "backup/notebook_manifest.hpp"
#include "backup/recovery_keys.hpp"
#include "base/background.hpp"
#include "base/encoding.hpp"

namespace rizi::backup {
namespace {

// The device-proof public key text of the notebook key, read while the access is held.
BackupResult<std::string> proofKeyText(const sealing::VaultAccess& access, const std::string& account) {
    const auto hold = access.hold();
    auto key = access.currentKey();
    if (!key) return fail(key.error());
    auto text = deviceProofPublicKeyText(*key, account);
    if (!access.isUnlocked()) return fail(sealing::VaultError::locked);
    return text;
}

// The service's record belongs to this notebook and this notebook key.
bool sameIdentity(const vault::NotebookRemoteStatus& status, const NotebookLocalState& local,
                  const std::string& publicKey) {
    return status.notebook == local.notebook && status.publicKey == publicKey;
}

// Without a replacement under way, the service holds exactly the local envelope.
bool holdsLocalEnvelope(const vault::NotebookRemoteStatus& status, const NotebookLocalState& local) {
    if (!status.envelope) return false;
    auto theirs = envelopeFromText(*status.envelope);
    return theirs && *theirs == local.envelope;
}

// The service's committed revision and manifest are the ones recorded here.
bool agrees(const vault::NotebookRemoteStatus& status, const NotebookLocalState& local) {
    if (local.revision != status.revision) return false;
    if (!status.current) return !local.manifestID;
    return local.manifestID == status.current->manifest;
}

}  // namespace

Task<BackupResult<void>> NotebookBackupCoordinator::upload(std::string account, std::filesystem::path root,
                                                           std::shared_ptr<sealing::VaultAccess> access,
                                                           const NotebookBackupOutbox& outbox) {
    auto reconciling = reconcile(account, root, access, outbox);
    auto reconciled = co_await std::move(reconciling);
    if (!reconciled) co_return fail(std::move(reconciled).error());
    if (!reconciled->has_value()) co_return BackupResult<void>();
    auto transferring = transfer(account, root, access, outbox, std::move(**reconciled));
    auto transferred = co_await std::move(transferring);
    co_return transferred;
}

Task<BackupResult<std::optional<NotebookBackupCoordinator::Reconciled>>> NotebookBackupCoordinator::reconcile(
    const std::string& account, const std::filesystem::path& root, const std::shared_ptr<sealing::VaultAccess>& access,
    const NotebookBackupOutbox& outbox) {
    using Outcome = std::optional<Reconciled>;
    if (!local_) co_return Outcome();
    auto local = *local_;

    auto asking = localStore_.deviceToken(account);
    auto device = co_await std::move(asking);
    if (!device) co_return fail(std::move(device).error());
    auto fetching = gateway_.fetchStatus();
    auto status = co_await std::move(fetching);
    if (!status) co_return fail(std::move(status).error());
    auto publicKey = proofKeyText(*access, account);
    if (!publicKey) co_return fail(std::move(publicKey).error());
    auto ownEnvelope = envelopeText(local.envelope);
    if (!ownEnvelope) co_return fail(std::move(ownEnvelope).error());

    if (!status->exists) {
        auto body = enrollBody(local.notebook, *ownEnvelope, *publicKey);
        auto enrolling = gateway_.sendRequest("POST", "enroll", std::move(body), *device, account);
        auto answer = co_await std::move(enrolling);
        if (!answer) co_return fail(std::move(answer).error());
        auto enrolled = decodeRemoteStatus(*answer);
        if (!enrolled) co_return fail(std::move(enrolled).error());
        status = std::move(enrolled);
    }
    if (!sameIdentity(*status, local, *publicKey)) co_return fail(sealing::VaultError::invalidEnvelope);

    if (local.previousEnvelope) {
        // New recovery words were confirmed here; the service may still hold the old envelope.
        if (status->envelope != *ownEnvelope) {
            auto body = recoveryBody(*ownEnvelope, sha256Hex(encoding::asBytes(*local.previousEnvelope)));
            auto replacing = gateway_.sendRequest("POST", "recovery", std::move(body), *device, account);
            auto replaced = co_await std::move(replacing);
            if (!replaced) co_return fail(std::move(replaced).error());
        }
        local.previousEnvelope.reset();
        auto writing = writeLocalState(local);
        auto written = co_await std::move(writing);
        if (!written) co_return fail(std::move(written).error());
    } else if (!holdsLocalEnvelope(*status, local)) {
        co_return fail(sealing::VaultError::invalidEnvelope);
    }

    const auto& current = status->current;
    if (local.pendingID && current && current->id == *local.pendingID) {
        // Committed at the service, but the answer never reached this computer.
        if (!status->revision) co_return fail(sealing::VaultError::invalidEnvelope);
        const auto adopted = *local.pendingID;
        const auto previousCurrent = local.currentID;
        local.revision = *status->revision;
        local.manifestID = current->manifest;
        local.currentID = adopted;
        local.pendingID.reset();
        auto writing = writeLocalState(local);
        auto written = co_await std::move(writing);
        if (!written) co_return fail(std::move(written).error());
        if (isUploadIdentifier(adopted)) {
            auto remove = [folder = root / NotebookBackupOutbox::kFolderName / adopted] {
                static_cast<void>(removeTree(folder));
            };
            co_await runOn(backgroundExecutor(), std::move(remove));
        }
        // As after a commit that was answered: a folder an earlier stop left under the upload
        // this one replaces goes now that nothing names it.
        if (previousCurrent && *previousCurrent != adopted) {
            auto discard = [&outbox, folder = outbox.folder() / *previousCurrent] {
                static_cast<void>(outbox.discardCapture(folder));
            };
            co_await runOn(backgroundExecutor(), std::move(discard));
        }
    } else if (!status->revision) {
        co_return fail(sealing::VaultError::invalidEnvelope);
    }
    // Nothing goes over a service notebook that moved on without this computer.
    if (!agrees(*status, local)) co_return fail(sealing::VaultError::invalidEnvelope);

    if (settleLocalWrites_) {
        auto settling = settleLocalWrites_();
        auto settled = co_await std::move(settling);
        if (!settled) co_return fail(std::move(settled).error());
    }
    co_return Outcome(Reconciled{std::move(*device), std::move(*status), std::move(local)});
}

}  // namespace rizi::backup
