/*
 * Puts a text on the clipboard, reads it back to see that it arrived, and only then shows a check
 * mark and "Copied" until a timer runs out or the button is hidden. A press reaches copy() through
 * the clicked signal; copy() marks the attempt with a fresh id, which the timer's callback must
 * still find in place before it may undo the confirmation. Sizing, hit testing, the focus outline
 * and painting each derive the optional document style from showsLabel_, so they agree on which
 * look applies.
 */
#include "ui_kit/views/copy_text_button.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui_kit/views/document_action_style.hpp"
#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"

namespace rizi::ui_kit {

namespace {

// Our own icons, drawn in a 17 by 17 box as single-colour shapes (filled in the style's colour).
constexpr double kIconBox = 17.0;

// Two sheets, the front one hiding the back one's lower right corner.
QPainterPath copyIcon() {
    constexpr double line = 1.5;
    QPainterPath back;
    back.addRoundedRect(QRectF(2.0, 2.0, 9.5, 9.5), 2.2, 2.2);
    QPainterPath front;
    front.addRoundedRect(QRectF(5.5, 5.5, 9.5, 9.5), 2.2, 2.2);
    const QPainterPath frontStroke = roundStroke(front, line);
    // Cuts the front sheet's inside and a band around its edge, three times the line's width (4.5
    // against 1.5), out of the back sheet, which leaves a clear gap between the two. The front
    // line is added after the cut.
    QPainterPath icon = roundStroke(back, line).subtracted(front.united(roundStroke(front, line * 3.0)));
    return icon.united(frontStroke);
}

QPainterPath checkIcon() {
    QPainterPath mark;
    mark.moveTo(3.2, 9.2);
    mark.lineTo(7.0, 13.0);
    mark.lineTo(14.0, 4.2);
    return roundStroke(mark, 1.9);
}

void drawIcon(QPainter& painter, const QPainterPath& icon, const QRectF& well, double side, double scale,
              double opacity, const QColor& color) {
    // At rest one of the two icons has opacity 0 and is skipped. A spring that passes 1 ends here
    // too: at a swap of 1.1 the leaving icon's opacity is -0.1.
    if (opacity <= 0.0 || scale <= 0.0) return;
    painter.save();
    painter.translate(well.center());
    // The transforms reach the shape in reverse order: the icon box is centred on the origin,
    // scaled there, then moved to the well's centre, so an icon grows about its own middle.
    painter.scale(scale * side / kIconBox, scale * side / kIconBox);
    painter.translate(-kIconBox / 2.0, -kIconBox / 2.0);
    // Multiplied into the painter's opacity, so a fade already set on the painter still counts;
    // the cap holds back a spring's overshoot.
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    painter.fillPath(icon, color);
    painter.restore();
}

}  // namespace

// `clock` is kept by reference and must outlive the button. Both animated values repaint the
// widget on their frames.
CopyTextButton::CopyTextButton(AnimationClock& clock, QString copyText, QString title, bool showsLabel, QWidget* parent)
    : QAbstractButton(parent),
      clock_(clock),
      copyText_(std::move(copyText)),
      title_(std::move(title)),
      showsLabel_(showsLabel),
      iconSwap_(clock, 0.0, repaintOnFrame(*this)),
      press_(clock, repaintOnFrame(*this)) {
    connect(this, &QAbstractButton::clicked, this, &CopyTextButton::copy);
    followPresses(*this, press_);
    setEnabled(!copyText_.isEmpty());
    refreshDescriptions();
}

CopyTextButton::~CopyTextButton() = default;

void CopyTextButton::setCopyText(const QString& copyText) {
    copyText_ = copyText;
    // The enabled state follows the text alone, so each call here overrides what a caller set with
    // setEnabled().
    setEnabled(!copyText_.isEmpty());
}

void CopyTextButton::setTitle(const QString& title) {
    title_ = title;
    refreshDescriptions();
}

void CopyTextButton::setShowsLabel(bool showsLabel) {
    showsLabel_ = showsLabel;
    updateGeometry();
    update();
}

void CopyTextButton::setReduceTransparency(bool reduceTransparency) {
    reduceTransparency_ = reduceTransparency;
    update();
}

void CopyTextButton::copy() {
    if (copyText_.isEmpty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without this, the same text left by an earlier copy would make the read-back below succeed
    // even if this write had failed.
    clipboard->clear();
    clipboard->setText(copyText_);
    // Qt reports no failure of the write itself; a clipboard that did not take the text reads
    // back something else, and then the button keeps its look.
    if (clipboard->text() != copyText_) return;

    // A copy made while "Copied" shows takes a new id and restarts the timer, but setCopied(true)
    // returns early and the icon stays as it is. Copies at 0 and 2 seconds end the confirmation at
    // 5 seconds, not 3.
    const Uuid request = Uuid::random();
    copyRequest_ = request;
    setCopied(true);
    // A newer copy replaces this timer, and with it the pending reset.
    reset_ = Timer::oneShot(clock_.clock(), seconds(style_.copiedSeconds), clock_.executor(),
                            [this, alive = lifetime_.watch(), request] {
                                // alive() must be asked first: the callback can run after the
                                // button is gone, when copyRequest_ may no longer be read. The id
                                // then rejects a reset whose copy was replaced or ended by
                                // hideEvent().
                                if (alive() && copyRequest_ == request) setCopied(false);
                            });
}

void CopyTextButton::setCopied(bool copied) {
    if (isCopied_ == copied) return;
    isCopied_ = copied;
    const Animation swap = reduceMotion() ? Animation::easeInOut(style_.reducedSwapSeconds)
                                          : Animation::spring(style_.springResponse, style_.springDamping);
    iconSwap_.animate(copied ? 1.0 : 0.0, swap);
    refreshDescriptions();
    // The word changes between "Copy" and "Copied", so the size hint changes with the state.
    updateGeometry();
    update();
}

void CopyTextButton::refreshDescriptions() {
    setAccessibleName(isCopied_ ? title_ + QStringLiteral(" copied") : QStringLiteral("Copy ") + title_);
    setToolTip(isCopied_ ? QStringLiteral("Copied") : QStringLiteral("Copy ") + title_);
}

QString CopyTextButton::label() const {
    return isCopied_ ? QStringLiteral("Copied") : QStringLiteral("Copy");
}

void CopyTextButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    // Leaving the screen ends the confirmation at once; a minimised window is not leaving it.
    if (event->spontaneous()) return;
    // The fields are set directly because setCopied(false) would animate the swap; the button
    // comes back already showing the copy icon. With copyRequest_ empty, a callback that still
    // runs fails its id check.
    reset_.cancel();
    copyRequest_.reset();
    isCopied_ = false;
    iconSwap_.set(0.0);
    refreshDescriptions();
    updateGeometry();
}

// The bare icon needs 22 by 24. A word 30 wide makes that 22 + 6 + 30 = 58, and the height grows
// only if the font is taller than the well.
QSizeF CopyTextButton::contentSize(const QFont& font) const {
    double width = style_.wellWidth;
    double height = style_.wellHeight;
    if (showsLabel_) {
        const QFontMetricsF metrics(font);
        width += style_.spacing + metrics.horizontalAdvance(label());
        height = std::max(height, metrics.height());
    }
    return {width, height};
}

QSize CopyTextButton::sizeHint() const {
    if (const auto documentStyle = OptionalDocumentActionStyle{showsLabel_}.style()) {
        return documentStyle->size(contentSize(documentStyle->font(font())).width()).toSize();
    }
    // Reached only without the word, so this is the size of the well.
    return contentSize(font()).toSize();
}

std::optional<FocusOutline> CopyTextButton::focusOutline() const {
    if (const auto documentStyle = OptionalDocumentActionStyle{showsLabel_}.style()) {
        return documentActionOutline(*documentStyle, QRectF(rect()));
    }
    return FocusOutline{QRectF(rect()), FocusRingMetrics{}.cornerRadius};
}

bool CopyTextButton::hitButton(const QPoint& position) const {
    if (const auto documentStyle = OptionalDocumentActionStyle{showsLabel_}.style()) {
        return hitsDocumentAction(*documentStyle, documentStyle->bounds(QRectF(rect())), position);
    }
    return QAbstractButton::hitButton(position);
}

void CopyTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto documentStyle = OptionalDocumentActionStyle{showsLabel_}.style();
    if (!documentStyle) {
        paintContent(painter, QRectF(rect()), palette().color(QPalette::WindowText));
        return;
    }
    const DocumentActionEnvironment environment{
        .scheme = colorSchemeOf(palette()),
        .accent = palette().color(QPalette::Active, QPalette::Highlight),
        .reduceTransparency = reduceTransparency_,
        .isEnabled = isEnabled(),
        .isPressed = isDown(),
    };
    // The callback draws with the painter it is handed, `p`, which for a disabled button belongs
    // to an offscreen layer and not to this widget.
    documentStyle->paint(
        painter, documentStyle->bounds(QRectF(rect())), environment, press_.value(),
        [this](QPainter& p, const QRectF& area, const QColor& foreground) { paintContent(p, area, foreground); });
}

