/*
 * Turns the state of the vault, the workspace and the root state into what the lock screen shows,
 * and runs the unlocking around it as coroutines on the main executor. Change signals lead to
 * refresh(), which compares the current state with remembered keys and restarts the background
 * tasks whose key has moved. Button presses start actions that await the vault and end in
 * finishUnlock(). That raises the root state's completingUnlock flag, whose notice brings
 * refresh() back to start confirmUnlock() on a screen that has appeared. Since state can change
 * during an await, coroutines check again afterwards before they touch members.
 */
#include "vault/vault_screen_model.hpp"

#include <algorithm>

#include "ui_kit/animation.hpp"
#include "vault/vault_texts.hpp"

namespace rizi::vault {
namespace {

using Phase = VaultController::Phase;

// Reveal lengths are plain numbers of seconds while the clock sleeps for a Duration; the explicit
// cast lets a fraction such as 0.5 be passed.
Duration seconds(double value) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
}

}  // namespace

// The vault, workspace, root state, clock and executor are held by reference and must outlive the
// model. lastPhase_ starts at the present phase, so the first refresh does not mistake it for a
// change. Notices arrive from here on, but the keyed tasks wait for appeared().
VaultScreenModel::VaultScreenModel(VaultScreenWorkspace& workspace, VaultController& vault, VaultScreenHandOver& root,
                                   Clock& clock, Executor& main)
    : workspace_(workspace), vault_(vault), root_(root), clock_(clock), main_(main), lastPhase_(vault.phase()) {
    vaultWatch_ = vault_.changed.connect([this] { refresh(); });
    workspaceWatch_ = workspace_.workspaceChanged().connect([this] { refresh(); });
    rootWatch_ = root_.handOverChanged().connect([this] { refresh(); });
}

// The lifetime ends first: a coroutine that resumes after this finds living() false and throws or
// returns before it reaches a member.
VaultScreenModel::~VaultScreenModel() {
    lifetime_.end();
    vaultWatch_.disconnect();
    workspaceWatch_.disconnect();
    rootWatch_.disconnect();
    automaticUnlock_.cancel();
    setupLookUp_.cancel();
    confirmation_.cancel();
    for (const auto& action : actions_) action.cancel();
    // The window's reveal never outlives the screen that handed it over.
    if (unlockReveal_ && revealHandler_) revealHandler_(std::nullopt);
}

// Forgetting the keys lets the refresh below start the look-up and the confirmation again even
// when nothing changed while the screen was away. appeared_ must be set before that call, because
// refresh() starts no task without it. A repeated call does nothing until disappeared() has run.
void VaultScreenModel::appeared() {
    if (appeared_) return;
    appeared_ = true;
    unlockKey_.reset();
    lookUpKey_.reset();
    confirmationKey_.reset();
    refresh();
}

// Stops the three keyed tasks only; actions the user started, such as an unlock, go on.
void VaultScreenModel::disappeared() {
    appeared_ = false;
    automaticUnlock_.cancel();
    setupLookUp_.cancel();
    confirmation_.cancel();
    // A look-up still waiting now holds an outdated run number, so it will drop its answer and
    // leave checkingBackup_ alone. The flag therefore has to be lowered here.
    ++lookUpRun_;
    checkingBackup_ = false;
}

