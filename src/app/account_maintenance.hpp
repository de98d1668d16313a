#pragma once

// The account's side of the workspace: signing out (the recording finished, everything saved
// and the notebook locked first), deleting this computer's copy of the notebook (and the account
// at the service when asked), the tokens handed to the completion services, and the periodic
// maintenance that checks the access and sweeps expired transcripts.

#include <functional>
#include <optional>
#include <string>

#include "app/notebook_session.hpp"
#include "app/workspace_services.hpp"
#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "store/account_workspace_controller.hpp"
#include "vault/vault_controller.hpp"

namespace rizi::app {

inline constexpr std::string_view kNotAuthenticatedText = "You are not authenticated. Please log in.";
inline constexpr std::string_view kAccountDeletedCleanupText = "Your account was deleted, but local cleanup failed: ";
inline constexpr std::string_view kCleanupText = "Local cleanup could not finish. Retry from Settings. ";
inline constexpr Duration kMaintenanceInterval = std::chrono::seconds(30);

class AccountMaintenance final {
public:
    // What the sign-out and the deletion need of the session road and the quit guard.
    struct Hooks {
        std::function<void()> changed;
        std::function<void(std::string)> report;  // a failure's sentence for the user
        std::function<bool()> isRecording;
        std::function<Task<bool>()> stopRecording;
        std::function<void()> stopResumableWork;
        std::function<Task<Result<void, std::string>>(bool ignoringDeletion)> flushPendingSaves;
        // Whether a session or a write is under way (the update safety check).
        std::function<bool()> isBusy;
        // A deletion succeeded: the settings shown over the locked notebook close.
        std::function<void()> didDeleteLocalData;
    };

    // The services are the workspace's one set; they outlive this part.
    AccountMaintenance(const WorkspaceServices& services, OpenNotebook& notebook, Hooks hooks);

    // The signed-in user's identifier; none when nobody is signed in.
    [[nodiscard]] std::optional<std::string> currentAccountID() const;
    [[nodiscard]] bool isDeletingNotebook() const { return isDeletingNotebook_; }
    // Whether a deletion of this computer's notebook may start now.
    [[nodiscard]] bool canDeleteLocalData() const;
    // Removes this computer's copy of the signed-in account's notebook (store, files, per-account
    // preferences, keychain items), after deleting the account at the service when asked, and
    // signs out afterwards when asked. The failure's sentence otherwise.
    [[nodiscard]] Task<Result<void, std::string>> deleteLocalData(bool signOut, bool deleteAccount);
    // Saves, locks, then signs out; failures are reported.
    [[nodiscard]] Task<void> signOut();

    // The token provider of the maker's completion services: a token only for the account that
    // was signed in when the provider was made, checked before and after the token is fetched.
    using TokenProvider = std::function<Task<Result<std::string, std::string>>()>;
    [[nodiscard]] TokenProvider accountCheckedTokenProvider(std::string accountID);

    // The maintenance timer's handler.
    void periodicMaintenance();

private:
    void setIsDeletingNotebook(bool deleting);
    // Ends a deletion: the flag drops and the notebook re-derives itself.
    void endDeletion();
    void report(std::string message);

    const WorkspaceServices& services_;
    OpenNotebook& notebook_;
    Hooks hooks_;
    bool isDeletingNotebook_ = false;
    Timer maintenanceTimer_;
    Lifetime lifetime_;
};

}  // namespace rizi::app
