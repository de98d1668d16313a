/*
 * Shows the state of one update controller in two places: a section for the settings and a
 * reminder alert over a window. Both listen to the controller's changed signal and also call
 * refresh() once at construction, so the present state shows without waiting for a change. The
 * buttons only call back into the controller; what the views show is read from it again at the
 * next refresh.
 */
#include "settings/views/software_update_views.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/app_info.hpp"
#include "settings/software_updates.hpp"

namespace rizi::settings {
namespace {

constexpr int kSectionSpacing = 10;
constexpr qreal kCaptionShrink = 2;
constexpr qreal kSecondaryOpacity = 0.7;

// Builds a wrapping label two points smaller than its default font, so 13 points become 11. Plain
// text keeps markup in a status string from being rendered.
QLabel* captionLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    auto font = label->font();
    font.setPointSizeF(font.pointSizeF() - kCaptionShrink);
    label->setFont(font);
    // The secondary style: the window's text colour, a little faded.
    auto palette = label->palette();
    auto colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(kSecondaryOpacity);
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

SoftwareUpdateSettings::SoftwareUpdateSettings(SoftwareUpdates& updates, QWidget* parent)
    : QWidget(parent), updates_(updates) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSectionSpacing);
    auto* row = new QHBoxLayout;
    version_ = new QLabel(QStringLiteral("Version ") + QString::fromStdString(platform::AppInfo::version()), this);
    version_->setTextFormat(Qt::PlainText);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("softwareUpdateButton"));
    row->addWidget(version_);
    row->addStretch(1);
    row->addWidget(button_);
    column->addLayout(row);
    progress_ = new QProgressBar(this);
    // refresh() multiplies the progress by 100 to match this range.
    progress_->setRange(0, 100);
    progress_->setAccessibleName(QStringLiteral("Download progress"));
    column->addWidget(progress_);
    status_ = captionLabel(this);
    status_->setObjectName(QStringLiteral("softwareUpdateStatus"));
    column->addWidget(status_);
    waiting_ = captionLabel(this);
    // The length is passed along, so the text need not end in a null byte.
    waiting_->setText(QString::fromUtf8(kBusyText.data(), static_cast<int>(kBusyText.size())));
    column->addWidget(waiting_);
    connect(button_, &QPushButton::clicked, this, [this] { updates_.checkForUpdates(); });
    watch_ = updates_.changed.connect([this] { refresh(); });
    refresh();
}

// Sets every changing part of the section from the controller and keeps no state between calls, so
// it can run any number of times.
void SoftwareUpdateSettings::refresh() {
    button_->setText(updates_.availableVersion() ? QStringLiteral("Update Now") : QStringLiteral("Check for Updates"));
    button_->setEnabled(updates_.canCheckForUpdates());
    const auto progress = updates_.downloadProgress();
    progress_->setVisible(progress.has_value());
    // The cast drops the fraction: a progress of 0.429 shows as 42.
    if (progress) progress_->setValue(static_cast<int>(*progress * 100));
    status_->setText(QString::fromStdString(updates_.status()));
    status_->setVisible(!updates_.status().empty());
    // A build that cannot update has nothing to wait for.
    waiting_->setVisible(updates_.isConfigured() && !updates_.safeToUpdate());
}

QWidget* makeSoftwareUpdateSettings(SoftwareUpdates& updates, QWidget* parent) {
    return new SoftwareUpdateSettings(updates, parent);
}

SoftwareUpdateReminder::SoftwareUpdateReminder(SoftwareUpdates& updates, QWidget& window)
    : QObject(&window), updates_(updates), window_(window) {
    watch_ = updates_.changed.connect([this] { refresh(); });
    refresh();
}

// The alert is a child of the window and not of the reminder, so it would stay open if the
// reminder went first. The QPointer is null when the window has already deleted it.
SoftwareUpdateReminder::~SoftwareUpdateReminder() {
    if (alert_) {
        alert_->disconnect(this);
        alert_->deleteLater();
    }
}

void SoftwareUpdateReminder::refresh() {
    if (!updates_.showsReminder()) {
        // Closed by the controller (the moment turned unsafe): no answer is taken from it.
        if (alert_) {
            auto* alert = alert_.data();
            // Clearing the pointer and cutting the connection come before close(), because closing
            // a dialog emits finished, and the handler below would take that for "Later" and
            // dismiss the reminder.
            alert_ = nullptr;
            alert->disconnect(this);
            alert->close();
            alert->deleteLater();
        }
        return;
    }
    // The signal can fire again while the alert is open. One alert is enough, and it keeps the
    // version it was opened with.
    if (alert_) return;
    const auto version = QString::fromStdString(updates_.availableVersion().value_or(std::string()));
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Rizi Divirur update available"),
                                  QStringLiteral("Rizi Divirur update available"), QMessageBox::NoButton, &window_);
    alert->setObjectName(QStringLiteral("softwareUpdateReminder"));
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(QStringLiteral("Version ") + version +
                              QStringLiteral(" is available. You can update now or later in Settings."));
    QPushButton* updateNow = alert->addButton(QStringLiteral("Update Now"), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    alert->setDefaultButton(updateNow);
    // open() does not wait for the answer, so it arrives here. alert_ is cleared before the
    // controller is called, so that a refresh() set off by that call finds no finished alert. The
    // alert is still emitting the signal, hence deleteLater() instead of a direct delete.
    connect(alert, &QDialog::finished, this, [this, alert, updateNow] {
        const bool update = alert->clickedButton() == updateNow;
        alert_ = nullptr;
        alert->deleteLater();
        if (update) {
            updates_.checkForUpdates();
        } else {
            updates_.dismissReminder();  // "Later", Escape or the window closed
        }
    });
    alert_ = alert;
    alert->open();
}

}  // namespace rizi::settings
