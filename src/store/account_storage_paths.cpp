/*
 * Lays out, protects, migrates and deletes one account's local data below the program's data
 * folder. An account identifier is validated first, and its validated form names the account's
 * folder; the other paths are derived from that, and only then are directories created and closed
 * to other users. Data from the single-user layout is moved in at most once per account, with a
 * marker file recording the decision. Two pieces of process-wide state, a directory override and
 * the current account's paths, sit behind their own mutexes. Failures come back as results, and
 * deletion keeps a fixed order: lock, files, recovery entry, then defaults.
 */
#include "store/account_storage_paths.hpp"

#include <sys/stat.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "base/contracts.hpp"
#include "base/log.hpp"
#include "base/unicode.hpp"
#include "base/uuid.hpp"
#include "store/folder_cover_image_store.hpp"
#include "store/notebook_lock.hpp"
#include "store/vault_migration.hpp"

namespace rizi::store {
namespace fs = std::filesystem;

namespace {

// These names reach the disk and the user defaults, so changing one makes data stored under the
// old spelling unreachable.
constexpr std::string_view kProgramFolder = "Rizi Divirur";
constexpr std::string_view kAccountsFolder = "ViviRudadavEzuzivir";
// This name, like those of the recordings and covers folders, serves both layouts: the single-user
// item sits directly under the program or documents folder, the account's item under the account's
// root.
constexpr std::string_view kStoreName = "DedoRerurud.store";
constexpr std::string_view kRecordingsName = "recordings";
constexpr std::string_view kCoversName = "FolderCovers";
constexpr std::string_view kCachesName = "Caches";
constexpr std::string_view kAppChatName = "app-chat.json";
// Used here only to derive the notebook lock and to tell the caller which recovery entry to
// discard.
constexpr std::string_view kRecordDatabaseName = "clinical.vault";
constexpr std::string_view kLegacyMarkerName = ".legacy-migrated-v1";
constexpr std::string_view kLegacyOwnerKey = "dedo.legacyLocalDataOwner";
constexpr std::string_view kAppChatKeyPrefix = "dedo.app-chat.";
constexpr std::string_view kLogCategory = "AccountStorage";

// A function-local static is built on first use, and that initialisation is thread-safe, so
// callers running during static initialisation still find a constructed mutex.
std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read or write this only while holding overrideMutex(); the returned reference has no locking of
// its own.
std::optional<UserDirectories>& processOverride() {
    static std::optional<UserDirectories> directories;
    return directories;
}

// What setCurrent publishes to the rest of the process. Both optionals are guarded by the mutex
// and change together under one lock.
struct CurrentState {
    std::mutex mutex;
    std::optional<AccountStoragePaths> paths;
    std::optional<fs::path> recordingsDirectory;
};

CurrentState& currentState() {
    static CurrentState state;
    return state;
}

// Unset, empty and relative values all count as absent, so a relative XDG path cannot make the
// data folder depend on the working directory.
std::optional<fs::path> absoluteVariable(const UserDirectories::Environment& environment, std::string_view name) {
    auto value = environment(name);
    if (!value || value->empty()) return std::nullopt;
    fs::path path(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// Takes the error number as an argument, so callers can pass either errno or the value of a
// std::error_code; errno has to be read before another call can change it.
files::FileError fileError(std::string operation, const fs::path& path, int errorNumber) {
    return files::FileError{std::move(operation), path.string(), errorNumber};
}

// lstat-based: a dangling link or a file we may not read still counts as present.
Result<bool, files::FileError> itemExists(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return true;
    // Only ENOENT means absent. Other errors, such as a folder that may not be searched, are
    // reported, so that a caller does not take an unreadable name for a free one.
    if (errno == ENOENT) return false;
    return fail(fileError("look at", path, errno));
}

bool isHidden(const fs::path& path) {
    return path.filename().string().starts_with('.');
}

// Copies across file systems when a rename cannot; a half-made copy is removed again.
Result<void, files::FileError> moveItem(const fs::path& source, const fs::path& target) {
    // The target must be free when this is called: rename silently replaces an existing file, and
    // the cleanup after a failed copy removes whatever stands at the target. Both callers check or
    // clear the name first.
    if (::rename(source.c_str(), target.c_str()) == 0) return {};
    // EXDEV is the one error that copying can get round, as source and target lie on different
    // file systems; any other error is final and leaves the source in place.
    if (errno != EXDEV) return fail(fileError("move", source, errno));
    std::error_code error;
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        std::error_code ignored;
        fs::remove_all(target, ignored);
        return fail(fileError("move", source, error.value()));
    }
    // The source goes only after the whole copy has succeeded, so an interrupted copy never costs
    // the original.
    fs::remove_all(source, error);
    if (error) return fail(fileError("move", source, error.value()));
    return {};
}

// Returns the complete listing before anything is done with it, so that callers may move items out
// of the directory without disturbing a running iteration.
Result<std::vector<fs::path>, files::FileError> listDirectory(const fs::path& directory, bool includeHidden) {
    std::error_code error;
    std::vector<fs::path> items;
    fs::directory_iterator it(directory, error);
    // A failing constructor or increment turns the iterator into the end iterator and sets the
    // error, so the loop stops and the check after it turns a partial listing into a failure.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        if (includeHidden || !isHidden(it->path())) items.push_back(it->path());
    }
    if (error) return fail(fileError("list", directory, error.value()));
    return items;
}

// Items whose names are already taken in the target stay where they are.
Result<void, files::FileError> moveDirectoryContents(const fs::path& source, const fs::path& target) {
    auto present = itemExists(source);
    if (!present) return fail(present.error());
    // No source directory means there is nothing to take over, which is success; this also lets
    // the move be run again after the source has been emptied and removed.
    if (!*present) return {};
    if (auto made = files::ensureDirectory(target); !made) return made;
    // Hidden items are not listed and so not moved. With a.m4a, b.m4a and .x in the source and
    // a.m4a already in the target, only b.m4a moves.
    auto items = listDirectory(source, false);
    if (!items) return fail(items.error());
    for (const auto& item : *items) {
        const auto destination = target / item.filename();
        auto taken = itemExists(destination);
        if (!taken) return fail(taken.error());
        if (*taken) continue;
        if (auto moved = moveItem(item, destination); !moved) return moved;
    }
    // Counts hidden items too, so the source folder is removed only when really empty. Failing to
    // list or remove it is ignored, because the contents have already been moved.
    if (auto left = listDirectory(source, true); left && left->empty()) {
        std::error_code ignored;
        fs::remove(source, ignored);
    }
    return {};
}

// Moves the single-user store file together with the "-wal" and "-shm" files that carry its name,
// since these belong to exactly that store.
Result<void, files::FileError> moveLegacyStore(const fs::path& oldStore, const fs::path& newStore) {
    auto oldPresent = itemExists(oldStore);
    if (!oldPresent) return fail(oldPresent.error());
    auto newPresent = itemExists(newStore);
    if (!newPresent) return fail(newPresent.error());
    // A store already in the account's folder wins: the old one then stays untouched where it is,
    // and its companion files with it.
    if (!*oldPresent || *newPresent) return {};
    if (auto moved = moveItem(oldStore, newStore); !moved) return moved;
    for (const std::string_view suffix : {"-wal", "-shm"}) {
        const fs::path source = oldStore.string() + std::string(suffix);
        const fs::path target = newStore.string() + std::string(suffix);
        auto sourcePresent = itemExists(source);
        if (!sourcePresent) return fail(sourcePresent.error());
        if (!*sourcePresent) continue;
        // A leftover companion under the new name belongs to some other store file; it is cleared
        // so that the moved store meets only its own.
        if (auto removed = files::removeFile(target); !removed) return removed;
        if (auto moved = moveItem(source, target); !moved) return moved;
    }
    return {};
}

// The marker is written once and never rewritten, so its timestamp says when the move was decided.
AccountStorageResult<void> writeLegacyMarker(const fs::path& root) {
    const auto marker = root / kLegacyMarkerName;
    auto present = itemExists(marker);
    if (!present) return fail(present.error());
    if (!*present) {
        // The marker is an empty file, as only its presence is tested. On later calls the write is
        // skipped and just the mode is set again.
        if (auto written = files::atomicReplace(marker, std::string_view{}, 0600); !written) {
            return fail(written.error());
        }
    }
    return AccountStoragePaths::applyProtection(marker);
}

// Protects every visible item below the root; hidden items and what lies below them are left alone.
AccountStorageResult<void> protectTree(const fs::path& root) {
    // The root is handled first, as the iterator yields only what lies below it.
    if (auto root_ = AccountStoragePaths::applyProtection(root); !root_) return root_;
    std::error_code error;
    fs::recursive_directory_iterator it(root, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (isHidden(it->path())) {
            // Without this the iterator would still descend into the hidden folder, since skipping
            // an entry does not by itself skip its contents.
            it.disable_recursion_pending();
            continue;
        }
        // A folder gets its mode before the iterator enters it, which happens only at the next
        // increment.
        if (auto protectedItem = AccountStoragePaths::applyProtection(it->path()); !protectedItem) {
            return protectedItem;
        }
    }
    if (error) {
        return fail(AccountLocalStoreError::protectionFailed(fileError("list", root, error.value()).description()));
    }
    return {};
}

// Keeps the first failure's text as the cause, so messages nest: "Could not migrate local account
// data: Could not protect local account data: ..." for a mode that could not be set.
AccountStorageFailure asMigrationFailure(const AccountStorageFailure& failure) {
    return AccountLocalStoreError::migrationFailed(failure.description());
}

// Finds scalars of the Unicode control and format categories, such as a line feed or the
// zero-width joiner U+200D. Two account folders could otherwise differ only by something nobody
// can see.
bool hasControlOrFormatCharacter(std::string_view text) {
    const auto scalars = unicode::scalars(text);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t c) {
        const auto type = u_charType(static_cast<UChar32>(c));
        return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
    });
}

