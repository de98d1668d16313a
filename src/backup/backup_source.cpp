// Which files make up an account's notebook, their fingerprint and the check that they still
// open under the current key.

#include <algorithm>
#include <array>
#include <cerrno>

#include "backup/backup_files.hpp"
#include "backup/local_state.hpp"
#include "backup/notebook_archive.hpp"
#include "base/encoding.hpp"
#include "sealing/seal_labels.hpp"

namespace rizi::backup {
namespace {

// A path of one piece must equal one of these whole names: "app-chat.json" passes, while
// "clinical.vault-wal" is refused although it begins like an allowed one.
constexpr std::array<std::string_view, 4> kTopFiles = {"clinical.vault", "preferences.vault", "app-chat.json",
                                                       "insight-templates.json"};
// Files count one level below these folders: "ChatPhotos/a.jpg" is allowed, but "ChatPhotos" alone
// and "ChatPhotos/a/b.jpg" are not.
constexpr std::array<std::string_view, 2> kFileFolders = {"FolderCovers", "ChatPhotos"};
// Kept out of the allowed names, so sourceFiles does not list it. sourceFingerprint adds it by
// hand, so that a change to the log alone still changes the fingerprint.
constexpr std::string_view kWriteAheadLog = "clinical.vault-wal";

// Adds `relative` when it is an allowed regular file, as `folder` holds it under `name`.
BackupResult<void> listEntry(const files::UniqueFd& folder, const std::string& name, std::string relative,
                             const std::filesystem::path& root, std::vector<std::string>& listed) {
    // Other names are skipped without an error, and before their status is read, so an unrelated
    // link in the root does not fail the listing.
    if (!NotebookArchive::isAllowedPath(relative)) return {};
    auto status = entryStatusAt(folder, name, root / relative);
    if (!status) return fail(std::move(status).error());
    if (!status->has_value()) return {};  // gone since it was listed
    // A link where a notebook file belongs could point a capture anywhere.
    if ((*status)->kind == EntryStatus::Kind::symbolicLink) return fail(sealing::VaultError::invalidStore);
    // Other kinds, such as a folder with an allowed file's name, are passed over quietly. If that
    // name was the database's, sourceFiles fails at its end instead.
    if ((*status)->kind == EntryStatus::Kind::regularFile) listed.push_back(std::move(relative));
    return {};
}

// The status of a source file, reached below `root` without following a link at any step.
BackupResult<EntryStatus> statusBelow(const std::filesystem::path& root, const std::string& relative) {
    auto folder = openFolder(root);
    if (!folder) return fail(std::move(folder).error());
    std::string name = relative;
    // Listed paths hold at most one slash, so one step down is enough: "ChatPhotos/a.jpg" opens
    // "ChatPhotos" below the root and leaves "a.jpg" as the name to look up there.
    if (const auto slash = relative.find('/'); slash != std::string::npos) {
        auto below = openFolderAt(*folder, relative.substr(0, slash), root / relative);
        if (!below) return fail(std::move(below).error());
        folder = std::move(below);
        name = relative.substr(slash + 1);
    }
    auto status = entryStatusAt(*folder, name, root / relative);
    if (!status) return fail(std::move(status).error());
    // Unlike in listEntry, a file that has gone is an error here: the fingerprint needs a line for
    // each listed path and must not leave one out.
    if (!status->has_value()) return fail(files::FileError{"look at", (root / relative).string(), ENOENT});
    return **status;
}

}  // namespace

bool NotebookArchive::isAllowedPath(std::string_view path) {
    if (path.starts_with('/')) return false;
    // Every piece a plain name: no ".", "..", backslash or NUL, and (stricter than needed, since
    // a capture never writes one) no empty piece.
    std::vector<std::string_view> pieces;
    // Takes one piece per turn, the last one included: "ChatPhotos/a" gives "ChatPhotos" and "a",
    // and a trailing slash gives an empty last piece, which is refused.
    for (std::string_view rest = path;;) {
        const auto slash = rest.find('/');
        // Without a slash, `slash` is npos and this takes the whole rest.
        const auto piece = rest.substr(0, slash);
        if (!files::isPlainPathComponent(piece)) return false;
        pieces.push_back(piece);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // A single piece is matched whole against the top files. With two pieces only the folder is
    // matched; the file's name may be any plain one.
    if (pieces.size() == 1) return std::find(kTopFiles.begin(), kTopFiles.end(), pieces[0]) != kTopFiles.end();
    return pieces.size() == 2 && std::find(kFileFolders.begin(), kFileFolders.end(), pieces[0]) != kFileFolders.end();
}

BackupResult<std::vector<std::string>> NotebookArchive::sourceFiles(const std::filesystem::path& root) {
    auto top = openFolder(root);
    // Whatever kept the root from opening is reported as invalidStore; errors further down keep
    // their own cause.
    if (!top) return fail(sealing::VaultError::invalidStore);
    auto names = folderEntries(*top, root);
    if (!names) return fail(std::move(names).error());

    std::vector<std::string> listed;
    for (const auto& name : *names) {
        // Hidden entries (the outbox, the backup state, markers) are never looked into.
        if (name.starts_with('.')) continue;
        // A folder such as "ChatPhotos" passes through this call without being added, since its
        // name alone is not an allowed path, and is then opened below.
        if (auto added = listEntry(*top, name, name, root, listed); !added) return fail(std::move(added).error());
        // Only two folders can hold allowed files, one level down; nothing deeper can be one.
        if (std::find(kFileFolders.begin(), kFileFolders.end(), name) == kFileFolders.end()) continue;
        auto folder = openFolderAt(*top, name, root / name);
        if (!folder) {
            const int error = folder.error().errorNumber;
            // ENOTDIR and ELOOP mean that a file or a link has the folder's name, so a link is
            // passed over, not followed. Other errors, such as EACCES, end the listing, because a
            // list lacking those files would look complete.
            if (error == ENOTDIR || error == ELOOP || error == ENOENT) continue;  // no folder: nothing below
            return fail(std::move(folder).error());
        }
        auto children = folderEntries(*folder, root / name);
        if (!children) return fail(std::move(children).error());
        for (const auto& child : *children) {
            if (child.starts_with('.')) continue;
            if (auto added = listEntry(*folder, child, name + "/" + child, root, listed); !added) {
                return fail(std::move(added).error());
            }
        }
    }
    // A root without its database is no notebook, even if other allowed files are there; callers
    // can rely on a returned list holding kDatabasePath.
    if (std::find(listed.begin(), listed.end(), kDatabasePath) == listed.end()) {
        return fail(sealing::VaultError::invalidStore);
    }
    // A folder gives its entries in no set order. Sorting makes the same files give the same list,
    // without which the fingerprint could differ with nothing changed.
    std::sort(listed.begin(), listed.end());
    return listed;
}

// Hashes one line per file from its status alone, without reading contents, so it is cheap enough
// to take twice around a check.
BackupResult<std::string> NotebookArchive::sourceFingerprint(const std::filesystem::path& root) {
    auto paths = sourceFiles(root);
    if (!paths) return fail(std::move(paths).error());
    auto log = entryStatus(root / kWriteAheadLog);
    if (!log) return fail(std::move(log).error());
    if (log->has_value()) {
        paths->emplace_back(kWriteAheadLog);
        // Sorted again because the log was put at the end. If the log goes away before its status
        // is read below, the fingerprint fails with ENOENT.
        std::sort(paths->begin(), paths->end());
    }
    std::string lines;
    for (const auto& path : *paths) {
        auto status = statusBelow(root, path);
        if (!status) return fail(std::move(status).error());
        if (!lines.empty()) lines += '\n';
        // A line reads like "clinical.vault|4096|1700000000.5|42". The file number tells apart a
        // file that was replaced by another of the same size and time.
        lines += path + "|" + std::to_string(status->size) + "|" + shortestDecimal(status->modified) + "|" +
                 std::to_string(status->fileNumber);
    }
    return sha256Hex(encoding::asBytes(lines));
}

BackupResult<void> NotebookArchive::verifySource(const std::filesystem::path& root,
                                                 const std::shared_ptr<sealing::VaultAccess>& access,
                                                 const CancellationToken& cancel) {
    // Taken before the first read, so that a change at any moment of the check shows as a
    // difference from `after`.
    auto before = sourceFingerprint(root);
    if (!before) return fail(std::move(before).error());
    auto paths = sourceFiles(root);
    if (!paths) return fail(std::move(paths).error());
    for (const auto& path : *paths) {
        if (cancel.isCancelled()) return fail(Cancelled{});
        // The database has its own check, which takes the access itself; the other files are
        // opened as one sealed piece each.
        if (path == kDatabasePath) {
            if (auto verified = verifyDatabaseFile(root / path, access); !verified) return verified;
            continue;
        }
        // Asked for again for each file, so the check does not go on with a key fetched before a
        // lock.
        auto key = access->currentKey();
        if (!key) return fail(key.error());
        auto file = SourceFile::openBeneath(root, path);
        if (!file) return fail(std::move(file).error());
        auto bytes = file->readAll();
        if (!bytes) return fail(std::move(bytes).error());
        // The label is built from the account and this very path. The opened contents are dropped,
        // as only success counts here.
        auto opened = sealing::openVaultData(*bytes, *key, sealing::labels::file(access->accountID(), path));
        if (!opened) return fail(std::move(opened).error());
        // The account may lock while a file is being opened; a success from that time is not
        // accepted.
        if (!access->isUnlocked()) return fail(sealing::VaultError::locked);
    }
    auto after = sourceFingerprint(root);
    if (!after) return fail(std::move(after).error());
    // The comparison needs both fingerprints whole, so a file added, removed or rewritten during
    // the loop fails the check even when each file opened. A lock at this last point gives the
    // same error.
    if (!access->isUnlocked() || *after != *before) return fail(CaptureError::sourceChanged);
    return {};
}

}  // namespace rizi::backup
