/*
 * Checks the geometry of the closing doors for given window and card sizes, and the values a frame
 * is drawn with for given states. Layouts are computed from plain numbers and compared as exact
 * rectangles. Frames take two steps: a door state gives its resting progress, and that progress,
 * with reduced motion on or off, gives offsets, opacities and the lock's scale.
 */
#include "vault/closing_doors.hpp"

#include <gtest/gtest.h>

namespace rizi::vault {
namespace {

TEST(ClosingDoorsLayoutTest, TheSurroundFollowsTheCardAndStripsContinueItOnlyWhereTheWindowGoesOn) {
    struct Case {
        const char* name;
        double width, height;
        bool topStrip, bottomStrip;
    };
    // A 440 by 360 card: the surround is 674 by 645 points.
    for (const auto& c :
         {Case{"smaller than the surround", 900, 600, false, false}, Case{"tall", 1000, 1200, true, true}}) {
        // With 900 by 600 the card sits at (230, 120) and the surround spans -19 to 626
        // vertically, past both window edges, so there are no strips. With 1000 by 1200 it spans
        // 281 to 926, which leaves room above and below.
        const auto layout = VaultDoorLayout::make(c.width, c.height, 440, 360);
        EXPECT_EQ(layout.card, (DoorRect{(c.width - 440) / 2, (c.height - 360) / 2, 440, 360})) << c.name;
        EXPECT_EQ(layout.surround, (DoorRect{layout.card.x - 117, layout.card.y - 139, 674, 645})) << c.name;
        EXPECT_EQ(layout.topStrip.has_value(), c.topStrip) << c.name;
        EXPECT_EQ(layout.bottomStrip.has_value(), c.bottomStrip) << c.name;
        EXPECT_EQ(layout.fadesTop(), c.topStrip) << c.name;
        EXPECT_EQ(layout.fadesBottom(), c.bottomStrip) << c.name;
    }

    // Each strip runs from 40 points past its window edge to 40 points under the surround.
    const auto tall = VaultDoorLayout::make(1000, 1200, 440, 360);
    // Here the surround starts at 281, so the top strip is 361 high and ends at 321; the bottom
    // one runs from 886 to 1240.
    EXPECT_EQ(*tall.topStrip, (DoorRect{tall.surround.x, -40, 674, tall.surround.y + 80}));
    EXPECT_EQ(*tall.bottomStrip,
              (DoorRect{tall.surround.x, tall.surround.maxY() - 40, 674, 1200 - tall.surround.maxY() + 80}));

    // Half points stay as they fall; the halves overlap by one point in the middle.
    const auto odd = VaultDoorLayout::make(901, 641, 440, 360);
    EXPECT_EQ(odd.card.x, 230.5);
    EXPECT_EQ(odd.card.y, 140.5);
    // Half of 901 is 450.5: the left half ends at 451 and the right one starts at 450, so no gap
    // is left between them.
    EXPECT_EQ(odd.leftHalf, (DoorRect{0, 0, 451, 641}));
    EXPECT_EQ(odd.rightHalf, (DoorRect{450, 0, 451, 641}));

    // A card offset in the window (its screen lies below a toolbar) takes the surround along.
    const auto offset = VaultDoorLayout::make(1000, 800, 440, 360, 500, 430);
    // The last two arguments are the card's centre: 500 - 220 = 280 and 430 - 180 = 250, where the
    // window's own centre would give 220.
    EXPECT_EQ(offset.card, (DoorRect{280, 250, 440, 360}));
    EXPECT_EQ(offset.surround.y, 250 - 139);
}

TEST(ClosingDoorsFrameTest, ReducedMotionFadesTheDoorsInPlaceAndKeepsTheLockStill) {
    const VaultClosingDoors opening{.closed = false, .reduceMotion = false};
    const VaultClosingDoors lockShown{.closed = true, .showsLock = true};
    const VaultClosingDoors fading{.closed = true, .fading = true, .revealsCard = true, .showsLock = true};

    auto frame = closingDoorsFrame(ClosingDoorsProgress::resting(opening), false, false);
    EXPECT_EQ(frame.doorOffset, 1) << "each half waits entirely outside the window";
    EXPECT_EQ(frame.doorsOpacity, 1);
    EXPECT_EQ(frame.lockOpacity, 0);
    EXPECT_EQ(frame.lockScale, ClosingDoorsMotion::hiddenLockScale);
    frame = closingDoorsFrame(ClosingDoorsProgress::resting(lockShown), false, false);
    EXPECT_EQ(frame.doorOffset, 0);
    EXPECT_EQ(frame.lockScale, 1);
    EXPECT_EQ(frame.lockCentering, 1);
    frame = closingDoorsFrame(ClosingDoorsProgress::resting(fading), false, true);
    EXPECT_EQ(frame.doorsOpacity, 0);
    EXPECT_EQ(frame.lockCentering, 0) << "the lock has glided to the top";
    EXPECT_TRUE(frame.revealsCard);

    auto reduced = opening;
    reduced.reduceMotion = true;
    frame = closingDoorsFrame(ClosingDoorsProgress::resting(reduced), true, false);
    EXPECT_EQ(frame.doorOffset, 0) << "the halves never move";
    EXPECT_EQ(frame.doorsOpacity, 0) << "they wait in place, transparent";
    EXPECT_EQ(frame.lockScale, 1);
    // A state halfway through closing, built by hand: 0.5 becomes the opacity instead of an
    // offset, and the hidden lock scale passed in is overridden by 1.
    frame = closingDoorsFrame({0.5, 0, 1, ClosingDoorsMotion::hiddenLockScale}, true, false);
    EXPECT_EQ(frame.doorsOpacity, 0.5);
    EXPECT_EQ(frame.lockScale, 1) << "the lock does not grow";
    EXPECT_EQ(frame.lockCentering, 0) << "nor is it moved to the centre";
}

}  // namespace
}  // namespace rizi::vault
