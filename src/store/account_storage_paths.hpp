#pragma once

// One directory per account below the per-user application-support directory:
//
//   <application support>/ViviRudadavEzuzivir/<account id>/
//       recordings/  FolderCovers/  Caches/  app-chat.json
//       DedoRerurud.store     (only where an older single-user store is moved to)
//       clinical.vault, the vault's files and the other stores' markers live here too
//
// Directories made here are 0700 and protected files 0600. Nothing here follows a name that
// could climb out of the account's root.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/files.hpp"
#include "base/result.hpp"
#include "store/sqlite.hpp"
#include "store/user_defaults.hpp"

namespace rizi::store {

// The per-user directories the layout hangs from. The application-support directory already
// includes the program's own folder. Tests construct one over a temporary directory.
class UserDirectories final {
public:
    using Environment = std::function<std::optional<std::string>(std::string_view name)>;

    UserDirectories(std::filesystem::path applicationSupport, std::filesystem::path documents);

    // $XDG_DATA_HOME (or ~/.local/share) + "Rizi Divirur", and $XDG_DOCUMENTS_DIR (or
    // ~/Documents). Relative values are ignored, as the XDG rules ask.
    [[nodiscard]] static Result<UserDirectories, files::FileError> fromEnvironment(const Environment& environment);
    // The process override when one is set, otherwise the real environment.
    [[nodiscard]] static Result<UserDirectories, files::FileError> standard();
    // Lets a test or a second profile keep the program away from the real home.
    static void setProcessOverride(std::optional<UserDirectories> directories);

    [[nodiscard]] const std::filesystem::path& applicationSupport() const { return applicationSupport_; }
    [[nodiscard]] const std::filesystem::path& documents() const { return documents_; }

    // Creates the directory (0700) when it is missing and gives it.
    [[nodiscard]] Result<std::filesystem::path, files::FileError> ensureApplicationSupport() const;
    [[nodiscard]] Result<std::filesystem::path, files::FileError> ensureDocuments() const;

    friend bool operator==(const UserDirectories&, const UserDirectories&) = default;

private:
    std::filesystem::path applicationSupport_;
    std::filesystem::path documents_;
};

// The longest path of an account's folder: the longest file the store makes there (a rebuild's
// ".clinical.vault.migration-<UUID>-journal", 70 bytes, after a separator) must fit SQLite's.
inline constexpr std::size_t kLongestAccountFolderPath = sqlite::kLongestFilePath - 71;

struct AccountLocalStoreError {
    enum class Kind { migrationFailed, deletionFailed, protectionFailed, invalidAccountID, pathTooLong };

    Kind kind = Kind::invalidAccountID;
    std::string cause;  // the failure's own description; empty for invalidAccountID and pathTooLong

    [[nodiscard]] static AccountLocalStoreError migrationFailed(std::string cause);
    [[nodiscard]] static AccountLocalStoreError deletionFailed(std::string cause);
    [[nodiscard]] static AccountLocalStoreError protectionFailed(std::string cause);
    [[nodiscard]] static AccountLocalStoreError invalidAccountID();
    [[nodiscard]] static AccountLocalStoreError pathTooLong();

    [[nodiscard]] std::string description() const;

    friend bool operator==(const AccountLocalStoreError&, const AccountLocalStoreError&) = default;
};

// A layout error, or a file-system failure passed on as it came (finding or creating a
// directory, the marker for another account's data).
struct AccountStorageFailure {
    std::variant<AccountLocalStoreError, files::FileError> cause;

    AccountStorageFailure(AccountLocalStoreError error) : cause(std::move(error)) {}
    AccountStorageFailure(files::FileError error) : cause(std::move(error)) {}

    [[nodiscard]] std::string description() const;
    // The layout error, or null when a file-system failure was passed on.
    [[nodiscard]] const AccountLocalStoreError* layoutError() const;
};

template <class T>
using AccountStorageResult = Result<T, AccountStorageFailure>;

// Removes the closing-recovery entry of a store file, on recovery's own queue, and waits.
// Gives the cause's description on failure.
using DiscardRecoveryEntry = std::function<Result<void, std::string>(const std::filesystem::path& storeFile)>;

struct AccountStoragePaths {
    std::string accountID;
    std::filesystem::path rootDirectory;
    std::filesystem::path storePath;
    std::filesystem::path recordingsDirectory;
    std::filesystem::path coverImagesDirectory;
    std::filesystem::path appChatHistoryPath;
    std::filesystem::path cacheDirectory;

    friend bool operator==(const AccountStoragePaths&, const AccountStoragePaths&) = default;

    // Trimmed; nothing when empty, "." or "..", holding a separator or a control or format
    // character, or not UTF-8. A UUID comes back in upper case, so both spellings share a root.
    [[nodiscard]] static std::optional<std::string> validatedAccountID(std::string_view accountID);

    // Validates and computes the paths; creates only the application-support directory.
    [[nodiscard]] static AccountStorageResult<AccountStoragePaths> make(std::string_view accountID,
                                                                        const UserDirectories& directories);
    // Also creates and protects the root, "recordings", "FolderCovers" and "Caches".
    [[nodiscard]] static AccountStorageResult<AccountStoragePaths> prepareDirectories(
        std::string_view accountID, const UserDirectories& directories);
    // 0700 for a directory, 0600 for anything else; a missing item or a symbolic link is left alone.
    [[nodiscard]] static AccountStorageResult<void> applyProtection(const std::filesystem::path& location);

    // The one-time move of the single-user layout into the first account that opens; safe to repeat.
    [[nodiscard]] static AccountStorageResult<void> migrateLegacyData(std::string_view accountID,
                                                                      const UserDirectories& directories,
                                                                      UserDefaults& defaults);
    [[nodiscard]] static AccountStorageResult<void> migrateAppChatHistory(std::string_view accountID,
                                                                          const std::filesystem::path& chatHistoryFile,
                                                                          UserDefaults& defaults);

    // Removes the root, the store's closing-recovery entry and then the account's keys.
    [[nodiscard]] static AccountStorageResult<void> deleteLocalData(std::string_view accountID,
                                                                    const UserDirectories& directories,
                                                                    UserDefaults& defaults,
                                                                    const DiscardRecoveryEntry& discardRecoveryEntry);
    static void removeAccountDefaults(std::string_view accountID, UserDefaults& defaults);

    // The open account's paths, read by services outside the store.
    static void setCurrent(std::optional<AccountStoragePaths> paths);
    [[nodiscard]] static std::optional<AccountStoragePaths> current();

    // The open account's "recordings", or the documents directory + "recordings" when none is open.
    [[nodiscard]] static std::filesystem::path currentRecordingsDirectory(const UserDirectories& directories);
    [[nodiscard]] static AccountStorageResult<std::filesystem::path> ensureRecordingsDirectory(
        const UserDirectories& directories);
    // A recording's location inside the recordings directory; a name with separators keeps only its
    // last component. Nothing for a missing name or one that would not name a file right there.
    [[nodiscard]] static std::optional<std::filesystem::path> recordingPath(std::optional<std::string_view> fileName,
                                                                            const UserDirectories& directories);
    // The same rule inside a given recordings directory.
    [[nodiscard]] static std::optional<std::filesystem::path> recordingIn(const std::filesystem::path& directory,
                                                                          std::optional<std::string_view> fileName);
};

}  // namespace rizi::store
