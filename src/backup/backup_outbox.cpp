/*
 * Guards an account's capture folders with an exclusive file lock and decides which may be
 * removed. open() prepares the folder and takes the lock, and the object it returns carries that
 * lock until it is destroyed. The removing methods look at a folder with isCaptureDirectory before
 * they delete it, and those that could hit a capture in use first read the state file to see which
 * identifiers it names. Nothing here writes the state file: settleLostUpload hands back a changed
 * copy that its caller must store.
 */
#include "backup/backup_outbox.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>

#include "backup/backup_files.hpp"
#include "backup/backup_service_messages.hpp"
#include "backup/notebook_archive.hpp"
#include "base/uuid.hpp"
#include "sealing/vault_files.hpp"

namespace rizi::backup {
namespace {

// Besides object-named files, only these names make a folder a capture. A further kind of file
// written into captures must be added here, or isCaptureDirectory answers false and pruneCaptures
// stops with invalidStore.
constexpr std::string_view kCaptureFileNames[] = {"pending.json", "snapshot.vault", "snapshot.vault-journal"};

// The default argument reads errno at each call, so the call must come straight after the failing
// system call. An error number of 0 becomes EIO, so that a failure never carries the number for
// success.
files::FileError outboxErrorAt(std::string operation, const std::filesystem::path& path, int errorNumber = errno) {
    return files::FileError{std::move(operation), path.string(), errorNumber != 0 ? errorNumber : EIO};
}

// The item must be a folder as it is (a link to one is not).
BackupResult<void> requireDirectory(const std::filesystem::path& path) {
    auto status = entryStatus(path);
    if (!status) return fail(std::move(status).error());
    if (!status->has_value()) return fail(outboxErrorAt("open", path, ENOENT));
    if ((*status)->kind != EntryStatus::Kind::directory) return fail(sealing::VaultError::invalidStore);
    return {};
}

// The cast to unsigned char in the lambda matters: std::tolower is undefined for negative values,
// which a plain char may hold.
std::string lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// A capture folder's place in a prune's order: later modification first (unreadable counts as
// the distant past), then by name.
struct CaptureOrder {
    double modified = 0;
    std::string name;
    bool operator<(const CaptureOrder& other) const {
        // The comparison is turned round so that an ascending sort puts the newest first: 200
        // sorts before 100. pruneCaptures relies on this when it keeps index 0.
        if (modified != other.modified) return modified > other.modified;
        return name < other.name;
    }
};

CaptureOrder captureOrder(const std::filesystem::path& folder) {
    auto status = entryStatus(folder);
    const bool known = status && status->has_value();
    // Minus infinity sorts behind every real time, so a folder whose time can't be read is kept
    // only if no candidate has a known one.
    return CaptureOrder{known ? (*status)->modified : -std::numeric_limits<double>::infinity(),
                        folder.filename().string()};
}

// The captures a state names, lower-cased.
std::vector<std::string> namedCaptures(const NotebookLocalState& state) {
    // Folder names are lower-cased the same way before they are looked up here, so a state naming
    // "AB..." still protects a folder called "ab...".
    std::vector<std::string> named;
    for (const auto& id : {state.currentID, state.pendingID}) {
        if (id) named.push_back(lowered(*id));
    }
    return named;
}

}  // namespace

BackupResult<std::optional<NotebookBackupOutbox>> NotebookBackupOutbox::open(const std::filesystem::path& root) {
    if (auto directory = requireDirectory(root); !directory) return fail(std::move(directory).error());
    const auto folder = root / kFolderName;
    auto present = entryStatus(folder);
    if (!present) return fail(std::move(present).error());
    if (!present->has_value()) {
        // EEXIST is no failure, since another process may have made the folder after the look
        // above. What then stands there is checked by requireDirectory below.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return fail(outboxErrorAt("create the folder", folder));
        // Exactly 0700, whatever the umask took away.
        if (auto mode = files::setMode(folder, 0700); !mode) return fail(std::move(mode).error());
    }
    if (auto directory = requireDirectory(folder); !directory) return fail(std::move(directory).error());

    const auto lockFile = folder / kLockFileName;
    // O_NOFOLLOW refuses a link in place of the lock file. There is no O_EXCL, because all holders
    // must open the same existing file for their locks to meet.
    files::UniqueFd lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!lock.valid()) return fail(outboxErrorAt("open", lockFile));
    int locked = 0;
    do {
        locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // A held lock is an empty optional and not an error, which lets runPass end quietly
        // without publishing a failure.
        if (errno == EWOULDBLOCK) return std::optional<NotebookBackupOutbox>();
        return fail(outboxErrorAt("lock", lockFile));
    }
    return std::optional<NotebookBackupOutbox>(NotebookBackupOutbox(std::move(lock), root));
}

