#include "card_library/views/session_component_editor.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "base/unicode.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/system_font.hpp"

namespace rizi::card_library {
namespace {

QIcon componentEditorSwatch(const QColor& color) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0, 0, 0, 60));
    painter.setBrush(color.isValid() ? color : QColor(Qt::transparent));
    painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    return QIcon(pixmap);
}

}  // namespace

SessionComponentEditor::SessionComponentEditor(QWidget& host, model::InsightTemplate edited,
                                               std::vector<ComponentColorChoice> colors, std::size_t color,
                                               bool regenerates, SaveAction onSave)
    : QObject(&host), sheet_(new ui_kit::SheetOverlay(host)), template_(std::move(edited)), onSave_(std::move(onSave)) {
    auto* panel = new QWidget();
    panel->setAccessibleName(QStringLiteral("Edit Component"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Edit Component"), panel);
    heading->setFont(ui_kit::systemFont(13.0, QFont::Bold));
    layout->addWidget(heading);
    auto* form = new QFormLayout();
    label_ = new QLineEdit(QString::fromStdString(template_.title), panel);
    label_->setAccessibleName(QStringLiteral("Label"));
    form->addRow(QStringLiteral("Label"), label_);
    color_ = new QComboBox(panel);
    color_->setAccessibleName(QStringLiteral("Color"));
    for (const auto& choice : colors) color_->addItem(componentEditorSwatch(choice.swatch), choice.name);
    if (color < colors.size()) color_->setCurrentIndex(static_cast<int>(color));
    form->addRow(QStringLiteral("Color"), color_);
    prompt_ = new QPlainTextEdit(QString::fromStdString(template_.prompt), panel);
    prompt_->setAccessibleName(QStringLiteral("Prompt"));
    form->addRow(QStringLiteral("Prompt"), prompt_);
    layout->addLayout(form, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), panel);
    save_ =
        new QPushButton(regenerates ? QStringLiteral("Save Template and Regenerate") : QStringLiteral("Save"), panel);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    ui_kit::setDefaultButton(*panel, save_);
    sheet_->setPanel(panel, QSize(440, 360));
    connect(label_, &QLineEdit::textChanged, this, [this] { validate(); });
    connect(prompt_, &QPlainTextEdit::textChanged, this, [this] { validate(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { save(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    connect(sheet_, &ui_kit::SheetOverlay::escapePressed, this, [this] { cancel(); });
    connect(sheet_, &ui_kit::SheetOverlay::backdropClicked, this, [this] { cancel(); });
    validate();
}

SessionComponentEditor::~SessionComponentEditor() {
    delete sheet_.data();
}

model::InsightTemplate SessionComponentEditor::editedTemplate() const {
    auto edited = template_;
    edited.title = label_->text().toStdString();
    edited.prompt = prompt_->toPlainText().toStdString();
    return edited;
}

void SessionComponentEditor::validate() {
    save_->setEnabled(!editedTemplate().validationMessage().has_value());
}

void SessionComponentEditor::present() {
    if (presented_) return;
    presented_ = true;
    sheet_->present(label_);
}

void SessionComponentEditor::cancel() {
    if (!presented_) return;
    presented_ = false;
    sheet_->dismiss();
    Q_EMIT closed();
}

void SessionComponentEditor::save() {
    auto edited = editedTemplate();
    if (!presented_ || edited.validationMessage()) return;
    edited.title = unicode::trimmingWhitespaceAndNewlines(edited.title);
    const auto color = color_->currentIndex() < 0 ? std::size_t{0} : static_cast<std::size_t>(color_->currentIndex());
    presented_ = false;
    sheet_->dismiss();
    if (onSave_) onSave_(edited, color);
    Q_EMIT closed();
}

}  // namespace rizi::card_library
