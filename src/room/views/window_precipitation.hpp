#pragma once

// The rain or snow falling past the room window's glass, painted for one moment: the weather
// window paints it between the haze and the sun's glow on every frame while it falls, and for
// time 0 while it is paused, so pausing moves the particles to their starting places rather
// than freezing them where they were.

#include <QSizeF>

#include "room/window_conditions.hpp"

class QPainter;

namespace rizi::room {

// Paints the falling particles of `conditions` on glass of `size` at `seconds` of the continuous
// clock, then the still drops on the glass when it rains; nothing when nothing falls.
void paintWindowPrecipitation(QPainter& painter, const QSizeF& size, const WindowConditions& conditions,
                              double seconds);

}  // namespace rizi::room