NotebookBackupOutbox::~NotebookBackupOutbox() {
    // A moved-from outbox no longer has a valid descriptor and unlocks nothing. The explicit
    // unlock frees the lock even if a forked child still has a copy of the descriptor.
    if (lock_.valid()) ::flock(lock_.get(), LOCK_UN);
}

BackupResult<NotebookLocalState> NotebookBackupOutbox::readLocalState() const {
    const auto file = root_ / kLocalStateFileName;
    auto status = entryStatus(file);
    if (!status) return fail(std::move(status).error());
    if (!status->has_value()) return fail(outboxErrorAt("read", file, ENOENT));
    if ((*status)->kind != EntryStatus::Kind::regularFile) return fail(sealing::VaultError::invalidStore);
    auto state = readLocalStateFile(root_);
    if (!state) return fail(std::move(state).error());
    // The file was there a moment ago, so an empty result means it vanished between the look and
    // the read. It is reported like a file that was missing from the start.
    if (!state->has_value()) return fail(outboxErrorAt("read", file, ENOENT));
    for (const auto& id : {(*state)->currentID, (*state)->pendingID}) {
        // These identifiers are later joined to the outbox path as folder names, so one with a
        // separator must not get through.
        if (id && (!isUploadIdentifier(*id) || id->find('/') != std::string::npos)) {
            return fail(sealing::VaultError::invalidStore);
        }
    }
    return std::move(**state);
}

// False means the folder was looked at and isn't a capture; an error means it could not be looked
// at. Callers that delete must keep the two apart. An empty folder with a valid name counts as a
// capture, since no entry speaks against it.
BackupResult<bool> NotebookBackupOutbox::isCaptureDirectory(const std::filesystem::path& folder) {
    if (!isUploadIdentifier(folder.filename().string())) return false;
    auto status = entryStatus(folder);
    if (!status) return fail(std::move(status).error());
    if (!status->has_value() || (*status)->kind != EntryStatus::Kind::directory) return false;
    auto opened = openFolder(folder);
    if (!opened) return fail(std::move(opened).error());
    auto names = folderEntries(*opened, folder);
    if (!names) return fail(std::move(names).error());
    for (const auto& name : *names) {
        // Looked up relative to the opened folder, so that the entries belong to the folder that
        // was listed even if its path is renamed meanwhile.
        auto entry = entryStatusAt(*opened, name, folder / name);
        if (!entry) return fail(std::move(entry).error());
        if (!entry->has_value()) continue;  // gone since the listing
        const bool knownName =
            isObjectName(name) ||
            std::find(std::begin(kCaptureFileNames), std::end(kCaptureFileNames), name) != std::end(kCaptureFileNames);
        if ((*entry)->kind != EntryStatus::Kind::regularFile || !knownName) return false;
    }
    return true;
}

// A capture the state names is left in place and reported as success. The caller must therefore
// store the new state before discarding what it replaced, as reconcile does.
BackupResult<void> NotebookBackupOutbox::discardCapture(const std::filesystem::path& folder) const {
    const bool inOutbox = sealing::standardizedPath(folder).parent_path() == sealing::standardizedPath(folder_);
    auto isCapture = isCaptureDirectory(folder);
    if (!isCapture) return fail(std::move(isCapture).error());
    if (!inOutbox || !*isCapture) return fail(sealing::VaultError::invalidStore);
    auto state = readLocalState();
    if (!state) return fail(std::move(state).error());
    const auto named = namedCaptures(*state);
    if (std::find(named.begin(), named.end(), lowered(folder.filename().string())) != named.end()) return {};
    if (auto removed = removeTree(folder); !removed) return fail(std::move(removed).error());
    return {};
}