// The step of the move proper; every failure in it reads as a failed migration.
AccountStorageResult<void> moveSingleUserData(const AccountStoragePaths& paths, const UserDirectories& directories,
                                              UserDefaults& defaults) {
    auto applicationSupport = directories.ensureApplicationSupport();
    if (!applicationSupport) return fail(applicationSupport.error());
    auto documents = directories.ensureDocuments();
    if (!documents) return fail(documents.error());

    auto wrapped = [](const files::FileError& error) -> AccountStorageResult<void> {
        return fail(AccountLocalStoreError::migrationFailed(error.description()));
    };
    if (auto moved = moveLegacyStore(*applicationSupport / kStoreName, paths.storePath); !moved) {
        return wrapped(moved.error());
    }
    if (auto moved = moveDirectoryContents(*documents / kRecordingsName, paths.recordingsDirectory); !moved) {
        return wrapped(moved.error());
    }
    if (auto moved = moveDirectoryContents(*applicationSupport / kCoversName, paths.coverImagesDirectory); !moved) {
        return wrapped(moved.error());
    }
    if (auto chat = AccountStoragePaths::migrateAppChatHistory(paths.accountID, paths.appChatHistoryPath, defaults);
        !chat) {
        return fail(asMigrationFailure(chat.error()));
    }
    // Recorded once the data is in place and before the marker. If writing the marker fails, the
    // next run reads this account as the owner and goes through the moves again, which pass over
    // names already taken.
    defaults.setString(kLegacyOwnerKey, paths.accountID);
    if (auto marker = writeLegacyMarker(paths.rootDirectory); !marker) return fail(asMigrationFailure(marker.error()));
    // Moved items keep the modes they had in the old layout, so the whole tree is gone over after
    // the last move.
    if (auto protectedTree = protectTree(paths.rootDirectory); !protectedTree) {
        return fail(asMigrationFailure(protectedTree.error()));
    }
    return {};
}

}  // namespace