// Runs after every published change of the vault, the workspace or the root state. A change it
// makes itself (the root state's flag) comes back here; that pass runs once this one is done.
void VaultScreenModel::refresh() {
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        refreshAgain_ = false;
        const Phase phase = vault_.phase();
        if (phase != lastPhase_) {
            lastPhase_ = phase;
            // Leaving the unlocked phase takes back everything the confirmation had shown.
            // Lowering the root flag also changes confirmationKey_'s counterpart, so on a visible
            // screen the check further down cancels a running confirmation.
            if (phase != Phase::unlocked) {
                showsUnlockCheckmark_ = false;
                revealingNotebook_ = false;
                frozenPanelSize_.reset();
                root_.setCompletingUnlock(false);
            }
        }
        if (appeared_) {
            if (unlockKey_ != vault_.accountID()) restartAutomaticUnlock();
            // The key joins the account and whether the phase is setup: account "a1" gives
            // "a1/true" in setup and "a1/false" in every other phase. Moving between native and
            // unlocked thus leaves the look-up alone, while entering or leaving setup restarts it.
            const std::string lookUpKey =
                vault_.accountID().value_or(std::string()) + (phase == Phase::setup ? "/true" : "/false");
            if (lookUpKey_ != lookUpKey) {
                lookUpKey_ = lookUpKey;
                restartSetupLookUp();
            }
            if (confirmationKey_ != root_.completingUnlock()) restartConfirmation();
        }
    } while (refreshAgain_);
    refreshing_ = false;
    // Published once, after the passes have settled, so views do not see the state between two
    // passes.
    publish();
}

// The key is recorded before the task looks at the phase. If the vault is not in the native phase
// then, the attempt ends quietly, and reaching that phase later with the same account identifier
// does not start another.
void VaultScreenModel::restartAutomaticUnlock() {
    unlockKey_.emplace(vault_.accountID());
    automaticUnlock_.cancel();
    automaticUnlock_ = spawn(main_, automaticUnlock());
}

void VaultScreenModel::restartSetupLookUp() {
    setupLookUp_.cancel();
    // The look-up of the old key is dropped here, so the new key's own can start at once.
    ++lookUpRun_;
    checkingBackup_ = false;
    setupLookUp_ = spawn(main_, setupLookUp());
}

void VaultScreenModel::restartConfirmation() {
    confirmationKey_ = root_.completingUnlock();
    confirmation_.cancel();
    confirmation_ = spawn(main_, confirmUnlock());
}

void VaultScreenModel::startAction(Task<void> task) {
    // Finished handles are dropped at each start, so the list does not grow with every press; the
    // rest are kept for the destructor to cancel.
    std::erase_if(actions_, [](const TaskHandle<void>& action) { return action.isDone(); });
    actions_.push_back(spawn(main_, std::move(task)));
}

// While the card is frozen, new measurements are ignored, so cardSize_ keeps the size it had when
// the unlock began.
void VaultScreenModel::setCardSize(CardSize size) {
    if (!frozenPanelSize_) cardSize_ = size;
}

// Calls the window's handler only when the value differs, so taking back a reveal that was never
// handed over costs nothing.
void VaultScreenModel::setUnlockReveal(std::optional<UnlockRevealState> reveal) {
    if (unlockReveal_ == reveal) return;
    unlockReveal_ = reveal;
    if (revealHandler_) revealHandler_(unlockReveal_);
}

// Two absent accounts count as the same, so a task begun with nobody signed in passes while that
// stays so.
bool VaultScreenModel::sameAccount(const std::optional<std::string>& account) const {
    return workspace_.currentAccountID() == account;
}

bool VaultScreenModel::stillUnlocked(const std::optional<std::string>& account) const {
    return vault_.phase() == Phase::unlocked && sameAccount(account);
}

// ---- What is shown ---------------------------------------------------------------------------------

bool VaultScreenModel::showsNativeCard() const {
    // The flag keeps the native card up after the phase has become unlocked, which is when the
    // confirmation plays on it.
    const Phase phase = vault_.phase();
    return phase == Phase::native || phase == Phase::unavailable || root_.completingUnlock();
}

