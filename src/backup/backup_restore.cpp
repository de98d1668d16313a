// Restore: the account's notebook back from the backup service with the 24 recovery words.
// Everything is verified before it is used (the envelope opens, the device-proof key matches,
// every object's digest is its name, the manifest lists exactly the committed objects), the
// files are rebuilt in a private folder beside the account folder, this computer is activated
// with a signed challenge, and the folders are exchanged in one rename. Local notebook data is
// never removed: an account folder holding anything but hidden entries and empty folders is
// refused, unless it holds exactly the files of an earlier restore of the same backup that
// stopped before its key reached the keyring.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "backup/backup_files.hpp"
#include "backup/notebook_archive.hpp"
#include "backup/notebook_backup_coordinator.hpp"
#include "backup/recovery_keys.hpp"
#include "base/background.hpp"
#include "base/encoding.hpp"
#include "base/log.hpp"
#include "store/account_storage_paths.hpp"

namespace rizi::backup {
namespace {

namespace fs = std::filesystem;

// The two directory entries trade places in one step, or nothing happens.
int exchangeEntries(const fs::path& first, const fs::path& second) {
    // Returns 0, or -1 with errno set. RENAME_EXCHANGE needs both entries to exist, which is why
    // the installation falls back to a plain rename when there is no account folder yet.
    return static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE));
}

// EINVAL is what a file system without the exchange flag answers, ENOSYS a kernel without the
// call. Callers turn these into a refusal with its own sentence, apart from ordinary file errors.
bool lacksExchange(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

BackupResult<void> makePrivateFolder(const fs::path& folder) {
    // An existing entry is a failure here, EEXIST included, so a folder made this way starts out
    // empty and belongs to this restore.
    if (::mkdir(folder.c_str(), 0700) != 0)
        return fail(files::FileError{"create the directory", folder.string(), errno});
    return {};
}

// Whether `folder` holds nothing but hidden entries and empty folders (recursively), reading no
// link. Such a folder is what a signed-out or freshly made account leaves; anything else may be
// the clinician's data.
BackupResult<bool> holdsNoLocalData(const fs::path& folder) {
    auto names = folderEntries(folder);
    if (!names) return fail(std::move(names).error());
    for (const auto& name : *names) {
        // Hidden entries are skipped at every depth. A folder with ".cache" and an empty "notes"
        // gives true, while "notes/a.txt" gives false.
        if (name.starts_with('.')) continue;
        auto status = entryStatus(folder / name);
        if (!status) return fail(std::move(status).error());
        // An entry that vanished since the listing also counts as data: in doubt the answer is
        // false, and the restore is refused.
        if (!status->has_value() || (*status)->kind != EntryStatus::Kind::directory) return false;
        auto inner = holdsNoLocalData(folder / name);
        if (!inner || !*inner) return inner;
    }
    return true;
}

// Restore folders that no running restore holds: what a stopped restore left. A restore holds its
// folder's lock for as long as it runs, so a live one is never taken.
void sweepStoppedRestores(const fs::path& parent) {
    // Best effort: a parent that can't be listed, or a folder that can't be opened or removed, is
    // passed over and does not stop the new restore.
    auto names = folderEntries(parent);
    if (!names) return;
    for (const auto& name : *names) {
        if (!name.starts_with(kRestoreFolderPrefix)) continue;
        const auto folder = parent / name;
        // O_DIRECTORY and O_NOFOLLOW pass over files and links that merely carry the prefix.
        const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) continue;
        // Getting the lock without waiting shows that no running restore holds it. The lock is
        // kept during the removal and released by the close.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) static_cast<void>(removeTree(folder));
        ::close(descriptor);
    }
}

}  // namespace

// What the steps of one restore share. It lives in the frame of restore() and is passed by
// reference, so it outlasts all the steps and is still there for the cleanup after a failure.
struct NotebookBackupCoordinator::Restoring {
    std::string account;
    // Needed only to open the envelope; restore() wipes it once the steps are over, whatever their
    // outcome.
    std::string words;
    RestoreOptions options;
    // Asked after awaits, before members of the coordinator are used again. When it says no, the
    // step returns at once and touches nothing more of the coordinator.
    LifetimeWatch living;

