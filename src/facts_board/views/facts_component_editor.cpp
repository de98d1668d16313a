/*
 * Runs the sheet in which the facts prompt is edited: a still preview, the prompt field, a
 * validation line, a failure line, Cancel and Save. Each edit leads to updateControls, which has
 * the trimmed text validated and decides whether Save can be pressed. Saving starts commitSave,
 * which runs the owner's save as a task of its own, waits for it, and then closes the sheet or
 * shows the failure line. The sheet may be closed, or the editor destroyed, during that wait, so
 * the code after it checks first.
 */
#include "facts_board/views/facts_component_editor.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "base/unicode.hpp"
#include "facts_board/views/fact_action_buttons.hpp"
#include "ui_kit/views/client_detail_room_values.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::facts_board {
namespace {

using ComponentStyle = FactsComponentEditorStyle;

// A still picture of facts on a client's card: "Facts" over two rows of two sample chips, each
// an emoji beside a bar standing for its text. One element for assistive technologies.
class FactsPreviewCard final : public QWidget {
public:
    explicit FactsPreviewCard(QWidget* parent) : QWidget(parent) {
        setAccessibleName(QStringLiteral("Facts preview"));
        // The preview shows the card as it looks in the client's room.
        ui_kit::setHasClientDetailPlant(*this, true);
        // 2 * 16 + 18 + 2 * (16 + 20) = 122, the exact height that paintEvent fills; a change to
        // the rows there has to be made here too.
        setFixedSize(ComponentStyle::kPreviewWidth, 2 * kPadding + kHeadline + 2 * (kSpacing + kRow));
    }
    void setColorScheme(ui_kit::ColorScheme scheme) {
        scheme_ = scheme;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect());
        ui_kit::paintContentSurface(painter, bounds, kRadius, scheme_,
                                    {.hasPlant = ui_kit::hasClientDetailPlant(*this),
                                     .reduceTransparency = ui_kit::roomReducesTransparency(*this)});
        const auto secondary = ui_kit::secondaryForeground(scheme_);
        QPainterPath outline;
        outline.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        painter.setPen(QPen(ui_kit::toQColor(secondary.withOpacity(0.16)), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);

        painter.setPen(ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
        painter.setFont(ui_kit::systemFont(13, QFont::DemiBold));
        painter.drawText(QRectF(kPadding, kPadding, width() - 2 * kPadding, kHeadline),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Facts"));
        const struct {
            const char* emoji;
            double bar;
        } rows[2][2] = {{{"🌿", 58}, {"📚", 44}}, {{"🐕", 42}, {"🎨", 64}}};
        const QFont emojiFont = ui_kit::systemFont(13);
        const double emojiWidth = 18;
        // The first row starts at 16 + 18 + 16 = 50 and the second at 86. It ends at 106, which
        // leaves the bottom padding of 16.
        double top = kPadding + kHeadline + kSpacing;
        for (const auto& row : rows) {
            double left = kPadding;
            for (const auto& chip : row) {
                painter.setFont(emojiFont);
                painter.setPen(ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
                painter.drawText(QRectF(left, top, emojiWidth, kRow), Qt::AlignCenter, QString::fromUtf8(chip.emoji));
                // The first bar starts at 16 + 18 + 8 = 42. Being 58 long with a gap of 18 after
                // it, it puts the next emoji at 118.
                left += emojiWidth + 8;
                // Bars have no outline. The pen is therefore set again for each emoji, which would
                // otherwise not be drawn.
                painter.setPen(Qt::NoPen);
                painter.setBrush(ui_kit::toQColor(secondary.withOpacity(0.18)));
                // A bar 5 high sits 7.5 below the top of a row of 20, and a radius of 2.5 makes
                // its ends round.
                painter.drawRoundedRect(QRectF(left, top + (kRow - 5) / 2, chip.bar, 5), 2.5, 2.5);
                left += chip.bar + 18;
            }
            top += kRow + kSpacing;
        }
    }

private:
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 16;
    static constexpr int kHeadline = 18;
    static constexpr int kRow = 20;
    static constexpr double kRadius = 16;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

// The prompt's box: a soft fill and a hairline, rounded.
class PromptField final : public QPlainTextEdit {
public:
    explicit PromptField(QWidget* parent) : QPlainTextEdit(parent) {
        setFrameShape(QFrame::NoFrame);
        // Otherwise the viewport would fill its whole rectangle, and the corners outside the
        // rounded box would not show the sheet.
        viewport()->setAutoFillBackground(false);
        document()->setDocumentMargin(10);
    }
    void setColorScheme(ui_kit::ColorScheme scheme) {
        scheme_ = scheme;
        // The box is painted on the viewport, which updating the outer widget alone does not
        // repaint.
        viewport()->update();
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The block ends this painter before the base class opens its own on the same
            // viewport, as a widget can have only one active painter. Drawing first also keeps the
            // box under the text.
            QPainter painter(viewport());
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF box = QRectF(viewport()->rect());
            const auto secondary = ui_kit::secondaryForeground(scheme_);
            QPainterPath shape;
            shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            painter.fillPath(shape, ui_kit::toQColor(secondary.withOpacity(0.1)));
            painter.setPen(QPen(ui_kit::toQColor(secondary.withOpacity(0.18)), 1));
            painter.drawPath(shape);
        }
        QPlainTextEdit::paintEvent(event);
    }

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

void setTextColor(QLabel& label, const ui_kit::Rgba& color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, ui_kit::toQColor(color));
    label.setPalette(palette);
}

QLabel* makeLine(const QString& text, double size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ui_kit::systemFont(size));
    return label;
}

}  // namespace

// Builds the whole sheet but does not show it; present does that. The host is the QObject parent,
// so destroying the host destroys the editor.
FactsComponentEditor::FactsComponentEditor(QWidget& host, ui_kit::AnimationClock& clock, std::string prompt,
                                           bool isDefault, Validate validate, Save save, std::function<void()> closed)
    : QObject(&host),
      clock_(clock),
      validate_(std::move(validate)),
      saveAction_(std::move(save)),
      closed_(std::move(closed)),
      sheet_(new ui_kit::SheetOverlay(host)),
      panel_(new QWidget()) {
    panel_->setObjectName(QStringLiteral("factsComponentEditor"));
    panel_->setAccessibleName(QStringLiteral("Edit Component"));
    panel_->setFixedWidth(ComponentStyle::kWidth);
    auto* body = new QVBoxLayout(panel_);
    body->setContentsMargins(ComponentStyle::kPadding, ComponentStyle::kPadding, ComponentStyle::kPadding,
                             ComponentStyle::kPadding);
    body->setSpacing(ComponentStyle::kSpacing);

    auto* title = new QLabel(QStringLiteral("Edit Component"), panel_);
    title->setFont(ui_kit::systemFont(ComponentStyle::kTitleSize, QFont::DemiBold));
    body->addWidget(title);
    body->addWidget(new FactsPreviewCard(panel_), 0, Qt::AlignHCenter);
    // The wording is chosen once, from `isDefault`, and does not change while the editor lives.
    scope_ = makeLine(QString::fromUtf8(isDefault ? kFactsPromptForAccount : kFactsPromptForClient), 12, panel_);
    body->addWidget(scope_);

    auto* field = new QVBoxLayout();
    field->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Prompt"), panel_);
    heading->setFont(ui_kit::systemFont(11, QFont::Medium));
    field->addWidget(heading);
    auto* promptField = new PromptField(panel_);
    prompt_ = promptField;
    prompt_->setObjectName(QStringLiteral("factsPrompt"));
    prompt_->setAccessibleName(QStringLiteral("Facts prompt"));
    prompt_->setFont(ui_kit::systemFont(13));
    prompt_->setFixedHeight(ComponentStyle::kPromptHeight);
    // Tab moves on to the buttons instead of typing a tab into the prompt.
    prompt_->setTabChangesFocus(true);
    // Filled in before textChanged is connected: updateControls uses the message lines and the
    // Save button, which do not exist yet at this point.
    prompt_->setPlainText(QString::fromStdString(prompt));
    field->addWidget(prompt_);
    body->addLayout(field);

    // The model's or the clinician's words are shown as plain text.
    validation_ = makeLine({}, 10, panel_);
    failure_ = makeLine(QString::fromLatin1(kFactsPromptNotSaved), 10, panel_);
    failure_->hide();
    body->addWidget(validation_);
    body->addWidget(failure_);

    auto* buttons = new QHBoxLayout();
    cancel_ = new QPushButton(QStringLiteral("Cancel"), panel_);
    save_ = new QPushButton(QStringLiteral("Save"), panel_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    body->addLayout(buttons);
    ui_kit::setDefaultButton(*panel_, save_);

    connect(prompt_, &QPlainTextEdit::textChanged, this, [this] { updateControls(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { saveTapped(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    connect(sheet_, &ui_kit::SheetOverlay::escapePressed, this, [this] { cancel(); });
    setColorScheme(scheme_);
    // Run by hand because the initial text raised no connected signal. A starting prompt that
    // breaks the rules thus shows its message and disables Save from the outset.
    updateControls();
    // Measured last, when all rows are in place and updateControls has shown or hidden the message
    // lines, since these affect the height.
    sheet_->setPanel(panel_, QSize(ComponentStyle::kWidth, panel_->sizeHint().height()));
}

FactsComponentEditor::~FactsComponentEditor() {
    // Comes first, so that a commitSave still waiting finds the editor gone and touches none of
    // its members.
    lifetime_.end();
    delete sheet_.data();
}

void FactsComponentEditor::present() {
    if (presented_) return;
    presented_ = true;
    sheet_->present(prompt_);
}

void FactsComponentEditor::close() {
    if (!presented_) return;
    // Cleared before dismissing and calling back, so a nested close stops at the check above and
    // closed_ runs once for each time the sheet was presented.
    presented_ = false;
    sheet_->dismiss();
    if (closed_) closed_();
}

// A save under way still completes in the host.
void FactsComponentEditor::cancel() {
    close();
}

// No value means that the text may be saved; without a validator any text may.
std::optional<std::string> FactsComponentEditor::validationMessage() const {
    if (!validate_) return std::nullopt;
    // The rules apply to what would be stored: the text without its outer blank space.
    return validate_(unicode::trimmingWhitespaceAndNewlines(prompt_->toPlainText().toStdString()));
}

void FactsComponentEditor::updateControls() {
    const auto message = validationMessage();
    validation_->setText(message ? QString::fromStdString(*message) : QString());
    validation_->setVisible(message.has_value());
    failure_->setVisible(saveFailed_);
    // Save needs a text without a validation message and no save under way.
    save_->setEnabled(!isSaving() && !message);
}

void FactsComponentEditor::saveTapped() {
    // Checks the state again instead of relying on the disabled button, so a click that still
    // arrives starts no second save.
    if (!presented_ || isSaving() || validationMessage()) return;
    // Taken as a copy at the click: the field stays editable during the save, and later edits do
    // not change what is stored.
    const std::string trimmed = unicode::trimmingWhitespaceAndNewlines(prompt_->toPlainText().toStdString());
    saving_ = spawn(clock_.executor(), commitSave(trimmed, lifetime_.watch()));
    // Follows the assignment to saving_, so that the controls reflect the save now under way.
    updateControls();
}

// Both parameters are taken by value because the coroutine goes on after saveTapped has returned,
// and perhaps after the editor is gone.
Task<void> FactsComponentEditor::commitSave(std::string trimmed, LifetimeWatch alive) {
    // The host's store runs to its end even when the sheet is closed meanwhile.
    auto storing = spawn(clock_.executor(), saveAction_(std::move(trimmed)));
    co_await untilEnded(storing);
    // A task that ended without a value counts as a failed save; hasValue is tested first, so
    // value is read only when there is one.
    const bool saved = storing.hasValue() && storing.value();
    // Until this check only locals may be used after the wait, as the editor can have been
    // destroyed meanwhile.
    if (!alive()) co_return;
    // Reset before updateControls, so that after a failure Save can be pressed again.
    saving_ = {};
    if (saved) {
        // Does nothing if the sheet was cancelled during the save, so closed_ is not called a
        // second time.
        close();
        co_return;
    }
    // The sheet stays open with the text untouched, ready for another try.
    saveFailed_ = true;
    updateControls();
}

void FactsComponentEditor::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    sheet_->setColorScheme(scheme);
    setTextColor(*scope_, ui_kit::secondaryForeground(scheme));
    setTextColor(*validation_, ui_kit::secondaryForeground(scheme));
    // The kit's red reads at under 4.5:1 on the light sheet; a darker red there.
    setTextColor(*failure_, scheme == ui_kit::ColorScheme::dark
                                ? factKindTint(model::ClientFactSuggestion::Kind::remove, scheme)
                                : ui_kit::Rgba::fromBytes(199, 53, 66));
    // The preview card has no meta-object of its own, so it is told apart by its C++ type.
    for (auto* widget : panel_->findChildren<QWidget*>()) {
        if (auto* preview = dynamic_cast<FactsPreviewCard*>(widget)) preview->setColorScheme(scheme);
    }
    // prompt_ is set only in the constructor, to a PromptField, so the cast holds.
    static_cast<PromptField*>(prompt_)->setColorScheme(scheme);
}

}  // namespace rizi::facts_board