VaultScreenModel::StandardCard VaultScreenModel::standardCard() const {
    const bool busy = vault_.busy();
    StandardCard card;
    card.signOutEnabled = !busy && !checkingBackup_;
    card.showsProgress = true;
    card.showsRecoverButton = true;
    switch (vault_.phase()) {
        case Phase::setup:
            card.icon = StandardCard::Icon::lockShield;
            card.title = texts::kSetupTitle;
            card.showsProgress = false;
            card.showsRecoverButton = false;
            card.primaryEnabled = !busy && !checkingBackup_;
            // The order matters: a known answer wins over an error, an error offers another try,
            // and with neither the look-up counts as running and the button stays disabled.
            if (remoteNotebook_) {
                card.message = remoteNotebook_->exists ? texts::kRecoverMessage : texts::kSetUpMessage;
                card.primaryTitle = remoteNotebook_->exists ? texts::kRecoverButton : texts::kContinueButton;
            } else if (vault_.error()) {
                card.message = texts::kConnectMessage;
                card.primaryTitle = texts::kTryAgainButton;
            } else {
                card.message = texts::kCheckingMessage;
                card.primaryTitle = texts::kCheckingButton;
                card.primaryEnabled = false;
            }
            break;
        case Phase::restore:
            card.title = texts::kRestoreTitle;
            card.message = texts::kRestoreMessage;
            card.primaryTitle = texts::kRestoreButton;
            card.primaryEnabled = !busy;
            break;
        case Phase::unlocked:
        case Phase::signedOut:
        case Phase::native:
        case Phase::unavailable:
            card.title = texts::kUnlockTitle;
            card.message = texts::kUnlockMessage;
            // An unlocked vault without a running confirmation means the notebook did not open, so
            // the button offers that. The other phases of this group leave the button at the
            // struct's defaults.
            if (vault_.phase() == Phase::unlocked && !root_.completingUnlock()) {
                card.primaryTitle = texts::kOpenButton;
                card.primaryEnabled = !busy;
            }
            break;
    }
    return card;
}

double VaultScreenModel::entryOpacity() const {
    // Gives 0.0 only while the notebook is closing without fading artwork; closing with the fade,
    // or not closing at all, gives 1.0.
    return workspace_.isClosingNotebook() && !root_.fadingDoorArtwork() ? 0.0 : 1.0;
}

bool VaultScreenModel::hidesEntryLock() const {
    return workspace_.isClosingNotebook();
}

bool VaultScreenModel::integratedWithSteel() const {
    return workspace_.isClosingNotebook() && !root_.fadingDoorArtwork();
}

// A frozen height wins over the measured one: frozen at 320 and measured at 280, the answer is
// 320. Without a freeze, the native card takes its measured height unless an error is set, and
// otherwise no height is fixed.
std::optional<double> VaultScreenModel::fixedCardHeight(double measuredHeight) const {
    if (frozenPanelSize_) return frozenPanelSize_->height;
    if (showsNativeCard() && !vault_.error()) return measuredHeight;
    return std::nullopt;
}

// ---- Actions -----------------------------------------------------------------------------------------

void VaultScreenModel::unlock() {
    startAction(unlockRoutine());
}

void VaultScreenModel::primaryAction() {
    switch (vault_.phase()) {
        case Phase::setup:
            // Only an answer already at hand leads straight to recovery; otherwise setupAction()
            // asks the backup service again before it creates anything.
            if (remoteNotebook_ && remoteNotebook_->exists) {
                showRecovery();
                return;
            }
            startAction(setupAction());
            return;
        case Phase::restore:
            startAction(passkeyRestore());
            return;
        case Phase::unlocked:
            // The notebook did not open after an unlock: ask the workspace again.
            if (!root_.completingUnlock()) workspace_.reconcileAccount();
            return;
        case Phase::signedOut:
        case Phase::native:
        case Phase::unavailable:
            return;
    }
}

void VaultScreenModel::showRecovery() {
    showsRecovery_ = true;
    publish();
}

void VaultScreenModel::recoveryClosed() {
    if (!showsRecovery_) return;
    showsRecovery_ = false;
    publish();
}

