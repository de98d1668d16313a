/*
 * Turns changes of the workspace into the state the main window draws. Each workspace signal
 * reaches workspaceDidChange, which compares phase, account and closing flag with the values last
 * seen and acts on the differences. A changed closing flag starts or stops runClosingSequence, a
 * coroutine that raises the door flags step by step and locks the notebook midway. A run number
 * ties each sequence to its own cleanup, so an older one cannot reset the doors of a newer one.
 */
#include "app/root_state.hpp"

#include "ui_kit/animation.hpp"

namespace rizi::app {

using Phase = vault::VaultController::Phase;

RootState::RootState(Workspace& workspace, vault::VaultController& vault, store::AccountWorkspaceController& storage,
                     Clock& clock, Executor& main)
    : workspace_(workspace), vault_(vault), storage_(storage), clock_(clock), main_(main) {
    // The last seen values are taken before connecting, so the first signal is compared with the
    // state at construction and not with empty defaults.
    lastClosing_ = workspace_.notebook().isClosingNotebook();
    lastPhase_ = vault_.phase();
    lastAccount_ = workspace_.currentAccountID();
    subscription_ = workspace_.changed.connect([this] { workspaceDidChange(); });
    // This window plays the doors; the workspace leaves the closing flag to it.
    workspace_.notebook().setShowsClosingSequence(true);
}

RootState::~RootState() {
    // The lifetime ends before the cancel, so a sequence that wakes with CancelledError finds
    // living() false and leaves this object alone.
    lifetime_.end();
    subscription_.disconnect();
    closing_.cancel();
    workspace_.notebook().setShowsClosingSequence(false);
}

bool RootState::isNotebookOpen() const {
    return vault_.phase() == Phase::unlocked && storage_.modelContainer() != nullptr;
}

RootState::Content RootState::content() const {
    // Before the account test, so the locked settings also open from the sign-in screen.
    if (workspace_.navigation().showsLockedSettings() && vault_.phase() != Phase::unlocked) {
        return Content::lockedSettings;
    }
    if (workspace_.currentAccountID()) {
        // While the hand-over runs, the vault screen stays up although the notebook may already be
        // open.
        return isNotebookOpen() && !completingUnlock_ ? Content::library : Content::vault;
    }
    return Content::signIn;
}

bool RootState::hidesToolbarItems() const {
    return workspace_.notebook().isClosingNotebook() || completingUnlock_ ||
           (vault_.phase() == Phase::unlocked && storage_.modelContainer() == nullptr);
}

RootState::ToolbarItem RootState::toolbarItem() const {
    if (vault_.phase() == Phase::unlocked || completingUnlock_ || workspace_.notebook().isClosingNotebook()) {
        return ToolbarItem::none;
    }
    return workspace_.navigation().showsLockedSettings() ? ToolbarItem::backToLockedNotebook : ToolbarItem::settings;
}

bool RootState::hasNotebook() const {
    return vault_.phase() != Phase::signedOut && vault_.phase() != Phase::setup;
}

void RootState::pressToolbarItem() {
    const auto item = toolbarItem();
    if (item == ToolbarItem::none || !toolbarItemEnabled()) return;
    // Set for both items, so coming back from the locked settings does not make the vault screen
    // unlock by itself.
    manuallyLocked_ = true;
    workspace_.navigation().setShowsLockedSettings(item == ToolbarItem::settings);
    publish();
}

void RootState::setCompletingUnlock(bool completing) {
    if (completingUnlock_ == completing) return;
    completingUnlock_ = completing;
    publish();
}

void RootState::appeared() {
    workspace_.notebook().reconcileAccount();
}

void RootState::disappeared() {
    // Closing the window in the middle of the doors still locks.
    if (!workspace_.notebook().isClosingNotebook()) return;
    workspace_.notebook().lockNotebook();
    workspace_.notebook().setIsClosingNotebook(false);
}

bool RootState::accountChangedSince(const std::optional<std::string>& account) const {
    return workspace_.currentAccountID() != account;
}

// Each last seen value is updated before its setters run, so a nested signal does not handle the
// same change twice. The closing flag is compared last, because the phase and account branches may
// have just cleared it.
void RootState::workspaceDidChange() {
    const auto phase = vault_.phase();
    if (phase != lastPhase_) {
        lastPhase_ = phase;
        if (phase == Phase::unlocked) {
            manuallyLocked_ = false;
            workspace_.navigation().setShowsLockedSettings(false);
        } else if (!doorsClosed_) {
            // A lock from elsewhere before the doors closed ends the sequence; once they are
            // closed it goes on.
            workspace_.notebook().setIsClosingNotebook(false);
        }
        publish();
    }
    const auto account = workspace_.currentAccountID();
    if (account != lastAccount_) {
        lastAccount_ = account;
        completingUnlock_ = false;
        manuallyLocked_ = false;
        workspace_.notebook().setIsClosingNotebook(false);
        workspace_.navigation().setShowsLockedSettings(false);
        publish();
    }
    if (workspace_.notebook().isClosingNotebook() != lastClosing_) {
        lastClosing_ = workspace_.notebook().isClosingNotebook();
        restartClosingSequence();
    }
}

void RootState::restartClosingSequence() {
    closing_.cancel();
    // A higher number makes older runs stale: once run 4 has begun, a late resetDoors(3) returns
    // without touching anything.
    const auto run = ++closingRun_;
    if (!workspace_.notebook().isClosingNotebook()) {
        resetDoors(run);
        return;
    }
    closing_ = spawn(main_, runClosingSequence(run));
}

void RootState::resetDoors(std::uint64_t run) {
    // A sequence that was replaced meanwhile leaves the flag to the one that replaced it.
    if (run != closingRun_) return;
    if (workspace_.notebook().isClosingNotebook()) workspace_.notebook().setIsClosingNotebook(false);
    doorsClosed_ = showsClosingLock_ = showsLockedPanel_ = fadingDoorArtwork_ = false;
    publish();
}

Task<void> RootState::runClosingSequence(std::uint64_t run) {
    // Taken before the first await, since this object may be destroyed while the coroutine sleeps.
    const auto living = lifetime_.watch();
    const auto& timings = ui_kit::reduceMotion() ? vault::kReducedClosingTimings : vault::kClosingTimings;
    manuallyLocked_ = true;
    doorsClosed_ = showsClosingLock_ = showsLockedPanel_ = fadingDoorArtwork_ = false;
    publish();
    const auto account = workspace_.currentAccountID();
    try {
        co_await clock_.sleep(timings.beforeDoors);
        // Checked after each sleep before the lock: if the account changed or the vault is no
        // longer unlocked, there is nothing left for this sequence to lock.
        if (accountChangedSince(account) || vault_.phase() != Phase::unlocked) co_return resetDoors(run);
        doorsClosed_ = true;  // the window animates the doors to it
        publish();
        co_await clock_.sleep(timings.doorsClosing);
        if (accountChangedSince(account) || vault_.phase() != Phase::unlocked) co_return resetDoors(run);
        showsClosingLock_ = true;
        publish();
        // doorsClosed_ is already true here, so workspaceDidChange sees the lock and still lets
        // the sequence go on. From here the phase is no longer tested, because leaving unlocked is
        // now expected.
        workspace_.notebook().lockNotebook();
        co_await clock_.sleep(timings.afterLock);
        showsLockedPanel_ = true;
        fadingDoorArtwork_ = true;
        publish();
        co_await clock_.sleep(timings.artworkFade);
    } catch (const CancelledError&) {
        if (living()) resetDoors(run);
        throw;
    }
    resetDoors(run);
}

}  // namespace rizi::app
