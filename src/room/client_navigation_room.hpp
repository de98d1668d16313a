#pragma once

// The room behind the clients screen, as numbers: one long room of two parts side by side, the
// clients-list room on the left and the client detail room on its right, drawn at design size
// ("room units") and scaled by the room scale. While a record is open the whole room stands moved
// left by the travel, so that the detail room fills the view.

#include <optional>

#include "room/room_layout.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

// What the clients screen hands the room, in view points, and the room scale.
struct ClientNavigationInputs {
    Size view;                    // the visible area (without the leading overflow)
    double horizontalOffset = 0;  // the list room scene's shift
    double travel = 0;            // how far the room slides; also the list room's width
    double leadingOverflow = 0;   // how far the room shows past the view's leading edge
    double roomScale = 1;         // view points per room unit
};

inline constexpr double kNavigationFloorDepth = 104;  // the design scene's floor depth
inline constexpr double kNavigationBaseboardHeight = 92;
inline constexpr double kDetailRoomTopClearance = 62;

// The room in room units: the view w × h, the travel t, the scene shift hs and the overflow lo.
// The list room spans x ∈ [0, t], the detail room x ∈ [t, t + w]; the baseboard also runs under
// the overflow, from −lo.
struct ClientNavigationRoom {
    double width = 0;
    double height = 0;
    double travel = 0;
    double sceneShift = 0;
    double overflow = 0;

    [[nodiscard]] static ClientNavigationRoom of(const ClientNavigationInputs& inputs);

    [[nodiscard]] double floorLine() const { return height - kNavigationFloorDepth; }
    // The list room's layout: its scene across both rooms, so its floor can fade into the other.
    [[nodiscard]] ClientListRoomLayout listLayout() const;
    // The pendant hangs in the list room alone.
    [[nodiscard]] ClientListRoomLayout pendantLayout() const;
    [[nodiscard]] Rect baseboard() const;
    [[nodiscard]] Rect detailRoom() const;
    // The weather window on the list room's wall: 600 by 450 from scene point (102⅓, 200).
    [[nodiscard]] Rect weatherWindow() const;
    // The part of the window inside `visible` (room units), in the window's own coordinates;
    // nothing when none of it is.
    [[nodiscard]] std::optional<Rect> visibleWindowRegion(const Rect& visible) const;
};

// The detail room's backdrop for a W × H frame: where its plant stands (its pot's centre line
// gives the floor's light) and how deep its floor is.
struct ClientDetailBackdrop {
    double width = 0;
    double height = 0;
    std::optional<double> floorHorizon;  // points from the top; none: the usual floor depth
    double topClearance = kDetailRoomTopClearance;

    [[nodiscard]] double plantHeight() const;  // A: the height left under the clearance
    [[nodiscard]] Rect plantBox() const;
    [[nodiscard]] double footX() const;       // the pot's centre line
    [[nodiscard]] double shadowUnit() const;  // u
    [[nodiscard]] double floorDepth() const;  // D
    [[nodiscard]] double floorLightCenterX() const { return footX() - 0.8 * shadowUnit(); }
    [[nodiscard]] double floorLightWidth() const { return 4.5 * shadowUnit(); }
};

// The warm glow from the detail room's top trailing corner: reach 0.75 of the height, and the
// opacity at its centre (the gradient's stops are 1, 0.5, 0.15 and 0 of it at 0, 0.35, 0.7, 1).
inline constexpr ui_kit::Rgba kDetailGlowColor{1.0, 0.98, 0.95, 1};
[[nodiscard]] double detailGlowOpacity(ui_kit::ColorScheme scheme);

}  // namespace rizi::room
