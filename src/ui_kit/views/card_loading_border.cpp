#include "ui_kit/views/card_loading_border.hpp"

#include <QEvent>
#include <QHideEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/widget_frames.hpp"

namespace rizi::ui_kit {

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

QPainterPath pathOf(const std::vector<CardPerimeter::Segment>& segments) {
    QPainterPath path;
    if (segments.empty()) return path;
    path.moveTo(segments.front().start.x, segments.front().start.y);
    for (const auto& segment : segments) {
        if (segment.kind == CardPerimeter::Segment::Kind::line) {
            path.lineTo(segment.end.x, segment.end.y);
            continue;
        }
        const double r = segment.radius;
        // Qt's angles turn the other way on screen (towards negative y).
        path.arcTo(QRectF(segment.center.x - r, segment.center.y - r, 2 * r, 2 * r),
                   -segment.startAngle * kDegreesPerRadian,
                   -(segment.endAngle - segment.startAngle) * kDegreesPerRadian);
    }
    return path;
}

QPen linePen(const QColor& color, double width, double miterLimit) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(miterLimit);
    return pen;
}

// A soft shadow of a thin line: nested strokes, widest first, each adding a share of the
// opacity, so it is strongest on the line and falls off over `radius` on either side.
void strokeShadow(QPainter& painter, const QPainterPath& path, QColor color, double opacity, double radius,
                  double lineWidth, double miterLimit) {
    const int layers = std::max(2, static_cast<int>(std::ceil(radius * 2.0)));
    color.setAlphaF(static_cast<float>(opacity / layers));
    for (int layer = layers; layer >= 1; --layer) {
        const double width = lineWidth + 2.0 * radius * layer / layers;
        painter.strokePath(path, linePen(color, width, miterLimit));
    }
}

}  // namespace

CardLoadingBorder::CardLoadingBorder(AnimationClock& clock, QWidget& card) : QWidget(&card), clock_(clock) {
    makeDecoration(*this);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(card.rect());
    card.installEventFilter(this);
    reduceMotionConnection_ = reduceMotionChanged().connect([this](bool) {
        updatePause();
        update();
    });
    hide();
}

CardLoadingBorder::~CardLoadingBorder() = default;

void CardLoadingBorder::setLoading(bool isLoading) {
    if (isLoading_ == isLoading) return;
    isLoading_ = isLoading;
    // Showing and hiding start and end the trace (showEvent, hideEvent), so a card that is itself
    // hidden starts it only when it comes on screen.
    if (isLoading_) raise();
    setVisible(isLoading_);
}

void CardLoadingBorder::setColor(const QColor& color) {
    color_ = color;
    update();
}

void CardLoadingBorder::setCornerRadius(double cornerRadius) {
    cornerRadius_ = cornerRadius;
    update();
}

void CardLoadingBorder::setCycleDuration(double seconds) {
    cycleDuration_ = seconds;
    update();
}

void CardLoadingBorder::setFinishingAt(std::optional<ContinuousInstant> finishingAt) {
    finishingAt_ = finishingAt;
    updatePause();
    update();
}

CardLoadingTrace CardLoadingBorder::trace() const {
    return CardLoadingTrace{cycleDuration_, finishingAt_, startedAt_.value_or(clock_.now()), reduceMotion()};
}

std::optional<CardLoadingFrame> CardLoadingBorder::currentFrame() const {
    if (!timeline_) return std::nullopt;
    return trace().frame(timeline_->date());
}

bool CardLoadingBorder::isMoving() const {
    return timeline_ && !timeline_->isPaused();
}

CardPerimeter::Rect CardLoadingBorder::outlineRect() const {
    return {style_.inset, style_.inset, width() - 2.0 * style_.inset, height() - 2.0 * style_.inset};
}

void CardLoadingBorder::startTrace() {
    startedAt_ = clock_.now();
    // Each frame also checks whether the finishing fade is over, after which frames stop.
    timeline_.emplace(
        clock_, AnimationClock::kFrameInterval,
        [this] {
            updatePause();
            update();
        },
        true);
    updatePause();
}

void CardLoadingBorder::stopTrace() {
    timeline_.reset();
    startedAt_.reset();
}

void CardLoadingBorder::updatePause() {
    if (!timeline_) return;
    // Still in a window the person is not using, with motion reduced, and once the finishing
    // fade is over (nothing is left to draw).
    timeline_->setPaused(reduceMotion() || !isInActiveWindow(*this) || trace().hasFinished(clock_.now()));
}

bool CardLoadingBorder::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        updatePause();
        update();
    }
    return QWidget::event(event);
}

bool CardLoadingBorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void CardLoadingBorder::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && !timeline_) startTrace();
}

void CardLoadingBorder::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) stopTrace();
}

void CardLoadingBorder::paintEvent(QPaintEvent*) {
    if (!timeline_) return;
    const auto frame = trace().frame(timeline_->date());
    if (frame.head <= 0.0 || frame.opacity <= 0.0) return;

    const CardPerimeter perimeter(cornerRadius_);
    const QPainterPath path = pathOf(perimeter.trimmed(outlineRect(), frame.head));

    // The line with its shadow and glow is drawn whole, then laid over the card at the frame's
    // opacity, so the overlapping layers do not show through each other.
    const qreal scale = devicePixelRatioF();
    QImage layer((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        strokeShadow(painter, path, color_, style_.glowOpacity, style_.glowRadius, style_.lineWidth, style_.miterLimit);
        strokeShadow(painter, path, Qt::black, style_.shadowOpacity, style_.shadowRadius, style_.lineWidth,
                     style_.miterLimit);
        painter.strokePath(path, linePen(color_, style_.lineWidth, style_.miterLimit));
    }
    QPainter painter(this);
    painter.setOpacity(frame.opacity);
    painter.drawImage(QPointF(0, 0), layer);
}

}  // namespace rizi::ui_kit
