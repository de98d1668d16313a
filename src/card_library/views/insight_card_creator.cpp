/*
 * Runs the sheet in which a new card is given a label, a colour and a prompt. The widgets are
 * built once, and each presentation resets them around a fresh template. Every text change
 * rebuilds the draft from that template and the fields, and its validation message decides what
 * the sheet says and whether the card can be added. Confirming closes the sheet and emits the
 * draft with the chosen tint; cancelling closes it and emits nothing.
 */
#include "card_library/views/insight_card_creator.hpp"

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

#include "base/unicode.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::card_library {

// A choice without a colour gets a grey ring instead of a filled dot, so it stays visible in the
// list.
QIcon cardTintIcon(const std::optional<ui_kit::Rgba>& color) {
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    if (color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui_kit::toQColor(*color));
    } else {
        painter.setPen(QPen(QColor(128, 128, 128), 1));
        painter.setBrush(Qt::NoBrush);
    }
    // The circle spans 1.5 to 10.5, and the ring's pen adds half a pixel on each side, reaching 1
    // to 11, so nothing is cut off at the edge of the 12-pixel square.
    painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return QIcon(dot);
}

InsightCardCreator::InsightCardCreator(QWidget& host, std::vector<CardTintChoice> tints, std::string defaultTint)
    : QObject(&host),
      sheet_(new ui_kit::SheetOverlay(host)),
      tints_(std::move(tints)),
      defaultTint_(std::move(defaultTint)) {
    auto* panel = new QWidget();
    panel->setAccessibleName(QStringLiteral("Create Card"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Create Card"), panel);
    heading->setFont(ui_kit::systemFont(13.0, QFont::Bold));
    layout->addWidget(heading);
    auto* form = new QFormLayout();
    label_ = new QLineEdit(panel);
    label_->setAccessibleName(QStringLiteral("Label"));
    form->addRow(QStringLiteral("Label"), label_);
    tint_ = new QComboBox(panel);
    tint_->setAccessibleName(QStringLiteral("Color"));
    // Items are added in the order of tints_, which lets present and confirm use the same index
    // for both.
    for (const auto& choice : tints_) tint_->addItem(cardTintIcon(choice.color), choice.name);
    form->addRow(QStringLiteral("Color"), tint_);
    prompt_ = new QPlainTextEdit(panel);
    prompt_->setAccessibleName(QStringLiteral("Prompt"));
    form->addRow(QStringLiteral("Prompt"), prompt_);
    layout->addLayout(form);
    message_ = new QLabel(panel);
    message_->setWordWrap(true);
    layout->addWidget(message_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), panel);
    confirm_ = new QPushButton(QStringLiteral("Add Card"), panel);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    layout->addLayout(buttons);
    ui_kit::setDefaultButton(*panel, confirm_);
    sheet_->setPanel(panel, QSize(420, 360));
    connect(label_, &QLineEdit::textChanged, this, [this] { revalidate(); });
    connect(prompt_, &QPlainTextEdit::textChanged, this, [this] { revalidate(); });
    connect(confirm_, &QAbstractButton::clicked, this, [this] { confirm(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    connect(sheet_, &ui_kit::SheetOverlay::escapePressed, this, [this] { cancel(); });
    connect(sheet_, &ui_kit::SheetOverlay::backdropClicked, this, [this] { cancel(); });
}

// The sheet was created over the host, so it is deleted here rather than left on the host when the
// creator goes first.
InsightCardCreator::~InsightCardCreator() {
    delete sheet_.data();
}

void InsightCardCreator::present() {
    // A second call while the sheet is open is ignored, which keeps what has been typed so far.
    if (presented_) return;
    presented_ = true;
    // Set before the fields, since filling them can fire textChanged, and revalidate then builds
    // its draft from this template.
    base_ = model::InsightTemplate::makeNew();
    label_->setText(QString::fromStdString(base_.title));
    prompt_->setPlainText(QString());
    int selected = 0;
    // Without a match the first tint is selected; if several match, the last one wins.
    for (std::size_t index = 0; index < tints_.size(); ++index) {
        if (tints_[index].rawValue == defaultTint_) selected = static_cast<int>(index);
    }
    tint_->setCurrentIndex(selected);
    // Needed because a field set to the text it already holds may send no signal, which would
    // leave the message and button unrefreshed.
    revalidate();
    sheet_->present(label_);
}

void InsightCardCreator::cancel() {
    if (!presented_) return;
    presented_ = false;
    sheet_->dismiss();
}

// The copy of base_ keeps one identifier for the whole presentation. The title is trimmed, so "
// Plan " becomes "Plan", while the prompt is kept as typed.
model::InsightTemplate InsightCardCreator::draft() const {
    auto result = base_;
    result.title = unicode::trimmingWhitespaceAndNewlines(label_->text().toStdString());
    result.prompt = prompt_->toPlainText().toStdString();
    return result;
}

void InsightCardCreator::confirm() {
    if (!presented_) return;
    const auto made = draft();
    if (made.validationMessage()) return;
    const int index = tint_->currentIndex();
    // An empty combo box reports index -1, and the default tint is used then.
    const std::string tint =
        index >= 0 && static_cast<std::size_t>(index) < tints_.size() ? tints_[index].rawValue : defaultTint_;
    // Cleared before dismissing, so a cancel or second confirm arriving from here on returns at
    // once and the card is emitted a single time.
    presented_ = false;
    sheet_->dismiss();
    Q_EMIT created(made, tint);
}

void InsightCardCreator::revalidate() {
    const auto message = draft().validationMessage();
    message_->setText(message ? QString::fromStdString(*message) : QString());
    confirm_->setEnabled(!message);
}

}  // namespace rizi::card_library
