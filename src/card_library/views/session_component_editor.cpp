/*
 * Builds two sheets for editing a template on one shared base. The base makes the panel and its
 * heading; a subclass constructor adds its fields to the body and calls finishLayout last, which
 * adds the rule text and the buttons, sizes the panel and validates for the first time. After that
 * each text change validates again, showing the broken rule and switching Save on or off. Saving
 * dismisses the sheet, lets the subclass hand its values to the callback and then reports closed;
 * cancelling skips the callback.
 */
#include "card_library/views/session_component_editor.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "base/unicode.hpp"
#include "card_library/views/insight_picker_tile.hpp"
#include "card_library/views/session_component_placeholder.hpp"
#include "ui_kit/session_header_tint_color.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::card_library {
namespace {

using Style = TemplateEditorStyle;

// Works on a copy and sets the alpha outright, so any transparency the colour had is replaced, not
// multiplied.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    title->setFont(ui_kit::systemFont(Style::kSectionTitleSize, QFont::Medium));
    return title;
}

// A plain-text editor on a rounded field of its own: a frameless editor inset by `padding` in a
// rounded rectangle that the field paints.
class RoundedTextField final : public QWidget {
public:
    RoundedTextField(int padding, double radius, double fillOpacity, double edgeOpacity, QWidget* parent)
        : QWidget(parent), radius_(radius), fillOpacity_(fillOpacity), edgeOpacity_(edgeOpacity) {
        editor = new QPlainTextEdit(this);
        editor->setFrameShape(QFrame::NoFrame);
        // The viewport, the editor and the palette's base all have to stay unpainted, or a square
        // background would cover the rounded field drawn beneath.
        editor->viewport()->setAutoFillBackground(false);
        editor->setAutoFillBackground(false);
        // Tab moves on to the next control instead of typing a tab, so the keyboard can leave the
        // editor and reach the buttons.
        editor->setTabChangesFocus(true);
        QPalette clearBase = editor->palette();
        clearBase.setColor(QPalette::Base, Qt::transparent);
        editor->setPalette(clearBase);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->addWidget(editor);
    }

    QPlainTextEdit* editor = nullptr;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        QPainterPath edge;
        edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        // A negative fill opacity picks the palette's base colour; zero or more tints the field
        // with the text colour at that opacity. The edge uses the text colour in both cases.
        painter.fillPath(edge, fillOpacity_ < 0 ? palette().color(QPalette::Base) : withOpacity(ink, fillOpacity_));
        painter.strokePath(edge, QPen(withOpacity(ink, edgeOpacity_), 1));
    }

private:
    double radius_;
    double fillOpacity_;  // below 0: the platform's text background
    double edgeOpacity_;
};

// The tile as the card will look on a board: the label field on the header band in the chosen
// tint, grey bars for the content below.
class ComponentPreview final : public QWidget {
public:
    explicit ComponentPreview(QWidget* parent) : QWidget(parent) {
        using Tile = InsightPickerTileStyle;
        // The height is the header, the placeholder and one inset above and below it. paintEvent
        // takes the same measures off again, so the placeholder gets exactly its own height.
        setFixedSize(Style::kPreviewWidth, static_cast<int>(Tile::kHeaderHeight + 2 * Tile::kContentInset +
                                                            ComponentPlaceholderStyle::kHeight));
        label = new QLineEdit(this);
        label->setFrame(false);
        label->setPlaceholderText(QStringLiteral("Label"));
        label->setAccessibleName(QStringLiteral("Component label"));
        label->setFont(ui_kit::systemFont(Style::kLabelSize, QFont::DemiBold));
        label->setAttribute(Qt::WA_MacShowFocusRect, false);
        QPalette clearBase = label->palette();
        clearBase.setColor(QPalette::Base, Qt::transparent);
        label->setPalette(clearBase);
        // The field is placed by hand, as there is no layout. It reads width(), so the fixed size
        // has to be set first.
        label->setGeometry(Style::kLabelInset, 0, width() - 2 * Style::kLabelInset,
                           static_cast<int>(Tile::kHeaderHeight));
    }