// --- UserDirectories -------------------------------------------------------------------

UserDirectories::UserDirectories(fs::path applicationSupport, fs::path documents)
    : applicationSupport_(std::move(applicationSupport)), documents_(std::move(documents)) {
    // An empty base would turn the paths joined to it into relative ones, resolved against the
    // working directory.
    RIZI_EXPECTS(!applicationSupport_.empty() && !documents_.empty());
}

// The specific variables win over HOME, which is needed only when one of them is missing. With
// just HOME=/home/u the result is /home/u/.local/share/Rizi Divirur and /home/u/Documents. Nothing
// is created here.
Result<UserDirectories, files::FileError> UserDirectories::fromEnvironment(const Environment& environment) {
    const auto home = absoluteVariable(environment, "HOME");
    auto data = absoluteVariable(environment, "XDG_DATA_HOME");
    auto documents = absoluteVariable(environment, "XDG_DOCUMENTS_DIR");
    if (!data && home) data = *home / ".local" / "share";
    if (!documents && home) documents = *home / "Documents";
    if (!data || !documents) return fail(files::FileError{"find", "the home folder", ENOENT});
    return UserDirectories(*data / kProgramFolder, *documents);
}

// An override set for the process takes precedence over the environment and is returned as a copy,
// so a later change does not affect directories already handed out.
Result<UserDirectories, files::FileError> UserDirectories::standard() {
    {
        std::scoped_lock lock(overrideMutex());
        if (processOverride()) return *processOverride();
    }
    return fromEnvironment([](std::string_view name) -> std::optional<std::string> {
        // The string view need not end in a null character, which getenv requires; the temporary
        // string lives until the call has returned.
        const char* value = std::getenv(std::string(name).c_str());
        // Building a std::string from a null pointer is undefined, so an unset variable has to
        // leave here.
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

// Passing an empty optional removes the override and sends standard() back to the environment.
void UserDirectories::setProcessOverride(std::optional<UserDirectories> directories) {
    std::scoped_lock lock(overrideMutex());
    processOverride() = std::move(directories);
}

Result<fs::path, files::FileError> UserDirectories::ensureApplicationSupport() const {
    if (auto made = files::ensureDirectory(applicationSupport_); !made) return fail(made.error());
    return applicationSupport_;
}

Result<fs::path, files::FileError> UserDirectories::ensureDocuments() const {
    if (auto made = files::ensureDirectory(documents_); !made) return fail(made.error());
    return documents_;
}

// --- Errors ----------------------------------------------------------------------------

AccountLocalStoreError AccountLocalStoreError::migrationFailed(std::string cause) {
    return {Kind::migrationFailed, std::move(cause)};
}
AccountLocalStoreError AccountLocalStoreError::deletionFailed(std::string cause) {
    return {Kind::deletionFailed, std::move(cause)};
}
AccountLocalStoreError AccountLocalStoreError::protectionFailed(std::string cause) {
    return {Kind::protectionFailed, std::move(cause)};
}
AccountLocalStoreError AccountLocalStoreError::invalidAccountID() {
    return {Kind::invalidAccountID, {}};
}
AccountLocalStoreError AccountLocalStoreError::pathTooLong() {
    return {Kind::pathTooLong, {}};
}

std::string AccountLocalStoreError::description() const {
    switch (kind) {
        case Kind::migrationFailed:
            return "Could not migrate local account data: " + cause;
        case Kind::deletionFailed:
            return "Could not remove local account data: " + cause;
        case Kind::protectionFailed:
            return "Could not protect local account data: " + cause;
        case Kind::invalidAccountID:
            return "The account identifier is invalid.";
        case Kind::pathTooLong:
            return "The folder for this account's data has a path too long for the notebook (at most " +
                   std::to_string(kLongestAccountFolderPath) + " bytes); choose a data folder with a shorter path.";
    }
    // Reached only when kind holds a value outside the enumerators handled above.
    return "The account identifier is invalid.";
}

std::string AccountStorageFailure::description() const {
    return std::visit([](const auto& error) { return error.description(); }, cause);
}

// Null when the cause is not a layout error. The pointer refers into this failure object and must
// not outlive it.
const AccountLocalStoreError* AccountStorageFailure::layoutError() const {
    return std::get_if<AccountLocalStoreError>(&cause);
}

// --- Paths -----------------------------------------------------------------------------

std::optional<std::string> AccountStoragePaths::validatedAccountID(std::string_view accountID) {
    // Ill-formed bytes would be replaced while trimming; a directory name must be what was asked for.
    if (!unicode::isWellFormedUtf8(accountID)) return std::nullopt;
    std::string trimmed = unicode::trimmingWhitespaceAndNewlines(accountID);
    // "." and ".." would resolve to the accounts folder itself or to its parent, and
    // deleteLocalData would then remove far more than one account.
    if (trimmed.empty() || trimmed == "." || trimmed == "..") return std::nullopt;
    // A separator would let an identifier name a folder deeper than one level below the accounts
    // folder, or somewhere else entirely.
    if (trimmed.find_first_of("/\\") != std::string::npos) return std::nullopt;
    if (hasControlOrFormatCharacter(trimmed)) return std::nullopt;
    // Different spellings of one UUID become a single text, so they lead to the same folder. Other
    // identifiers keep their case: " Ana " becomes "Ana".
    if (const auto uuid = Uuid::parse(trimmed)) return uuid->toString();
    return trimmed;
}

// Computes the layout and creates no more than the program's own folder; the account's folders
// come from prepareDirectories. That lets deleteLocalData use it without first making what it is
// about to remove.
AccountStorageResult<AccountStoragePaths> AccountStoragePaths::make(std::string_view accountID,
                                                                    const UserDirectories& directories) {
    auto validated = validatedAccountID(accountID);
    if (!validated) return fail(AccountLocalStoreError::invalidAccountID());
    // Refused before anything is made: the record database cannot live at a longer path, and a
    // layout begun there would never hold a notebook.
    if ((directories.applicationSupport() / kAccountsFolder / *validated).native().size() > kLongestAccountFolderPath) {
        return fail(AccountLocalStoreError::pathTooLong());
    }
    auto applicationSupport = directories.ensureApplicationSupport();
    if (!applicationSupport) return fail(applicationSupport.error());
    const fs::path root = *applicationSupport / kAccountsFolder / *validated;
    return AccountStoragePaths{
        .accountID = std::move(*validated),
        .rootDirectory = root,
        .storePath = root / kStoreName,
        .recordingsDirectory = root / kRecordingsName,
        .coverImagesDirectory = root / kCoversName,
        .appChatHistoryPath = root / kAppChatName,
        .cacheDirectory = root / kCachesName,
    };
}

// Can be called again for an existing account: folders are made where needed and their modes are
// set anew each time, so loosened permissions are tightened on the next call.
AccountStorageResult<AccountStoragePaths> AccountStoragePaths::prepareDirectories(std::string_view accountID,
                                                                                  const UserDirectories& directories) {
    auto paths = make(accountID, directories);
    if (!paths) return paths;
    for (const auto* directory :
         {&paths->rootDirectory, &paths->recordingsDirectory, &paths->coverImagesDirectory, &paths->cacheDirectory}) {
        if (auto made = files::ensureDirectory(*directory); !made) return fail(made.error());
        if (auto protectedDirectory = applyProtection(*directory); !protectedDirectory) {
            return fail(protectedDirectory.error());
        }
    }
    // The program's own folders on the way to the account's, and the markers beside its data, are
    // closed as the account's folder is, whatever an earlier version or a copied folder left them at.
    for (const auto& location :
         {directories.applicationSupport(), paths->rootDirectory.parent_path(),
          paths->rootDirectory / kLegacyMarkerName, paths->rootDirectory / VaultMigration::kMarkerName}) {
        // The markers may not exist yet, which is fine because applyProtection treats a missing
        // item as success.
        if (auto protectedItem = applyProtection(location); !protectedItem) return fail(protectedItem.error());
    }
    return paths;
}

// Gives folders mode 0700 and other items 0600, so only the owner has access. Uses lstat in order
// to see a link itself and not its target.
AccountStorageResult<void> AccountStoragePaths::applyProtection(const fs::path& location) {
    struct stat status {};
    if (::lstat(location.c_str(), &status) != 0) {
        if (errno == ENOENT) return {};
        return fail(AccountLocalStoreError::protectionFailed(fileError("look at", location, errno).description()));
    }
    // Changing a link's mode would change whatever it points at, which may lie outside the root.
    if (S_ISLNK(status.st_mode)) return {};
    if (auto changed = files::setMode(location, S_ISDIR(status.st_mode) ? 0700 : 0600); !changed) {
        return fail(AccountLocalStoreError::protectionFailed(changed.error().description()));
    }
    return {};
}

AccountStorageResult<void> AccountStoragePaths::migrateLegacyData(std::string_view accountID,
                                                                  const UserDirectories& directories,
                                                                  UserDefaults& defaults) {
    auto paths = prepareDirectories(accountID, directories);
    if (!paths) return fail(std::move(paths).error());

    // The marker means that this account's question was settled before, whether data was moved or
    // not, so later calls end here without looking at the old layout.
    auto decided = itemExists(paths->rootDirectory / kLegacyMarkerName);
    if (!decided) return fail(decided.error());
    if (*decided) return {};

    const auto ownerText = defaults.string(kLegacyOwnerKey);
    // The stored owner goes through the same validation as the argument, so both are compared in
    // one form. A missing or invalid owner counts as none, and the account now asking takes the
    // data over.
    const auto owner = ownerText ? validatedAccountID(*ownerText) : std::nullopt;
    // The old data belongs to another account: nothing is moved, and the marker keeps this account
    // from asking again.
    if (owner && *owner != paths->accountID) return writeLegacyMarker(paths->rootDirectory);

    if (auto moved = moveSingleUserData(*paths, directories, defaults); !moved) return moved;
    log::info(kLogCategory, "Single-user layout taken over by this account");
    return {};
}

AccountStorageResult<void> AccountStoragePaths::migrateAppChatHistory(std::string_view accountID,
                                                                      const fs::path& chatHistoryFile,
                                                                      UserDefaults& defaults) {
    auto present = itemExists(chatHistoryFile);
    if (!present) return fail(present.error());
    // An existing history file is never overwritten by an older one from the defaults.
    if (*present) return {};

    const std::string exactKey = std::string(kAppChatKeyPrefix) + std::string(accountID);
    const std::string lowerKey = std::string(kAppChatKeyPrefix) + unicode::lowercased(accountID);
    std::optional<std::string> heldBy;
    std::optional<std::vector<std::uint8_t>> history;
    // The key with the identifier as given is tried before its lowercase form: for "Ana",
    // "dedo.app-chat.Ana" and then "dedo.app-chat.ana". Under each key a data value is preferred
    // to text, whose bytes are taken unchanged.
    for (const auto* key : {&exactKey, &lowerKey}) {
        history = defaults.data(*key);
        if (!history) {
            if (auto text = defaults.string(*key)) history = std::vector<std::uint8_t>(text->begin(), text->end());
        }
        if (history) {
            heldBy = *key;
            break;
        }
    }
    if (!history) return {};

    if (auto written = files::atomicReplace(chatHistoryFile, *history, 0600); !written) return fail(written.error());
    if (auto protectedFile = applyProtection(chatHistoryFile); !protectedFile) return protectedFile;
    // Removed only after the file has been written and protected, so a failure before this point
    // leaves the history in the defaults. Only the key that supplied it is removed.
    defaults.remove(*heldBy);
    return {};
}

// Stops at the first failure, leaving the later steps undone. Calling it again is possible, as a
// folder that is already gone just skips the removal.
AccountStorageResult<void> AccountStoragePaths::deleteLocalData(std::string_view accountID,
                                                                const UserDirectories& directories,
                                                                UserDefaults& defaults,
                                                                const DiscardRecoveryEntry& discardRecoveryEntry) {
    RIZI_EXPECTS(static_cast<bool>(discardRecoveryEntry));
    auto paths = make(accountID, directories);
    if (!paths) return fail(std::move(paths).error());

    auto present = itemExists(paths->rootDirectory);
    if (!present) return fail(AccountLocalStoreError::deletionFailed(present.error().description()));
    if (*present) {
        // Never below a notebook another process has open; the lock file goes with the folder.
        std::optional<NotebookLock> lock;
        std::error_code looked;
        // The link itself is examined, not its target: a root that is a link or a plain file has
        // no notebook of its own to lock, and remove_all takes away the link without following it.
        // A lock acquired here is held until the removal is over.
        if (fs::is_directory(fs::symlink_status(paths->rootDirectory, looked))) {
            auto acquired = NotebookLock::acquire(paths->rootDirectory / kRecordDatabaseName);
            if (!acquired) return fail(AccountLocalStoreError::deletionFailed(acquired.error().description()));
            lock.emplace(std::move(acquired).value());
        }
        std::error_code error;
        fs::remove_all(paths->rootDirectory, error);
        if (error) {
            return fail(AccountLocalStoreError::deletionFailed(
                fileError("remove", paths->rootDirectory, error.value()).description()));
        }
    }
    // Runs even when the folder was absent, so that a repeated call can finish a deletion that
    // stopped between the files and this entry.
    if (auto discarded = discardRecoveryEntry(paths->rootDirectory / kRecordDatabaseName); !discarded) {
        return fail(AccountLocalStoreError::deletionFailed(discarded.error()));
    }
    removeAccountDefaults(paths->accountID, defaults);
    return {};
}

// Removes the account's settings whatever the case of the stored keys: each one is lowercased for
// the comparison, but removed under its own spelling. An invalid identifier removes nothing.
void AccountStoragePaths::removeAccountDefaults(std::string_view accountID, UserDefaults& defaults) {
    const auto validated = validatedAccountID(accountID);
    if (!validated) return;
    const std::string lower = unicode::lowercased(*validated);
    const std::array<std::string, 7> keys{
        std::string(kAppChatKeyPrefix) + lower,
        "com.varnel.zudovadudod.session-tile-defaults." + lower,
        "com.varnel.zudovadudod.session-prompts." + lower,
        "com.varnel.zudovadudod.card-library." + lower,
        "com.varnel.zudovadudod.card-library." + lower + ".deleted",
        "com.varnel.zudovadudod.fact-prompt." + lower,
        "com.varnel.zudovadudod.transcript-retention." + lower,
    };
    // The closing dot keeps a longer identifier from matching: the prefix for "ana" does not cover
    // keys of "anab". A prefix is needed because these keys go on after the identifier.
    const std::string tilesPrefix = "com.varnel.zudovadudod.session-tiles." + lower + ".";
    for (const auto& key : defaults.keys()) {
        const std::string lowerKey = unicode::lowercased(key);
        if (lowerKey.starts_with(tilesPrefix) || std::find(keys.begin(), keys.end(), lowerKey) != keys.end()) {
            defaults.remove(key);
        }
    }
}

void AccountStoragePaths::setCurrent(std::optional<AccountStoragePaths> paths) {
    auto& state = currentState();
    std::scoped_lock lock(state.mutex);
    if (paths) {
        state.recordingsDirectory = paths->recordingsDirectory;
        // Called with the state's mutex held, so setDirectory must not call back into current() or
        // setCurrent(): the mutex is not recursive and the thread would block itself.
        store::FolderCoverImageStore::shared().setDirectory(paths->coverImagesDirectory);
    } else {
        state.recordingsDirectory.reset();
    }
    // Comes last because the move empties the argument that the lines above read from.
    state.paths = std::move(paths);
}

// Returns a copy made under the lock, so the caller's paths stay as they are when another account
// becomes current.
std::optional<AccountStoragePaths> AccountStoragePaths::current() {
    auto& state = currentState();
    std::scoped_lock lock(state.mutex);
    return state.paths;
}

fs::path AccountStoragePaths::currentRecordingsDirectory(const UserDirectories& directories) {
    {
        auto& state = currentState();
        std::scoped_lock lock(state.mutex);
        if (state.recordingsDirectory) return *state.recordingsDirectory;
    }
    // Without a current account, recordings are looked for in the single-user place, the same
    // folder that migration empties.
    return directories.documents() / kRecordingsName;
}

AccountStorageResult<fs::path> AccountStoragePaths::ensureRecordingsDirectory(const UserDirectories& directories) {
    fs::path directory = currentRecordingsDirectory(directories);
    if (auto made = files::ensureDirectory(directory); !made) return fail(made.error());
    if (auto protectedDirectory = applyProtection(directory); !protectedDirectory) {
        return fail(protectedDirectory.error());
    }
    return directory;
}

std::optional<fs::path> AccountStoragePaths::recordingPath(std::optional<std::string_view> fileName,
                                                           const UserDirectories& directories) {
    return recordingIn(currentRecordingsDirectory(directories), fileName);
}

// Turns a stored file name into a path directly inside the given directory, or into nothing. It
// works on the text alone and does not check that the file exists.
std::optional<fs::path> AccountStoragePaths::recordingIn(const fs::path& directory,
                                                         std::optional<std::string_view> fileName) {
    if (!fileName || fileName->empty()) return std::nullopt;
    std::string_view name = *fileName;
    if (name.find_first_of("/\\") != std::string_view::npos) {
        // The last component of the path the name forms; trailing separators do not count.
        const auto end = name.find_last_not_of('/');
        // The name consists of slashes only and has no last component.
        if (end == std::string_view::npos) return std::nullopt;
        name = name.substr(0, end + 1);
        // For "old/take.m4a/" the trailing slash has been cut already, and what follows the last
        // remaining slash is "take.m4a".
        if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
    }
    // Checked after the reduction, since "a/.." comes down to ".." only there. A null character
    // would end the name early in system calls, which would then open a different file from the
    // one checked.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    fs::path location = directory / std::string(name);
    // Strictly one level below the recordings directory, whatever the name held.
    const fs::path relative = location.lexically_relative(directory);
    if (relative != fs::path(std::string(name)) || std::distance(relative.begin(), relative.end()) != 1) {
        return std::nullopt;
    }
    return location;
}

}  // namespace rizi::store