// Works in two rounds: collect and sort the unnamed captures, then verify the notebook and delete.
// A folder with an upload identifier for a name but foreign contents fails the whole prune before
// anything is removed.
BackupResult<int> NotebookBackupOutbox::pruneCaptures(const std::shared_ptr<sealing::VaultAccess>& access,
                                                      const CancellationToken& cancel) const {
    auto state = readLocalState();
    if (!state) return fail(std::move(state).error());
    const auto named = namedCaptures(*state);

    auto names = folderEntries(folder_);
    if (!names) return fail(std::move(names).error());
    // Each folder looked at once, so the order cannot shift while it is sorted.
    std::vector<std::pair<CaptureOrder, std::filesystem::path>> candidates;
    for (const auto& name : *names) {
        // Named captures are skipped before their contents are examined, so an odd file in one of
        // them does not block the prune.
        if (std::find(named.begin(), named.end(), lowered(name)) != named.end()) continue;
        if (!isUploadIdentifier(name)) continue;  // the lock file, for one
        auto isCapture = isCaptureDirectory(folder_ / name);
        if (!isCapture) return fail(std::move(isCapture).error());
        if (!*isCapture) return fail(sealing::VaultError::invalidStore);
        candidates.emplace_back(captureOrder(folder_ / name), folder_ / name);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    // With one candidate or none there is nothing to remove, and the costlier check of the
    // notebook is spared.
    if (candidates.size() < 2) return 0;

    // Old captures go only while the notebook itself is sound, and the state did not move.
    if (auto verified = NotebookArchive::verifySource(root_, access, cancel); !verified) {
        return fail(std::move(verified).error());
    }
    // Verification takes time, so the state is read again: a capture named meanwhile would be
    // missing from the list made above.
    auto again = readLocalState();
    if (!again) return fail(std::move(again).error());
    if (again->notebook != state->notebook || again->currentID != state->currentID ||
        again->pendingID != state->pendingID || again->revision != state->revision) {
        return fail(sealing::VaultError::invalidStore);
    }
    // Starts at 1 to keep the newest. With captures modified at 30, 20 and 10, the one at 30
    // stays, the other two go and the result is 2. Stopping midway does not bring back those
    // already removed.
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        if (cancel.isCancelled()) return fail(Cancelled{});
        const auto& capture = candidates[i].second;
        auto isCapture = isCaptureDirectory(capture);
        if (!isCapture) return fail(std::move(isCapture).error());
        if (!*isCapture || !access->isUnlocked()) return fail(sealing::VaultError::invalidStore);
        if (auto removed = removeTree(capture); !removed) return fail(std::move(removed).error());
    }
    return static_cast<int>(candidates.size() - 1);
}

BackupResult<std::optional<NotebookLocalState>> NotebookBackupOutbox::settleLostUpload(
    const NotebookLocalState& state) const {
    if (!state.pendingID) return std::optional<NotebookLocalState>();
    const auto& id = *state.pendingID;
    // The state comes from the caller and need not have passed through readLocalState, so the
    // identifier is checked again before it becomes a path.
    if (!isUploadIdentifier(id) || id.find('/') != std::string::npos) return fail(sealing::VaultError::invalidStore);
    const auto capture = folder_ / id;
    auto record = entryStatus(capture / kPendingFileName);
    if (!record) return fail(std::move(record).error());
    if (record->has_value()) return std::optional<NotebookLocalState>();  // resumable
    auto present = entryStatus(capture);
    if (!present) return fail(std::move(present).error());
    if (present->has_value()) {
        // Only a capture of ours goes; anything else under that name is left for a person.
        auto isCapture = isCaptureDirectory(capture);
        if (!isCapture) return fail(std::move(isCapture).error());
        if (!*isCapture) return fail(sealing::VaultError::invalidStore);
        if (auto removed = removeTree(capture); !removed) return fail(std::move(removed).error());
    }
    // Also reached when the folder is already gone. If the program stops after the removal but
    // before the caller stores this copy, the next call finds no folder and settles the same way.
    auto settled = state;
    settled.pendingID.reset();
    return std::optional<NotebookLocalState>(std::move(settled));
}

bool NotebookBackupOutbox::newerFirst(const std::filesystem::path& left, const std::filesystem::path& right) {
    // Reads both folders' times at every call, so answers can change between calls. pruneCaptures
    // sorts stored CaptureOrder values instead.
    return captureOrder(left) < captureOrder(right);
}

}  // namespace rizi::backup
