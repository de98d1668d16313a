#pragma once

// The strip in the bottom-trailing corner of the library that says whether the notebook is
// protected: the local-save notice with "Retry Save" while saving needs attention, else the
// backup status (an invitation to set up recovery words while backup is not set up, a
// checkmark for 20 seconds after a fresh backup), rebuilt every second. It also presents the
// recovery words setup as a sheet over the library while the coordinator's `showsSetup` is on.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "backup/notebook_backup_coordinator.hpp"
#include "backup/views/backup_screen_workspace.hpp"
#include "backup/views/notebook_onboarding.hpp"
#include "ui_kit/color.hpp"

class QLabel;
class QPushButton;

namespace rizi::ui_kit {
class SheetOverlay;
}

namespace rizi::backup {

class NotebookBackupBar final : public QWidget {
    Q_OBJECT
public:
    // Lies over `host`'s bottom-trailing corner; the sheet covers `host` too.
    NotebookBackupBar(NotebookOnboarding::Parts onboarding, QWidget& host);
    ~NotebookBackupBar() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    // Rebuilds for the moment now (the one-second tick does this on its own).
    void refresh();

    [[nodiscard]] bool isShowingNotice() const;
    [[nodiscard]] bool isShowingStatus() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] bool showsCheckmark() const;
    [[nodiscard]] QPushButton* setUpButton() const { return setUp_; }
    [[nodiscard]] QPushButton* retryButton() const { return retry_; }
    [[nodiscard]] NotebookOnboarding* onboarding() const { return onboarding_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] bool isShown() const;
    void place();
    void followSetup();

    NotebookOnboarding::Parts parts_;
    QWidget& host_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    QWidget* notice_ = nullptr;
    QLabel* noticeTitle_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* strip_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* checkmark_ = nullptr;
    QPushButton* setUp_ = nullptr;
    QTimer tick_;
    ui_kit::SheetOverlay* sheet_ = nullptr;
    QPointer<NotebookOnboarding> onboarding_;
    Connection backupChanged_;
    Connection workspaceChanged_;
};

}  // namespace rizi::backup
