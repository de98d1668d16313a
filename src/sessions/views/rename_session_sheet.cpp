/*
 * Builds a small rename form once, in the constructor, and then shows and hides it over the host.
 * present() opens it, and cancel() or save() closes it; the presented_ flag makes calls that do
 * not fit the current state do nothing. An accepted name leaves through the saved signal, and
 * storing it is up to the receiver.
 */
#include "sessions/views/rename_session_sheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/system_font.hpp"

namespace rizi::sessions {
namespace {

// Spaces alone count as blank, but the trimming is only for this test: " Notes " is passed on with
// its spaces.
bool renameSheetNameIsBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

}  // namespace

RenameSessionSheet::RenameSessionSheet(QWidget& host) : QObject(&host), sheet_(new ui_kit::SheetOverlay(host)) {
    auto* panel = new QWidget();
    panel->setAccessibleName(QStringLiteral("Rename Session"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Rename Session"), panel);
    heading->setFont(ui_kit::systemFont(13.0, QFont::Bold));
    layout->addWidget(heading);
    field_ = new QLineEdit(panel);
    field_->setPlaceholderText(QStringLiteral("Name"));
    layout->addWidget(field_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), panel);
    save_ = new QPushButton(QStringLiteral("Save"), panel);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    ui_kit::setDefaultButton(*panel, save_);
    sheet_->setPanel(panel, QSize(300, 140));
    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString& text) { save_->setEnabled(!renameSheetNameIsBlank(text)); });
    connect(save_, &QAbstractButton::clicked, this, [this] { save(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    connect(sheet_, &ui_kit::SheetOverlay::escapePressed, this, [this] { cancel(); });
}

void RenameSessionSheet::present(const QString& title) {
    // A second call while the sheet is open must not overwrite what the user has typed.
    if (presented_) return;
    presented_ = true;
    field_->setText(title);
    // Set here as well because textChanged is not emitted when the text stays the same: an empty
    // title put into the still empty field would otherwise leave Save enabled.
    save_->setEnabled(!renameSheetNameIsBlank(title));
    sheet_->present(field_);
}

void RenameSessionSheet::cancel() {
    if (!presented_) return;
    presented_ = false;
    sheet_->dismiss();
}

void RenameSessionSheet::save() {
    // The blank test is repeated because save() can also be called directly, without the Save
    // button and its enabled state.
    if (!presented_ || renameSheetNameIsBlank(field_->text())) return;
    const QString name = field_->text();
    // The sheet is closed before the signal goes out, so a receiver finds it no longer presented
    // and may call present() again.
    presented_ = false;
    sheet_->dismiss();
    Q_EMIT saved(name);
}

}  // namespace rizi::sessions
