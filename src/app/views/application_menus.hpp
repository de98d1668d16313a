#pragma once

// The menu bar's commands: "Rizi Divirur" (Check for Updates…, enabled while the update controller
// can check, Settings… Ctrl+comma, Quit Rizi
// Divirur Ctrl+Q) and "File" (Import Dedo Session… Ctrl+O, a file chooser for "*.dedo" files
// whose choice takes the same road as an address the desktop opened). The shortcuts work from
// every window of the program. "Edit" (Undo, Redo) is the window's own undo (ui_kit's
// `installWindowUndo`); its shortcuts work in the main window.

#include <QObject>

class QAction;
class QMainWindow;

namespace rizi::settings {
class SoftwareUpdates;
}

namespace rizi::vault {
class VaultController;
}

namespace rizi::app {

class Workspace;

class ApplicationMenus final : public QObject {
    Q_OBJECT
public:
    ApplicationMenus(QMainWindow& window, Workspace& workspace, vault::VaultController& vault,
                     settings::SoftwareUpdates& updates, QObject* parent = nullptr);

    // Enables what the workspace allows now.
    void update();
    // The settings: a section of the open notebook, or the locked settings.
    void openSettings();
    void presentImportPanel();

Q_SIGNALS:
    void windowWanted();
    void quitRequested();

private:
    QMainWindow& window_;
    Workspace& workspace_;
    vault::VaultController& vault_;
    settings::SoftwareUpdates& updates_;
    QAction* checkForUpdates_ = nullptr;
    QAction* settings_ = nullptr;
    QAction* import_ = nullptr;
};

}  // namespace rizi::app
