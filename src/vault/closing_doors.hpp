#pragma once

// The steel doors that close over the whole window while the notebook locks: what they show
// for the root view's flags, where their parts lie in a window of a given size, and how each
// change moves. The widgets in vault/views draw from this; nothing here knows Qt.

#include <optional>

#include "base/clock.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

namespace rizi::vault {

// How long each step of a lock's closing sequence waits (before the doors move, while they
// close, after the lock, while the door artwork fades), normally and with reduced motion.
struct ClosingTimings {
    Duration beforeDoors;
    Duration doorsClosing;
    Duration afterLock;
    Duration artworkFade;
};
inline constexpr ClosingTimings kClosingTimings{std::chrono::milliseconds(200), std::chrono::milliseconds(850),
                                                std::chrono::milliseconds(400), std::chrono::milliseconds(700)};
inline constexpr ClosingTimings kReducedClosingTimings{std::chrono::milliseconds(120), std::chrono::milliseconds(180),
                                                       std::chrono::milliseconds(220), std::chrono::milliseconds(700)};

// A rectangle in window points, origin at the top left, y growing downwards.
struct DoorRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    [[nodiscard]] constexpr double maxX() const { return x + width; }
    [[nodiscard]] constexpr double maxY() const { return y + height; }
    [[nodiscard]] constexpr double midX() const { return x + width * 0.5; }
    [[nodiscard]] constexpr double midY() const { return y + height * 0.5; }
    friend constexpr bool operator==(const DoorRect&, const DoorRect&) = default;
};

// What the owner asks the doors to show.
struct VaultClosingDoors {
    bool closed = false;  // the halves meet in the middle
    bool fading = false;  // the artwork fades out and the lock moves to the top of the card
    bool reduceMotion = false;
    bool revealsCard = false;  // a card-shaped opening is cut through the doors
    bool showsLock = false;    // the lock symbol shows in the card
    friend constexpr bool operator==(const VaultClosingDoors&, const VaultClosingDoors&) = default;
};

// The measures of the door artwork. The steel surround picture is stretched around its middle,
// keeping its caps; it is laid out at twice the surround's size and drawn at half, so its caps
// show at half their size in points.
struct VaultDoorArt {
    static constexpr double cornerRadius = 28;  // card plate and card-shaped opening
    static constexpr double surroundCardInset = 8;
    static constexpr double surroundGrowSides = 125;
    static constexpr double surroundGrowUp = 147;
    static constexpr double surroundGrowDown = 154;
    // The surround picture's caps (top, leading, bottom, trailing), in its own points.
    static constexpr double capTop = 350;
    static constexpr double capLeading = 315;
    static constexpr double capBottom = 365;
    static constexpr double capTrailing = 315;
    static constexpr double layoutScale = 2;  // laid out at twice the size, then drawn at half
    // A strip continues the surround past its end by stretching a thin band of the picture (as
    // shown 627 points high, which keeps the band within its cap): the band from 8 to 12 points
    // inside its top (or bottom) edge.
    static constexpr double stripBandOffset = 8;
    static constexpr double stripBandHeight = 4;
    static constexpr double stripOverlap = 40;     // past the window's edge and under the surround
    static constexpr double surroundFade = 0.035;  // share of its height over which an end fades
    static constexpr double halfOverlap = 0.5;     // each half reaches this far past the middle
};

// Where the parts of the doors lie in a window of W by H points with the card centred on
// `cardCenter` (the middle of the window unless the card's screen is offset in it).
struct VaultDoorLayout {
    DoorRect card;
    DoorRect surround;                    // the card inset by 8, grown by 125 to each side, 147 up and 154 down
    std::optional<DoorRect> topStrip;     // only when the surround ends below the window's top
    std::optional<DoorRect> bottomStrip;  // only when it ends above the window's bottom
    // The surround fades out at an end only where a strip continues it.
    [[nodiscard]] bool fadesTop() const { return topStrip.has_value(); }
    [[nodiscard]] bool fadesBottom() const { return bottomStrip.has_value(); }
    DoorRect leftHalf;  // the part of the window the left door covers when shut
    DoorRect rightHalf;

    [[nodiscard]] static VaultDoorLayout make(double windowWidth, double windowHeight, double cardWidth,
                                              double cardHeight);
    [[nodiscard]] static VaultDoorLayout make(double windowWidth, double windowHeight, double cardWidth,
                                              double cardHeight, double cardCenterX, double cardCenterY);
};

// How each change of the flags moves.
struct ClosingDoorsMotion {
    // The halves slide shut along (0.65, 0) (0.25, 1) over 0.85 s; with reduced motion they stay
    // in place and fade in over a 0.18 s ease-out.
    [[nodiscard]] static ui_kit::Animation closing(bool reduceMotion);
    // The artwork fades and the lock glides to the top: ease-in-out, 0.7 s.
    [[nodiscard]] static ui_kit::Animation fading();
    // The lock fades in: ease-out, 0.22 s.
    [[nodiscard]] static ui_kit::Animation lockAppearing();
    // The lock grows on the card's own spring; with reduced motion it does not grow.
    [[nodiscard]] static ui_kit::Animation lockGrowing(bool reduceMotion);
    static constexpr double hiddenLockScale = 0.72;
};

// The animated values the doors are drawn from, each between its two resting values.
struct ClosingDoorsProgress {
    double closed = 0;       // 0 open, 1 shut (animated by `closing`)
    double fading = 0;       // 0 artwork shown, 1 faded (animated by `fading`)
    double lockOpacity = 0;  // animated by `lockAppearing`
    double lockScale = ClosingDoorsMotion::hiddenLockScale;

    // The resting values for `doors`.
    [[nodiscard]] static ClosingDoorsProgress resting(const VaultClosingDoors& doors);
};

// One picture of the doors.
struct ClosingDoorsFrame {
    double doorOffset = 0;    // how far each half is moved out, as a share of half the width
    double doorsOpacity = 1;  // of both halves together
    double lockOpacity = 0;
    double lockScale = 1;
    double lockCentering = 0;  // 1: the lock in the middle of the card; 0: at its top
    bool revealsCard = false;
};

[[nodiscard]] ClosingDoorsFrame closingDoorsFrame(const ClosingDoorsProgress& progress, bool reduceMotion,
                                                  bool revealsCard);

// The window background drawn as a gradient (the doors' face and the reveal's backdrop): the
// colour lightened a little at the top, the colour itself at the bottom.
struct WindowBackgroundGradient {
    ui_kit::Rgba top;
    ui_kit::Rgba bottom;
};
[[nodiscard]] WindowBackgroundGradient windowBackgroundGradient(ui_kit::ColorScheme scheme);

}  // namespace rizi::vault