    void setTint(model::SessionHeaderTint shown) {
        tint = shown;
        update();
    }
    // An unchanged value returns early and costs no repaint.
    void setSolid(bool reduce) {
        if (solid == reduce) return;
        solid = reduce;
        update();
    }

    QLineEdit* label = nullptr;
    model::SessionHeaderTint tint = model::SessionHeaderTint::purple;
    bool solid = false;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        using Tile = InsightPickerTileStyle;
        QPainter painter(this);
        const QColor ink = palette().color(QPalette::WindowText);
        const QRectF bounds(rect());
        // The sheet follows the window's appearance through its palette.
        const auto scheme = palette().color(QPalette::Window).lightness() < 128 ? ui_kit::ColorScheme::dark
                                                                                : ui_kit::ColorScheme::light;
        // The surface goes down first and the placeholder bars over its content area. The label
        // field is a child widget, so it paints after both and lies on the header band. A window
        // lightness of 127 counts as dark, 128 as light.
        paintInsightTileSurface(painter, bounds, tint, scheme, ink, Style::kPreviewEdgeOpacity, solid);
        paintSessionComponentPlaceholder(painter,
                                         bounds.adjusted(Tile::kContentInset, Tile::kHeaderHeight + Tile::kContentInset,
                                                         -Tile::kContentInset, -Tile::kContentInset),
                                         ink);
    }
};

// One tint as a round swatch; the chosen one carries a checkmark, black where the tint is light.
class TintSwatch final : public QAbstractButton {
public:
    TintSwatch(model::SessionHeaderTint tint, QWidget* parent) : QAbstractButton(parent), tint_(tint) {
        const auto name = QString::fromStdString(model::sessionHeaderTintTitle(tint));
        setAccessibleName(name);
        setToolTip(name);
        setCheckable(true);
        setFixedSize(Style::kSwatchSize, Style::kSwatchSize);
        setCursor(Qt::PointingHandCursor);
    }

    // White is used for the tick on every tint but these two, so a new pale tint has to be added
    // here to get a black one.
    [[nodiscard]] static bool takesBlackCheckmark(model::SessionHeaderTint tint) {
        return tint == model::SessionHeaderTint::clear || tint == model::SessionHeaderTint::yellow;
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const auto colour = ui_kit::sessionHeaderTintColor(tint_);
        painter.setPen(QPen(withOpacity(palette().color(QPalette::WindowText), Style::kSwatchEdgeOpacity), 1));
        // The tint's colour is optional; a tint without one shows the window colour inside its
        // outline.
        painter.setBrush(colour ? ui_kit::toQColor(*colour) : palette().color(QPalette::Window));
        painter.drawEllipse(circle);
        if (!isChecked()) return;
        // A checkmark about the font size's height, centred.
        const double size = Style::kCheckmarkSize;
        const QPointF centre = circle.center();
        QPainterPath tick;
        // Offsets are from the centre with y growing downwards. For a size of 10 the stroke runs
        // from (-4.5, 0) down to (-1.2, 3.3) and up to (4.5, -3.6).
        tick.moveTo(centre + QPointF(-size * 0.45, 0));
        tick.lineTo(centre + QPointF(-size * 0.12, size * 0.33));
        tick.lineTo(centre + QPointF(size * 0.45, -size * 0.36));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(takesBlackCheckmark(tint_) ? QColor(Qt::black) : QColor(Qt::white), 2, Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    }

private:
    model::SessionHeaderTint tint_;
};

}  // namespace

