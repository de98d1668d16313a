/*
 * Computes where the closing doors lie, how they move and what each moment of the animation looks
 * like. The layout depends only on window and card sizes. The progress holds the animated values,
 * resting() gives the ones a given door state settles at, and closingDoorsFrame turns them into
 * what is drawn. Reduced motion is handled in both of these as well as in the animations, so the
 * three must agree.
 */
#include "vault/closing_doors.hpp"

#include "ui_kit/warm_palette.hpp"

namespace rizi::vault {
namespace {

using ui_kit::Animation;
using ui_kit::CubicBezier;

// The card's own spring, which its lock's scale follows.
constexpr double kLockSpringResponse = 0.32;
constexpr double kLockSpringDamping = 0.6;
// How much lighter the top of the window background gradient is.
constexpr double kGradientLightening = 0.06;

}  // namespace

VaultDoorLayout VaultDoorLayout::make(double windowWidth, double windowHeight, double cardWidth, double cardHeight) {
    return make(windowWidth, windowHeight, cardWidth, cardHeight, windowWidth * 0.5, windowHeight * 0.5);
}

VaultDoorLayout VaultDoorLayout::make(double windowWidth, double windowHeight, double cardWidth, double cardHeight,
                                      double cardCenterX, double cardCenterY) {
    using Art = VaultDoorArt;
    VaultDoorLayout layout;
    // Not rounded: half points are drawn as they fall.
    layout.card = {cardCenterX - cardWidth * 0.5, cardCenterY - cardHeight * 0.5, cardWidth, cardHeight};
    // The surround reaches past the card by its growth less the inset. Up and down have separate
    // amounts, so the surround need not be centred on the card.
    const double leading = Art::surroundGrowSides - Art::surroundCardInset;
    const double above = Art::surroundGrowUp - Art::surroundCardInset;
    const double below = Art::surroundGrowDown - Art::surroundCardInset;
    layout.surround = {layout.card.x - leading, layout.card.y - above, cardWidth + 2 * leading,
                       cardHeight + above + below};
    const DoorRect& r = layout.surround;
    if (r.y > 0) {
        // Fills the gap above the surround and overlaps at both ends: with r.y at 100 the strip
        // runs from -stripOverlap to 100 + stripOverlap. A surround that touches or passes the top
        // edge gets no strip.
        const double height = r.y + 2 * Art::stripOverlap;
        layout.topStrip = DoorRect{r.x, r.y * 0.5 - height * 0.5, r.width, height};
    }
    if (r.maxY() < windowHeight) {
        // The same below: from stripOverlap above the surround's lower edge to stripOverlap past
        // the window's bottom.
        const double height = windowHeight - r.maxY() + 2 * Art::stripOverlap;
        layout.bottomStrip = DoorRect{r.x, (windowHeight + r.maxY()) * 0.5 - height * 0.5, r.width, height};
    }
    // Each half goes past the middle by halfOverlap. In a window 1000 wide the left one ends at
    // 500 + halfOverlap and the right one starts at 500 - halfOverlap, so no gap shows between
    // them.
    const double halfWidth = windowWidth * 0.5 + Art::halfOverlap;
    layout.leftHalf = {0, 0, halfWidth, windowHeight};
    layout.rightHalf = {windowWidth - halfWidth, 0, halfWidth, windowHeight};
    return layout;
}

Animation ClosingDoorsMotion::closing(bool reduceMotion) {
    return reduceMotion ? Animation::easeOut(0.18) : Animation::timing(CubicBezier(0.65, 0, 0.25, 1), 0.85);
}

Animation ClosingDoorsMotion::fading() {
    return Animation::easeInOut(0.7);
}

Animation ClosingDoorsMotion::lockAppearing() {
    return Animation::easeOut(0.22);
}

Animation ClosingDoorsMotion::lockGrowing(bool reduceMotion) {
    return reduceMotion ? Animation::none() : Animation::spring(kLockSpringResponse, kLockSpringDamping);
}

ClosingDoorsProgress ClosingDoorsProgress::resting(const VaultClosingDoors& doors) {
    ClosingDoorsProgress progress;
    progress.closed = doors.closed ? 1 : 0;
    progress.fading = doors.fading ? 1 : 0;
    progress.lockOpacity = doors.showsLock ? 1 : 0;
    // Reduced motion keeps full scale even while the lock is hidden, so it appears by opacity
    // alone.
    progress.lockScale = doors.showsLock || doors.reduceMotion ? 1 : ClosingDoorsMotion::hiddenLockScale;
    return progress;
}

ClosingDoorsFrame closingDoorsFrame(const ClosingDoorsProgress& progress, bool reduceMotion, bool revealsCard) {
    ClosingDoorsFrame frame;
    // With reduced motion the halves never move: they fade in where they close.
    frame.doorOffset = reduceMotion ? 0 : 1 - progress.closed;
    // At closed 0.25 and fading 0 the doors are opaque with offset 0.75; with reduced motion they
    // have offset 0 and opacity 0.25. Fading then scales the opacity down in both cases.
    frame.doorsOpacity = (reduceMotion ? progress.closed : 1) * (1 - progress.fading);
    // Fading leaves the lock's opacity alone; it changes only the doors' opacity and the lock's
    // centring.
    frame.lockOpacity = progress.lockOpacity;
    frame.lockScale = reduceMotion ? 1 : progress.lockScale;
    frame.lockCentering = reduceMotion ? 0 : 1 - progress.fading;
    frame.revealsCard = revealsCard;
    return frame;
}

WindowBackgroundGradient windowBackgroundGradient(ui_kit::ColorScheme scheme) {
    const auto base = ui_kit::WarmPalette::windowBackground(scheme);
    // Moves a component 6% of the way to 1, so 0.5 becomes 0.53, and a component from 0 to 1 never
    // passes 1. Alpha is left as it is.
    const auto lighten = [](double component) { return component + (1 - component) * kGradientLightening; };
    return {{lighten(base.red), lighten(base.green), lighten(base.blue), base.alpha}, base};
}

}  // namespace rizi::vault
