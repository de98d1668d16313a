/*
 * Builds the sheet's panel once in the constructor and routes its buttons, field edits and Escape
 * to save() and cancel(). Each showing runs from present() to one of those two, and presented_
 * gates all three, so a repeated or late call does nothing. The overlay does the showing and the
 * focus handling.
 */
#include "ui_kit/views/name_sheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/system_font.hpp"

namespace rizi::ui_kit {
namespace {

bool nameSheetNameIsBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

}  // namespace

NameSheet::NameSheet(QWidget& host, const NameSheetTexts& texts) : QObject(&host), sheet_(new SheetOverlay(host)) {
    auto* panel = new QWidget();
    panel->setAccessibleName(texts.title);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    auto* heading = new QLabel(texts.title, panel);
    heading->setFont(systemFont(13.0, QFont::Bold));
    layout->addWidget(heading);
    field_ = new QLineEdit(panel);
    field_->setPlaceholderText(texts.placeholder);
    field_->setAccessibleName(texts.placeholder);  // a placeholder alone names nothing for a screen reader
    layout->addWidget(field_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), panel);
    save_ = new QPushButton(texts.confirm, panel);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    setDefaultButton(*panel, save_);
    sheet_->setPanel(panel, QSize(300, 140));
    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString& text) { save_->setEnabled(!nameSheetNameIsBlank(text)); });
    connect(save_, &QAbstractButton::clicked, this, [this] { save(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    connect(sheet_, &SheetOverlay::escapePressed, this, [this] { cancel(); });
}

NameSheet::~NameSheet() {
    // The host owns the overlay and may have deleted it already; the QPointer is then null and the
    // delete does nothing.
    delete sheet_.data();
}

void NameSheet::present(const QString& title) {
    if (presented_) return;
    presented_ = true;
    field_->setText(title);
    // setText emits textChanged only when the text changes, so presenting an empty title in an
    // already empty field would otherwise leave the button enabled.
    save_->setEnabled(!nameSheetNameIsBlank(title));
    sheet_->present(field_);
}

void NameSheet::cancel() {
    if (!presented_) return;
    presented_ = false;
    sheet_->dismiss();
}

void NameSheet::save() {
    // Callers can reach save() without the button, so the blank test is repeated here.
    if (!presented_ || nameSheetNameIsBlank(field_->text())) return;
    const QString name = field_->text();
    presented_ = false;
    sheet_->dismiss();
    // Emitted last, with the sheet already closed, so a handler may present it again. The name
    // goes out untrimmed: " Ann " keeps its spaces.
    Q_EMIT saved(name);
}

}  // namespace rizi::ui_kit