    vault::NotebookRemoteStatus status;
    std::optional<crypto::SymmetricKey> key;
    fs::path root;
    // Stays empty until the private folder has been made, which tells restore() whether there is
    // anything to remove.
    fs::path folder;
    // Keeps sweepStoppedRestores of another restore away. The lock belongs to the directory and
    // not to its path, so after the exchange it sits on the installed account folder.
    files::UniqueFd folderLock;
    NotebookLocalState restored;

    void report(RestoreProgress::Stage stage, std::size_t done = 0, std::size_t total = 0) const {
        if (options.progress) options.progress({stage, done, total});
    }
    // Dereferences status.current, so it may be called only after restoreSteps has checked that
    // the service named a current backup.
    [[nodiscard]] std::string current() const { return status.current->id; }
};

Task<BackupResult<void>> NotebookBackupCoordinator::restore(std::string words, RestoreOptions options) {
    const auto account = boundAccount_ ? boundAccount_() : std::nullopt;
    // The upload pass uses busy_ too, so a restore doesn't start during an upload. The test for
    // boundAccount_ also lets later steps call it unchecked.
    if (busy_ || restoring_ || !account || !accountFolder_) co_return fail(sealing::VaultError::locked);
    busy_ = true;
    restoring_ = true;
    publish();

    // The account is copied here, so that all steps work on the account the restore began with
    // even if another is bound meanwhile.
    Restoring restoring{
        .account = *account, .words = std::move(words), .options = std::move(options), .living = lifetime_.watch()};
    auto steps = restoreSteps(restoring);
    auto result = co_await std::move(steps);
    // Comes before the result is looked at, so the words are wiped on failure as well.
    crypto::wipe(restoring.words);
    if (!restoring.folder.empty()) {
        // A failure leaves nothing of its own; after the exchange this is the account folder's
        // former contents, which the checks allowed to go.
        auto remove = [folder = restoring.folder] { static_cast<void>(removeTree(folder)); };
        co_await runOn(backgroundExecutor(), std::move(remove));
    }
    // If the coordinator is gone, its flags must not be written. The result still goes to the
    // caller.
    if (!restoring.living()) co_return result;
    restoring_ = false;
    busy_ = false;
    publish();
    // The flags have dropped by now, so code that reconcileAccount_ calls into does not find this
    // restore still marked as running.
    if (result) {
        if (reconcileAccount_) reconcileAccount_();
    } else {
        log::warning("Backup", "The notebook could not be restored",
                     {log::field("reason", result.error().description())});
    }
    co_return result;
}

