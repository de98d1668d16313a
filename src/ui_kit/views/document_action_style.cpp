/*
 * Measures, draws and hit-tests buttons in the document look, and provides a text button built on
 * it. A button sizes itself from its label's width in font(), places the result with bounds(), and
 * passes those bounds to paint() with a callback for the label. Painting and hit testing take
 * their outline from the same shape(), so they must be given the same bounds. paint() sends an
 * enabled button straight to paintBody() and a disabled one through an offscreen layer.
 */
#include "ui_kit/views/document_action_style.hpp"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::ui_kit {
namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

}  // namespace

// Keeps the family and other traits of `base`. Applying it to its own result changes nothing, so
// paintBody() may be given a painter that already has this font.
QFont DocumentActionStyle::font(const QFont& base) const {
    QFont font = base;
    font.setPointSizeF(metrics.fontPointSize);
    font.setWeight(QFont::Medium);
    return font;
}

QSizeF DocumentActionStyle::size(double labelWidth) const {
    // Whole points, rounded up, so a widget of this size never clips its label.
    return {std::ceil(labelWidth + 2.0 * metrics.horizontalPadding), metrics.height};
}

QRectF DocumentActionStyle::bounds(const QRectF& area) const {
    // In an area 60 high, a button 40 high starts 10 down. In one 30 high it starts at -5 and
    // overhangs by 5 at the top and bottom.
    return {area.left(), area.top() + (area.height() - metrics.height) / 2.0, area.width(), metrics.height};
}

QPainterPath DocumentActionStyle::shape(const QRectF& bounds) const {
    QPainterPath path;
    path.addRoundedRect(bounds, metrics.cornerRadius, metrics.cornerRadius);
    return path;
}

QColor DocumentActionStyle::foreground(ColorScheme scheme) const {
    return prominent ? QColor(Qt::white) : toQColor(primaryForeground(scheme));
}