// Leaves the sheet unfinished: the rule label and both buttons do not exist until finishLayout.
// Escape and backdrop clicks are connected already, but cancel() ignores them while nothing is
// presented.
TemplateEditorSheet::TemplateEditorSheet(QWidget& host, const QString& title, int width, int spacing)
    : QObject(&host), sheet_(new ui_kit::SheetOverlay(host)) {
    panel_ = new QWidget();
    panel_->setAccessibleName(title);
    panel_->setFixedWidth(width);
    body_ = new QVBoxLayout(panel_);
    body_->setContentsMargins(Style::kPadding, Style::kPadding, Style::kPadding, Style::kPadding);
    body_->setSpacing(spacing);
    auto* heading = new QLabel(title, panel_);
    heading->setFont(ui_kit::systemFont(Style::kTitleSize, QFont::DemiBold));
    heading->setWordWrap(true);
    body_->addWidget(heading);
    connect(sheet_, &ui_kit::SheetOverlay::escapePressed, this, [this] { cancel(); });
    connect(sheet_, &ui_kit::SheetOverlay::backdropClicked, this, [this] { cancel(); });
}

// The sheet may have gone with the host already; the QPointer is null in that case and the delete
// does nothing.
TemplateEditorSheet::~TemplateEditorSheet() {
    delete sheet_.data();
}

