#pragma once

// What the main window shows and the short-lived state the workspace does not keep: which
// screen is up (locked settings, the vault screen, the library, or sign-in), the unlock
// hand-over from the vault screen to the library, the closing-doors sequence of a lock, and
// the toolbar of the locked states. The widgets draw from it; the timings run on the
// injected clock so they can be stepped.

#include <optional>
#include <string>

#include "app/workspace.hpp"
#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "vault/closing_doors.hpp"
#include "vault/vault_screen_host.hpp"

namespace rizi::app {

class RootState final : public vault::VaultScreenHandOver {
public:
    enum class Content { lockedSettings, library, vault, signIn };
    enum class ToolbarItem { none, backToLockedNotebook, settings };

    RootState(Workspace& workspace, vault::VaultController& vault, store::AccountWorkspaceController& storage,
              Clock& clock, Executor& main);
    ~RootState() override;
    RootState(const RootState&) = delete;
    RootState& operator=(const RootState&) = delete;

    Signal<> changed;
    [[nodiscard]] Signal<>& handOverChanged() override { return changed; }

    // The vault is unlocked and the account's notebook store is open.
    [[nodiscard]] bool isNotebookOpen() const;
    [[nodiscard]] Content content() const;
    // The toolbar's items are hidden while closing, while an unlock completes, and while the
    // vault is unlocked but no notebook store is open yet.
    [[nodiscard]] bool hidesToolbarItems() const;
    [[nodiscard]] ToolbarItem toolbarItem() const;
    // A notebook is there to go back to: the account has one, locked or open (not while signed
    // out, nor while its notebook is still to be set up). The back item of the locked settings
    // names the locked notebook only then.
    [[nodiscard]] bool hasNotebook() const;
    [[nodiscard]] bool toolbarItemEnabled() const { return !workspace_.account().isDeletingNotebook(); }
    void pressToolbarItem();
    // The vault screen unlocks by itself unless the notebook was locked in this window or its
    // local data is being deleted.
    [[nodiscard]] bool automaticallyUnlock() const override {
        return !manuallyLocked_ && !workspace_.account().isDeletingNotebook();
    }

    [[nodiscard]] bool completingUnlock() const override { return completingUnlock_; }
    void setCompletingUnlock(bool completing) override;
    [[nodiscard]] bool doorsClosed() const { return doorsClosed_; }
    [[nodiscard]] bool showsClosingLock() const { return showsClosingLock_; }
    [[nodiscard]] bool showsLockedPanel() const { return showsLockedPanel_; }
    [[nodiscard]] bool fadingDoorArtwork() const override { return fadingDoorArtwork_; }
    [[nodiscard]] bool manuallyLocked() const { return manuallyLocked_; }
    [[nodiscard]] bool isRunningClosingSequence() const { return closing_.isValid() && !closing_.isDone(); }

    // The window's content appeared for the first time / went away.
    void appeared();
    void disappeared();

private:
    void workspaceDidChange();
    void restartClosingSequence();
    [[nodiscard]] Task<void> runClosingSequence(std::uint64_t run);
    void resetDoors(std::uint64_t run);
    [[nodiscard]] bool accountChangedSince(const std::optional<std::string>& account) const;
    void publish() { changed.emit(); }

    Workspace& workspace_;
    vault::VaultController& vault_;
    store::AccountWorkspaceController& storage_;
    Clock& clock_;
    Executor& main_;
    bool completingUnlock_ = false;
    bool doorsClosed_ = false;
    bool showsClosingLock_ = false;
    bool showsLockedPanel_ = false;
    bool fadingDoorArtwork_ = false;
    bool manuallyLocked_ = false;
    bool lastClosing_ = false;
    std::optional<vault::VaultController::Phase> lastPhase_;
    std::optional<std::string> lastAccount_;
    std::uint64_t closingRun_ = 0;
    TaskHandle<void> closing_;
    Connection subscription_;
    Lifetime lifetime_;
};

}  // namespace rizi::app
