#pragma once

// The clients-list room's light, shadows and props as painting, from its layout: the wall light
// (in view coordinates), the floor light and the chair's and plant's shadows (in floor-local
// coordinates: the painter's origin on the floor line at the view's leading edge), and the
// fiddle-leaf fig and wing-back chair (in view coordinates). Decoration only.

#include <QPainter>

#include "room/room_layout.hpp"
#include "room/room_lighting.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

void paintWallLight(QPainter& painter, const ClientListRoomLayout& layout, ClientPendantStyle style, bool isPendantOn,
                    ui_kit::ColorScheme scheme);
void paintFloorLight(QPainter& painter, const ClientListRoomLayout& layout, bool isPendantOn,
                     ui_kit::ColorScheme scheme);
void paintChairShadows(QPainter& painter, const ClientListRoomLayout& layout, bool isPendantOn,
                       ui_kit::ColorScheme scheme);
void paintPlantShadows(QPainter& painter, const ClientListRoomLayout& layout, ui_kit::ColorScheme scheme);
// The fig (its multiply tint and shadow follow the scheme) and the chair (dimmed in the dark).
void paintClientListProps(QPainter& painter, const ClientListRoomLayout& layout, ui_kit::ColorScheme scheme);

// Where the wall clock hangs: 158 points square, centred on scene point (1333.84, 430).
[[nodiscard]] Rect wallClockFrame(const ClientListRoomLayout& layout);

}  // namespace rizi::room
