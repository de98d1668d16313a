/*
 * Turns the view's size, the scene's size and its sideways shift into places for the floor, lamp,
 * chair and plant. Vertical places are counted from the view's bottom edge, and horizontal ones
 * include the shift, so the pieces move together.
 */
#include "room/room_layout.hpp"

#include <algorithm>

namespace rizi::room {
namespace {
constexpr double kFloorShare = 0.115;
constexpr double kMinimumFloorDepth = 68;
constexpr double kMaximumFloorDepth = 104;
constexpr double kLampShare = 0.39;
constexpr double kChairShare = 0.53;
}  // namespace

double ClientListRoomLayout::floorDepth() const {
    return std::min(std::max(kFloorShare * sceneSize.height, kMinimumFloorDepth), kMaximumFloorDepth);
}

double ClientListRoomLayout::floorTop() const {
    return size.height - floorDepth();
}

double ClientListRoomLayout::roomSpan() const {
    return sceneSize.width - kRoomSpanStartX;
}

double ClientListRoomLayout::lampCenterX() const {
    // Without a shift the default scene gives 668 + 0.39 * 812 = 984.68. wallLight repeats the
    // 0.39 for its own frame, so change both together.
    return horizontalOffset + kRoomSpanStartX + kLampShare * roomSpan();
}

double ClientListRoomLayout::chairCenterX() const {
    return horizontalOffset + kRoomSpanStartX + kChairShare * roomSpan();
}

double ClientListRoomLayout::chairHeight() const {
    return 0.51 * sceneSize.height;
}

double ClientListRoomLayout::chairWidth() const {
    return chairHeight() * 2 / 3;
}

double ClientListRoomLayout::chairStandingLine() const {
    return size.height - 24;
}

Point ClientListRoomLayout::scenePoint(double x, double y) const {
    // Lines up the bottom edges: in a view 800 high, scene y 924 lands at 800 - 980 + 924 = 744.
    return {horizontalOffset + x, size.height - sceneSize.height + y};
}

Rect ClientListRoomLayout::plantFrame() const {
    const Point foot = scenePoint(787, 924);
    // The foot sits 0.993 of the way down the picture, so the frame reaches about 3.7 points below
    // it.
    return {foot.x - kClientPlantWidth / 2, foot.y - 0.993 * kClientPlantHeight, kClientPlantWidth, kClientPlantHeight};
}

Point ClientListRoomLayout::plantBase() const {
    const Point foot = scenePoint(787, 924);
    return {foot.x + 0.011 * kClientPlantWidth, foot.y};
}

}  // namespace rizi::room
