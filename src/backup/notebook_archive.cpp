// Capture and restore: a notebook's files to content-named sealed chunks and a sealed manifest,
// and back.

#include "backup/notebook_archive.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "backup/backup_files.hpp"
#include "base/encoding.hpp"
#include "sealing/seal_labels.hpp"
#include "store/record_database.hpp"

namespace rizi::backup {
namespace {

// The length is given by hand so that the closing zero byte counts: a view made from the bare
// literal would stop before it and hold 15 characters, not the 16 of the header.
constexpr std::string_view kSQLiteHeader{"SQLite format 3\0", 16};
// Seconds after the reference date: the year 4001. A private copy's access never lapses.
constexpr double kNeverLapses = 63113904000.0;

// Cuts one source into chunks, sealing and writing the ones the reuse table does not know.
class Chunker final {
public:
    // Keeps references to the request and the reuse table, so both must outlive the chunker;
    // captureInto holds them until it returns. The label comes from the account and the notebook,
    // and restoreFile has to build the same one from the manifest or no chunk opens.
    Chunker(const NotebookArchive::CaptureRequest& request,
            const std::map<std::string, std::string, std::less<>>& reuse)
        : request_(request),
          reuse_(reuse),
          label_(sealing::labels::chunk(request.access->accountID(), request.notebook)) {}

    // The chunk's entry: reused, or sealed and written into the capture folder.
    BackupResult<NotebookManifest::Chunk> add(std::span<const std::uint8_t> chunk) {
        // Two digests serve two ends: `sourceHash` covers the plain bytes and finds a chunk to
        // reuse, `id` covers the sealed bytes and names the object. The id stays empty until one
        // of the two ways below fills it.
        NotebookManifest::Chunk entry{{}, sha256Hex(chunk)};
        // A known chunk writes no object, so the capture folder can hold fewer files than the
        // archive's list of objects names. The table is not added to while capturing: two equal
        // chunks that it lacks are each sealed.
        if (const auto known = reuse_.find(entry.sourceHash); known != reuse_.end()) {
            entry.id = known->second;
            return entry;
        }
        auto sealed = request_.access->seal(chunk, label_);
        if (!sealed) return fail(sealed.error());
        // Asked after sealing, so a vault that locked in the meantime ends the capture before this
        // object reaches the disk.
        if (!request_.access->isUnlocked()) return fail(sealing::VaultError::locked);
        entry.id = sha256Hex(*sealed);
        if (auto written = createWholeFile(request_.directory, entry.id, *sealed); !written) {
            return fail(std::move(written).error());
        }
        return entry;
    }

    // A whole file read by position, chunk by chunk: never held whole.
    BackupResult<NotebookManifest::File> addFile(std::string path, const SourceFile& source) {
        NotebookManifest::File file{std::move(path), {}, {}};
        crypto::Sha256Hasher whole;
        buffer_.resize(NotebookArchive::kChunkSize);
        // A read shorter than a chunk is taken as the end of the file. 1,200,000 bytes give chunks
        // of 500,000, 500,000 and 200,000; exactly 1,000,000 give two, and a third read of 0 bytes
        // ends the loop. An empty file gets no chunks and the digest of no bytes.
        for (std::uint64_t offset = 0;; offset += NotebookArchive::kChunkSize) {
            auto read = source.readAt(offset, buffer_);
            if (!read) return fail(std::move(read).error());
            if (*read == 0) break;
            const std::span<const std::uint8_t> chunk(buffer_.data(), *read);
            whole.update(chunk);
            auto entry = add(chunk);
            if (!entry) return fail(std::move(entry).error());
            file.chunks.push_back(std::move(entry).value());
            if (*read < NotebookArchive::kChunkSize) break;
        }
        file.hash = encoding::hexEncode(whole.finalize());
        return file;
    }

