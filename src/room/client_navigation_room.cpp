/*
 * Works out the rectangles of the two-part room and the measures of the detail backdrop.
 * ClientNavigationRoom::of divides by the room scale once, so the room's other methods work in
 * room units and must not scale again. The backdrop's plant height determines its box, and the
 * foot and shadow follow from that box.
 */
#include "room/client_navigation_room.hpp"

#include <algorithm>

namespace rizi::room {

ClientNavigationRoom ClientNavigationRoom::of(const ClientNavigationInputs& inputs) {
    // A zero, negative or NaN scale counts as 1, which avoids a division by zero.
    const double scale = inputs.roomScale > 0 ? inputs.roomScale : 1;
    return {inputs.view.width / scale, inputs.view.height / scale, inputs.travel / scale,
            inputs.horizontalOffset / scale, inputs.leadingOverflow / scale};
}

ClientListRoomLayout ClientNavigationRoom::listLayout() const {
    return {{width + travel, height}, sceneShift, kRoomSceneSize};
}

ClientListRoomLayout ClientNavigationRoom::pendantLayout() const {
    return {{travel, height}, sceneShift, kRoomSceneSize};
}

Rect ClientNavigationRoom::baseboard() const {
    return {-overflow, floorLine() - kNavigationBaseboardHeight, width + travel + overflow, kNavigationBaseboardHeight};
}

Rect ClientNavigationRoom::detailRoom() const {
    return {travel, 0, width, height};
}

Rect ClientNavigationRoom::weatherWindow() const {
    // Without a shift x is 102⅓. The window hangs from the bottom measure, so its lower edge stays
    // 226 above the floor line at any height.
    return {sceneShift + 787 - 524.0 / 3 + 90 - 600, height - 780, 600, 450};
}

std::optional<Rect> ClientNavigationRoom::visibleWindowRegion(const Rect& visible) const {
    const Rect window = weatherWindow();
    const double left = std::max(window.x, visible.x);
    const double top = std::max(window.y, visible.y);
    const double right = std::min(window.right(), visible.right());
    const double bottom = std::min(window.bottom(), visible.bottom());
    // Rectangles that merely touch share no area and give nothing.
    if (!(right > left) || !(bottom > top)) return std::nullopt;
    return Rect{left - window.x, top - window.y, right - left, bottom - top};
}

double ClientDetailBackdrop::plantHeight() const {
    return std::max(height - topClearance - 20, 0.0);
}

Rect ClientDetailBackdrop::plantBox() const {
    const double a = plantHeight();
    // A 600 by 382 frame with clearance 62 gives a height of 300, a width of 200 and x = 382.
    const double p = 2 * a / 3;
    return {width - p - 18, topClearance, p, a};
}

double ClientDetailBackdrop::footX() const {
    const Rect box = plantBox();
    return box.x + 0.858 * box.width;
}

double ClientDetailBackdrop::shadowUnit() const {
    return 0.19 * plantBox().width;
}

double ClientDetailBackdrop::floorDepth() const {
    if (floorHorizon) return std::max(height - *floorHorizon, 0.0);
    // Heights of 400, 800 and 1000 give depths of 68, 92 and 104.
    return std::min(std::max(0.115 * height, 68.0), 104.0);
}

double detailGlowOpacity(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::dark ? 0.055 : 0.1;
}

}  // namespace rizi::room
