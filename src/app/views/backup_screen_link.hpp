#pragma once

// The backup's screens over this program: what they read of the workspace, the vault and the
// sign-in (`backup::BackupScreenWorkspace`), the recovery words setup's parts (the practice's
// legal section in onboarding mode and the save dialog) and the lock screen's restore sheet with
// its open dialog.

#include <memory>

#include "account/authentication_service.hpp"
#include "app/workspace.hpp"
#include "backup/views/backup_screen_workspace.hpp"
#include "backup/views/notebook_onboarding.hpp"
#include "backup/views/notebook_restore_view.hpp"
#include "vault/vault_controller.hpp"

namespace rizi::ui_kit {
class AnimationClock;
}

namespace rizi::app {

class WorkspaceBackupScreens final : public backup::BackupScreenWorkspace {
public:
    WorkspaceBackupScreens(Workspace& workspace, vault::VaultController& vault,
                           account::AuthenticationService& authentication, Executor& main);

    [[nodiscard]] backup::LocalSaveNotice localSaveNotice() const override;
    [[nodiscard]] bool isRetryingSave() const override;
    void retrySave() override;
    [[nodiscard]] bool isRecording() const override;
    [[nodiscard]] bool isFinishingRecording() const override;
    [[nodiscard]] std::string section() const override;
    [[nodiscard]] bool hasSelectedClient() const override;
    [[nodiscard]] bool hasSelectedSession() const override;
    [[nodiscard]] bool createdThisSession() const override;
    [[nodiscard]] std::string accountLine() const override;

private:
    Workspace& workspace_;
    vault::VaultController& vault_;
    account::AuthenticationService& authentication_;
    Executor& main_;
    TaskHandle<void> retry_;
    Connection workspaceChanged_;
    Connection vaultChanged_;
};

// The setup sheet's parts for the program's window.
[[nodiscard]] backup::NotebookOnboarding::Parts onboardingParts(backup::NotebookBackupCoordinator& coordinator,
                                                                WorkspaceBackupScreens& screens,
                                                                model::PreferencesStore& preferences, Executor& main,
                                                                ui_kit::AnimationClock& animations,
                                                                account::AuthenticationService& authentication,
                                                                Clock& clock);

// The lock screen's "Recover Notebook" sheet over `parent`, in `scheme`.
[[nodiscard]] backup::NotebookRestoreView* makeRestoreView(backup::NotebookBackupCoordinator& coordinator,
                                                           Executor& main, ui_kit::AnimationClock& animations,
                                                           ui_kit::ColorScheme scheme, QWidget* parent);

}  // namespace rizi::app
