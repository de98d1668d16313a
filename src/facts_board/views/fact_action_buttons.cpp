/*
 * Draws the controls for accepting or rejecting suggested fact changes: small round buttons for
 * one suggestion, wide ones for all of them, and the wave of light that sweeps over a tinted
 * shape. A round button starts hidden; raising or lowering it sets animated values for scale and
 * opacity, their frames ask for repaints, and painting reads whatever the values hold at that
 * moment. Without an animation clock those values are absent and the button simply appears or
 * vanishes. Press feedback is a separate factor, multiplied into the scale. Wide buttons hold no
 * clock: the wave's progress is handed to them from outside and each change repaints.
 */
#include "facts_board/views/fact_action_buttons.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "facts_board/fact_magic_wave.hpp"
#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::facts_board {
namespace {

using DecisionKind = model::ClientFactSuggestion::Kind;

constexpr double kGlyphLine = 1.8;
// Shared by the size hint and the painting of the wide buttons; both must count the same gap or
// the label no longer fits the hinted width.
constexpr double kBulkGlyphGap = 6;
constexpr double kBulkEdgeOpacity = 0.3;

// The round buttons' motion.
constexpr double kLoweredScale = 0.45;
// In seconds, counted from the moment the buttons are raised.
constexpr double kAcceptRiseDelay = 0.045;
constexpr double kPressedScale = 0.82;
constexpr double kPressedOpacity = 0.78;

// The accept colours of an addition and a removal are darker than their tints, so the white
// check on them reads well.
constexpr ui_kit::Rgba kAcceptAddition = ui_kit::Rgba::fromBytes(20, 125, 67);
constexpr ui_kit::Rgba kAcceptRemoval = ui_kit::Rgba::fromBytes(199, 53, 66);

ui_kit::Rgba systemGray(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::dark ? ui_kit::Rgba::fromBytes(152, 152, 157)
                                               : ui_kit::Rgba::fromBytes(142, 142, 147);
}

// A check or a cross centred on `center`, drawn as filled round strokes `box` wide.
QPainterPath decisionGlyph(bool accept, QPointF center, double box) {
    // Offsets are fractions of half the box, with y growing downwards. For a box of 10 the check
    // runs from (-5, 0) through (-1.5, 3.5) to (5, -3.75) around the centre, and the arms of the
    // cross reach 3.75 each way.
    const double half = box / 2;
    QPainterPath line;
    if (accept) {
        line.moveTo(center.x() - half, center.y());
        line.lineTo(center.x() - half * 0.3, center.y() + half * 0.7);
        line.lineTo(center.x() + half, center.y() - half * 0.75);
    } else {
        const double arm = half * 0.75;
        line.moveTo(center.x() - arm, center.y() - arm);
        line.lineTo(center.x() + arm, center.y() + arm);
        line.moveTo(center.x() + arm, center.y() - arm);
        line.lineTo(center.x() - arm, center.y() + arm);
    }
    // The result is the outline of the stroke, not its centre line, so callers fill it with a
    // brush and switch the pen off; a pen left on would thicken the glyph.
    return ui_kit::roundStroke(line, kGlyphLine);
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// kind; the return after it is reached just for a value outside the enum.
ui_kit::Rgba factKindTint(DecisionKind kind, ui_kit::ColorScheme scheme) {
    const bool dark = scheme == ui_kit::ColorScheme::dark;
    switch (kind) {
        case DecisionKind::add:
            return dark ? ui_kit::Rgba::fromBytes(48, 209, 88) : ui_kit::Rgba::fromBytes(52, 199, 89);
        case DecisionKind::update:
            return dark ? ui_kit::Rgba::fromBytes(191, 90, 242) : ui_kit::Rgba::fromBytes(175, 82, 222);
        case DecisionKind::remove:
            return dark ? ui_kit::Rgba::fromBytes(255, 69, 58) : ui_kit::Rgba::fromBytes(255, 59, 48);
    }
    return {};
}

double factTintOpacity(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::dark ? FactActionStyle::kDarkTintOpacity : FactActionStyle::kLightTintOpacity;
}

// The wording names the outcome for the fact, not the button: rejecting a removal reads "Keep",
// rejecting an update "Keep original".
QString factDecisionTitle(DecisionKind kind, bool accept) {
    switch (kind) {
        case DecisionKind::add:
            return accept ? QStringLiteral("Add") : QStringLiteral("Ignore");
        case DecisionKind::update:
            return accept ? QStringLiteral("Update") : QStringLiteral("Keep original");
        case DecisionKind::remove:
            return accept ? QStringLiteral("Delete") : QStringLiteral("Keep");
    }
    return {};
}

FactDecisionButton::FactDecisionButton(DecisionKind kind, bool accept, QWidget* parent,
                                       ui_kit::AnimationClock* animations)
    : QAbstractButton(parent), kind_(kind), accept_(accept), animations_(animations) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(factDecisionTitle(kind, accept));
    resize(sizeHint());
    // The three values are created together or not at all, so a check of one stands for the
    // others. They start in the lowered state: scale 0.45, fully transparent, no press shrink.
    if (animations_ != nullptr) {
        rise_ = std::make_unique<ui_kit::AnimatedValue>(*animations_, kLoweredScale, [this] { follow(); });
        opacity_ = std::make_unique<ui_kit::AnimatedValue>(*animations_, 0.0, [this] { follow(); });
        feedback_ = std::make_unique<ui_kit::AnimatedValue>(*animations_, 1.0, [this] { update(); });
    }
    // The signals also come for the keyboard and when a held mouse slides off the button and back,
    // so the feedback follows isDown() in those cases too.
    connect(this, &QAbstractButton::pressed, this, [this] { updateFeedback(); });
    connect(this, &QAbstractButton::released, this, [this] { updateFeedback(); });
    // An explicit hide keeps the button hidden when its parent is shown; setRaised() brings it up.
    hide();
}

FactDecisionButton::~FactDecisionButton() {
    // The waiting rise goes first because its callback uses rise_ and opacity_. The values follow
    // while the widget still stands, since their callbacks call back into it.
    delayedRise_.reset();
    feedback_.reset();
    opacity_.reset();
    rise_.reset();
}

// Repeating the current state does nothing, so a running animation is not restarted. A change
// first drops a rise still waiting for its delay; otherwise a button lowered within 0.045 s would
// come up again after it was told to go.
void FactDecisionButton::setRaised(bool raised) {
    if (raised == raised_) return;
    raised_ = raised;
    delayedRise_.reset();
    // A lowered button takes no clicks while it fades out.
    setAttribute(Qt::WA_TransparentForMouseEvents, !raised);
    if (animations_ == nullptr) {
        setVisible(raised);
        return;
    }
    // Reduce Motion takes away the movement but not the fade: the scale jumps to 1 and the opacity
    // still animates.
    const bool still = ui_kit::reduceMotion();
    if (raised) {
        // Shown before the values move, and so also during the accept button's delay, when its
        // opacity of 0 keeps it unseen.
        show();
        const auto rise = [this, still] {
            rise_->animate(1.0, still ? ui_kit::Animation::none() : ui_kit::Animation::spring(0.3, 0.56, 0.05));
            opacity_->animate(1.0, ui_kit::Animation::easeOut(0.14));
            update();
        };
        if (still || !accept_) {
            rise();
        } else {
            // The accept button follows the reject one.
            delayedRise_ = animations_->requestFrame(animations_->now() + seconds(kAcceptRiseDelay), rise);
        }
        return;
    }
    // Clears the shrink of a press that was under way, so the button fades from its unpressed size
    // and the next rise does not begin shrunken.
    feedback_->set(1.0);
    rise_->animate(still ? 1.0 : kLoweredScale, still ? ui_kit::Animation::none() : ui_kit::Animation::easeOut(0.12));
    opacity_->animate(0.0, ui_kit::Animation::easeOut(0.1));
    // Lowered before it had risen: nothing to fade.
    if (!opacity_->isAnimating()) hide();
    update();
}

// Each frame redraws; a lowered button that has faded out is hidden, so it is not announced.
void FactDecisionButton::follow() {
    // The raised_ test keeps a button that is just starting to rise, with its opacity still 0,
    // from being hidden again. Both rise_ and opacity_ call this, and the scale takes 0.12 s
    // against 0.1 s for the fade, so the opacity decides whether anything is left to see.
    if (!raised_ && !opacity_->isAnimating() && opacity_->value() <= 0) {
        hide();
        return;
    }
    update();
}

// Reduce Motion is read on each call, so switching it on during a rise shows the full size from
// the next repaint. Risen and fully pressed gives 1 × 0.82 = 0.82.
double FactDecisionButton::shownScale() const {
    if (!rise_) return 1.0;
    return (ui_kit::reduceMotion() ? 1.0 : rise_->value()) * feedback_->value();
}

// The dimming under a press is applied at once, without animation, and so also works without a
// clock.
double FactDecisionButton::shownOpacity() const {
    const double faded = opacity_ ? opacity_->value() : 1.0;
    return faded * (isDown() ? kPressedOpacity : 1.0);
}

// The shadow follows the pointer.
void FactDecisionButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void FactDecisionButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

// Shrinks while pressed and springs back on release, never under Reduce Motion. It does not grow
// under the pointer: the chip holding it would cut the grown circle off at its top edge.
void FactDecisionButton::updateFeedback() {
    // Comes before the early return because a press also changes the opacity and the shadow, which
    // need a repaint even when the scale stays put.
    update();
    if (!feedback_ || ui_kit::reduceMotion()) return;
    if (isDown()) {
        feedback_->animate(kPressedScale, ui_kit::Animation::easeOut(0.065));
    } else {
        feedback_->animate(1.0, ui_kit::Animation::spring(0.24, 0.58));
    }
}

void FactDecisionButton::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

void FactDecisionButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaled about the bottom edge's middle, where it rises from.
    const double scale = shownScale();
    // The transforms apply to points in reverse order: move the pivot to the origin, scale, move
    // back. In a 20 by 20 button at scale 0.45 the bottom edge stays at 20 while the top edge
    // lands at 11.
    painter.setOpacity(shownOpacity());
    painter.translate(width() / 2.0, height());
    painter.scale(scale, scale);
    painter.translate(-width() / 2.0, -height());
    const ui_kit::Rgba acceptColor = kind_ == DecisionKind::add      ? kAcceptAddition
                                     : kind_ == DecisionKind::remove ? kAcceptRemoval
                                                                     : factKindTint(kind_, scheme_);
    // The inset of 1 leaves room for the thin edge and for the shadow, which is drawn one pixel
    // lower and so ends exactly at the widget's bottom.
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    const ui_kit::Rgba fill = accept_ ? acceptColor : ui_kit::controlBackground(scheme_);
    const ui_kit::Rgba edge = accept_ ? acceptColor.withOpacity(0.3) : systemGray(scheme_).withOpacity(0.25);
    // A soft shadow under the button, stronger while pressed or hovered.
    const double shadow = isDown() || underMouse() ? 0.2 : 0.12;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui_kit::toQColor(ui_kit::Rgba{0, 0, 0, shadow}));
    painter.drawEllipse(circle.translated(0, 1));
    painter.setBrush(ui_kit::toQColor(fill));
    painter.setPen(QPen(ui_kit::toQColor(edge), 0.5));
    painter.drawEllipse(circle);
    // The glyph is a filled outline, so the edge's pen must be off before it is drawn.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui_kit::toQColor(accept_ ? ui_kit::Rgba{1, 1, 1, 1} : systemGray(scheme_)));
    painter.drawPath(decisionGlyph(accept_, circle.center(), FactActionStyle::kGlyphBox * 0.8));
}

