#pragma once

// The lock screen's "Recover Notebook" sheet: the clinician opens the recovery words PDF or
// pastes or types the 24 words, the sheet turns either into the canonical phrase and hands it to
// the coordinator's restore, showing how far the restore has come. While it runs, nothing in
// the sheet can be pressed and the sheet cannot be closed; a failure keeps the words for a retry
// and says so in one sentence, and a cancelled restore says nothing.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "backup/notebook_backup_coordinator.hpp"
#include "base/cancellation.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "ui_kit/color.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace rizi::ui_kit {
class AnimationClock;
}

namespace rizi::vault {
class VaultProgressIndicator;
}

namespace rizi::backup {

inline constexpr std::string_view kRestorePdfErrorText =
    "Couldn\u2019t read 24 valid words. Choose your original Dedo recovery PDF, or paste the words below.";
inline constexpr std::string_view kRestoreFailedText =
    "Recovery could not finish. Check your words and connection, then retry. Existing data has been kept.";

// The line under the words while a restore runs.
[[nodiscard]] std::string restoreProgressText(const RestoreProgress& progress);

class NotebookRestoreView final : public QDialog {
    Q_OBJECT
public:
    struct Parts {
        NotebookBackupCoordinator* backup = nullptr;
        Executor* main = nullptr;
        ui_kit::AnimationClock* animations = nullptr;
        // Asks which PDF to open (a file dialog opened without a nested event loop); `chosen`
        // gets the path, or nothing when the clinician cancelled.
        std::function<void(QWidget* parent, std::function<void(std::optional<QString>)> chosen)> chooseOpenPath;
        ui_kit::ColorScheme scheme = ui_kit::ColorScheme::light;
    };

    explicit NotebookRestoreView(Parts parts, QWidget* parent = nullptr);
    ~NotebookRestoreView() override;

    // Reads the words from the PDF at `path`, as the open button does after the dialog.
    void openPDF(const QString& path);
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    [[nodiscard]] bool isReady() const;
    [[nodiscard]] QString progressText() const;
    [[nodiscard]] QLineEdit* phraseField() const { return phrase_; }
    [[nodiscard]] QPushButton* openButton() const { return open_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancel_; }
    [[nodiscard]] QPushButton* recoverButton() const { return recover_; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    // A restore was asked for and has not ended (the coordinator may not have begun it yet).
    [[nodiscard]] bool isRestoring() const;
    void refresh();
    void recover();
    void setError(std::optional<std::string> error);

    Parts parts_;
    std::optional<std::string> error_;
    std::optional<RestoreProgress> progress_;
    bool restoreAsked_ = false;
    QLineEdit* phrase_ = nullptr;
    QLabel* ready_ = nullptr;
    QLabel* progressLine_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* recover_ = nullptr;
    vault::VaultProgressIndicator* indicator_ = nullptr;
    CancellationSource cancellation_;
    TaskHandle<void> restoring_;
    Connection backupChanged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rizi::backup
