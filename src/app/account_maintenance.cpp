/*
 * Does the account-wide work around an open notebook: repeating upkeep, tokens bound to one
 * account, sign-out and deletion of local data. Sign-out and deletion share an order: write
 * pending saves, lock the notebook, wait for the lock to end, and go on only if the vault is no
 * longer unlocked. While a deletion runs, isDeletingNotebook_ makes signOut() return at once and a
 * second deletion fail as busy.
 */
#include "app/account_maintenance.hpp"

namespace rizi::app {
namespace {

using Phase = vault::VaultController::Phase;

// The watch is tested before maintenance is read, as the object may be gone by then. A provider
// made for account A fails without fetching once B is signed in.
Task<Result<std::string, std::string>> tokenForAccount(const AccountMaintenance* maintenance, SignedInAccount* auth,
                                                       LifetimeWatch living, std::string accountID) {
    if (!living() || maintenance->currentAccountID() != accountID) co_return fail(std::string(kNotAuthenticatedText));
    auto token = co_await auth->validAccessToken();
    if (!token) co_return fail(std::move(token.error()));
    // The account may have changed while the token was fetched: it is not handed out then.
    if (!living() || maintenance->currentAccountID() != accountID) co_return fail(std::string(kNotAuthenticatedText));
    co_return std::move(*token);
}

}  // namespace

AccountMaintenance::AccountMaintenance(const WorkspaceServices& services, OpenNotebook& notebook, Hooks hooks)
    : services_(services), notebook_(notebook), hooks_(std::move(hooks)) {
    // The hooks report, changed and didDeleteLocalData are not demanded here; each is tested
    // before it is called.
    RIZI_EXPECTS(services_.auth && services_.vault && services_.storage && services_.backup && services_.updates &&
                 services_.clock && services_.main && hooks_.isRecording && hooks_.stopRecording &&
                 hooks_.stopResumableWork && hooks_.flushPendingSaves && hooks_.isBusy);
    // Runs in a later turn of the main loop, and not at all once the workspace is gone.
    maintenanceTimer_ =
        Timer::repeating(*services_.clock, kMaintenanceInterval, *services_.main, [this, alive = lifetime_.watch()] {
            services_.main->post([this, alive] {
                if (alive()) periodicMaintenance();
            });
        });
}

void AccountMaintenance::report(std::string message) {
    if (hooks_.report) hooks_.report(std::move(message));
}

std::optional<std::string> AccountMaintenance::currentAccountID() const {
    // A user ID still held without authentication does not count, so a check against a given
    // account fails after sign-out.
    if (!services_.auth->isAuthenticated()) return std::nullopt;
    return services_.auth->currentUserID();
}

void AccountMaintenance::periodicMaintenance() {
    notebook_.verifyNotebookAccess();
    notebook_.scheduleTranscriptRetention(std::nullopt);
}

AccountMaintenance::TokenProvider AccountMaintenance::accountCheckedTokenProvider(std::string accountID) {
    // The closure only starts the work: a coroutine lambda's frame would point into a closure
    // that its holder may copy or drop while the token is being fetched.
    return [this, living = lifetime_.watch(), accountID] {
        return tokenForAccount(this, services_.auth, living, accountID);
    };
}

Task<void> AccountMaintenance::signOut() {
    if (isDeletingNotebook_) co_return;
    const auto living = lifetime_.watch();
    if (hooks_.isRecording()) {
        // Nothing is signed out while the recording could not be finished and saved.
        if (!co_await hooks_.stopRecording() || !living()) co_return;
    }
    hooks_.stopResumableWork();
    auto flushed = co_await hooks_.flushPendingSaves(false);
    // A failed save ends the sign-out before the lock, with the notebook still open.
    if (!flushed) {
        report(flushed.error());
        co_return;
    }
    notebook_.lockNotebook();
    // The lock has already been asked for, so even a cancelled sign-out waits for its end before
    // the phase is read.
    co_await uncancellable(notebook_.untilLockEnds());
    if (!living()) co_return;
    // The lock kept the notebook open (its recovery sentence is reported): still signed in.
    if (services_.vault->phase() == Phase::unlocked) co_return;
    auto signedOut = co_await services_.auth->signOut();
    // A failure here is only reported: the notebook is locked by now, so it is reconciled with the
    // account either way.
    if (!signedOut) report(signedOut.error());
    notebook_.reconcileAccount();
}

void AccountMaintenance::setIsDeletingNotebook(bool deleting) {
    if (isDeletingNotebook_ == deleting) return;
    isDeletingNotebook_ = deleting;
    if (hooks_.changed) hooks_.changed();
}

void AccountMaintenance::endDeletion() {
    setIsDeletingNotebook(false);
    notebook_.reconcileAccount();
}

bool AccountMaintenance::canDeleteLocalData() const {
    // All conditions must hold at once. deleteLocalData() asks again itself, so an answer that has
    // gone stale starts nothing.
    return currentAccountID().has_value() && !hooks_.isBusy() && !isDeletingNotebook_ &&
           notebook_.phase() != NotebookPhase::opening && !notebook_.isClosingNotebook() && !services_.vault->busy() &&
           !services_.backup->isBusy() && !services_.updates->isInteracting() && !services_.updates->isInstalling();
}

Task<Result<void, std::string>> AccountMaintenance::deleteLocalData(bool signOut, bool deleteAccount) {
    // The ID is fixed before the first wait. It is compared after the lock and handed to
    // removeLocalData(), so a deletion begun for A does not remove B's data.
    const auto account = currentAccountID();
    if (!canDeleteLocalData() || !account) co_return fail(std::string(kBusyText));
    // Set before the first wait, so a second call meanwhile is refused. From here each exit with
    // the object still alive goes through endDeletion(), or the flag would go on blocking sign-out
    // and deletion.
    setIsDeletingNotebook(true);
    auto flushed = co_await hooks_.flushPendingSaves(true);
    if (!flushed) {
        endDeletion();
        co_return fail(std::move(flushed.error()));
    }
    co_await services_.backup->stopAndWait();
    notebook_.lockNotebook();
    const auto living = lifetime_.watch();
    co_await uncancellable(notebook_.untilLockEnds());
    // No endDeletion() here: the object is gone, and its flag with it.
    if (!living()) co_return fail(std::string(kBusyText));
    co_await uncancellable(notebook_.untilMountCheckpointEnds());
    if (!living()) co_return fail(std::string(kBusyText));
    if (services_.vault->phase() == Phase::unlocked || currentAccountID() != account) {
        endDeletion();
        co_return fail(std::string(kBusyText));
    }
    if (deleteAccount) {
        // The account goes first, since a refusal can then still leave the local data whole.
        auto erased = co_await services_.auth->eraseAccount();
        if (!erased) {
            endDeletion();  // nothing local has been deleted
            co_return fail(std::move(erased.error()));
        }
    }
    auto removed = services_.storage->removeLocalData(*account);
    services_.vault->load(std::nullopt);
    if (!removed) {
        // The texts differ because with deleteAccount the account is already erased, and a failed
        // cleanup does not bring it back.
        const auto text = std::string(deleteAccount ? kAccountDeletedCleanupText : kCleanupText) + removed.error();
        endDeletion();
        co_return fail(text);
    }
    // An erased account is not signed out as well, so signOut has no effect when deleteAccount is
    // set.
    if (signOut && !deleteAccount) {
        auto signedOut = co_await services_.auth->signOut();
        if (!signedOut) {
            endDeletion();
            co_return fail(std::move(signedOut.error()));
        }
    }
    // Runs while isDeletingNotebook_ is still set; the changed hook follows from endDeletion().
    if (hooks_.didDeleteLocalData) hooks_.didDeleteLocalData();
    endDeletion();
    co_return Result<void, std::string>{};
}

}  // namespace rizi::app
