/*
 * Pins the timing, the sheet cells and the painting of the deletion poof. A time in seconds goes
 * through deletionPoofFrame to a frame index, scale and opacity, and that index goes through
 * deletionPoofCell to a cell of the card's or the pill's sheet. The tests check this chain with
 * fixed values, then walk it millisecond by millisecond, then paint real images and look for
 * visible pixels. Card and pill share the timing and differ in sheet and cells, so the checks on
 * cells, sheets and painting run for both.
 */
#include "tile_board/views/poof_particles.hpp"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace rizi::tile_board {
namespace {

// Looks at alpha alone, so a pixel of any colour counts once it is not fully transparent. An image
// without pixels has no ink.
bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) return true;
        }
    }
    return false;
}

TEST(PoofParticlesTest, TimeGivesFrameScaleOpacityAndCell) {
    struct Case {
        double elapsed;
        int index;
        double scale;
        double opacity;
        DeletionPoofCell card;
        DeletionPoofCell pill;
    };
    // The values fit a progress of (t - 0.04) / 0.36. At 0.085 that is 0.125: frame 1 of 12, scale
    // 0.95 + 0.15 × 0.125 = 0.96875, opacity 0.3 × 0.875 = 0.2625. Card cells run four to a row
    // and pill cells two, so frame 6 is card column 2, row 1 and pill column 0.
    const Case cases[] = {
        {-1.0, 0, 0.95, 0, {0, 0}, {0, 0.11}},     {0.0, 0, 0.95, 0, {0, 0}, {0, 0.11}},
        {0.039, 0, 0.95, 0, {0, 0}, {0, 0.11}},    {0.085, 1, 0.96875, 0.2625, {1, 0}, {1, 0.11}},
        {0.22, 6, 1.025, 0.15, {2, 1}, {0, 3.22}}, {0.4, 11, 1.1, 0, {3, 2}, {1, 5.0}},
        {60.0, 11, 1.1, 0, {3, 2}, {1, 5.0}},      {std::nan(""), 0, 0.95, 0, {0, 0}, {0, 0.11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t = " << c.elapsed);
        const DeletionPoofFrame frame = deletionPoofFrame(c.elapsed);
        EXPECT_EQ(frame.index, c.index);
        EXPECT_NEAR(frame.scale, c.scale, 1e-9);
        EXPECT_NEAR(frame.opacity, c.opacity, 1e-9);
        for (const bool isPill : {false, true}) {
            const DeletionPoofCell cell = deletionPoofCell(frame.index, isPill);
            const DeletionPoofCell& expected = isPill ? c.pill : c.card;
            EXPECT_EQ(cell.column, expected.column) << "pill " << isPill;
            EXPECT_NEAR(cell.row, expected.row, 1e-9) << "pill " << isPill;
        }
    }
}

TEST(PoofParticlesTest, FramesRunInOrderOnceAndEndOnTheEmptyLastFrame) {
    int previous = 0;
    // Starts at 1 because frame 0 is already showing when the walk begins.
    int shown = 1;
    for (int millisecond = -20; millisecond <= 600; ++millisecond) {
        const int index = deletionPoofFrame(millisecond / 1000.0).index;
        ASSERT_GE(index, previous) << millisecond << " ms";
        // A step of at most one frame per millisecond means that no frame is skipped.
        ASSERT_LE(index, previous + 1) << millisecond << " ms";
        if (index != previous) ++shown;
        previous = index;
    }
    EXPECT_EQ(shown, kDeletionPoofFrameCount);
    EXPECT_EQ(previous, kDeletionPoofFrameCount - 1);

    for (const bool isPill : {false, true}) {
        SCOPED_TRACE(isPill ? "pill" : "card");
        const DeletionPoofSheet layout = deletionPoofSheetLayout(isPill);
        EXPECT_STREQ(layout.name, isPill ? "TranscriptPillPoof" : "SessionCardPoof");
        const QImage& sheet = deletionPoofSheet(isPill);
        EXPECT_EQ(sheet.width() % layout.columns, 0);
        EXPECT_EQ(sheet.height() % layout.rows, 0);
        // Every frame but the last carries dust; the last (whose cell overlaps an earlier one on
        // the pill's sheet) is empty.
        const QSizeF size = isPill ? QSizeF(240, 48) : QSizeF(96, 80);
        for (int index = 0; index < kDeletionPoofFrameCount; ++index) {
            EXPECT_EQ(hasInk(deletionPoofSpriteFrame(index, isPill, size)), index < kDeletionPoofFrameCount - 1)
                << "frame " << index;
        }
    }
}

TEST(PoofParticlesTest, PaintsOnlyWhileItRuns) {
    for (const bool isPill : {false, true}) {
        SCOPED_TRACE(isPill ? "pill" : "card");
        for (const double elapsed : {-0.5, 0.0, 0.085, 0.22, 0.4, 1.0}) {
            QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            DeletionPoof{elapsed, QSizeF(160, 80), isPill}.paint(painter, QPointF(20, 20));
            // Painting has to be finished before the image's pixels are read.
            painter.end();
            EXPECT_EQ(hasInk(image), deletionPoofFrame(elapsed).opacity > 0) << "t = " << elapsed;
            // Softened edges: nothing at the rectangle's corners, even grown to 1.1.
            EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);
            // The last pixel of the rectangle: 20 + 160 - 1 = 179 and 20 + 80 - 1 = 99.
            EXPECT_EQ(qAlpha(image.pixel(179, 99)), 0);
        }
    }
}

}  // namespace
}  // namespace rizi::tile_board
