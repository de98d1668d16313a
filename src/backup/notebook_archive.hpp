#pragma once

// The notebook archive: which files of an account make up its notebook, a consistent copy of
// the live record database, the fingerprint that tells whether anything changed, and the turn
// of those files into sealed, content-named chunk objects and a sealed manifest (capture), and
// back (restore). Everything here is synchronous and blocking, reads the notebook and never
// writes it; callers run it off the main thread. Nothing logs a path's contents or a key.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_failure.hpp"
#include "backup/database_snapshot.hpp"
#include "backup/notebook_manifest.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/crypto.hpp"
#include "sealing/vault_access.hpp"

namespace rizi::backup {

struct NotebookArchive {
    using CaptureError = backup::CaptureError;

    static constexpr std::string_view kDatabasePath = "clinical.vault";
    // Not 512 KiB: the chunk size is part of what names the objects.
    static constexpr std::size_t kChunkSize = 500'000;
    static constexpr std::size_t kMostObjects = 2'000;
    // The record database's copy, inside the capture folder while a capture runs.
    static constexpr std::string_view kSnapshotName = "snapshot.vault";

    std::string id;  // the capture folder's name
    NotebookManifest manifest;
    std::string manifestID;
    // Every chunk of the manifest, new or reused, and the manifest: once each, ascending.
    std::vector<std::string> objects;
    std::filesystem::path directory;

    struct CaptureRequest {
        std::filesystem::path root;  // the account folder
        std::shared_ptr<sealing::VaultAccess> access;
        std::string notebook;
        std::int64_t revision = 1;
        std::optional<std::string> previous;
        // Its chunks are reused where the plain bytes did not change; nothing else is taken from it.
        const NotebookManifest* previousManifest = nullptr;
        // Made here; it must not exist yet.
        std::filesystem::path directory;
        const Clock* clock = nullptr;
        CancellationToken cancel;
        // For tests: runs after every file was read, before the check that nothing changed.
        std::function<void()> beforeConsistencyCheck;
    };

    // The relative paths that can belong to a backup: the four notebook files at the top and one
    // level of files below "FolderCovers/" and "ChatPhotos/".
    [[nodiscard]] static bool isAllowedPath(std::string_view path);
    // Ascending relative paths of the regular files below `root` that the path rule allows;
    // hidden entries are never looked into, a link among allowed paths fails the listing, and
    // the record database must be there.
    [[nodiscard]] static BackupResult<std::vector<std::string>> sourceFiles(const std::filesystem::path& root);
    // A digest over the path, size, modification time and file number of every source file and
    // of the database's write-ahead log: it changes whenever one of them is written, touched,
    // replaced, added or removed, without reading any contents.
    [[nodiscard]] static BackupResult<std::string> sourceFingerprint(const std::filesystem::path& root);
    // Every source file still opens under the current key, and nothing changed meanwhile.
    [[nodiscard]] static BackupResult<void> verifySource(const std::filesystem::path& root,
                                                         const std::shared_ptr<sealing::VaultAccess>& access,
                                                         const CancellationToken& cancel = {});
    // A consistent copy of the live record database into the new file `destination`, beside
    // whichever writer holds it: the steps, pauses and busy rules of database_snapshot.hpp.
    [[nodiscard]] static BackupResult<void> snapshotDatabase(const std::filesystem::path& source,
                                                             const std::filesystem::path& destination,
                                                             const CancellationToken& cancel = {},
                                                             SnapshotProgress* progress = nullptr,
                                                             const SnapshotPause& pause = {});
    // Chunk objects and the manifest of the account's notebook, written into a new capture
    // folder. Only chunks whose plain digest the previous manifest lacks are sealed and written.
    // Any failure removes the folder; the snapshot never outlives the call.
    [[nodiscard]] static BackupResult<NotebookArchive> capture(const CaptureRequest& request);
    // Rebuilds the files of an opened manifest from the sealed objects in `objects` (named by
    // id) below `destination` (folders 0700, files 0600), checking every digest on the way and
    // that every file opens under `key`. An existing file is never replaced.
    [[nodiscard]] static BackupResult<void> restore(const NotebookManifest& manifest,
                                                    const std::filesystem::path& objects,
                                                    const std::filesystem::path& destination,
                                                    const crypto::SymmetricKey& key, const Clock& clock,
                                                    const CancellationToken& cancel = {});
    // Whether a record database begins with SQLite's header. One that does not is the sealed
    // single-document form: an older notebook, or a new one before its first save.
    [[nodiscard]] static BackupResult<bool> isSQLiteFile(const std::filesystem::path& file);
    // A record database opens under `access`: an SQLite file with every row and its inventory
    // (read beside its writer, without the notebook's lock), or the single-document form.
    [[nodiscard]] static BackupResult<void> verifyDatabaseFile(const std::filesystem::path& file,
                                                               const std::shared_ptr<sealing::VaultAccess>& access);
    // The same for a private copy, under an access of its own that never lapses.
    [[nodiscard]] static BackupResult<void> verifyDatabaseCopy(const std::filesystem::path& file,
                                                               std::string_view account,
                                                               const crypto::SymmetricKey& key, const Clock& clock);
    // Plain digest to chunk id over every chunk of `previous`; a later chunk wins.
    [[nodiscard]] static std::map<std::string, std::string, std::less<>> reuseTable(const NotebookManifest& previous);
};

}  // namespace rizi::backup
