#pragma once

// Opens an account's notebook once its vault is unlocked, publishes the result to the screens,
// closes it, brings its unsaved changes to disk (the checkpoint, which preserves what it cannot
// write) and removes an account's local data. The file work of an opening runs on one shared
// worker; the result is published on the main thread only when no newer opening or close came
// in between and the vault is still unlocked.

#include <memory>
#include <optional>
#include <string>

#include "base/signal.hpp"
#include "base/task.hpp"
#include "model/model_context.hpp"
#include "sealing/vault_access.hpp"
#include "store/account_storage_paths.hpp"
#include "store/closing_recovery.hpp"
#include "store/store_failure.hpp"
#include "store/user_defaults.hpp"

namespace rizi::store {

// What the opening needs of the notebook's encrypted preferences.
class NotebookPreferences {
public:
    virtual ~NotebookPreferences() = default;
    [[nodiscard]] virtual Result<void, std::string> open(const std::filesystem::path& root,
                                                         const std::string& accountID, UserDefaults& defaults) = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual Task<Result<void, std::string>> flushAsync() = 0;
    [[nodiscard]] virtual bool hasUnsavedChanges() const = 0;
    [[nodiscard]] virtual Task<Result<void, std::string>> preservePendingForLockAsync() = 0;
    // Changes kept at a lock for the next opening that exist only in memory.
    [[nodiscard]] virtual bool hasLockTimeCopies() const = 0;
};

// What the opening needs of the account's insight card templates: forgotten as an opening
// begins, read from the account's folder once its store is open (a failed read fails the opening).
class NotebookTemplates {
public:
    virtual ~NotebookTemplates() = default;
    virtual void reset() = 0;
    [[nodiscard]] virtual Task<Result<void, StoreFailure>> load(std::filesystem::path accountDirectory,
                                                                Executor& worker) = 0;
};

struct OpeningError {
    enum class Kind { failed, cancelled };
    Kind kind = Kind::failed;
    std::string description;
};

// A checkpoint that could not write: `recoveryFailed` when what it could not write could not be
// preserved for the next opening either (the notebook must stay open), else the save's own
// failure or a cancellation (what was pending is kept for the next opening).
struct CheckpointError {
    enum class Kind { recoveryFailed, failed };
    Kind kind = Kind::failed;
    std::string description;
};

struct AccountWorkspaceDependencies {
    UserDirectories directories;
    UserDefaults* defaults = nullptr;
    VaultClosingRecovery* recovery = nullptr;
    NotebookPreferences* preferences = nullptr;  // none: the notebook has no encrypted preferences yet
    NotebookTemplates* templates = nullptr;
    Executor* main = nullptr;
    // Stops the account's card generation at every close.
    std::function<void()> cancelCardGeneration;
    // Runs on the main thread once a notebook and its preferences opened, before the change
    // notice (the card library purges its retired sample cards here).
    std::function<void(const std::string& accountID)> preferencesOpened;
    // Removes the account's keychain items when its local data goes.
    std::function<Result<void, std::string>(const std::string& accountID)> removeKeychainItems;
};

class AccountWorkspaceController final {
public:
    explicit AccountWorkspaceController(AccountWorkspaceDependencies dependencies);
    ~AccountWorkspaceController();

    [[nodiscard]] Task<Result<std::shared_ptr<model::ModelContainer>, OpeningError>> open(
        std::string accountID, std::shared_ptr<sealing::VaultAccess> access, bool allowsNewStore);
    void close(bool clearCurrentPaths);
    // Every unsaved change of the open notebook on disk, or preserved for the next opening and
    // the failure returned ("Unable to preserve pending notebook changes: …" when preserving
    // failed too).
    [[nodiscard]] Task<Result<void, CheckpointError>> checkpoint();
    // Saves the open notebook and flushes the notebook's preferences until a whole pass finds
    // nothing new (only the preferences when no notebook is open); the first failure is
    // returned, nothing is preserved. Throws CancelledError between two passes.
    [[nodiscard]] Task<Result<void, std::string>> saveUntilSettled();
    [[nodiscard]] Result<void, std::string> removeLocalData(const std::string& accountID);
    // Changes kept at a lock (the store's or the preferences') that could not yet be written to
    // their recovery files and live only in this process: quitting now would lose them.
    [[nodiscard]] bool holdsUnwrittenRecovery() const;

    [[nodiscard]] const std::optional<std::string>& accountID() const { return accountID_; }
    [[nodiscard]] const std::shared_ptr<model::ModelContainer>& modelContainer() const { return container_; }
    // The main thread's context on the open notebook.
    [[nodiscard]] model::ModelContext* mainContext() const { return mainContext_.get(); }
    // The same context, kept alive by work that is still saving when the notebook closes.
    [[nodiscard]] std::shared_ptr<model::ModelContext> sharedMainContext() const { return mainContext_; }
    [[nodiscard]] const std::optional<std::string>& openErrorMessage() const { return openErrorMessage_; }
    [[nodiscard]] const std::optional<AccountStoragePaths>& paths() const { return paths_; }

    Signal<> changed;

    // The one worker that serializes the file work of every opening.
    [[nodiscard]] static SerialQueue& openWorker();

private:
    AccountWorkspaceDependencies dependencies_;
    std::optional<std::string> accountID_;
    std::shared_ptr<model::ModelContainer> container_;
    std::shared_ptr<model::ModelContext> mainContext_;
    std::optional<std::string> openErrorMessage_;
    std::optional<AccountStoragePaths> paths_;
    Uuid openingGeneration_ = Uuid::random();
};

}  // namespace rizi::store
