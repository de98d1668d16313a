/*
 * Opens the sealed store of one account and, until a marker file says it was done, converts the
 * older plain layout around it. Control enters at migrateLegacyVault, which copies legacy records
 * through openLegacyStore and copyLegacyStore when no store file exists, reopens the store,
 * test-reads it, and then seals the remaining files. The order carries the safety of the data: the
 * plain store is deleted after the new one has been read back and the other files sealed, and the
 * marker is written after that. Each step returns a StoreFailure, and the first one ends the run.
 */
#include "store/vault_migration.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include "model/transcription_session.hpp"
#include "sealing/passkey_envelope.hpp"
#include "sealing/vault_files.hpp"
#include "store/encrypted_data_store.hpp"
#include "store/legacy_record_copy.hpp"
#include "store/notebook_lock.hpp"
#include "store/plain_legacy_store.hpp"
#include "store/whole_store_archive.hpp"

namespace rizi::store {
namespace {

namespace fs = std::filesystem;

// The visitor passes whichever cause is held straight to StoreFailure, so each alternative of the
// cause must be one StoreFailure can be built from.
StoreFailure fromVaultFile(const sealing::VaultFileError& error) {
    return std::visit([](const auto& cause) { return StoreFailure{cause}; }, error.cause);
}

StoreFailure fromFiles(int errorNumber, const fs::path& path, const char* operation) {
    return StoreFailure{files::FileError{operation, path.string(), errorNumber}};
}

// Uses lstat, so a link counts as present even when its target is missing.
bool isPresent(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Copies the bytes out because the span points into a read result that ends with its function.
std::vector<std::uint8_t> bytesOf(std::span<const std::uint8_t> span) {
    return {span.begin(), span.end()};
}

// A vault file read back and opened: the proof that it is sealed for this account.
Result<std::vector<std::uint8_t>, StoreFailure> readBackSealed(const fs::path& file) {
    auto read = sealing::readVaultFile(file);
    if (!read) return fail(fromVaultFile(read.error()));
    return bytesOf(read->span());
}

// Fetches the records of one type just to learn whether that succeeds, and drops them. An empty
// result passes, as in a new notebook.
template <class M>
Result<void, StoreFailure> readable(model::ModelContext& context) {
    if (auto fetched = context.fetch<M>(); !fetched) {
        return fail(StoreFailure{json::JsonError{"$", fetched.error().description}});
    }
    return {};
}

// Fills the new store from the legacy container and guarantees a store file on success: if the
// copy leaves none behind, an empty archive is written in its place.
Result<void, StoreFailure> copyLegacyStore(model::ModelContainer& legacy, const AccountStoragePaths& paths,
                                           const std::shared_ptr<sealing::VaultAccess>& access,
                                           VaultClosingRecovery& recovery) {
    // The block ends both contexts and the new container before the file is looked for below and
    // before migrateLegacyVault opens the same store again.
    const auto store = paths.rootDirectory / "clinical.vault";
    {
        auto configuration = EncryptedStoreConfiguration::make(model::appSchemaV1(), store, access, true);
        configuration->closingRecovery = &recovery;
        auto container = makeContainer(configuration);
        if (!container) return fail(std::move(container).error());
        // The legacy container belongs to openLegacyStore, where it is a local variable, so this
        // shared pointer has a deleter that does nothing. The context must not outlive this call.
        model::ModelContext source(std::shared_ptr<model::ModelContainer>(&legacy, [](model::ModelContainer*) {}));
        model::ModelContext destination(container.value());
        if (auto copied = copyLegacyRecords(source, destination); !copied) return copied;
    }
    if (isPresent(store)) return {};
    // Nothing reached the store (an empty legacy store): the notebook starts as an empty archive.
    auto key = access->currentKey();
    if (!key) return fail(StoreFailure{key.error()});
    if (auto written = VaultMigration::writeEmptyArchive(key.value(), *access, store); !written) return written;
    if (!access->isUnlocked()) return fail(StoreFailure{sealing::VaultError::locked});
    return {};
}

// Runs the body on a container of the legacy records. Without a legacy store the body gets an
// empty in-memory one, so a new account takes the same path as an old one.
Result<void, StoreFailure> openLegacyStore(
    const AccountStoragePaths& paths, const std::function<Result<void, StoreFailure>(model::ModelContainer&)>& body) {
    if (!isPresent(paths.storePath)) {
        auto empty = std::make_shared<model::InMemoryDataStore>(model::appSchemaV1(), "DedoRerurud");
        model::ModelContainer container(model::appSchemaV1(), empty);
        return body(container);
    }
    const auto working = paths.rootDirectory / VaultMigration::kWorkingName;
    std::error_code error;
    // A working folder left by an interrupted run has to go first, since mkdir fails on an
    // existing path.
    if (isPresent(working)) {
        fs::remove_all(working, error);
        if (error) return fail(fromFiles(error.value(), working, "remove"));
    }
    // Mode 0700 keeps other users out of the folder, and so away from the plain copy even before
    // its own mode is set to 0600.
    if (::mkdir(working.c_str(), 0700) != 0) return fail(fromFiles(errno, working, "create the folder"));
    const auto copy = working / "legacy.store";
    // The steps run in a lambda so that each early return still reaches the removal of the plain
    // copy below, by which time the container and the legacy store opened here have been released.
    auto result = [&]() -> Result<void, StoreFailure> {
        // The backup reads through SQLite, so it includes committed pages still in the "-wal"
        // file, which a copy of the main file alone would miss.
        if (auto backed = VaultMigration::backupDatabase(paths.storePath, copy); !backed) return backed;
        if (auto mode = files::setMode(copy, 0600); !mode) return fail(StoreFailure{std::move(mode).error()});
        auto legacy = PlainLegacyStore::open(copy, model::appSchemaV1(), false);
        if (!legacy) return fail(std::move(legacy).error());
        model::ModelContainer container(model::appSchemaV1(), legacy.value());
        return body(container);
    }();
    VaultMigration::removeQuietly(working);
    return result;
}

// Seals in place every account file the older layout left in the clear.
Result<void, StoreFailure> sealAccountFiles(const AccountStoragePaths& paths) {
    // These are left unsealed because migrateLegacyVault deletes them once this function succeeds.
    const std::set<fs::path> legacyStore = {paths.storePath, fs::path(paths.storePath.string() + "-wal"),
                                            fs::path(paths.storePath.string() + "-shm")};
    // Sealing writes a new file in its place, which would leave the held lock on the old one.
    const auto lockFile = NotebookLock::fileFor(paths.rootDirectory / "clinical.vault");
    std::error_code error;
    for (fs::recursive_directory_iterator it(paths.rootDirectory, error), end; it != end && !error;
         it.increment(error)) {
        const auto status = it->symlink_status(error);
        if (error) break;
        // Comes before the name checks below, so one link anywhere in the tree stops the run,
        // whatever it is called.
        if (fs::is_symlink(status)) return fail(StoreFailure{sealing::VaultError::invalidStore});
        const auto& path = it->path();
        const auto name = path.filename().string();
        // Directories are skipped here but still entered by the iterator. The last test matches a
        // dot at position 0 only: ".draft" is passed over, "app-chat.json" is not.
        if (!fs::is_regular_file(status) || name == "clinical.vault" || path == lockFile ||
            legacyStore.count(path) != 0 || name.rfind('.', 0) == 0) {
            continue;
        }
        auto bytes = files::readFileNoFollow(path);
        if (!bytes) return fail(StoreFailure{std::move(bytes).error()});
        const auto& plain = bytes.value();
        // The key envelope has a format of its own: it must decode and validate for this account,
        // and is left as it is.
        if (name == "notebook-key.vault") {
            auto envelope = sealing::VaultRecoveryEnvelope::decode(
                std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
            if (!envelope) return fail(StoreFailure{sealing::VaultError::invalidEnvelope});
            if (auto valid = envelope->validate(paths.accountID); !valid) return fail(StoreFailure{valid.error()});
            continue;
        }
        // The size test keeps the comparison from reading past the end of a file shorter than the
        // magic.
        const bool sealed = plain.size() >= sealing::kVaultMagic.size() &&
                            std::equal(sealing::kVaultMagic.begin(), sealing::kVaultMagic.end(), plain.begin());
        // A resumed run meets files it already sealed. They are opened as proof but not sealed a
        // second time.
        if (sealed) {
            if (auto proof = readBackSealed(path); !proof) return fail(std::move(proof).error());
            continue;
        }
        if (auto written = sealing::writeVaultFile(plain, path); !written) return fail(fromVaultFile(written.error()));
        auto back = readBackSealed(path);
        if (!back) return fail(std::move(back).error());
        // The file must give back exactly the bytes read before sealing; otherwise the run fails
        // while the marker is still unwritten.
        if (back.value() != plain) return fail(StoreFailure{sealing::VaultError::invalidEnvelope});
    }
    // A failed listing or status call ends the loop early, so without this test a partly walked
    // folder would pass as finished.
    if (error) return fail(fromFiles(error.value(), paths.rootDirectory, "list"));
    return {};
}

}  // namespace

void VaultMigration::removeQuietly(const fs::path& location) {
    std::error_code ignored;
    fs::remove_all(location, ignored);
}

Result<void, StoreFailure> VaultMigration::backupDatabase(const fs::path& source, const fs::path& destination) {
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    // The && stops at the first failure, so no destination file is created when the source cannot
    // be opened.
    bool ok =
        sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_open_v2(destination.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
        ok = backup != nullptr;
        if (ok) {
            // With -1 one step copies all remaining pages. A busy or locked database gives another
            // code than SQLITE_DONE and fails the backup without a retry.
            ok = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            // Finish stands left of && so that it runs, and frees the backup, even after a failed
            // step.
            ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok;
        }
    }
    // SQLite can hand out a connection even when opening fails, and closing a null one does
    // nothing, so both are closed on every path.
    sqlite3_close(from);
    sqlite3_close(to);
    if (!ok) return fail(StoreFailure{sealing::VaultError::invalidStore});
    return {};
}

Result<void, StoreFailure> VaultMigration::writeEmptyArchive(const crypto::SymmetricKey& key,
                                                             const sealing::VaultAccess& access,
                                                             const fs::path& location) {
    auto sealed = sealArchive({}, key, access.accountID());
    if (!sealed) return fail(std::move(sealed).error());
    if (auto written = files::atomicReplace(location, sealed.value(), 0600); !written) {
        return fail(StoreFailure{std::move(written).error()});
    }
    return {};
}

Result<std::shared_ptr<model::ModelContainer>, StoreFailure> VaultMigration::migrateLegacyVault(
    const AccountStoragePaths& paths, const std::shared_ptr<sealing::VaultAccess>& access, bool allowsNewStore,
    VaultClosingRecovery& recovery) {
    // An access for another account is refused with the same failure as a locked one, before any
    // file is touched.
    if (paths.accountID != access->accountID() || !access->isUnlocked()) {
        return fail(StoreFailure{sealing::VaultError::locked});
    }
    const auto store = paths.rootDirectory / "clinical.vault";
    // Held through the whole migration; the container keeps its own hold afterwards.
    auto lock = NotebookLock::acquire(store);
    if (!lock) return fail(std::move(lock).error());
    // Recovery has its turn before the store is looked for, so the test below sees its outcome.
    auto recovered = recovery.io().sync([&] { return recovery.recover(store, paths.accountID, *access); });
    if (!recovered) return fail(std::move(recovered).error());
    const auto marker = paths.rootDirectory / kMarkerName;

    if (!isPresent(store)) {
        // A marker without a store means a migrated notebook has lost its file. Failing here
        // avoids putting an empty notebook in its place.
        if (!allowsNewStore || isPresent(marker)) return fail(StoreFailure{sealing::VaultError::invalidStore});
        auto copied = openLegacyStore(
            paths, [&](model::ModelContainer& legacy) { return copyLegacyStore(legacy, paths, access, recovery); });
        if (!copied) return fail(std::move(copied).error());
    }

    auto configuration = EncryptedStoreConfiguration::make(model::appSchemaV1(), store, access, false);
    configuration->closingRecovery = &recovery;
    auto container = makeContainer(configuration);
    if (!container) return fail(std::move(container).error());
    {
        // The later steps delete the plain store, so every listed record type must be fetched from
        // the new one first.
        model::ModelContext check(container.value());
        for (auto read : {readable<model::TranscriptionSession>, readable<model::Folder>,
                          readable<model::FolderMembership>, readable<model::TranscriptSegment>,
                          readable<model::PersistedTranscriptMarker>, readable<model::PersistedSessionChatMessage>}) {
            if (auto ok = read(check); !ok) return fail(std::move(ok).error());
        }
    }
    // The vault file calls below are given a path and no key, so the folder's access is mounted
    // before the first of them.
    sealing::mountVault(paths.rootDirectory, access);

    // A finished account leaves here, provided its marker opens and holds the single byte '1'; the
    // sealing pass is not repeated.
    if (isPresent(marker)) {
        auto plain = readBackSealed(marker);
        if (!plain) return fail(std::move(plain).error());
        if (plain.value() != std::vector<std::uint8_t>{'1'})
            return fail(StoreFailure{sealing::VaultError::invalidStore});
        return container;
    }
    // The application-wide folders of the older layout lived in a sandbox container, which a
    // Linux installation never has: there is nothing to stage.
    if (auto sealed = sealAccountFiles(paths); !sealed) return fail(std::move(sealed).error());
    for (const auto& legacy :
         {paths.storePath, fs::path(paths.storePath.string() + "-wal"), fs::path(paths.storePath.string() + "-shm")}) {
        // An interrupted run may have removed some of the three already, so a missing one is no
        // failure.
        if (!isPresent(legacy)) continue;
        if (auto removed = files::removeFile(legacy); !removed) return fail(StoreFailure{std::move(removed).error()});
    }
    const std::uint8_t one[] = {'1'};
    // If the run stops before this write, the next opening finds the store, skips the copy and
    // repeats the sealing and removal.
    if (auto written = sealing::writeVaultFile(one, marker); !written) return fail(fromVaultFile(written.error()));
    return container;
}

}  // namespace rizi::store
