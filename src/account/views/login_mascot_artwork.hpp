#pragma once

// The mascot, our own art: a small bear in round glasses and a sage jumper, painted from shapes
// in the emblem's 160 by 184 mascot frame. Its motion (a head tilt, a breath, a blink and a glint
// across the glasses) runs 2.5 s and is shown forwards then backwards, so it starts and ends at
// rest. The still picture has it at a laptop with a cup of coffee.

#include <QImage>
#include <QPainter>

namespace rizi::account {

inline constexpr double kMascotMotionDuration = 2.5;
// Frames are made at most this many pixels a point (320 by 368 pixels).
inline constexpr double kMascotLargestPixelRatio = 2;

void paintMascotMotion(QPainter& painter, double time);
void paintMascotStill(QPainter& painter);

// The frame at `time` of the motion, or the still picture, cut to the emblem's mask, at
// `pixelRatio` (capped at the largest).
[[nodiscard]] QImage renderMascotFrame(double time, qreal pixelRatio);
[[nodiscard]] QImage renderMascotStill(qreal pixelRatio);

}  // namespace rizi::account