void VaultScreenModel::signOut() {
    // A second press is ignored while a sign-out runs. Its handle is kept apart from actions_, so
    // the destructor does not cancel it.
    if (signingOut_.isValid() && !signingOut_.isDone()) return;
    signingOut_ = spawn(main_, workspace_.signOut());
}

void VaultScreenModel::finishUnlock(bool cancelled) {
    if (cancelled || vault_.phase() != Phase::unlocked) {
        // The card may size itself again, and the controller's error shows.
        frozenPanelSize_.reset();
        publish();
        return;
    }
    showsUnlockCheckmark_ = false;
    revealingNotebook_ = false;
    publish();
    // Raised last, because its notice can run refresh() at once and start the confirmation, which
    // expects the checkmark and reveal flags to be cleared.
    root_.setCompletingUnlock(true);
}

// ---- Tasks -------------------------------------------------------------------------------------------

// Awaits a controller operation that may unlock the vault, then runs the finishing step: the
// confirmation starts when it unlocked; otherwise the card may size itself again and the
// controller's error shows. With `sameAccountOnly` the step is left out when another account
// was signed in meanwhile.
Task<void> VaultScreenModel::finishAfter(Task<void> operation, bool sameAccountOnly) {
    // Taken before the await, since afterwards this object may be gone and only the local watch
    // can tell.
    const auto living = lifetime_.watch();
    const auto account = workspace_.currentAccountID();
    bool cancelled = false;
    try {
        co_await std::move(operation);
    } catch (const CancelledError&) {
        cancelled = true;
    }
    if (!living()) throw CancelledError();
    if (!sameAccountOnly || sameAccount(account)) finishUnlock(cancelled);
    // The cancellation is passed on only after the finishing step, so a cancelled unlock still
    // releases the frozen card.
    if (cancelled) throw CancelledError();
}

Task<void> VaultScreenModel::unlockRoutine() {
    if (root_.completingUnlock() || vault_.busy()) co_return;
    frozenPanelSize_ = cardSize_;
    publish();
    // Made outside the await: a temporary inside an awaited expression is not safe here.
    auto unlocking = finishAfter(vault_.unlock(), true);
    co_await std::move(unlocking);
}

Task<void> VaultScreenModel::automaticUnlock() {
    if (root_.automaticallyUnlock() && vault_.phase() == Phase::native) co_await unlockRoutine();
}

Task<void> VaultScreenModel::setupLookUp() {
    // Cleared even outside setup, so an answer for the earlier account or phase is not shown under
    // the new key.
    remoteNotebook_.reset();
    publish();
    if (vault_.phase() == Phase::setup) co_await lookUpServerNotebook();
}

Task<void> VaultScreenModel::lookUpServerNotebook() {
    if (checkingBackup_) co_return;
    const auto account = vault_.accountID();
    if (!account || vault_.phase() != Phase::setup) co_return;
    const auto living = lifetime_.watch();
    // Each look-up takes its own number. If this one holds 4, a restart raises the counter to 5
    // and the next look-up takes 6; this one then sees that 4 is not 6 and leaves the newer one's
    // state untouched.
    const std::uint64_t run = ++lookUpRun_;
    checkingBackup_ = true;
    remoteNotebook_.reset();
    publish();
    vault_.setError(std::nullopt);

    std::optional<Result<NotebookRemoteStatus, std::string>> answer;
    bool cancelled = false;
    try {
        answer = co_await workspace_.fetchNotebookRemoteStatus();
    } catch (const CancelledError&) {
        cancelled = true;
    }
    if (!living()) throw CancelledError();
    // Dropped without a word when the account or the phase moved on, or the look-up was
    // replaced or cancelled.
    if (run == lookUpRun_) {
        const bool current = !cancelled && vault_.accountID() == account;
        if (current && answer && *answer && vault_.phase() == Phase::setup) {
            remoteNotebook_ = answer->value();
        } else if (current && answer && !*answer) {
            vault_.setError(std::string(texts::kLookUpFailed));
        }
        checkingBackup_ = false;
        publish();
    }
    if (cancelled) throw CancelledError();
}

