/*
 * Builds the window's menu bar and carries out its commands against the workspace, the vault and
 * the updates. Bringing the window forward and quitting are left to the owner, who is told by
 * signals. Which commands are enabled is worked out only in update(), so the owner has to call it
 * after building the menus and whenever the state behind them changes.
 */
#include "app/views/application_menus.hpp"

#include <QAction>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include "app/workspace.hpp"
#include "settings/software_updates.hpp"
#include "ui_kit/views/window_undo.hpp"
#include "vault/vault_controller.hpp"

namespace rizi::app {

using Phase = vault::VaultController::Phase;

ApplicationMenus::ApplicationMenus(QMainWindow& window, Workspace& workspace, vault::VaultController& vault,
                                   settings::SoftwareUpdates& updates, QObject* parent)
    : QObject(parent), window_(window), workspace_(workspace), vault_(vault), updates_(updates) {
    QMenu* appMenu = window.menuBar()->addMenu(QStringLiteral("Rizi Divirur"));
    checkForUpdates_ = appMenu->addAction(QStringLiteral("Check for Updates\u2026"));
    settings_ = appMenu->addAction(QStringLiteral("Settings\u2026"));
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    appMenu->addSeparator();
    QAction* quit = appMenu->addAction(QStringLiteral("Quit Rizi Divirur"));
    quit->setShortcut(QKeySequence::Quit);
    QMenu* fileMenu = window.menuBar()->addMenu(QStringLiteral("File"));
    import_ = fileMenu->addAction(QStringLiteral("Import Dedo Session\u2026"));
    import_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // Application-wide shortcuts also work while another of the program's windows has the focus.
    for (QAction* action : {settings_, import_, quit}) action->setShortcutContext(Qt::ApplicationShortcut);
    // "Edit": undo and redo of whatever view of the window is shown with a history (a tile board).
    ui_kit::installWindowUndo(window);

    // What the check finds shows in the settings' update section and, for a new build, in the
    // reminder; the window comes forward to show it.
    connect(checkForUpdates_, &QAction::triggered, this, [this] {
        updates_.checkForUpdates();
        Q_EMIT windowWanted();
    });
    connect(settings_, &QAction::triggered, this, [this] { openSettings(); });
    connect(import_, &QAction::triggered, this, [this] { presentImportPanel(); });
    connect(quit, &QAction::triggered, this, &ApplicationMenus::quitRequested);
}

// Settings and import are tested again when they are triggered, so a state that changed since the
// last call here cannot let them through.
void ApplicationMenus::update() {
    checkForUpdates_->setEnabled(updates_.canCheckForUpdates());
    settings_->setEnabled(!workspace_.account().isDeletingNotebook());
    import_->setEnabled(vault_.phase() == Phase::unlocked);
}

void ApplicationMenus::openSettings() {
    if (workspace_.account().isDeletingNotebook()) return;
    if (vault_.phase() == Phase::unlocked) {
        // An unlocked notebook shows the settings as a section of the library; in any other phase
        // they open as the locked settings screen, as the library is not available.
        workspace_.navigation().setSection(std::string(kSettingsSection));
    } else {
        workspace_.navigation().setShowsLockedSettings(true);
    }
    Q_EMIT windowWanted();
}

void ApplicationMenus::presentImportPanel() {
    if (vault_.phase() != Phase::unlocked) return;
    auto* chooser = new QFileDialog(&window_, QStringLiteral("Import Dedo Session"), QString(),
                                    QStringLiteral("Dedo sessions (*.dedo)"));
    // The dialog deletes itself on closing, so no pointer to it is kept.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setAcceptMode(QFileDialog::AcceptOpen);
    // A chosen file takes the same road as one the desktop opened with the program.
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (!path.isEmpty()) workspace_.openURL(QUrl::fromLocalFile(path).toString().toStdString());
    });
    // Returns at once, without waiting for a choice; the file arrives later through the connection
    // above, and cancelling imports nothing.
    chooser->open();
}

}  // namespace rizi::app
