/*
 * Translates one Qt wheel event into a toolkit-free sample, setting phase and momentum first and
 * then choosing the unit of the deltas.
 */
#include "sessions/views/wheel_samples.hpp"

#include "sessions/session_swipe_gesture.hpp"

namespace rizi::sessions {
namespace {

constexpr double kWheelSamplesAnglePerLine = 120;  // eighths of a degree in one notch

}  // namespace

WheelSample wheelSample(const QWheelEvent& event) {
    WheelSample sample;
    // Qt gives milliseconds; 1500 becomes 1.5 seconds.
    sample.timestamp = static_cast<double>(event.timestamp()) / 1000;
    switch (event.phase()) {
        case Qt::NoScrollPhase:
            sample.phase = WheelPhase::none;
            break;
        case Qt::ScrollBegin:
            sample.phase = WheelPhase::began;
            break;
        case Qt::ScrollUpdate:
            sample.phase = WheelPhase::changed;
            break;
        case Qt::ScrollEnd:
            sample.phase = WheelPhase::ended;
            break;
        case Qt::ScrollMomentum:
            // The phase stays none, so inertia has to be recognised by this flag.
            sample.momentum = true;
            break;
    }
    const QPoint pixels = event.pixelDelta();
    const QPointF lines = QPointF(event.angleDelta()) / kWheelSamplesAnglePerLine;
    // Pixel deltas win when both kinds are present.
    if (!pixels.isNull()) {
        sample.precise = true;
        sample.dx = pixels.x();
        sample.dy = pixels.y();
    } else if (event.phase() != Qt::NoScrollPhase) {
        sample.precise = true;
        // An angle delta of 60 is half a line, so it becomes half of kPointsPerLine.
        sample.dx = lines.x() * SessionSwipeTracker::kPointsPerLine;
        sample.dy = lines.y() * SessionSwipeTracker::kPointsPerLine;
    } else {
        // Here precise stays false, which marks the deltas as lines: one notch of 120 gives 1.
        sample.dx = lines.x();
        sample.dy = lines.y();
    }
    return sample;
}

}  // namespace rizi::sessions
