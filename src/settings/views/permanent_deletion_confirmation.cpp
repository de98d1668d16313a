/*
 * Shows a modal sheet whose delete button works only while the typed phrase matches and the
 * owner's check agrees. Each change of the text runs refresh(), which sets the button from
 * isConfirmed(); a click goes to confirm(), which asks again before calling the owner's callback.
 * The typed text is cleared on confirming and on hiding, so each deletion needs the phrase typed
 * anew.
 */
#include "settings/views/permanent_deletion_confirmation.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace rizi::settings {
namespace {

constexpr int kWidth = 520;
constexpr int kPadding = 28;
constexpr int kSpacing = 20;
// Red that keeps 4.5:1 on the sheet's light and dark faces alike.
constexpr const char* kWarningStyle = "color: #c62828;";

}  // namespace

PermanentDeletionConfirmation::PermanentDeletionConfirmation(std::string requiredPhrase,
                                                             std::function<bool()> canDelete,
                                                             std::function<void()> onDelete, QWidget* parent)
    : QDialog(parent),
      requiredPhrase_(std::move(requiredPhrase)),
      canDelete_(std::move(canDelete)),
      onDelete_(std::move(onDelete)) {
    setObjectName(QStringLiteral("permanentDeletionConfirmation"));
    setWindowTitle(QString::fromUtf8(kTitle));
    setModal(true);
    setFixedWidth(kWidth);
    // Widgets are children of the dialog and are deleted with it; the nested layouts get their
    // owner when they are added to the column.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);

    auto* title = new QLabel(QStringLiteral("\u26A0 ") + QString::fromUtf8(kTitle), this);
    auto titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 5);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet(QString::fromLatin1(kWarningStyle));
    column->addWidget(title);
    auto* warning = new QLabel(QString::fromUtf8(kWarning), this);
    warning->setWordWrap(true);
    column->addWidget(warning);
    auto* retained = new QLabel(QString::fromUtf8(kRetained), this);
    retained->setWordWrap(true);
    retained->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(retained);

    auto* entry = new QVBoxLayout;
    entry->setSpacing(8);
    entry->addWidget(new QLabel(QStringLiteral("To confirm, type:"), this));
    auto* phrase = new QLabel(QString::fromStdString(requiredPhrase_), this);
    auto mono = phrase->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setBold(true);
    phrase->setFont(mono);
    // Lets the phrase be selected for copying, but not edited.
    phrase->setTextInteractionFlags(Qt::TextSelectableByMouse);
    entry->addWidget(phrase);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QString::fromUtf8(kPlaceholder));
    field_->setAccessibleName(QStringLiteral("Type ") + QString::fromStdString(requiredPhrase_) +
                              QStringLiteral(" to confirm permanent deletion"));
    // A phrase is typed, never completed or corrected.
    field_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    entry->addWidget(field_);
    column->addLayout(entry);

    auto* row = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    delete_ = new QPushButton(QString::fromUtf8(kTitle), this);
    delete_->setObjectName(QStringLiteral("deleteWithoutRecoveryButton"));
    delete_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: #b71c1c; border-radius: 6px; "
                       "padding: 6px 14px; } QPushButton:disabled { color: #f5f5f5; "
                       "background: #9e6b6b; } QPushButton:focus { border: 2px solid #1565c0; }"));
    // Return never deletes: no button of the sheet is a default one.
    for (auto* button : {cancel_, delete_}) {
        // A push button inside a QDialog starts out auto-default, so without this Return in the
        // field could press one.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    row->addWidget(cancel_);
    row->addStretch(1);
    row->addWidget(delete_);
    column->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(delete_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Sets the button's first state, since no text change has happened yet. It needs both the
    // field and the button to exist.
    refresh();
}

// The match is exact: case and surrounding spaces count. The owner's check runs only once the
// phrase matches, and with no check given nothing can be confirmed.
bool PermanentDeletionConfirmation::isConfirmed() const {
    return field_->text().toStdString() == requiredPhrase_ && canDelete_ && canDelete_();
}

void PermanentDeletionConfirmation::refresh() {
    delete_->setEnabled(isConfirmed());
}

// The owner's answer may have changed since the last keystroke enabled the button, so it is asked
// again at the click. Clearing the field comes before the callback: it triggers refresh(), which
// disables the button for a non-empty phrase, so a second click during the callback does not
// delete twice. The sheet does not close itself here.
void PermanentDeletionConfirmation::confirm() {
    if (!isConfirmed()) return;
    field_->clear();
    if (onDelete_) onDelete_();
}

// Puts the cursor in the field at each showing, so the phrase can be typed at once and the focus
// does not start on a button.
void PermanentDeletionConfirmation::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    field_->setFocus(Qt::OtherFocusReason);
}

// Runs for Cancel as well, since rejecting a dialog hides it. Without the clearing, a sheet shown
// again would still hold the phrase and could offer the deletion at once.
void PermanentDeletionConfirmation::hideEvent(QHideEvent* event) {
    field_->clear();
    QDialog::hideEvent(event);
}

}  // namespace rizi::settings