FactBulkButton::FactBulkButton(bool accept, QWidget* parent) : QAbstractButton(parent), accept_(accept) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setText(accept ? QStringLiteral("Accept all") : QStringLiteral("Reject all"));
    // The spoken name says what the short label leaves to the eye, namely that the button acts on
    // suggested changes.
    setAccessibleName(accept ? QStringLiteral("Accept all suggested changes")
                             : QStringLiteral("Reject all suggested changes"));
    setToolTip(accept ? QStringLiteral("Accept all suggested additions, updates, and removals")
                      : QStringLiteral("Reject all suggested changes and keep your saved facts"));
    setFont(ui_kit::systemFont(FactActionStyle::kCalloutSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FactBulkButton::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

QSize FactBulkButton::sizeHint() const {
    // The 24 is the spare width, 12 on each side, as painting centres glyph and text together.
    // Rounding up keeps a fractional text width from losing its last part.
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    return {static_cast<int>(std::ceil(textWidth + FactActionStyle::kGlyphBox + kBulkGlyphGap + 24)),
            FactActionStyle::kBulkMinimumHeight};
}

// Paints one frame of the wave inside `shape`, in the caller's coordinates, and leaves the painter
// as it was. A wave with next to no intensity returns before any painter state is touched.
void paintMagicWave(QPainter& painter, const QPainterPath& shape, double progress, const QColor& tint) {
    const QRectF bounds = shape.boundingRect();
    const auto wave = magicWave(progress, bounds.width(), bounds.height());
    if (wave.intensity <= 0.001) return;
    // Replaces the tint's own alpha instead of multiplying it, and clamps because QColor takes
    // alpha from 0 to 1.
    const auto withAlpha = [&](double alpha) {
        QColor color = tint;
        color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
        return color;
    };
    painter.save();
    // Intersecting keeps a clip the caller has already set. The shift that follows is needed
    // because the wave's positions count from the shape's top left corner.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.translate(bounds.topLeft());
    painter.setPen(Qt::NoPen);
    // The glow: a radial gradient is soft by itself, so no blur is needed frame by frame.
    QRadialGradient glow(QPointF(wave.headX, wave.headY), wave.radius);
    glow.setColorAt(0, withAlpha(0.19 * wave.intensity));
    glow.setColorAt(1, withAlpha(0));
    painter.setBrush(glow);
    // Taller than the shape on purpose: at a height of 30 it spans -12 to 42, and the clip cuts
    // off what lies outside. Sideways it ends where the gradient has faded to nothing.
    painter.drawEllipse(
        QRectF(wave.headX - wave.radius, -0.4 * bounds.height(), 2 * wave.radius, 1.8 * bounds.height()));
    for (const auto& spark : wave.sparks) {
        if (spark.alpha <= 0.001) continue;
        const QPointF at(spark.x, spark.y);
        QRadialGradient halo(at, 5.5);
        halo.setColorAt(0, withAlpha(0.65 * spark.alpha));
        halo.setColorAt(0.55, withAlpha(0.3 * spark.alpha));
        halo.setColorAt(1, withAlpha(0));
        painter.setBrush(halo);
        painter.drawEllipse(at, 5.5, 5.5);
        painter.setBrush(withAlpha(spark.alpha));
        if (!spark.star) {
            painter.drawEllipse(QRectF(spark.x, spark.y, 1.1, 1.1));
            continue;
        }
        QPainterPath star;
        // Each curve between neighbouring tips has the spark's centre as its control point, which
        // pulls the sides inwards into a four-pointed star 4.6 across.
        star.moveTo(spark.x, spark.y - 2.3);
        star.quadTo(at, QPointF(spark.x + 2.3, spark.y));
        star.quadTo(at, QPointF(spark.x, spark.y + 2.3));
        star.quadTo(at, QPointF(spark.x - 2.3, spark.y));
        star.quadTo(at, QPointF(spark.x, spark.y - 2.3));
        painter.drawPath(star);
        QColor white(Qt::white);
        white.setAlphaF(static_cast<float>(0.65 * spark.alpha));
        painter.setBrush(white);
        painter.drawEllipse(QRectF(spark.x - 0.45, spark.y - 0.45, 0.9, 0.9));
    }
    painter.restore();
}

void FactBulkButton::setWaveProgress(double progress) {
    // Skips the repaint when nothing changed, so a wave at rest costs nothing however often its
    // progress is passed in.
    if (progress == waveProgress_) return;
    waveProgress_ = progress;
    update();
}

void FactBulkButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const ui_kit::Rgba tint = factKindTint(accept_ ? DecisionKind::add : DecisionKind::remove, scheme_);
    QPainterPath shape;
    // Half a pixel inside the widget, so the edge one pixel wide falls on whole pixels and is not
    // cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), FactActionStyle::kBulkRadius,
                         FactActionStyle::kBulkRadius);
    painter.fillPath(shape, ui_kit::toQColor(tint.withOpacity(factTintOpacity(scheme_) * (isDown() ? 1.6 : 1.0))));
    // Between fill and edge, so the light lies over the tint but under the outline, glyph and
    // label.
    paintMagicWave(painter, shape, waveProgress_, ui_kit::toQColor(tint));
    painter.setPen(QPen(ui_kit::toQColor(tint.withOpacity(kBulkEdgeOpacity)), 1));
    painter.drawPath(shape);

    const QColor foreground = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    const double total = FactActionStyle::kGlyphBox + kBulkGlyphGap + textWidth;
    // Centres glyph, gap and text as one block: with a width of 200 and a total of 120 it starts
    // at 40. In a widget narrower than the block this goes negative and both ends are cut.
    const double left = (width() - total) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(foreground);
    painter.drawPath(decisionGlyph(accept_, QPointF(left + FactActionStyle::kGlyphBox / 2, height() / 2.0),
                                   FactActionStyle::kGlyphBox * 0.8));
    // Text is drawn with the pen, whereas the glyph before it used the brush, hence the switch.
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(QRectF(left + FactActionStyle::kGlyphBox + kBulkGlyphGap, 0, textWidth + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(ui_kit::toQColor(tint), 2));
        // The foreground brush from the glyph is still set; without clearing it the focus outline
        // would be filled and cover the label.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}

}  // namespace rizi::facts_board
