#pragma once

// What the notebook's lock screen shows and does, without the widgets: which card is up and its
// words, the unlock (by itself when the window allows it), the look-up of a stored notebook on
// the backup service before a first setup, the passkey restore, the new notebook, sign-out, and
// the confirmation and reveal that hand the window over to the open notebook.
//
// It holds no keys and writes no files: everything goes through the vault controller, the
// workspace and the root state (`vault_screen_host.hpp`). Three tasks follow a key each, as long as the screen is
// shown: the automatic unlock (the vault's account), the look-up (the account and whether the notebook waits for setup)
// and the confirmation (the root state's `completingUnlock`); a task is cancelled and started again when its key
// changes, and every step after a wait checks the account, the phase and cancellation again before it changes anything.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "ui_kit/color.hpp"
#include "vault/unlock_reveal.hpp"
#include "vault/vault_card_style.hpp"
#include "vault/vault_controller.hpp"
#include "vault/vault_screen_host.hpp"

namespace rizi::vault {

// The confirmation's beats: the check appears 0.45 s after the unlock, the notebook is asked
// for 0.35 s later, and the reveal starts 0.4 s after the notebook opened.
// The check comes on a spring (an ease-out of 0.2 s with reduced motion); as the reveal starts
// the check fades over 0.28 s and the card over 0.45 s (0.3 s).
struct UnlockConfirmationTiming {
    static constexpr Duration beforeCheckmark = std::chrono::milliseconds(450);
    static constexpr Duration beforeOpening = std::chrono::milliseconds(350);
    static constexpr Duration beforeReveal = std::chrono::milliseconds(400);
    static constexpr double checkmarkResponse = 0.4;
    static constexpr double checkmarkDamping = 0.85;
    static constexpr double reducedCheckmarkSeconds = 0.2;
    static constexpr double checkFadeSeconds = 0.28;
    static constexpr double cardFadeSeconds = 0.45;
    static constexpr double reducedCardFadeSeconds = 0.3;
};

class VaultScreenModel final {
public:
    using Phase = VaultController::Phase;
    using RevealHandler = std::function<void(const std::optional<UnlockRevealState>&)>;

    // The card shown when the notebook key is not simply waiting on this computer.
    struct StandardCard {
        enum class Icon { lockShield, lock };
        Icon icon = Icon::lock;
        std::string_view title;
        std::string_view message;
        std::optional<std::string_view> primaryTitle;  // none: no main button
        bool primaryEnabled = false;
        bool showsProgress = false;       // the indicator's row (its visibility follows `busy`)
        bool showsRecoverButton = false;  // "Recover Notebook"
        bool signOutEnabled = false;
    };

    VaultScreenModel(VaultScreenWorkspace& workspace, VaultController& vault, VaultScreenHandOver& root, Clock& clock,
                     Executor& main);
    ~VaultScreenModel();
    VaultScreenModel(const VaultScreenModel&) = delete;
    VaultScreenModel& operator=(const VaultScreenModel&) = delete;

    // Fires after anything below changes.
    Signal<> changed;

    // The screen came up (its keyed tasks start) or went away (they are cancelled).
    void appeared();
    void disappeared();

    void setColorScheme(ui_kit::ColorScheme scheme) { scheme_ = scheme; }
    // The window's reveal follows the hand-over through this: a state once the notebook is open,
    // again when its hole starts growing, none when the reveal has ended or stopped.
    void setRevealHandler(RevealHandler handler) { revealHandler_ = std::move(handler); }
    // The card's laid-out size; kept only while no unlock holds the card's size fixed.
    void setCardSize(CardSize size);

