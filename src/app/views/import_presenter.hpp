#pragma once

// The two moments of a session import that need the clinician's answer, over the main window:
// the sheet that confirms a pending import ("Import" saves it as a new session, "Cancel" or
// Escape throws the staged copy away) and the "Unable to Import" alert with the failure's text.
// Both show only while the notebook is unlocked, no unlock is completing and the notebook is not
// closing; what they show lives in the coordinator, so a sheet left while the notebook locked
// comes back once it is open again.

#include <QObject>
#include <QPointer>

#include "app/root_state.hpp"
#include "app/session_import_coordinator.hpp"
#include "app/workspace.hpp"
#include "base/executor.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "store/account_workspace_controller.hpp"
#include "vault/vault_controller.hpp"

class QDialog;
class QMessageBox;
class QPushButton;
class QWidget;

namespace rizi::app {

class ImportPresenter final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        Workspace* workspace = nullptr;
        RootState* rootState = nullptr;
        vault::VaultController* vault = nullptr;
        store::AccountWorkspaceController* storage = nullptr;
        DedoSessionImportCoordinator* coordinator = nullptr;
        Executor* main = nullptr;
    };

    ImportPresenter(Parts parts, QWidget& window);
    ~ImportPresenter() override;

    // The Import button: saves the pending import for the signed-in account, then shows the
    // sessions with the new one selected (the sessions section even after a failed save).
    // Nothing without a signed-in account or an open notebook.
    void importSession();

Q_SIGNALS:
    void importEnded();  // after the sessions were shown, for the tests that drive the sheet

private:
    void refreshSoon();
    void refresh();
    [[nodiscard]] bool mayPresent() const;
    void showSheet();
    void showAlert();
    void showProgress();

    Parts parts_;
    QWidget& window_;
    QPointer<QDialog> sheet_;
    QPointer<QPushButton> importButton_;
    QPointer<QMessageBox> alert_;
    QPointer<QDialog> progress_;
    TaskHandle<void> importTask_;
    bool refreshQueued_ = false;
    Connection coordinatorChanged_;
    Connection workspaceChanged_;
    Connection rootChanged_;
};

}  // namespace rizi::app