// Runs the stages in order of what they can harm: check the service's record and the words,
// prepare a private folder, download and rebuild in it, and only then touch the service's
// activation and the account folder. A failure up to the installation leaves the account folder as
// it was.
Task<BackupResult<void>> NotebookBackupCoordinator::restoreSteps(Restoring& restoring) {
    const auto& account = restoring.account;
    restoring.report(RestoreProgress::Stage::checking);
    auto fetching = gateway_.fetchStatus();
    auto status = co_await std::move(fetching);
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    if (!status) co_return fail(std::move(status).error());
    restoring.status = std::move(status).value();
    const auto& remote = restoring.status;
    // Later steps dereference these optionals without asking again. The objectPath test here is
    // likewise what lets downloadAndRebuild use the manifest's path unchecked.
    if (!remote.envelope || !remote.current || !remote.notebook || !remote.revision ||
        !objectPath(remote.current->id, remote.current->manifest)) {
        co_return fail(sealing::VaultError::invalidEnvelope);
    }
    auto envelope = envelopeFromText(*remote.envelope);
    if (!envelope) co_return fail(std::move(envelope).error());
    auto key = vault::NotebookRecoveryEnvelope::open(*envelope, restoring.words, account);
    if (!key) co_return fail(std::move(key).error());
    // Ties the key from the envelope to the one the service has on record, so that a mismatch
    // shows before the download and not at the activation.
    if (remote.publicKey != deviceProofPublicKeyText(*key, account))
        co_return fail(sealing::VaultError::invalidEnvelope);
    restoring.key = std::move(key).value();

    // This becomes the installed state file and the checkpoint. pendingID and previousEnvelope
    // stay unset: the restored notebook has no upload or envelope replacement under way.
    restoring.restored = {.notebook = *remote.notebook,
                          .envelope = std::move(envelope).value(),
                          .revision = *remote.revision,
                          .manifestID = remote.current->manifest,
                          .currentID = remote.current->id,
                          .completedSetup = true};

    auto root = accountFolder_(account);
    if (!root) co_return fail(RestoreRefusal{store::AccountLocalStoreError::invalidAccountID().description()});
    restoring.root = *root;
    const auto parent = root->parent_path();
    // The work folder is made beside the account folder because a rename can't cross file systems,
    // and the final step is a rename.
    auto prepare = [&restoring, parent]() -> BackupResult<void> {
        std::error_code error;
        fs::create_directories(parent, error);
        if (error) return fail(files::FileError{"create the directory", parent.string(), error.value()});
        sweepStoppedRestores(parent);
        const auto folder = parent / (std::string(kRestoreFolderPrefix) + Uuid::random().toString());
        if (auto made = makePrivateFolder(folder); !made) return made;
        // Set right after the folder is made, so that any failure below is cleaned up by
        // restore(), and not earlier, so that nothing is removed which this restore did not make.
        restoring.folder = folder;
        auto locked = openFolder(folder);
        if (!locked) return fail(std::move(locked).error());
        if (::flock(locked->get(), LOCK_EX | LOCK_NB) != 0)
            return fail(files::FileError{"lock the directory", folder.string(), errno});
        restoring.folderLock = std::move(locked).value();
        // The installation exchanges two folders in one rename; a file system without that
        // is refused now, before anything is downloaded.
        const auto objects = folder / ".objects";
        const auto probe = folder / ".exchange";
        if (auto made = makePrivateFolder(objects); !made) return made;
        if (auto made = makePrivateFolder(probe); !made) return made;
        // Two empty folders are swapped only to see whether the file system can do it. Both names
        // exist afterwards too, so ".objects" stays usable and ".exchange" can go.
        if (exchangeEntries(objects, probe) != 0) {
            // Saved at once, because building the error values below may change errno.
            const int failure = errno;
            if (lacksExchange(failure)) return fail(RestoreRefusal{std::string(kNoFolderExchangeText)});
            return fail(files::FileError{"exchange the directories", folder.string(), failure});
        }
        if (::rmdir(probe.c_str()) != 0) return fail(files::FileError{"remove", probe.string(), errno});
        return {};
    };
    auto prepared = co_await runOn(backgroundExecutor(), std::move(prepare));
    // Comes before the look at the result, since a coordinator that has gone ends the restore even
    // when the job succeeded.
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    if (!prepared) co_return prepared;

    auto downloading = downloadAndRebuild(restoring);
    auto rebuilt = co_await std::move(downloading);
    if (!rebuilt) co_return rebuilt;
    auto activating = activateAndInstall(restoring);
    auto installed = co_await std::move(activating);
    co_return installed;
}

