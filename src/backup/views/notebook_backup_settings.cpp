/*
 * Shows the coordinator's backup state in plain labels above and below one button. The constructor
 * builds the widgets once; after that the coordinator's signal or the timer calls refresh(), which
 * reads the whole state again. The coordinator is held by reference and must outlive the widget.
 */
#include "backup/views/notebook_backup_settings.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rizi::backup {
namespace {

constexpr int kRowSpacing = 12;
constexpr int kSettingsTickMilliseconds = 1000;

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Error messages pass through this label too, and plain text keeps any markup in them from
    // being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    auto font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

}  // namespace

NotebookBackupSettings::NotebookBackupSettings(NotebookBackupCoordinator& backup, std::function<Date()> now,
                                               QWidget* parent)
    : QWidget(parent), backup_(backup), now_(std::move(now)) {
    setObjectName(QStringLiteral("notebookBackupSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("backupSettingsStatus"));
    status_->setTextFormat(Qt::PlainText);
    column->addWidget(status_);
    column->addWidget(caption(QStringLiteral("Only encrypted notebook data is stored on our servers. Recovery requires "
                                             "your saved words. Only the latest backup is retained; synced deletions "
                                             "cannot be undone."),
                              this));
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("backupSettingsButton"));
    column->addWidget(button_, 0, Qt::AlignLeft);
    error_ = caption(QString(), this);
    error_->setObjectName(QStringLiteral("backupSettingsError"));
    column->addWidget(error_);

    // Never disabled: the setup opens whatever the backup is doing.
    connect(button_, &QPushButton::clicked, this, [this] { backup_.setShowsSetup(true); });
    changed_ = backup_.changed.connect([this] { refresh(); });
    tick_.setInterval(kSettingsTickMilliseconds);
    connect(&tick_, &QTimer::timeout, this, [this] { refresh(); });
    tick_.start();
    // Fills in the labels at once; until here the status line and the button have no text.
    refresh();
}

void NotebookBackupSettings::refresh() {
    status_->setText(QStringLiteral("\u2601 ") + QString::fromStdString(backup_.statusText(now_())));
    // The accessible name leaves out the cloud symbol, so a screen reader starts with the words.
    status_->setAccessibleName(QString::fromStdString(backup_.statusText(now_())));
    // The button opens the same setup in both cases; only its label follows needsSetup().
    button_->setText(backup_.needsSetup() ? QStringLiteral("Set up recovery")
                                          : QStringLiteral("Replace recovery words"));
    // Hidden without an error, so the empty line takes no room in the layout.
    error_->setVisible(backup_.error().has_value());
    error_->setText(QString::fromStdString(backup_.error().value_or("")));
}

}  // namespace rizi::backup