Task<void> VaultScreenModel::setupAction() {
    const auto living = lifetime_.watch();
    co_await lookUpServerNotebook();
    // living() has to be tested first, as remoteNotebook_ is a member. No answer means that the
    // look-up failed, was dropped or was already running, and nothing is created on such a guess.
    if (!living() || !remoteNotebook_) co_return;
    if (remoteNotebook_->exists) {
        showRecovery();
        co_return;
    }
    auto creating = finishAfter(vault_.createNotebook(), false);
    co_await std::move(creating);
}

Task<void> VaultScreenModel::passkeyRestore() {
    frozenPanelSize_ = cardSize_;
    publish();
    auto restoring = finishAfter(vault_.restoreWithPasskey(), false);
    co_await std::move(restoring);
}

// The confirmation and reveal after this screen unlocked the vault: the check on the card, the
// workspace asked to open the notebook, then the hand-over to the window's reveal and the reveal
// itself. A step whose check fails, or a cancelled wait, only takes the reveal back.
Task<void> VaultScreenModel::confirmUnlock() {
    // refresh() starts this for either value of the flag, so a lowered flag ends here at once.
    if (!root_.completingUnlock() || vault_.phase() != Phase::unlocked) co_return;
    const auto living = lifetime_.watch();
    const auto account = workspace_.currentAccountID();
    try {
        co_await clock_.sleep(UnlockConfirmationTiming::beforeCheckmark);
        if (!stillUnlocked(account)) co_return setUnlockReveal(std::nullopt);
        showsUnlockCheckmark_ = true;
        publish();

        co_await clock_.sleep(UnlockConfirmationTiming::beforeOpening);
        if (!stillUnlocked(account)) co_return setUnlockReveal(std::nullopt);
        const bool opened = co_await workspace_.completeUnlock();
        // The phase and account are tested after each wait, before the result is used: a lock or
        // an account change meanwhile must not lead to a reveal.
        if (!stillUnlocked(account)) co_return setUnlockReveal(std::nullopt);
        if (!opened) {
            // Back to the card of an unlocked vault, which offers to open the notebook again.
            showsUnlockCheckmark_ = false;
            frozenPanelSize_.reset();
            setUnlockReveal(std::nullopt);
            publish();
            root_.setCompletingUnlock(false);
            co_return;
        }

        // The window first receives the reveal at rest, with the frozen card size; it is set
        // growing only after the next wait.
        setUnlockReveal(
            UnlockRevealState{frozenPanelSize_.value_or(cardSize_), false, ui_kit::reduceMotion(), scheme_});
        co_await clock_.sleep(UnlockConfirmationTiming::beforeReveal);
        if (!stillUnlocked(account)) co_return setUnlockReveal(std::nullopt);
        revealingNotebook_ = true;
        if (unlockReveal_) {
            auto growing = *unlockReveal_;
            growing.revealing = true;
            setUnlockReveal(growing);
        }
        publish();

        const bool reduced = ui_kit::reduceMotion();
        co_await clock_.sleep(seconds(reduced ? UnlockRevealTiming::reducedSeconds : UnlockRevealTiming::seconds));
        if (!stillUnlocked(account)) co_return setUnlockReveal(std::nullopt);
        showsUnlockCheckmark_ = false;
        revealingNotebook_ = false;
        setUnlockReveal(std::nullopt);
        publish();
        // Lowered last: the notice can make refresh() restart the confirmation and so cancel this
        // very task, by which time nothing is left to do.
        root_.setCompletingUnlock(false);
    } catch (const CancelledError&) {
        // A cancelled wait may resume after the model is gone, so the reveal is taken back only
        // while it lives; otherwise the destructor has already done so.
        if (living()) setUnlockReveal(std::nullopt);
        throw;
    }
}

}  // namespace rizi::vault