void CopyTextButton::paintContent(QPainter& painter, const QRectF& area, const QColor& primary) const {
    // In the labelled look the painter already has the style's font, the one sizeHint() measured
    // with, so the content fits the room that was asked for.
    const QSizeF content = contentSize(painter.font());
    const QPointF origin(area.left() + (area.width() - content.width()) / 2.0,
                         area.top() + (area.height() - content.height()) / 2.0);
    const QRectF well(origin.x(), origin.y() + (content.height() - style_.wellHeight) / 2.0, style_.wellWidth,
                      style_.wellHeight);

    const QColor secondary = palette().color(QPalette::PlaceholderText);
    // The leaving icon shrinks and fades as the coming one grows and appears; with motion
    // reduced they only fade.
    const double swap = iconSwap_.value();
    const bool fadeOnly = reduceMotion();
    const auto scaleFor = [&](double shown) {
        // Runs from 0.55 for a hidden icon to 1 for a shown one; halfway through the swap both are
        // at 0.775.
        return fadeOnly ? 1.0 : style_.enteringScale + (1.0 - style_.enteringScale) * shown;
    };
    // Built at the first paint and shared by every button, since the shapes depend on constants
    // alone.
    static const QPainterPath copyShape = copyIcon();
    static const QPainterPath checkShape = checkIcon();
    drawIcon(painter, copyShape, well, style_.iconSide, scaleFor(1.0 - swap), 1.0 - swap, secondary);
    drawIcon(painter, checkShape, well, style_.iconSide, scaleFor(swap), swap, primary);

    if (showsLabel_) {
        const QRectF text(well.right() + style_.spacing, origin.y(),
                          content.width() - style_.wellWidth - style_.spacing, content.height());
        painter.setPen(primary);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, label());
    }
}

}  // namespace rizi::ui_kit