    // What the screen draws.
    [[nodiscard]] bool showsNativeCard() const;
    [[nodiscard]] StandardCard standardCard() const;
    [[nodiscard]] bool busy() const { return vault_.busy(); }
    [[nodiscard]] const std::optional<std::string>& error() const { return vault_.error(); }
    [[nodiscard]] double entryOpacity() const;
    [[nodiscard]] bool hidesEntryLock() const;
    [[nodiscard]] bool integratedWithSteel() const;
    [[nodiscard]] bool contentEnabled() const { return !root_.completingUnlock(); }
    // The card's height when something fixes it (an unlock under way, or the measured native
    // card without an error line); none: the content's own height.
    [[nodiscard]] std::optional<double> fixedCardHeight(double measuredHeight) const;
    [[nodiscard]] CardSize cardSize() const { return cardSize_; }
    [[nodiscard]] const std::optional<CardSize>& frozenPanelSize() const { return frozenPanelSize_; }
    [[nodiscard]] bool showsUnlockCheckmark() const { return showsUnlockCheckmark_; }
    [[nodiscard]] bool revealingNotebook() const { return revealingNotebook_; }
    [[nodiscard]] bool showsRecovery() const { return showsRecovery_; }
    [[nodiscard]] bool checkingBackup() const { return checkingBackup_; }
    [[nodiscard]] const std::optional<NotebookRemoteStatus>& remoteNotebook() const { return remoteNotebook_; }
    [[nodiscard]] const std::optional<UnlockRevealState>& unlockReveal() const { return unlockReveal_; }

    // The actions: the native card's unlock, the standard card's main button, "Recover
    // Notebook", the recovery sheet closing, and "Sign Out".
    void unlock();
    void primaryAction();
    void showRecovery();
    void recoveryClosed();
    void signOut();

private:
    void refresh();
    void restartAutomaticUnlock();
    void restartSetupLookUp();
    void restartConfirmation();
    void startAction(Task<void> task);
    void publish() { changed.emit(); }
    void setUnlockReveal(std::optional<UnlockRevealState> reveal);
    [[nodiscard]] bool sameAccount(const std::optional<std::string>& account) const;
    [[nodiscard]] bool stillUnlocked(const std::optional<std::string>& account) const;
    void finishUnlock(bool cancelled);

    [[nodiscard]] Task<void> finishAfter(Task<void> operation, bool sameAccountOnly);
    [[nodiscard]] Task<void> unlockRoutine();
    [[nodiscard]] Task<void> automaticUnlock();
    [[nodiscard]] Task<void> setupLookUp();
    [[nodiscard]] Task<void> lookUpServerNotebook();
    [[nodiscard]] Task<void> setupAction();
    [[nodiscard]] Task<void> passkeyRestore();
    [[nodiscard]] Task<void> confirmUnlock();

    VaultScreenWorkspace& workspace_;
    VaultController& vault_;
    VaultScreenHandOver& root_;
    Clock& clock_;
    Executor& main_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    RevealHandler revealHandler_;

    bool appeared_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    Phase lastPhase_;
    std::optional<std::optional<std::string>> unlockKey_;
    std::optional<std::string> lookUpKey_;
    std::optional<bool> confirmationKey_;

    bool showsUnlockCheckmark_ = false;
    bool revealingNotebook_ = false;
    CardSize cardSize_ = VaultCardStyle::defaultSize;
    std::optional<CardSize> frozenPanelSize_;
    bool showsRecovery_ = false;
    bool checkingBackup_ = false;
    std::uint64_t lookUpRun_ = 0;  // a look-up whose run is no longer current changes nothing
    std::optional<NotebookRemoteStatus> remoteNotebook_;
    std::optional<UnlockRevealState> unlockReveal_;

    TaskHandle<void> automaticUnlock_;
    TaskHandle<void> setupLookUp_;
    TaskHandle<void> confirmation_;
    std::vector<TaskHandle<void>> actions_;
    TaskHandle<void> signingOut_;  // not the screen's: a sign-out goes on when the screen goes away
    Connection vaultWatch_;
    Connection workspaceWatch_;
    Connection rootWatch_;
    Lifetime lifetime_;
};

}  // namespace rizi::vault
