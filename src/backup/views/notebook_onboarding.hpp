#pragma once

// The setup of backup in three steps: the practice's details, the business associate agreement,
// and the recovery words, where the clinician saves the recovery words document and proves the
// saved copy can be read by typing back one word chosen at random. Only then are the new
// envelope and its words handed to the coordinator, which records the setup and closes the sheet.
// Every sheet makes new words; they live only in this widget and are wiped when it goes.

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/notebook_backup_coordinator.hpp"
#include "backup/views/backup_screen_workspace.hpp"
#include "base/date.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "model/preferences_store.hpp"
#include "model/therapist_profile.hpp"
#include "ui_kit/animation.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace rizi::settings {
class TherapistProfileFields;
}

namespace rizi::backup {

// The word table of the recovery words document with the asked number highlighted and every
// word hidden.
class NotebookRecoveryPDFExcerpt final : public QWidget {
    Q_OBJECT
public:
    NotebookRecoveryPDFExcerpt(int position, Date created, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

class NotebookOnboarding final : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        NotebookBackupCoordinator* backup = nullptr;
        BackupScreenWorkspace* workspace = nullptr;
        model::PreferencesStore* preferences = nullptr;
        Executor* main = nullptr;
        // The practice's legal section in onboarding mode; calls `onExistingAcceptance` when it
        // finds the agreement accepted.
        std::function<QWidget*(QWidget* parent, std::function<void()> onExistingAcceptance)> makeAgreement;
        // Asks where to save (a file dialog opened without a nested event loop); `chosen` gets the
        // path, or nothing when the clinician cancelled.
        std::function<void(QWidget* parent, std::function<void(std::optional<QString>)> chosen)> chooseSavePath;
        std::function<Date()> now;
        // Moves the backup strip's changes; none applies them at once.
        ui_kit::AnimationClock* animations = nullptr;
        // The word asked for (0 to 23); none draws it at random.
        std::optional<int> position;
    };

    explicit NotebookOnboarding(Parts parts, QWidget* parent = nullptr);
    ~NotebookOnboarding() override;

    [[nodiscard]] int step() const { return step_; }
    [[nodiscard]] int position() const { return position_; }
    [[nodiscard]] bool isVerifying() const { return verifying_; }
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    [[nodiscard]] bool answerMatches() const;
    // The controls by their texts, for tests and the keyboard.
    [[nodiscard]] QPushButton* laterButton() const { return later_; }
    [[nodiscard]] QPushButton* continueButton() const { return continue_; }
    [[nodiscard]] QPushButton* saveButton() const { return save_; }
    [[nodiscard]] QPushButton* saveAnotherButton() const { return saveAnother_; }
    [[nodiscard]] QPushButton* finishButton() const { return finish_; }
    [[nodiscard]] QLineEdit* answerField() const { return answer_; }
    [[nodiscard]] QCheckBox* acknowledgement() const { return acknowledged_; }
    [[nodiscard]] settings::TherapistProfileFields* profileFields() const { return profile_; }
    // The control that takes the keyboard when the sheet comes.
    [[nodiscard]] QWidget* firstControl() const;
    // Saves the words to `path` as the save button does after the dialog.
    void saveTo(const QString& path);

Q_SIGNALS:
    void finished();  // the setup completed (the coordinator closed the sheet)

private:
    void build();
    void refresh();
    void continueFromStep();
    void chooseAndSave();
    void finishSetup();
    void setError(std::optional<std::string> error);

    Parts parts_;
    int step_ = 0;
    std::optional<vault::NotebookRecoveryEnvelope> envelope_;
    std::vector<std::string> words_;
    int position_ = 0;
    bool saved_ = false;
    bool verifying_ = false;
    bool working_ = false;
    std::optional<std::string> error_;

    QLabel* title_ = nullptr;
    QLabel* critical_ = nullptr;
    QLabel* stepNumber_ = nullptr;
    QStackedWidget* content_ = nullptr;
    settings::TherapistProfileFields* profile_ = nullptr;
    QWidget* agreementPage_ = nullptr;
    QWidget* agreement_ = nullptr;
    QWidget* warningPage_ = nullptr;
    QWidget* verifyPage_ = nullptr;
    QLineEdit* answer_ = nullptr;
    QLabel* mismatch_ = nullptr;
    QCheckBox* acknowledged_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QLabel* accepted_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* saveAnother_ = nullptr;
    QPushButton* finish_ = nullptr;
    TaskHandle<void> finishing_;
    Connection backupChanged_;
    Connection preferencesChanged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rizi::backup
