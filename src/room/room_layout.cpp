#include "room/room_layout.hpp"

#include <algorithm>

namespace rizi::room {
namespace {
constexpr double kFloorShare = 0.115;
constexpr double kMinimumFloorDepth = 68;
constexpr double kMaximumFloorDepth = 104;
constexpr double kRoomStartX = 668;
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
    return sceneSize.width - kRoomStartX;
}

double ClientListRoomLayout::lampCenterX() const {
    return horizontalOffset + kRoomStartX + kLampShare * roomSpan();
}

double ClientListRoomLayout::chairCenterX() const {
    return horizontalOffset + kRoomStartX + kChairShare * roomSpan();
}

}  // namespace rizi::room
