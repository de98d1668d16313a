#pragma once

// The notebook of the signed-in account: opened once the vault is unlocked, locked (its pending
// changes kept first) on request, when the access lapses, on sleep and screen lock, checkpointed
// before an account change closes it, and swept for expired transcripts. Long work runs in
// stored tasks that carry the account generation and apply nothing once it has changed. What
// the other parts must do when the notebook resets or locks comes in as callbacks.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/workspace_services.hpp"
#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "clients/library_workspace.hpp"
#include "model/persistence_notices.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"
#include "store/account_workspace_controller.hpp"
#include "vault/clinical_transport.hpp"
#include "vault/vault_controller.hpp"
#include "vault/vault_keychain.hpp"

namespace rizi::app {

struct PersistenceNotice {
    std::optional<std::string> message;
    bool stoppedSessionNeedsSave = false;
    bool operator==(const PersistenceNotice&) const = default;
};

// What the notebook is doing. The closing doors are the window's and are published apart: they
// are raised before the lock starts and may outlast it or drop while it still runs.
enum class NotebookPhase { closed, opening, open, locking };

inline constexpr std::string_view kLockRecoveryText =
    "The latest changes need recovery. Keep Rizi Divirur open and retry after checking disk space. ";
inline constexpr std::string_view kMountRecoveryText = "Notebook changes require recovery: ";
inline constexpr std::string_view kDefaultPersistenceText = "The local save did not complete.";
inline constexpr std::string_view kRetentionFailureText =
    "Couldn\u2019t shred expired transcripts. Rizi Divirur will retry. ";
inline constexpr Duration kAccessCheckInterval = std::chrono::seconds(1);

// What the other parts of the workspace ask of the open notebook.
class OpenNotebook {
public:
    virtual ~OpenNotebook() = default;
    // Changes with every reset; work that started under another generation applies nothing.
    [[nodiscard]] virtual const Uuid& accountGeneration() const = 0;
    [[nodiscard]] virtual NotebookPhase phase() const = 0;
    [[nodiscard]] virtual bool isClosingNotebook() const = 0;
    [[nodiscard]] virtual const PersistenceNotice& persistenceNotice() const = 0;
    virtual void setPersistenceNotice(PersistenceNotice notice) = 0;
    virtual void reconcileAccount() = 0;
    virtual void lockNotebook() = 0;
    // Done when the running lock (or the account change's checkpoint) has ended, however it
    // ended; at once when none runs. Await them with uncancellable() to outlast a cancellation.
    [[nodiscard]] virtual Task<void> untilLockEnds() = 0;
    [[nodiscard]] virtual Task<void> untilMountCheckpointEnds() = 0;
    virtual void verifyNotebookAccess() = 0;
    // Refetches the account's sessions and clients and asks for a retention sweep.
    virtual void reloadSessions() = 0;
    // A sweep of one session, or of all when none is given; dropped while a sweep runs.
    virtual void scheduleTranscriptRetention(std::optional<Uuid> sessionID) = 0;
};

// The library's screens read the notebook's sessions from here (`clients::NotebookSessions`).
class NotebookSession final : public OpenNotebook, public clients::NotebookSessions {
public:
    // What the rest of the workspace does at the notebook's turns; each may be empty.
    struct Hooks {
        std::function<void()> changed;
        std::function<void(std::string)> report;  // a failure's sentence for the user
        std::function<void()> willReset;          // the recording is cut off, the navigation starts over
        std::function<void()> willLock;           // the recording ends with the lock
        std::function<void()> willPreserve;       // the open notebook is saved before it closes
        std::function<void()> didCheckpoint;      // the lock's checkpoint kept everything
        std::function<void()> flushLiveTranscript;
        // The notebook of this account opened; its main context serves the services from now on.
        std::function<void(const std::string& accountID, model::ModelContext& context)> didOpen;
    };

    // The services are the workspace's one set; they outlive this part.
    NotebookSession(const WorkspaceServices& services, Hooks hooks);
    ~NotebookSession() override;
    NotebookSession(const NotebookSession&) = delete;
    NotebookSession& operator=(const NotebookSession&) = delete;

    [[nodiscard]] const Uuid& accountGeneration() const override { return accountGeneration_; }
    [[nodiscard]] NotebookPhase phase() const override;
    [[nodiscard]] bool isClosingNotebook() const override { return isClosingNotebook_; }
    void setIsClosingNotebook(bool closing);
    // The window plays the closing doors and lowers the closing flag when they end; without it
    // the notebook lowers the flag itself after a lock.
    void setShowsClosingSequence(bool shows) { showsClosingSequence_ = shows; }
    [[nodiscard]] const PersistenceNotice& persistenceNotice() const override { return persistenceNotice_; }
    void setPersistenceNotice(PersistenceNotice notice) override;
    [[nodiscard]] bool isSweepingTranscripts() const { return retentionTask_.isValid(); }
    [[nodiscard]] const std::vector<std::shared_ptr<model::TranscriptionSession>>& allSessions() const override {
        return sessions_;
    }
    // The main context of the open notebook; none while no notebook is open.
    [[nodiscard]] model::ModelContext* mainContext() const override;

    // Brings the notebook in line with the signed-in account and the vault.
    void reconcileAccount() override;
    // True when the notebook of the account signed in at the call is open and unlocked.
    [[nodiscard]] Task<bool> completeUnlock();
    // Starts a lock when the vault is unlocked and none runs.
    void lockNotebook() override;
    // The lock button: the doors close first, then the window calls the lock.
    void beginManualLock();
    [[nodiscard]] Task<void> untilLockEnds() override;
    [[nodiscard]] Task<void> untilMountCheckpointEnds() override;

    // Handlers of the timers and system events.
    void verifyNotebookAccess() override;
    void lockForSleep();
    void didBecomeActive();

    // Refetches the account's sessions and clients and asks for a retention sweep.
    void reloadSessions() override;
    void scheduleTranscriptRetention(std::optional<Uuid> sessionID) override;

private:
    void reset();
    void endOpening(const Uuid& generation);
    void failOpening(const Uuid& generation, const std::string& description);
    [[nodiscard]] Task<void> runOpening(Uuid generation, std::string accountID,
                                        std::shared_ptr<sealing::VaultAccess> access);
    [[nodiscard]] Task<void> runMountCheckpoint(TaskHandle<void> retention);
    [[nodiscard]] Task<void> finishLock(TaskHandle<void> retention);
    [[nodiscard]] Task<void> runRetention(std::vector<std::shared_ptr<model::TranscriptionSession>> sessions,
                                          model::ModelContext& context, std::string accountID, Uuid generation);
    void persistenceDidFail(const model::PersistenceFailure& failure);
    void persistenceDidRecover(const std::string& accountID);
    [[nodiscard]] bool concernsOpenAccount(const std::string& accountID) const;
    [[nodiscard]] std::optional<std::string> currentAccountID() const;
    void report(std::string message);
    void publish();
    static void call(const std::function<void()>& hook);

    const WorkspaceServices& services_;
    Hooks hooks_;
    Uuid accountGeneration_ = Uuid::random();
    bool isOpeningNotebook_ = false;
    bool isClosingNotebook_ = false;
    bool mountCheckpointComplete_ = false;
    bool showsClosingSequence_ = false;
    PersistenceNotice persistenceNotice_;
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions_;
    TaskHandle<void> openingTask_;
    TaskHandle<void> mountCheckpointTask_;
    TaskHandle<void> lockingTask_;
    TaskHandle<void> retentionTask_;
    std::vector<Connection> subscriptions_;
    Timer accessTimer_;
    Lifetime lifetime_;
};

}  // namespace rizi::app