// Fetches the manifest first, checks it against the service's list, then fetches each chunk and
// rebuilds the notebook from them in the private folder. A chunk is written to disk only after its
// digest has matched its name.
Task<BackupResult<void>> NotebookBackupCoordinator::downloadAndRebuild(Restoring& restoring) {
    const auto& account = restoring.account;
    const auto& current = *restoring.status.current;
    const auto& key = *restoring.key;
    const auto objects = restoring.folder / ".objects";

    auto asking =
        gateway_.sendRequest("GET", *objectPath(current.id, current.manifest), std::nullopt, std::nullopt, account);
    auto sealed = co_await std::move(asking);
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    if (!sealed) co_return fail(std::move(sealed).error());
    if (sha256Hex(encoding::asBytes(*sealed)) != current.manifest) co_return fail(sealing::VaultError::invalidEnvelope);
    // Opening takes the account and notebook as well as the key, so the manifest is checked
    // against the notebook the service named.
    auto manifest = NotebookManifest::open(encoding::asBytes(*sealed), key, account, restoring.restored.notebook);
    if (!manifest) co_return fail(std::move(manifest).error());
    // The revision sealed in the manifest must equal the one the service claims, so an older
    // manifest can't be presented under a newer number.
    if (manifest->revision != restoring.restored.revision) co_return fail(sealing::VaultError::invalidEnvelope);
    // A set, because files may share chunks: with [a, b] and [b, c] it holds a, b and c, and b is
    // fetched once.
    std::set<std::string> chunks;
    for (const auto& file : manifest->files) {
        for (const auto& chunk : file.chunks) chunks.insert(chunk.id);
    }
    std::set<std::string> named(chunks);
    named.insert(current.manifest);
    // The set comparison finds missing and extra names, the size comparison finds repeated ones.
    // For chunks a, b, c and manifest m, the list [a, b, c, m, m] gives the same set but has 5
    // entries against 4.
    if (named != std::set<std::string>(current.objects.begin(), current.objects.end()) ||
        named.size() != current.objects.size()) {
        co_return fail(sealing::VaultError::invalidEnvelope);
    }

    std::size_t done = 0;
    restoring.report(RestoreProgress::Stage::downloading, done, chunks.size());
    for (const auto& chunk : chunks) {
        // Asked before each chunk, so a cancelled restore stops after at most the request and
        // write already under way.
        if (restoring.options.cancel.isCancelled()) co_return fail(Cancelled{});
        const auto path = objectPath(current.id, chunk);
        if (!path) co_return fail(sealing::VaultError::invalidEnvelope);
        auto fetching = gateway_.sendRequest("GET", *path, std::nullopt, std::nullopt, account);
        auto bytes = co_await std::move(fetching);
        if (!restoring.living()) co_return fail(sealing::VaultError::locked);
        if (!bytes) co_return fail(std::move(bytes).error());
        if (sha256Hex(encoding::asBytes(*bytes)) != chunk) co_return fail(sealing::VaultError::invalidEnvelope);
        // The path and name are captured by reference; they live in this coroutine's frame, which
        // waits for the job. The bytes are moved in to spare a copy.
        auto write = [&objects, &chunk, bytes = std::move(bytes).value()] {
            return createWholeFile(objects, chunk, encoding::asBytes(bytes));
        };
        auto written = co_await runOn(backgroundExecutor(), std::move(write));
        if (!restoring.living()) co_return fail(sealing::VaultError::locked);
        if (!written) co_return fail(std::move(written).error());
        // Counts a chunk only once it is on disk, so the last report reads 3 of 3 when all of
        // three are written.
        restoring.report(RestoreProgress::Stage::downloading, ++done, chunks.size());
    }

    restoring.report(RestoreProgress::Stage::rebuilding);
    auto rebuild = [&restoring, &key, &objects, manifest = std::move(manifest).value(),
                    &clock = clock_]() -> BackupResult<void> {
        auto rebuilt =
            NotebookArchive::restore(manifest, objects, restoring.folder, key, clock, restoring.options.cancel);
        if (!rebuilt) return rebuilt;
        // The whole folder becomes the account folder, so the downloaded objects must be gone
        // before the installation or they would be installed with it.
        if (auto removed = removeTree(objects); !removed) return fail(std::move(removed).error());
        return {};
    };
    auto rebuilt = co_await runOn(backgroundExecutor(), std::move(rebuild));
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    co_return rebuilt;
}

