#pragma once

// The small room the sign-in screen stands in: where its lamp hangs, where the light falls and
// where the furniture and its shadows stand, for a window of a given size. Sizes are in points,
// y grows downwards. The background's values are in window coordinates; the floor's are in the
// floor band's (origin at the band's top-left corner, so the furniture above it has negative y).
// Painting lives in account/views/sign_in_backdrop.*.

#include <array>
#include <string_view>
#include <vector>

#include "room/room_layout.hpp"
#include "ui_kit/color.hpp"

namespace rizi::account {

using room::Point;
using room::Rect;
using ui_kit::ColorScheme;
using ui_kit::Rgba;

// The lamp's light: its glow on the wall and its pool on the floor are tinted with it.
inline constexpr Rgba loginPendantLight{1.0, 0.76, 0.46, 1};

inline constexpr char kLoginLampArtwork[] = "ClientWovenPendant";
inline constexpr char kLoginOliveTreeArtwork[] = "LoginOliveTree";
inline constexpr char kLoginCouchArtwork[] = "LoginCouch";
inline constexpr char kLoginRugArtwork[] = "LoginTraditionalRug";

struct GradientStop {
    double location;
    double opacity;
};

struct SoftShadow {
    double opacity;
    double radius;
    Point offset;
};

// The wall behind the screen, the warm wash from its top-trailing corner, and the pendant lamp
// hanging from its top edge on a cord.
struct LoginBackgroundLayout {
    static constexpr double kLampSize = 160;
    static constexpr double kGlowSize = 360;
    static constexpr double kGlowEndRadius = 150;
    static constexpr double kGlowBlurRadius = 22;
    static constexpr Rgba kWashColor{1.0, 0.98, 0.95, 1};
    static constexpr Rgba kCordColor{0.12, 0.105, 0.085, 1};
    static constexpr Rgba kCordHighlight{1, 1, 1, 0.12};

    static LoginBackgroundLayout make(room::Size window, ColorScheme scheme);

    double washRadius;                      // around the top-trailing corner
    std::array<GradientStop, 4> wash;       // of kWashColor
    Point lampCenter;                       // the lamp picture's centre
    double cordLength;                      // from the top edge to the lamp's top
    Rect glow;                              // kGlowSize square
    std::array<GradientStop, 5> glowStops;  // of the lamp's light
    Rect cord;                              // hangs from the top edge, ends 8 inside the lamp
    Rect cordHighlight;                     // along the cord's leading edge
    Rect lamp;                              // the picture is fitted into it
    SoftShadow lampShadow;                  // black
};

// castShadow: a named picture thrown on the floor as its shadow. The picture is drawn in
// (0, 0, width, height) through `transform()` (x' = a·x + c·y + tx, y' = b·x + d·y + ty): its
// foot row lands on the base line, centred on `centerX`, and the rest is flipped below it,
// flattened by `squash` and slanted by `shear`. It is drawn black at `opacity`, blurred by 2.
struct CastShadow {
    static constexpr double kBlurRadius = 2;

    std::string_view picture;
    double opacity;
    double shear;
    double squash;
    double centerX;
    double width;
    double height;
    double footRow;
    double baseY;

    struct Affine {
        double a, b, c, d, tx, ty;
        [[nodiscard]] Point map(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    };
    [[nodiscard]] Affine transform() const;
};

struct SoftEllipse {
    double opacity;  // black
    Rect rect;
    double blurRadius;
};

// The floor band along the bottom of the screen: the plain floor, the wall-matching baseboard on
// top of it, the rug, the pool of lamplight, the olive tree and the couch with their shadows.
struct LoginRoomFloorLayout {
    static constexpr double kCouchWidth = 600;
    static constexpr double kSurfaceDepth = 104;
    static constexpr double kSeamShadowHeight = 4;
    static constexpr double kFloorDarkening = 0.06;  // black over the floor
    static constexpr double kFloorMultiply = 0.8;
    static constexpr double kBaseboardMultiply = 0.9;
    static constexpr double kPoolEndRadius = 260;
    static constexpr double kPoolSquash = 0.18;
    static constexpr double kTreeBoxWidth = 280;
    static constexpr double kTreeBoxHeight = 420;
    // The couch art's proportions and the row its feet stand on.
    static constexpr double kCouchArtWidth = 1883;
    static constexpr double kCouchArtHeight = 835;
    static constexpr double kCouchArtFootRow = 759;

    static LoginRoomFloorLayout make(double width, ColorScheme scheme, double couchWidth = kCouchWidth,
                                     double surfaceDepth = kSurfaceDepth);

    double width;
    double surfaceDepth;
    double treeCenterX;   // XT
    double couchCenterX;  // XC
    double couchFeetY;    // F
    Rect band;
    Rect baseboard;  // sits on top of the band
    room::ClientListRoomLayout rugLayout;
    Rect pool;  // the circle before its vertical squash about its centre
    std::array<GradientStop, 3> poolStops;
    Rect tree;  // the picture is fitted into it
    Rect couch;
    CastShadow treeShadow;
    CastShadow couchShadow;
    std::vector<SoftEllipse> ellipses;  // pot, couch base, then the feet of each side
};

// The lamp hangs 305 right of the window's centre, or 110 in from the trailing edge when that is
// less; the floor's light pool lies under it.
[[nodiscard]] double loginLampX(double windowWidth);

}  // namespace rizi::account
