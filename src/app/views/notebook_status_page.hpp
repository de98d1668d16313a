#pragma once

// A plain page for the notebook's state while the full notebook screens are not part of the
// program yet: it says what state the notebook is in and offers the one step that state
// allows (make the notebook, unlock it, try again), plus signing out.

#include <QWidget>

#include "app/workspace.hpp"
#include "base/task_handle.hpp"

class QLabel;
class QPushButton;

namespace rizi::app {

class NotebookStatusPage final : public QWidget {
    Q_OBJECT
public:
    NotebookStatusPage(MacWorkspace& workspace, vault::VaultController& vault, Executor& main,
                       QWidget* parent = nullptr);
    ~NotebookStatusPage() override;

private:
    void render();
    void runPrimary();
    [[nodiscard]] Task<void> createOrUnlock(bool create);

    MacWorkspace& workspace_;
    vault::VaultController& vault_;
    Executor& main_;
    QLabel* title_;
    QLabel* detail_;
    QLabel* error_;
    QPushButton* primary_;
    QPushButton* signOut_;
    TaskHandle<void> work_;
    Connection vaultWatch_;
    Connection workspaceWatch_;
    Lifetime lifetime_;
};

}  // namespace rizi::app