// The order of steps carries the guarantees: refuse if local data would be lost, refuse a
// rollback, activate at the service, stage the files, swap the folders, record the checkpoint,
// store the key, and last remove the marker. If it stops between the swap and the key, the marker
// and the missing key let the same restore be run again.
Task<BackupResult<void>> NotebookBackupCoordinator::activateAndInstall(Restoring& restoring) {
    const auto& account = restoring.account;
    const auto& root = restoring.root;
    const auto& folder = restoring.folder;
    restoring.report(RestoreProgress::Stage::activating);

    // Data already here stays, unless it is a restore of this very backup that stopped before
    // its key was stored.
    auto inspect = [&root, current = restoring.current()]() -> BackupResult<std::optional<bool>> {
        auto database = entryStatus(root / NotebookArchive::kDatabasePath);
        if (!database) return fail(std::move(database).error());
        if (database->has_value()) {
            auto state = readLocalStateFile(root);
            auto pending = entryStatus(root / kRestorePendingFileName);
            // Both signs are needed: the marker shows a restore that did not finish, and the
            // matching currentID shows that it was of this backup. An unreadable state or marker
            // counts as data to keep.
            const bool interrupted =
                state && state->has_value() && (*state)->currentID == current && pending && pending->has_value();
            return std::optional<bool>(interrupted);
        }
        auto there = entryStatus(root);
        if (!there) return fail(std::move(there).error());
        if (!there->has_value()) return std::optional<bool>();
        auto empty = holdsNoLocalData(root);
        if (!empty) return fail(std::move(empty).error());
        return std::optional<bool>(*empty);
    };
    auto inspected = co_await runOn(backgroundExecutor(), std::move(inspect));
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    if (!inspected) co_return fail(std::move(inspected).error());
    if (inspected->has_value() && !**inspected) co_return fail(RestoreRefusal{std::string(kLocalNotebookKeptText)});
    // With a database there, the check above has let through only an unfinished restore of this
    // backup.
    if (std::error_code ignored; fs::exists(root / NotebookArchive::kDatabasePath, ignored)) {
        // An interrupted restore whose key reached the keyring is a notebook in use now.
        auto hasKey = localStore_.hasNotebookKey(account);
        auto keyed = co_await std::move(hasKey);
        if (!restoring.living()) co_return fail(sealing::VaultError::locked);
        if (!keyed) co_return fail(std::move(keyed).error());
        if (*keyed) co_return fail(RestoreRefusal{std::string(kLocalNotebookKeptText)});
    }

    // The checkpoint is asked before the activation, so that a rollback is refused while the
    // service is still unchanged. With a checkpoint at revision 7, a backup at revision 5 is
    // refused and one at 7 with the same manifest passes.
    auto provisional = restoring.restored;
    provisional.currentID.reset();
    provisional.completedSetup = false;
    auto verifying = localStore_.verifyCheckpoint(std::move(provisional), account);
    auto verified = co_await std::move(verifying);
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    if (!verified) co_return verified;

    auto asking = localStore_.deviceToken(account);
    auto device = co_await std::move(asking);
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    if (!device) co_return fail(std::move(device).error());
    auto challenging = gateway_.sendRequest("POST", "challenge", std::string(kChallengeBody), *device, account);
    auto challengeAnswer = co_await std::move(challenging);
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    if (!challengeAnswer) co_return fail(std::move(challengeAnswer).error());
    auto challenge = decodeChallenge(*challengeAnswer);
    if (!challenge) co_return fail(std::move(challenge).error());
    // The signed text names the notebook, the challenge, its epoch and this device, so a signature
    // made for one of them doesn't fit another.
    const auto message =
        activationMessage(restoring.restored.notebook, challenge->challenge, challenge->epoch, *device);
    const auto proof = vault::NotebookRecoveryEnvelope::deviceProofKey(*restoring.key, account);
    const auto signature = encoding::base64Encode(proof.sign(encoding::asBytes(message)));
    auto activating = gateway_.sendRequest(
        "POST", "activate", activateBody(challenge->challenge, challenge->epoch, signature), *device, account);
    auto activated = co_await std::move(activating);
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    if (!activated) co_return fail(std::move(activated).error());
    auto active = decodeRemoteStatus(*activated);
    if (!active) co_return fail(std::move(active).error());
    // The service may have taken a newer backup during the download. If revision 5 was downloaded
    // and the activation answers 6, installing would put back an outdated notebook, so the restore
    // stops here.
    if (!active->current || active->current->id != restoring.current() ||
        active->revision != restoring.restored.revision) {
        co_return fail(RestoreRefusal{std::string(kNewerBackupText)});
    }

    restoring.report(RestoreProgress::Stage::installing);
    // State file and marker are written into the private folder and synced before the swap, so the
    // account folder never appears without them.
    auto stage = [&folder, &restored = restoring.restored]() -> BackupResult<void> {
        if (auto written = writeLocalStateFile(folder, restored); !written) return written;
        if (auto marked = createWholeFile(folder, kRestorePendingFileName, {}); !marked) {
            return fail(std::move(marked).error());
        }
        if (auto synced = syncFolder(folder); !synced) return fail(std::move(synced).error());
        return {};
    };
    auto staged = co_await runOn(backgroundExecutor(), std::move(stage));
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    if (!staged) co_return staged;
    // The last place the cancel token is asked: from here on the restore goes through to its end
    // or fails.
    if (restoring.options.cancel.isCancelled()) co_return fail(Cancelled{});
    // The account may have changed during the awaits above, and files must not be installed for
    // one that is no longer bound.
    if (boundAccount_() != account) {
        co_return fail(
            ServiceRefusal{ServiceRefusal::Kind::notAuthenticated, std::string(kBackupNotAuthenticatedText)});
    }

    // One rename puts the restored files in place: the account folder's former contents (at
    // most hidden entries, empty folders or a stopped restore of this backup) take the restore
    // folder's name and go with it.
    auto install = [&root, &folder]() -> BackupResult<void> {
        auto there = entryStatus(root);
        if (!there) return fail(std::move(there).error());
        if (there->has_value()) {
            if (exchangeEntries(folder, root) != 0) {
                if (lacksExchange(errno)) return fail(RestoreRefusal{std::string(kNoFolderExchangeText)});
                return fail(sealing::VaultError::invalidStore);
            }
        } else if (::rename(folder.c_str(), root.c_str()) != 0) {
            return fail(files::FileError{"move", folder.string(), errno});
        }
        // Both names lie in the parent folder, so syncing it is what makes the swap or the move
        // last through a power loss.
        if (auto synced = syncFolder(root.parent_path()); !synced) return fail(std::move(synced).error());
        return {};
    };
    auto installed = co_await runOn(backgroundExecutor(), std::move(install));
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    if (!installed) co_return installed;

    // Recorded only after the files are in place, so the checkpoint doesn't run ahead of the
    // notebook on disk if the installation fails.
    auto recording = localStore_.storeCheckpoint(restoring.restored, account);
    auto recorded = co_await std::move(recording);
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    if (!recorded) co_return recorded;
    if (!installRecoveredKey_) co_return fail(sealing::VaultError::locked);
    // Copied into a vector for the callback to own; the key itself stays in restoring.
    const auto keyBytes = restoring.key->bytes();
    auto storing = installRecoveredKey_(std::vector<std::uint8_t>(keyBytes.begin(), keyBytes.end()), account);
    auto stored = co_await std::move(storing);
    if (!restoring.living()) co_return fail(sealing::VaultError::locked);
    // The error is an optional sentence: without one the storing was cancelled, with one it is
    // shown as the reason. The marker stays in both cases, so the same backup can be restored
    // again.
    if (!stored) {
        auto sentence = std::move(stored).error();
        if (!sentence) co_return fail(Cancelled{});
        co_return fail(RestoreRefusal{std::move(*sentence)});
    }

    std::error_code ignored;
    // Removed last, once the key is stored. Failing to remove it is tolerated, because a later
    // restore finds the key in the keyring and refuses to replace the notebook.
    fs::remove(root / kRestorePendingFileName, ignored);
    co_return BackupResult<void>();
}

// Joins the parts with slashes behind a fixed label: notebook "n", challenge "c", epoch 3 and
// device "d" give the label, then "n/c/3/", then the SHA-256 of "d" in hexadecimal. The token
// itself does not appear. The signature covers these exact bytes, so a change of order or
// separator makes it a different message.
std::string activationMessage(std::string_view notebook, std::string_view challenge, std::int64_t epoch,
                              std::string_view device) {
    std::string message(kActivationLabel);
    message.append(notebook).append("/").append(challenge).append("/").append(std::to_string(epoch)).append("/");
    message.append(sha256Hex(encoding::asBytes(device)));
    return message;
}

}  // namespace rizi::backup
