#pragma once

// The look of buttons that act on documents. A style here is a painter helper, not a QStyle:
// the button measures its label in the style's font, asks the style for its size, and in
// paintEvent hands the style a callback that draws the label; the style draws the surface, the
// border and the label inside the button's shape, shrunk while pressed and faded when disabled.
// DocumentActionButton is the ready-made text button; CopyTextButton uses the optional
// form for its labelled variant.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <optional>

#include "ui_kit/button_styles.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/views/focus_ring.hpp"

class QPainter;

namespace rizi::ui_kit {

// What the style reads from around the button each time it is drawn. Reduce motion is not here:
// the pressed scale (PressedScale) reads it.
struct DocumentActionEnvironment {
    ColorScheme scheme = ColorScheme::light;
    QColor accent;  // the desktop's accent colour (the palette's active highlight; dimming is the style's)
    bool reduceTransparency = false;
    bool isEnabled = true;
    bool isPressed = false;  // pressed glass is a little denser
};

// Draws the label into `labelArea` (the button less its padding) in `foreground`; the painter's
// font is already the style's.
using DocumentActionLabelPainter =
    std::function<void(QPainter& painter, const QRectF& labelArea, const QColor& foreground)>;

struct DocumentActionStyle {
    bool prominent = false;
    DocumentActionMetrics metrics;

    // The label font: `base` at 13 points, medium weight.
    [[nodiscard]] QFont font(const QFont& base) const;
    // The button around a label of `labelWidth` points: the label and the padding wide, 40 high.
    [[nodiscard]] QSizeF size(double labelWidth) const;
    // The button in a widget's `area`: its full width, 40 high, centred vertically.
    [[nodiscard]] QRectF bounds(const QRectF& area) const;
    // The rounded shape of a button filling `bounds`; also its hit area.
    [[nodiscard]] QPainterPath shape(const QRectF& bounds) const;
    [[nodiscard]] QColor foreground(ColorScheme scheme) const;
    // The whole button filling `bounds`, drawn at `scale` about its centre.
    void paint(QPainter& painter, const QRectF& bounds, const DocumentActionEnvironment& environment, double scale,
               const DocumentActionLabelPainter& label) const;

private:
    void paintBody(QPainter& painter, const QRectF& bounds, const DocumentActionEnvironment& environment, double scale,
                   const DocumentActionLabelPainter& label) const;
};

// The plain document look for a button that shows a text label; an icon-only button keeps its
// bare label (no font, padding, surface, border, dimming or scale).
struct OptionalDocumentActionStyle {
    bool isLabeled = false;

    [[nodiscard]] std::optional<DocumentActionStyle> style() const;
};

// A text button in the document look.
class DocumentActionButton final : public QAbstractButton, public FocusOutlined {
    Q_OBJECT
public:
    DocumentActionButton(AnimationClock& clock, const QString& text, bool prominent = false, QWidget* parent = nullptr);

    void setProminent(bool prominent);
    void setColorScheme(ColorScheme scheme);
    void setReduceTransparency(bool reduceTransparency);

    [[nodiscard]] bool isProminent() const { return style_.prominent; }
    // The scale the button is drawn at now (below 1 while it shrinks under a press).
    [[nodiscard]] double pressScale() const { return press_.value(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] std::optional<FocusOutline> focusOutline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& position) const override;

private:
    DocumentActionStyle style_;
    ColorScheme scheme_ = ColorScheme::light;
    bool reduceTransparency_ = false;
    PressedScale press_;
};

// The ring's outline around a button in `style` drawn in a widget's `area`.
[[nodiscard]] FocusOutline documentActionOutline(const DocumentActionStyle& style, const QRectF& area);

// Whether `position` (a widget pixel) falls in the shape of a button filling `bounds`.
[[nodiscard]] bool hitsDocumentAction(const DocumentActionStyle& style, const QRectF& bounds, const QPoint& position);

// Drives `press` from the button's pressed and released signals (mouse, keyboard and
// animateClick all send them) and repaints the button as it changes.
void followPresses(QAbstractButton& button, PressedScale& press);

}  // namespace rizi::ui_kit
