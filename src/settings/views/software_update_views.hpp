#pragma once

// The two views of the update controller: the settings section (the version, "Check for Updates"
// or "Update Now", the status line, the download's progress and the sentence while updates
// wait), which the settings screen places, and the reminder alert the main window carries.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "base/signal.hpp"

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace rizi::settings {

class SoftwareUpdates;

class SoftwareUpdateSettings final : public QWidget {
    Q_OBJECT
public:
    SoftwareUpdateSettings(SoftwareUpdates& updates, QWidget* parent = nullptr);

    [[nodiscard]] QPushButton* button() const { return button_; }

private:
    void refresh();

    SoftwareUpdates& updates_;
    QLabel* version_ = nullptr;
    QPushButton* button_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* waiting_ = nullptr;
    Connection watch_;
};

// The settings screen's hook for its "Software Updates" section: the section above, owned by
// `parent`.
[[nodiscard]] QWidget* makeSoftwareUpdateSettings(SoftwareUpdates& updates, QWidget* parent);

// Shows "Rizi Divirur update available" over `window` while the controller asks for it.
class SoftwareUpdateReminder final : public QObject {
    Q_OBJECT
public:
    SoftwareUpdateReminder(SoftwareUpdates& updates, QWidget& window);
    ~SoftwareUpdateReminder() override;

    [[nodiscard]] QMessageBox* alert() const { return alert_; }

private:
    void refresh();

    SoftwareUpdates& updates_;
    QWidget& window_;
    QPointer<QMessageBox> alert_;
    Connection watch_;
};

}  // namespace rizi::settings
