#pragma once

// The backup block of the settings: the status line (rebuilt every second, so "how long ago"
// moves on by itself), what the service keeps, the button that opens the recovery words setup
// ("Set up recovery", or "Replace recovery words" once set up) and the coordinator's last error.
// It keeps no state of its own.

#include <QTimer>
#include <QWidget>
#include <functional>

#include "backup/notebook_backup_coordinator.hpp"

class QLabel;
class QPushButton;

namespace rizi::backup {

class NotebookBackupSettings final : public QWidget {
    Q_OBJECT
public:
    NotebookBackupSettings(NotebookBackupCoordinator& backup, std::function<Date()> now, QWidget* parent = nullptr);

    void refresh();
    [[nodiscard]] QLabel* statusLine() const { return status_; }
    [[nodiscard]] QPushButton* setupButton() const { return button_; }
    [[nodiscard]] QLabel* errorLine() const { return error_; }

private:
    NotebookBackupCoordinator& backup_;
    std::function<Date()> now_;
    QLabel* status_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* error_ = nullptr;
    QTimer tick_;
    Connection changed_;
};

}  // namespace rizi::backup
