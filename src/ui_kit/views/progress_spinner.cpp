/*
 * Draws a ring whose arc position is computed from the timeline's date at each paint, so no angle
 * is stored between frames. setBusy() decides whether the widget shows, and updateTimeline()
 * decides whether frames run. Changes of busy state, visibility and window activation all lead
 * back to updateTimeline().
 */
#include "ui_kit/views/progress_spinner.hpp"

#include <QEvent>
#include <QPainter>

#include <chrono>
#include <cmath>

#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"

namespace rizi::ui_kit {
namespace {

constexpr double kTurnSeconds = 1.0;
constexpr double kSweepDegrees = 100;
constexpr double kTrackOpacity = 0.25;
// About 30 frames a second.
constexpr Duration kFrame = std::chrono::milliseconds(33);

}  // namespace

ProgressSpinner::ProgressSpinner(AnimationClock& clock, int side, double line, QWidget* parent)
    : QWidget(parent), side_(side), line_(line), timeline_(clock, kFrame, repaintOnFrame(*this), true) {
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setVisible(false);
}

void ProgressSpinner::setBusy(bool busy) {
    if (busy_ == busy) return;
    // Set before setVisible(), whose show or hide event runs updateTimeline() and reads it.
    busy_ = busy;
    // Hidden, it is neither drawn nor announced, and its size stays in the layout.
    setVisible(busy);
    updateTimeline();
}

void ProgressSpinner::setColorScheme(ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

QSize ProgressSpinner::sizeHint() const {
    return {side_, side_};
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimeline();
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimeline();
}

void ProgressSpinner::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) updateTimeline();
}

void ProgressSpinner::updateTimeline() {
    // Any one reason is enough to pause. Reduced motion or an inactive window stops the turning
    // but leaves a busy ring on screen.
    timeline_.setPaused(!busy_ || !isVisible() || reduceMotion() || !isInActiveWindow(*this));
}

void ProgressSpinner::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double seconds = std::chrono::duration<double>(timeline_.date().time_since_epoch()).count();
    // The fraction of the current turn, from 0 up to 1: 12.25 s gives 0.25.
    const double turn = std::fmod(seconds / kTurnSeconds, 1.0);
    const QRectF square((width() - side_) / 2.0, (height() - side_) / 2.0, side_, side_);
    const QRectF ring = square.adjusted(line_, line_, -line_, -line_);
    const auto ink = secondaryForeground(scheme_);
    painter.setPen(QPen(toQColor(ink.withOpacity(kTrackOpacity)), line_));
    painter.drawEllipse(ring);
    QPen arc(toQColor(ink), line_);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt's angles are sixteenths of a degree, counter-clockwise; the arc turns clockwise.
    const int start = static_cast<int>(std::lround((90.0 - turn * 360.0) * 16));
    // A negative span runs clockwise. At turn 0.25 the start is 0, three o'clock, and the span of
    // -1600 ends just past six o'clock.
    painter.drawArc(ring, start, static_cast<int>(-kSweepDegrees * 16));
}

}  // namespace rizi::ui_kit
