/*
 * Provides the card's text labels, buttons and spinner, with the helpers that set their font,
 * colour and opacity. The prominent button leaves its size, outline, hit area and painting to one
 * shared style, so these rest on the same metrics; the text button measures and draws its own
 * words. Both buttons read their enabled and pressed state when they paint, while the label
 * helpers set up ordinary QLabels that Qt draws.
 */
#include "vault/views/vault_controls.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>

#include "ui_kit/views/document_action_style.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/warm_palette.hpp"
#include "vault/vault_card_style.hpp"

namespace rizi::vault {
namespace {

ui_kit::DocumentActionMetrics prominentMetrics() {
    ui_kit::DocumentActionMetrics metrics;
    metrics.height = VaultCardStyle::buttonHeight;
    metrics.horizontalPadding = VaultCardStyle::buttonPadding;
    metrics.cornerRadius = VaultCardStyle::buttonHeight / 2;  // a capsule
    metrics.fontPointSize = VaultCardStyle::buttonLabelSize;
    return metrics;
}

const ui_kit::DocumentActionStyle& prominentStyle() {
    static const ui_kit::DocumentActionStyle style{.prominent = true, .metrics = prominentMetrics()};
    return style;
}

constexpr double kDisabledTextOpacity = 0.45;
constexpr double kSpinnerLine = 2.0;
constexpr double kPressedTextOpacity = 0.7;

}  // namespace

// The size is set in pixels, so it does not vary with the screen's logical DPI, and fractions are
// rounded: 12.5 becomes 13. It has to round to at least 1, since Qt rejects a pixel size of 0 or
// less.
QFont vaultFont(const QFont& base, double size, int weight) {
    QFont font = base;
    font.setPixelSize(static_cast<int>(std::lround(size)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QLabel* makeVaultLabel(const QString& words, double size, int weight, QWidget* parent) {
    auto* label = new QLabel(words, parent);
    // Shows the words as they are; QLabel's default would guess, and treat text that looks like
    // markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(vaultFont(label->font(), size, weight));
    return label;
}

QLabel* makeVaultErrorLine(QWidget* parent) {
    QLabel* line = makeVaultLabel(QString(), VaultCardStyle::calloutSize, QFont::Normal, parent);
    line->setObjectName(QStringLiteral("vaultError"));
    // Hidden, it keeps one line's height, so a card does not jump when a (one-line) error
    // appears; a longer one still grows it.
    QSizePolicy policy = line->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    line->setSizePolicy(policy);
    line->setMinimumHeight(QFontMetrics(line->font()).height());
    line->setVisible(false);
    return line;
}

void setVaultTextColor(QWidget& widget, const ui_kit::Rgba& color) {
    QPalette palette = widget.palette();
    // Sets the role QLabel draws its text with, for the active, inactive and disabled groups
    // alike; the other palette roles keep their values.
    palette.setColor(QPalette::WindowText, ui_kit::toQColor(color));
    widget.setPalette(palette);
}

QString toQString(std::string_view words) {
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size()));
}

// Uses a graphics effect only while the widget is translucent: 0.4 creates one, 0.7 reuses it, and
// 1 or 0 removes it, with Qt deleting the removed effect. At 0 or below the widget is hidden, so
// it cannot take focus and, unless its size policy retains the size, it also gives up its place in
// a layout.
void setVaultOpacity(QWidget& widget, double opacity) {
    widget.setVisible(opacity > 0.0);
    if (opacity > 0.0 && opacity < 1.0) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
        if (effect == nullptr) {
            effect = new QGraphicsOpacityEffect(&widget);
            widget.setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    } else if (widget.graphicsEffect() != nullptr) {
        widget.setGraphicsEffect(nullptr);
    }
}

// ---- Prominent button ------------------------------------------------------------------------------

VaultProminentButton::VaultProminentButton(ui_kit::AnimationClock& clock, const QString& text, QWidget* parent)
    : QAbstractButton(parent), press_(clock, ui_kit::repaintOnFrame(*this), prominentMetrics()) {
    setText(text);
    setFont(vaultFont(font(), VaultCardStyle::buttonLabelSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    ui_kit::followPresses(*this, press_);
}

void VaultProminentButton::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

void VaultProminentButton::setReduceTransparency(bool reduce) {
    reduceTransparency_ = reduce;
    update();
}

QSize VaultProminentButton::sizeHint() const {
    // Measured with the same font paintEvent sets for the text; with another weight the words
    // could come out wider than the space kept for them.
    return prominentStyle().size(QFontMetricsF(font()).horizontalAdvance(text())).toSize();
}

std::optional<ui_kit::FocusOutline> VaultProminentButton::focusOutline() const {
    return ui_kit::documentActionOutline(prominentStyle(), QRectF(rect()));
}

// Tests the bounds that paintEvent draws in, where QAbstractButton would accept a click anywhere
// in the widget's rectangle.
bool VaultProminentButton::hitButton(const QPoint& position) const {
    return ui_kit::hitsDocumentAction(prominentStyle(), prominentStyle().bounds(QRectF(rect())), position);
}

void VaultProminentButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Collected anew for each paint, so a change of palette, enabled or pressed state shows with
    // the next repaint. The animated press amount goes in separately through press_.value().
    const ui_kit::DocumentActionEnvironment environment{
        .scheme = scheme_,
        .accent = palette().color(QPalette::Active, QPalette::Highlight),
        .reduceTransparency = reduceTransparency_,
        .isEnabled = isEnabled(),
        .isPressed = isDown(),
    };
    prominentStyle().paint(painter, prominentStyle().bounds(QRectF(rect())), environment, press_.value(),
                           [this](QPainter& p, const QRectF& area, const QColor& foreground) {
                               p.setFont(font());  // semibold, where the style's own is medium
                               p.setPen(foreground);
                               p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
                           });
}

// ---- Text button -----------------------------------------------------------------------------------

VaultTextButton::VaultTextButton(const QString& text, double fontSize, Tone tone, QWidget* parent)
    : QAbstractButton(parent), tone_(tone) {
    setText(text);
    setFont(vaultFont(font(), fontSize, QFont::Normal));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void VaultTextButton::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

QSize VaultTextButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Rounding up first matters because toSize() rounds to the nearest whole number: an advance of
    // 41.3 would become 41, less than the text needs, whereas this gives 42 + 2 = 44.
    return QSizeF(std::ceil(metrics.horizontalAdvance(text())) + 2, std::ceil(metrics.height())).toSize();
}

void VaultTextButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    auto ink = tone_ == Tone::primary ? ui_kit::primaryForeground(scheme_) : ui_kit::secondaryForeground(scheme_);
    if (!isEnabled()) ink = ink.withOpacity(kDisabledTextOpacity);
    if (isDown()) ink = ink.withOpacity(kPressedTextOpacity);
    painter.setPen(ui_kit::toQColor(ink));
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- Progress indicator ----------------------------------------------------------------------------

VaultProgressIndicator::VaultProgressIndicator(ui_kit::AnimationClock& clock, QWidget* parent)
    : ui_kit::ProgressSpinner(clock, static_cast<int>(VaultCardStyle::progressSide), kSpinnerLine, parent) {
    // Assistive technology reads this name, since no visible text is set for the spinner here.
    setAccessibleName(QStringLiteral("Protecting your data"));
}

}  // namespace rizi::vault
