/*
 * Answers the backup screens' questions from the running program and builds the parts for the
 * recovery setup and the notebook restore. `WorkspaceBackupScreens` keeps no copy of what it
 * reports: each getter reads the workspace, the vault or the sign-in when called, and a change in
 * the workspace or the vault is passed on through `changed`, so a listener knows to read again.
 * The two functions at the end hand over pointers, references and callbacks, and their file
 * choosers answer later through a callback instead of returning a path.
 */
#include "app/views/backup_screen_link.hpp"

#include <QFileDialog>

#include "app/views/practice_settings_page.hpp"
#include "vault/views/recovery_words_pdf.hpp"

namespace rizi::app {

// The services are kept by reference and must outlive this object.
WorkspaceBackupScreens::WorkspaceBackupScreens(Workspace& workspace, vault::VaultController& vault,
                                               account::AuthenticationService& authentication, Executor& main)
    : workspace_(workspace), vault_(vault), authentication_(authentication), main_(main) {
    workspaceChanged_ = workspace_.changed.connect([this] { changed.emit(); });
    vaultChanged_ = vault_.changed.connect([this] { changed.emit(); });
}

backup::LocalSaveNotice WorkspaceBackupScreens::localSaveNotice() const {
    const auto& notice = workspace_.notebook().persistenceNotice();
    return {notice.message, notice.stoppedSessionNeedsSave};
}

bool WorkspaceBackupScreens::isRetryingSave() const {
    return workspace_.recordingRoad().isRetryingPersistence();
}

void WorkspaceBackupScreens::retrySave() {
    // Without this check a second request would start another retry and overwrite the handle of
    // the one still running.
    if (isRetryingSave()) return;
    retry_ = spawn(main_, workspace_.recordingRoad().retryStoppedSessionSave());
}

bool WorkspaceBackupScreens::isRecording() const {
    return workspace_.recordingRoad().recording() != nullptr;
}

bool WorkspaceBackupScreens::isFinishingRecording() const {
    return workspace_.recordingRoad().isFinishingRecording();
}

std::string WorkspaceBackupScreens::section() const {
    return workspace_.navigation().section();
}

bool WorkspaceBackupScreens::hasSelectedClient() const {
    return workspace_.navigation().selectedClassID().has_value();
}

bool WorkspaceBackupScreens::hasSelectedSession() const {
    return workspace_.navigation().selectedSessionID().has_value();
}

bool WorkspaceBackupScreens::createdThisSession() const {
    return vault_.createdThisSession();
}

// The signed-in user's email wins; with no user the workspace's account ID stands in, and with
// neither the line is empty.
std::string WorkspaceBackupScreens::accountLine() const {
    if (const auto& user = authentication_.currentUser()) return user->email;
    return workspace_.currentAccountID().value_or("");
}

// The parts store addresses, and the callbacks capture by reference, so every argument must live
// as long as the parts and anything made from them.
backup::NotebookOnboarding::Parts onboardingParts(backup::NotebookBackupCoordinator& coordinator,
                                                  WorkspaceBackupScreens& screens, model::PreferencesStore& preferences,
                                                  Executor& main, ui_kit::AnimationClock& animations,
                                                  account::AuthenticationService& authentication, Clock& clock) {
    backup::NotebookOnboarding::Parts parts;
    parts.backup = &coordinator;
    parts.workspace = &screens;
    parts.preferences = &preferences;
    parts.main = &main;
    parts.animations = &animations;
    // The `true` asks for the legal section in its onboarding mode.
    parts.makeAgreement = [&main, &animations, &preferences, &authentication](
                              QWidget* parent, std::function<void()> onExistingAcceptance) -> QWidget* {
        return makePracticeLegalSettings(main, animations, preferences, authentication, true,
                                         std::move(onExistingAcceptance), parent);
    };
    parts.chooseSavePath = [](QWidget* parent, std::function<void(std::optional<QString>)> chosen) {
        auto* dialog = new QFileDialog(parent);  // deletes itself when closed
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setWindowTitle(QStringLiteral("Save recovery PDF"));
        dialog->setNameFilter(QStringLiteral("PDF (*.pdf)"));
        // Added when the typed name has no suffix: "words" is saved as "words.pdf".
        dialog->setDefaultSuffix(QStringLiteral("pdf"));
        // The name is passed with its length, so it needs no terminating null.
        dialog->selectFile(QString::fromUtf8(vault::kRecoveryPdfFileName.data(),
                                             static_cast<qsizetype>(vault::kRecoveryPdfFileName.size())));
        // Shared by both handlers, which run after this function has returned, so it cannot be a
        // local variable. It makes sure that `chosen` is called once for each dialog.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen, answered](const QString& path) {
            *answered = true;
            // An empty path counts as no choice. The flag is already set, so `finished` does not
            // answer a second time.
            chosen(path.isEmpty() ? std::nullopt : std::optional(path));
        });
        // `finished` also follows an accepted choice, so it reports "nothing chosen" only when
        // `fileSelected` gave no answer, as after Cancel.
        QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, answered](int) {
            if (!*answered) chosen(std::nullopt);
        });
        // Returns at once while the dialog stays open, which is why the dialog is on the heap and
        // the handlers hold their own copies of `chosen`.
        dialog->open();
    };
    parts.now = [&clock] { return clock.now(); };
    return parts;
}

backup::NotebookRestoreView* makeRestoreView(backup::NotebookBackupCoordinator& coordinator, Executor& main,
                                             ui_kit::AnimationClock& animations, ui_kit::ColorScheme scheme,
                                             QWidget* parent) {
    backup::NotebookRestoreView::Parts parts;
    parts.backup = &coordinator;
    parts.main = &main;
    parts.animations = &animations;
    parts.scheme = scheme;
    parts.chooseOpenPath = [](QWidget* owner, std::function<void(std::optional<QString>)> chosen) {
        auto* dialog = new QFileDialog(owner);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // Only a file that exists can be accepted, so this dialog needs neither a suggested name
        // nor a default suffix.
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setWindowTitle(QStringLiteral("Open recovery PDF"));
        dialog->setNameFilter(QStringLiteral("PDF (*.pdf)"));
        // The same rule of one answer as in the save dialog: a path from `fileSelected`, or none
        // from `finished`.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen, answered](const QString& path) {
            *answered = true;
            chosen(path.isEmpty() ? std::nullopt : std::optional(path));
        });
        QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, answered](int) {
            if (!*answered) chosen(std::nullopt);
        });
        dialog->open();
    };
    return new backup::NotebookRestoreView(std::move(parts), parent);
}

}  // namespace rizi::app
