/*
 * Plays a chip's exit from pictures, so the real chip is not needed after construction. The
 * constructor grabs the chip, prepares a sharp and, if motion is allowed, a blurred layer, and
 * starts one progress value from 0 to 1. Each frame repaints from that value alone, and its end
 * schedules the view's deletion, so the creator need not delete it.
 */
#include "facts_board/views/fact_dismissal.hpp"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "facts_board/fact_dismiss_burst.hpp"
#include "ui_kit/views/image_effects.hpp"

namespace rizi::facts_board {
namespace {

constexpr double kSoftRadius = 2;  // the softened copy: the burst's strongest softening
constexpr int kMargin = static_cast<int>(kFactBurstReach);

}  // namespace

// Reduce Motion is read once, so a change midway cannot ask for a blurred layer that was never
// made.
FactDismissal::FactDismissal(const QWidget& chip, const QColor& tint, ui_kit::AnimationClock& animations,
                             QWidget* parent)
    : QWidget(parent), tint_(tint), still_(ui_kit::reduceMotion()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Room round the chip for the dots and the soft edge.
    setGeometry(chip.geometry().adjusted(-kMargin, -kMargin, kMargin, kMargin));
    // grab() is not a const method, hence the cast. It must run while the chip still exists.
    const QPixmap picture = const_cast<QWidget&>(chip).grab();
    const qreal ratio = picture.devicePixelRatio();
    sharp_ = ui_kit::transparentLayer(QSizeF(size()), ratio);
    {
        QPainter painter(&sharp_);
        painter.drawPixmap(QPointF(kMargin, kMargin), picture);
    }
    if (!still_) {
        soft_ = sharp_.copy();
        ui_kit::blurLayer(soft_, kSoftRadius);
    }
    progress_ = std::make_unique<ui_kit::AnimatedValue>(animations, 0.0, [this] {
        update();
        // Deletion is deferred because this callback runs from within progress_, which the
        // destructor frees.
        if (!progress_->isAnimating() && progress_->value() >= 1) deleteLater();
    });
    progress_->animate(1.0, ui_kit::Animation::easeOut(kFactDismissDuration));
    show();
    raise();
}

FactDismissal::~FactDismissal() {
    // Ends the animation before the widget's other parts go, so no frame calls update() on it.
    progress_.reset();
}

double FactDismissal::progress() const {
    return progress_->value();
}

void FactDismissal::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double progress = progress_->value();
    if (still_) {
        painter.setOpacity(1 - std::clamp(progress, 0.0, 1.0));
        painter.drawImage(QPointF(0, 0), sharp_);
        return;
    }
    const auto step = factDismissStep(progress);
    const QPointF middle = QRectF(rect()).center();
    painter.save();
    painter.translate(middle);
    painter.scale(step.scale, step.scale);
    painter.translate(-middle);
    // The softening grows from the sharp picture to the softened one.
    const double soft = std::clamp(step.blur / kSoftRadius, 0.0, 1.0);
    // The two opacities share the step's own: a blur of 0.5 against the radius of 2 draws the
    // sharp picture at 0.75 of it and the soft one at 0.25.
    painter.setOpacity(step.opacity * (1 - soft));
    painter.drawImage(QPointF(0, 0), sharp_);
    painter.setOpacity(step.opacity * soft);
    painter.drawImage(QPointF(0, 0), soft_);
    painter.restore();

    painter.setPen(Qt::NoPen);
    // Drawn after restore(), so the dots do not shrink with the picture.
    for (const auto& dot : factBurstDots(progress)) {
        QColor color = tint_;
        color.setAlphaF(static_cast<float>(dot.opacity));
        painter.setBrush(color);
        painter.drawEllipse(QPointF(middle.x() + dot.center.x, middle.y() + dot.center.y), dot.radius, dot.radius);
    }
}

}  // namespace rizi::facts_board