    // Bytes already in memory.
    BackupResult<NotebookManifest::File> addBytes(std::string path, std::span<const std::uint8_t> bytes) {
        NotebookManifest::File file{std::move(path), sha256Hex(bytes), {}};
        // Cuts at the same offsets as addFile, the last piece being whatever is left: 700,000
        // bytes become 500,000 and 200,000. Empty input gives no chunks.
        for (std::size_t offset = 0; offset < bytes.size(); offset += NotebookArchive::kChunkSize) {
            auto entry = add(bytes.subspan(offset, std::min(NotebookArchive::kChunkSize, bytes.size() - offset)));
            if (!entry) return fail(std::move(entry).error());
            file.chunks.push_back(std::move(entry).value());
        }
        return file;
    }

private:
    const NotebookArchive::CaptureRequest& request_;
    const std::map<std::string, std::string, std::less<>>& reuse_;
    const std::string label_;
    std::vector<std::uint8_t> buffer_;
};

// A file captured as it is stored, read whole and proved to open under `label` with the current
// key (an intact sealed file of this account at this path); the sealed bytes are what is captured.
BackupResult<std::vector<std::uint8_t>> readSealedFile(const NotebookArchive::CaptureRequest& request,
                                                       const std::string& path, const std::string& label) {
    auto key = request.access->currentKey();
    if (!key) return fail(key.error());
    auto file = SourceFile::openBeneath(request.root, path);
    if (!file) return fail(std::move(file).error());
    auto bytes = file->readAll();
    if (!bytes) return fail(std::move(bytes).error());
    // The opened bytes are dropped; opening serves as the proof alone. A file that was damaged, or
    // sealed under another label, stops the capture here instead of being found at restore.
    auto opened = sealing::openVaultData(*bytes, *key, label);
    if (!opened) return fail(std::move(opened).error());
    if (!request.access->isUnlocked()) return fail(sealing::VaultError::locked);
    return std::move(bytes).value();
}

// The capture after its folder exists; the caller removes the folder when this fails.
BackupResult<NotebookArchive> captureInto(const NotebookArchive::CaptureRequest& request) {
    const auto& root = request.root;
    const auto& access = request.access;
    const auto database = root / NotebookArchive::kDatabasePath;
    const auto snapshot = request.directory / NotebookArchive::kSnapshotName;

    // This listing is the baseline: the files are captured in its order, and it is compared with a
    // second listing once all of them have been read.
    auto files = NotebookArchive::sourceFiles(root);
    if (!files) return fail(std::move(files).error());
    // The single-document form is one sealed file, captured as it is like the others.
    auto isSQLite = NotebookArchive::isSQLiteFile(database);
    if (!isSQLite) return fail(std::move(isSQLite).error());
    std::string identityBefore;
    if (*isSQLite) {
        // Taken before the copy starts. Read afterwards, it would already include a save that
        // landed during the copying, and the comparison near the end would miss it.
        auto identity = store::EncryptedRecordDatabase::recoveryIdentityWithoutLock(database);
        if (!identity) return fail(std::move(identity).error());
        identityBefore = std::move(identity).value();
        auto copied = NotebookArchive::snapshotDatabase(database, snapshot, request.cancel);
        if (!copied) return fail(std::move(copied).error());
        auto key = access->currentKey();
        if (!key) return fail(key.error());
        // The copy has to open in full before its first chunk is sealed, so a database that cannot
        // be read back does not become a backup.
        auto verified = NotebookArchive::verifyDatabaseCopy(snapshot, access->accountID(), *key, *request.clock);
        if (!verified) return fail(std::move(verified).error());
    }
    if (!access->isUnlocked()) return fail(sealing::VaultError::locked);

    // Held in a local because the chunker refers to it. Without a previous manifest the table is
    // empty and each chunk is sealed anew.
    const auto reuse = request.previousManifest != nullptr ? NotebookArchive::reuseTable(*request.previousManifest)
                                                           : std::map<std::string, std::string, std::less<>>();
    Chunker chunker(request, reuse);
    NotebookManifest manifest{1, access->accountID(), request.notebook, request.revision, request.previous, {}};
    for (const auto& path : *files) {
        if (request.cancel.isCancelled()) return fail(Cancelled{});
        // Starts as a failure just to have a value; both branches below replace it.
        BackupResult<NotebookManifest::File> file = fail(sealing::VaultError::invalidStore);
        const bool isDatabase = path == NotebookArchive::kDatabasePath;
        // The bytes come from the snapshot but are recorded under the database's own path. The
        // live file may be written at any moment, so its bytes are not read for chunks.
        if (isDatabase && *isSQLite) {
            auto source = SourceFile::open(snapshot);
            if (!source) return fail(std::move(source).error());
            file = chunker.addFile(path, *source);
        } else {
            // The single-document form is sealed under the archive label, the other files under a
            // label that contains their path. verifyDatabaseFile and restoreFile use the same
            // pairing, so a change here must be made there too.
            const auto label = isDatabase ? sealing::labels::archive(access->accountID())
                                          : sealing::labels::file(access->accountID(), path);
            auto bytes = readSealedFile(request, path, label);
            if (!bytes) return fail(std::move(bytes).error());
            file = chunker.addBytes(path, *bytes);
        }
        if (!file) return fail(std::move(file).error());
        manifest.files.push_back(std::move(file).value());
    }

    // Anything saved or written since the listing makes the capture a mix of two notebooks.
    if (request.beforeConsistencyCheck) request.beforeConsistencyCheck();
    auto filesAfter = NotebookArchive::sourceFiles(root);
    if (!filesAfter) return fail(std::move(filesAfter).error());
    // Catches added and removed paths. A file rewritten under the same name passes this test and
    // is left to the digests below.
    if (*filesAfter != *files) return fail(CaptureError::sourceChanged);
    if (*isSQLite) {
        auto identityAfter = store::EncryptedRecordDatabase::recoveryIdentityWithoutLock(database);
        if (!identityAfter) return fail(std::move(identityAfter).error());
        if (*identityAfter != identityBefore) return fail(CaptureError::sourceChanged);
    }
    // Reads each sealed file a second time and compares it with the digest recorded on the first
    // read. The SQLite database is skipped, since its manifest digest is that of the snapshot, not
    // of the live file; its identity was compared instead.
    for (const auto& file : manifest.files) {
        if (file.path == NotebookArchive::kDatabasePath && *isSQLite) continue;
        auto source = SourceFile::openBeneath(root, file.path);
        if (!source) return fail(std::move(source).error());
        auto bytes = source->readAll();
        if (!bytes) return fail(std::move(bytes).error());
        if (sha256Hex(*bytes) != file.hash) return fail(CaptureError::sourceChanged);
    }

    // Asked for again and not kept from above, as the vault may have locked during the long reads.
    auto key = access->currentKey();
    if (!key) return fail(key.error());
    auto sealed = manifest.seal(*key);
    if (!sealed) return fail(std::move(sealed).error());
    if (!access->isUnlocked()) return fail(sealing::VaultError::locked);
    if (sealed->size() > NotebookManifest::kLargestSealedSize) return fail(NotebookTooLarge{});
    NotebookArchive archive;
    // The manifest is named like a chunk, by the digest of its sealed bytes, so its name can be
    // known only after sealing.
    archive.manifestID = sha256Hex(*sealed);
    if (auto written = createWholeFile(request.directory, archive.manifestID, *sealed); !written) {
        return fail(std::move(written).error());
    }

    // The set gives the order and uniqueness that `objects` promises: a chunk shared by two files
    // is listed once. The manifest counts towards the limit, so 1,999 different chunks still fit
    // and 2,000 do not.
    std::set<std::string> objects{archive.manifestID};
    for (const auto& file : manifest.files) {
        for (const auto& chunk : file.chunks) objects.insert(chunk.id);
    }
    if (objects.size() > NotebookArchive::kMostObjects) return fail(NotebookTooLarge{});
    // Removed before the folder is synced, so that the sync covers the removal as well as the new
    // objects. With the single-document form no snapshot was made, so a missing file must be
    // accepted here.
    if (auto removed = files::removeFile(snapshot); !removed) return fail(std::move(removed).error());
    if (auto synced = syncFolder(request.directory); !synced) return fail(std::move(synced).error());
    archive.id = request.directory.filename().string();
    // Moved last, because the set of objects above is built from its files.
    archive.manifest = std::move(manifest);
    archive.objects.assign(objects.begin(), objects.end());
    archive.directory = request.directory;
    return archive;
}

// One chunk object, checked against its name and opened.
BackupResult<SecureBytes> openChunk(const std::filesystem::path& objects, const NotebookManifest::Chunk& chunk,
                                    const crypto::SymmetricKey& key, const std::string& label) {
    // Any hexadecimal digit passes here; an upper-case one cannot equal the digest below.
    const bool hexadecimal = chunk.id.size() == 64 && std::all_of(chunk.id.begin(), chunk.id.end(), [](char c) {
                                 return encoding::hexDigitValue(c) >= 0;
                             });
    // Sixty-four hexadecimal digits cannot contain a slash or a dot, so an id from the manifest
    // stays a plain file name inside `objects`.
    if (!hexadecimal) return fail(sealing::VaultError::invalidEnvelope);
    auto object = SourceFile::openBeneath(objects, chunk.id);
    if (!object) return fail(std::move(object).error());
    auto sealed = object->readAll();
    if (!sealed) return fail(std::move(sealed).error());
    // The sealed bytes are compared with their name before they are opened, and the plain bytes
    // with `sourceHash` afterwards. The second test catches an object that is intact and opens,
    // but that the manifest pairs with the wrong content.
    if (sha256Hex(*sealed) != chunk.id) return fail(sealing::VaultError::invalidEnvelope);
    auto plain = sealing::openVaultData(*sealed, key, label);
    if (!plain) return fail(std::move(plain).error());
    if (sha256Hex(plain->span()) != chunk.sourceHash) return fail(sealing::VaultError::invalidEnvelope);
    return std::move(plain).value();
}

// Rebuilds one file into `folder` (made already), streaming its chunks into a new file.
BackupResult<void> restoreFile(const NotebookManifest& manifest, const NotebookManifest::File& file,
                               const std::filesystem::path& objects, const std::filesystem::path& folder,
                               const std::string& name, const crypto::SymmetricKey& key) {
    // Built from the manifest's account and notebook, the same two values the capture's chunk
    // label was made from.
    const auto label = sealing::labels::chunk(manifest.account, manifest.notebook);
    const bool isDatabase = file.path == NotebookArchive::kDatabasePath;
    auto target = NewFile::create(folder, name, 0600);
    if (!target) return fail(std::move(target).error());
    crypto::Sha256Hasher whole;
    std::vector<std::uint8_t> kept;  // a notebook file other than the database is opened whole below
    for (const auto& chunk : file.chunks) {
        auto plain = openChunk(objects, chunk, key, label);
        if (!plain) return fail(std::move(plain).error());
        whole.update(plain->span());
        // The database can be large, so it is streamed and not kept; the other files are gathered
        // because their own seal opens only over all their bytes.
        if (!isDatabase) kept.insert(kept.end(), plain->span().begin(), plain->span().end());
        if (auto appended = target->append(plain->span()); !appended) return fail(std::move(appended).error());
    }
    // Each chunk already matched its own digest; this one also covers their order and number, so a
    // missing or swapped chunk fails here.
    if (encoding::hexEncode(whole.finalize()) != file.hash) return fail(sealing::VaultError::invalidEnvelope);
    if (!isDatabase) {
        // Removing the chunk seal yields the file as it is stored, which is itself sealed. This
        // opens that inner seal under the file's path and drops the result.
        auto opened = sealing::openVaultData(kept, key, sealing::labels::file(manifest.account, file.path));
        if (!opened) return fail(std::move(opened).error());
    }
    // Comes last, after the digest and the inner seal have passed. The database gets its opening
    // test later, from restore().
    if (auto committed = target->commit(); !committed) return fail(std::move(committed).error());
    return {};
}

}  // namespace

// The key is the content alone, so a chunk is found again even in another file. Cuts lie at fixed
// offsets, though: changing byte 600,000 in place renews just the second chunk, while inserting a
// byte at the start shifts the content of all of them.
std::map<std::string, std::string, std::less<>> NotebookArchive::reuseTable(const NotebookManifest& previous) {
    std::map<std::string, std::string, std::less<>> table;
    for (const auto& file : previous.files) {
        for (const auto& chunk : file.chunks) table.insert_or_assign(chunk.sourceHash, chunk.id);
    }
    return table;
}

BackupResult<NotebookArchive> NotebookArchive::capture(const CaptureRequest& request) {
    RIZI_EXPECTS(request.access != nullptr && request.clock != nullptr);
    const auto parent = request.directory.parent_path();
    if (auto made = files::ensureDirectory(parent, 0700); !made) return fail(std::move(made).error());
    // An existing folder makes mkdir fail, and the return below comes before the clean-up, so a
    // folder this call did not make is left alone.
    if (::mkdir(request.directory.c_str(), 0700) != 0) {
        return fail(files::FileError{"create the folder", request.directory.string(), errno != 0 ? errno : EIO});
    }
    // From here on the folder is this capture's own: whatever ends it early removes it.
    auto captured = [&]() -> BackupResult<NotebookArchive> {
        // The process's umask can take bits away from the mode given to mkdir; setting it again
        // makes it exact.
        if (auto mode = files::setMode(request.directory, 0700); !mode) return fail(std::move(mode).error());
        return captureInto(request);
    }();
    // The result of the removal is dropped so that the caller gets the error that ended the
    // capture.
    if (!captured) static_cast<void>(removeTree(request.directory));
    return captured;
}

BackupResult<bool> NotebookArchive::isSQLiteFile(const std::filesystem::path& file) {
    auto prefix = files::readFilePrefix(file, kSQLiteHeader.size());
    if (!prefix) return fail(std::move(prefix).error());
    // This form compares the lengths too, so a prefix shorter than 16 bytes gives false.
    return std::equal(prefix->begin(), prefix->end(), kSQLiteHeader.begin(), kSQLiteHeader.end());
}

// Picks the test by the file's first bytes, not by its name, since both forms are stored under the
// same path.
BackupResult<void> NotebookArchive::verifyDatabaseFile(const std::filesystem::path& file,
                                                       const std::shared_ptr<sealing::VaultAccess>& access) {
    auto isSQLite = isSQLiteFile(file);
    if (!isSQLite) return fail(std::move(isSQLite).error());
    if (*isSQLite) {
        auto verified = store::EncryptedRecordDatabase::verifyWithoutLock(file, access);
        if (!verified) return fail(std::move(verified).error());
        return {};
    }
    auto key = access->currentKey();
    if (!key) return fail(key.error());
    auto source = SourceFile::open(file);
    if (!source) return fail(std::move(source).error());
    auto bytes = source->readAll();
    if (!bytes) return fail(std::move(bytes).error());
    auto opened = sealing::openVaultData(*bytes, *key, sealing::labels::archive(access->accountID()));
    if (!opened) return fail(std::move(opened).error());
    if (!access->isUnlocked()) return fail(sealing::VaultError::locked);
    return {};
}

BackupResult<void> NotebookArchive::verifyDatabaseCopy(const std::filesystem::path& file, std::string_view account,
                                                       const crypto::SymmetricKey& key, const Clock& clock) {
    // Builds a second access around a copy of the key, so the live vault locking midway does not
    // stop the check; captureInto asks the live one itself afterwards. The expiry is 2,000 years
    // of 365.2425 days: 31,556,952 seconds times 2,000 is 63,113,904,000.
    const auto access =
        std::make_shared<sealing::VaultAccess>(std::string(account), *crypto::SymmetricKey::fromBytes(key.bytes()),
                                               Date::fromReferenceSeconds(kNeverLapses), clock);
    return verifyDatabaseFile(file, access);
}

BackupResult<void> NotebookArchive::restore(const NotebookManifest& manifest, const std::filesystem::path& objects,
                                            const std::filesystem::path& destination, const crypto::SymmetricKey& key,
                                            const Clock& clock, const CancellationToken& cancel) {
    if (auto made = files::ensureDirectory(destination, 0700); !made) return fail(std::move(made).error());
    for (const auto& file : manifest.files) {
        // Cancelling takes effect between files; one already started is finished first. Files
        // restored before a cancel or a failure stay in the destination, so clearing them is left
        // to the caller.
        if (cancel.isCancelled()) return fail(Cancelled{});
        // One or two plain names: nothing is ever written outside the destination.
        if (!isAllowedPath(file.path)) return fail(sealing::VaultError::invalidEnvelope);
        auto folder = destination;
        std::string name = file.path;
        // For "ChatPhotos/a" the folder becomes "ChatPhotos" below the destination and the name
        // "a". One split is enough, because the path rule allows a single level.
        if (const auto slash = file.path.find('/'); slash != std::string::npos) {
            folder /= file.path.substr(0, slash);
            name = file.path.substr(slash + 1);
            if (auto made = files::ensureDirectory(folder, 0700); !made) return fail(std::move(made).error());
        }
        if (auto restored = restoreFile(manifest, file, objects, folder, name, key); !restored) return restored;
        if (auto synced = syncFolder(folder); !synced) return fail(std::move(synced).error());
    }
    // restoreFile proves the database's digests but does not open it, so a restore has succeeded
    // only once this check passes.
    return verifyDatabaseCopy(destination / kDatabasePath, manifest.account, key, clock);
}

}  // namespace rizi::backup