void DocumentActionStyle::paint(QPainter& painter, const QRectF& bounds, const DocumentActionEnvironment& environment,
                                double scale, const DocumentActionLabelPainter& label) const {
    if (environment.isEnabled) {
        paintBody(painter, bounds, environment, scale, label);
        return;
    }
    // Disabled, the button fades as one picture: drawn into a layer first, so the surface does
    // not show through the label where they overlap.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // toSize() rounds to the nearest pixel and may round down; the extra pixel makes up for it. At
    // a ratio of 1.25 a width of 101 is 126.25 pixels, and the layer gets 127.
    QImage layer((bounds.size() * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn from.
        QPainter layerPainter(&layer);
        // A painter on an image does not start with the widget's font, and paintBody() derives the
        // label's font from the painter's.
        layerPainter.setFont(painter.font());
        // Puts the button's corner at the layer's origin while paintBody() and the label callback
        // go on using the widget's coordinates.
        layerPainter.translate(-bounds.topLeft());
        paintBody(layerPainter, bounds, environment, scale, label);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * metrics.disabledOpacity);
    painter.drawImage(bounds.topLeft(), layer);
    painter.restore();
}

void DocumentActionStyle::paintBody(QPainter& painter, const QRectF& bounds,
                                    const DocumentActionEnvironment& environment, double scale,
                                    const DocumentActionLabelPainter& label) const {
    // Pairs with the restore() at the end, so the scale, font, pen and whatever the label callback
    // sets do not leak to the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Scales about the centre: at 0.96 a button 100 wide draws each side 2 further in. The
    // transform stays on for the label and border, so they shrink along.
    painter.translate(bounds.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());

    const QPainterPath buttonShape = shape(bounds);
    const ColorScheme scheme = environment.scheme;
    // White words on the accent keep 4.5:1: a light accent is darkened for the fill.
    const QColor accent = accentUnderWhiteText(environment.accent);
    if (environment.reduceTransparency) {
        // No glass is laid in this branch, so isPressed has no effect on the fill and a press
        // shows through the scale alone.
        painter.fillPath(buttonShape, prominent ? accent : toQColor(controlBackground(scheme)));
    } else {
        const Rgba glass = glassFill(scheme, environment.isPressed);
        if (prominent) {
            // Glass tinted with the accent over the accent fill.
            painter.fillPath(buttonShape, accent);
            painter.fillPath(buttonShape, withAlpha(accent, glass.alpha));
        } else {
            painter.fillPath(buttonShape, toQColor(primaryForeground(scheme).withOpacity(metrics.plainFillOpacity)));
            painter.fillPath(buttonShape, toQColor(glass));
        }
    }

    painter.setFont(font(painter.font()));
    const QRectF labelArea = bounds.adjusted(metrics.horizontalPadding, 0.0, -metrics.horizontalPadding, 0.0);
    // Calling an empty std::function would throw, so a button without a label painter draws just
    // its surface.
    if (label) label(painter, labelArea, foreground(scheme));

    if (!prominent) {
        // Stroked inside the edge: the line's centre runs half its width within the shape.
        const double inset = metrics.borderWidth / 2.0;
        QPen pen(toQColor(primaryForeground(scheme).withOpacity(metrics.plainBorderOpacity)), metrics.borderWidth,
                 Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10.0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double radius = std::max(0.0, metrics.cornerRadius - inset);
        painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius, radius);
    }
    painter.restore();
}

std::optional<DocumentActionStyle> OptionalDocumentActionStyle::style() const {
    if (!isLabeled) return std::nullopt;
    return DocumentActionStyle{.prominent = false};
}

FocusOutline documentActionOutline(const DocumentActionStyle& style, const QRectF& area) {
    return {style.bounds(area), style.metrics.cornerRadius};
}

// Tests the button at full size, whatever the pressed scale, so shrinking under a press does not
// move the edge away from the pointer.
bool hitsDocumentAction(const DocumentActionStyle& style, const QRectF& bounds, const QPoint& position) {
    // The pixel's centre decides, so the corners' pixels outside the curve do not press it.
    return style.shape(bounds).contains(QPointF(position) + QPointF(0.5, 0.5));
}

// `press` is captured by reference and must live as long as the button can send these signals.
// Sliding a held pointer off the button sends released as well, so the scale recovers before the
// mouse is let go.
void followPresses(QAbstractButton& button, PressedScale& press) {
    QObject::connect(&button, &QAbstractButton::pressed, &button, [&button, &press] {
        press.setPressed(true);
        button.update();
    });
    QObject::connect(&button, &QAbstractButton::released, &button, [&button, &press] {
        press.setPressed(false);
        button.update();
    });
}

DocumentActionButton::DocumentActionButton(AnimationClock& clock, const QString& text, bool prominent, QWidget* parent)
    : QAbstractButton(parent), style_{.prominent = prominent}, press_(clock, repaintOnFrame(*this)) {
    setText(text);
    // The style draws at one fixed height, so extra height from a layout would only add empty
    // space around the button.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followPresses(*this, press_);
}

void DocumentActionButton::setProminent(bool prominent) {
    style_.prominent = prominent;
    // A repaint is enough: the size does not depend on prominence.
    update();
}

// The owner has to pass the scheme in; this button does not derive it from its palette as
// CopyTextButton does.
void DocumentActionButton::setColorScheme(ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

void DocumentActionButton::setReduceTransparency(bool reduceTransparency) {
    reduceTransparency_ = reduceTransparency;
    update();
}

QSize DocumentActionButton::sizeHint() const {
    // Measured in the style's font and not the widget's own, because that is the font the label is
    // painted in.
    const QFontMetricsF metrics(style_.font(font()));
    return style_.size(metrics.horizontalAdvance(text())).toSize();
}

std::optional<FocusOutline> DocumentActionButton::focusOutline() const {
    return documentActionOutline(style_, QRectF(rect()));
}

bool DocumentActionButton::hitButton(const QPoint& position) const {
    return hitsDocumentAction(style_, style_.bounds(QRectF(rect())), position);
}

void DocumentActionButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // isDown() changes at once while press_ is animated, so the glass switches shade before the
    // scale has settled.
    const DocumentActionEnvironment environment{
        .scheme = scheme_,
        .accent = palette().color(QPalette::Active, QPalette::Highlight),
        .reduceTransparency = reduceTransparency_,
        .isEnabled = isEnabled(),
        .isPressed = isDown(),
    };
    style_.paint(painter, style_.bounds(QRectF(rect())), environment, press_.value(),
                 [this](QPainter& p, const QRectF& area, const QColor& foreground) {
                     p.setPen(foreground);
                     p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
                 });
}

}  // namespace rizi::ui_kit