// Call it once, at the end of the subclass constructor. It ends in validate(), which asks the
// subclass's brokenRule, and that reads fields the subclass must have made by then. The rule label
// lands below whatever is in the body so far. With spacerFirst both buttons sit at the right;
// without it Cancel is at the left edge and Save at the right.
void TemplateEditorSheet::finishLayout(const QString& saveTitle, bool spacerFirst, QWidget* focus) {
    focus_ = focus;
    rule_ = new QLabel(panel_);
    rule_->setFont(ui_kit::systemFont(Style::kCaptionSize));
    rule_->setForegroundRole(QPalette::PlaceholderText);
    rule_->setWordWrap(true);
    body_->addWidget(rule_);
    auto* buttons = new QHBoxLayout();
    cancel_ = new QPushButton(QStringLiteral("Cancel"), panel_);
    save_ = new QPushButton(saveTitle, panel_);
    if (spacerFirst) buttons->addStretch(1);
    buttons->addWidget(cancel_);
    if (!spacerFirst) buttons->addStretch(1);
    buttons->addWidget(save_);
    body_->addLayout(buttons);
    ui_kit::setDefaultButton(*panel_, save_);
    connect(save_, &QAbstractButton::clicked, this, [this] { save(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    // The width is the one fixed in the constructor. The height is what the layout asks for, so
    // each row has to be added before this line.
    sheet_->setPanel(panel_, QSize(panel_->width(), panel_->sizeHint().height()));
    validate();
}

// The one place that keeps the rule text and the Save button in step. With no broken rule the
// label is emptied and hidden, so it takes no room in the layout.
void TemplateEditorSheet::validate() {
    const auto rule = brokenRule();
    rule_->setText(rule ? QString::fromStdString(*rule) : QString());
    rule_->setVisible(rule.has_value());
    save_->setEnabled(!rule);
}

// isVisibleTo asks whether the label would show if the panel did, so the answer is right even
// before the sheet is presented, when isVisible would be false.
QString TemplateEditorSheet::validationText() const {
    return rule_->isVisibleTo(panel_) ? rule_->text() : QString();
}

// Focus goes to the widget given to finishLayout, so that call has to come first.
void TemplateEditorSheet::present() {
    if (presented_) return;
    presented_ = true;
    sheet_->present(focus_);
}

// The cleared flag makes a repeated cancel, or a save after it, do nothing, so closed is sent once
// per presentation.
void TemplateEditorSheet::cancel() {
    if (!presented_) return;
    presented_ = false;
    sheet_->dismiss();
    Q_EMIT closed();
}

// The rule is checked again here, so a direct call cannot save what the disabled button would
// refuse, and the sheet then stays open. deliver() reads the text fields after the dismissal, so
// they must outlive it. closed comes last, when the callback has already run.
void TemplateEditorSheet::save() {
    if (!presented_ || brokenRule()) return;
    presented_ = false;
    sheet_->dismiss();
    deliver();
    Q_EMIT closed();
}

// The template is kept whole in template_, and the fields edit only its title and prompt. The tint
// is held apart from it and reaches the callback as a second argument.
SessionComponentEditor::SessionComponentEditor(QWidget& host, model::InsightTemplate edited,
                                               model::SessionHeaderTint tint, bool regenerates, SaveAction onSave)
    : TemplateEditorSheet(host, QStringLiteral("Edit Component"), Style::kComponentWidth, Style::kComponentSpacing),
      template_(std::move(edited)),
      tint_(tint),
      onSave_(std::move(onSave)) {
    auto* preview = new ComponentPreview(&panel());
    preview->setTint(tint_);
    preview_ = preview;
    label_ = preview->label;
    label_->setText(QString::fromStdString(template_.title));
    body().addWidget(preview_, 0, Qt::AlignHCenter);

    auto* colours = new QHBoxLayout();
    colours->setSpacing(Style::kSwatchSpacing);
    colours->addWidget(sectionTitle(QStringLiteral("Color"), &panel()));
    colours->addStretch(1);
    // A button group is exclusive by default, so checking one swatch unchecks the one before it.
    auto* group = new QButtonGroup(this);
    for (const auto choice : model::kAllSessionHeaderTints) {
        auto* swatch = new TintSwatch(choice, &panel());
        swatch->setChecked(choice == tint_);
        group->addButton(swatch);
        colours->addWidget(swatch);
        // Swatches are stored in the order of kAllSessionHeaderTints; setTint relies on this to
        // turn a tint's position into a swatch.
        swatches_.push_back(swatch);
        // Listens to clicked, which setChecked does not send, so setTint can check a swatch
        // without calling itself again.
        connect(swatch, &QAbstractButton::clicked, this, [this, choice] { setTint(choice); });
    }
    body().addLayout(colours);

    auto* promptSection = new QVBoxLayout();
    promptSection->setSpacing(8);
    promptSection->addWidget(sectionTitle(QStringLiteral("Prompt"), &panel()));
    auto* field =
        new RoundedTextField(Style::kComponentPromptPadding, Style::kComponentPromptRadius,
                             Style::kComponentPromptFillOpacity, Style::kComponentPromptEdgeOpacity, &panel());
    prompt_ = field->editor;
    prompt_->setPlainText(QString::fromStdString(template_.prompt));
    prompt_->setAccessibleName(QStringLiteral("Component prompt"));
    // Its full height where the window has room; a short window takes it from here first.
    field->setMinimumHeight(Style::kLeastPromptHeight);
    field->setMaximumHeight(Style::kComponentPromptHeight);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The stretch gives the prompt field the spare height, within the minimum and maximum set
    // above.
    promptSection->addWidget(field, 1);
    body().addLayout(promptSection, 1);

    // Connected only after the starting texts are in. validate() uses the rule label and the Save
    // button, which finishLayout makes below, so an earlier text change would reach null pointers.
    connect(label_, &QLineEdit::textChanged, this, [this] { validate(); });
    connect(prompt_, &QPlainTextEdit::textChanged, this, [this] { validate(); });
    finishLayout(regenerates ? QStringLiteral("Save Template and Regenerate") : QStringLiteral("Save"), false, label_);
}

// Starts from a copy of the original, so whatever the sheet does not edit is carried over. The
// texts are as typed, not yet trimmed; both the rule check and the delivery start from here.
model::InsightTemplate SessionComponentEditor::editedTemplate() const {
    auto edited = template_;
    edited.title = label_->text().toStdString();
    edited.prompt = prompt_->toPlainText().toStdString();
    return edited;
}

// Brings the stored tint, the checked swatch and the preview into line, for clicks and for calls
// from code. The third tint in the list gives index 2 and checks swatches_[2]. A tint outside the
// list gives the list's length, which fails the bounds check: no swatch changes, but the tint is
// still stored and previewed.
void SessionComponentEditor::setTint(model::SessionHeaderTint tint) {
    tint_ = tint;
    const auto index = static_cast<std::size_t>(
        std::find(model::kAllSessionHeaderTints.begin(), model::kAllSessionHeaderTints.end(), tint) -
        model::kAllSessionHeaderTints.begin());
    if (index < swatches_.size()) swatches_[index]->setChecked(true);
    static_cast<ComponentPreview*>(preview_)->setTint(tint);
}

void SessionComponentEditor::setReduceTransparency(bool reduce) {
    static_cast<ComponentPreview*>(preview_)->setSolid(reduce);
}

std::optional<std::string> SessionComponentEditor::brokenRule() const {
    return editedTemplate().validationMessage();
}

// Trimming waits until delivery, so the text does not shift under the cursor while someone types.
// An empty callback is skipped.
void SessionComponentEditor::deliver() {
    auto edited = editedTemplate();
    edited.title = unicode::trimmingWhitespaceAndNewlines(edited.title);
    edited.prompt = unicode::trimmingWhitespaceAndNewlines(edited.prompt);
    if (onSave_) onSave_(edited, tint_);
}

// The base is built before the members, so the heading reads the template's title before the
// template is moved into template_. The text to edit comes from the prompt argument, not from the
// template's own prompt.
SessionPromptEditor::SessionPromptEditor(QWidget& host, model::InsightTemplate insightTemplate, bool isDefault,
                                         const std::string& prompt, SaveAction onSave)
    : TemplateEditorSheet(
          host, QStringLiteral("Edit ") + QString::fromStdString(insightTemplate.title) + QStringLiteral(" prompt"),
          Style::kPromptSheetWidth, Style::kPromptSheetSpacing),
      template_(std::move(insightTemplate)),
      onSave_(std::move(onSave)) {
    if (isDefault) {
        auto* note = new QLabel(QString::fromUtf8(kDefaultNote), &panel());
        note->setForegroundRole(QPalette::PlaceholderText);
        note->setWordWrap(true);
        body().addWidget(note);
    }
    // The -1 selects the palette's base colour as the field's background.
    auto* field = new RoundedTextField(Style::kPromptSheetPadding, Style::kPromptSheetRadius, -1,
                                       Style::kPromptSheetEdgeOpacity, &panel());
    prompt_ = field->editor;
    prompt_->setPlainText(QString::fromStdString(prompt));
    prompt_->setAccessibleName(QString::fromStdString(template_.title) + QStringLiteral(" prompt"));
    field->setMinimumHeight(Style::kLeastPromptHeight);
    field->setMaximumHeight(Style::kPromptSheetEditorHeight);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    body().addWidget(field, 1);
    connect(prompt_, &QPlainTextEdit::textChanged, this, [this] { validate(); });
    finishLayout(QStringLiteral("Save prompt"), true, prompt_);
}

// Comes after construction, when the first validation has already run, so it validates again: a
// prompt that is already too long turns Save off at once. Until this is called the length check is
// skipped.
void SessionPromptEditor::setMaximumPromptLength(std::size_t scalars, std::string message) {
    maximumScalars_ = scalars;
    tooLongMessage_ = std::move(message);
    validate();
}

// The template's own rules come first, so their message wins when the prompt is also too long.
// Length is counted in Unicode scalars after trimming, as the text will be delivered. With a limit
// of 5, "hello" followed by a newline counts 5 and passes, while "hello!" counts 6 and fails.
std::optional<std::string> SessionPromptEditor::brokenRule() const {
    auto checked = template_;
    checked.prompt = prompt_->toPlainText().toStdString();
    if (auto message = checked.validationMessage()) return message;
    if (maximumScalars_ &&
        unicode::scalarCount(unicode::trimmingWhitespaceAndNewlines(checked.prompt)) > *maximumScalars_) {
        return tooLongMessage_;
    }
    return std::nullopt;
}

// Hands over the trimmed prompt alone; the template serves only for the title and the rule check.
void SessionPromptEditor::deliver() {
    if (onSave_) onSave_(unicode::trimmingWhitespaceAndNewlines(prompt_->toPlainText().toStdString()));
}

}  // namespace rizi::card_library
