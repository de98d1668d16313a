#include "ui_kit/views/continuous_corners.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace rizi::ui_kit {
namespace {

TEST(ContinuousCornersTest, CornersStayInsideTheRectangleAndShrinkToFit) {
    // A capsule-sized radius on a short pill still gives a closed shape within its bounds.
    const QRectF pill(0, 0, 300, 40);
    const QPainterPath shape = continuousRoundedRect(pill, 22);
    EXPECT_TRUE(pill.adjusted(-0.01, -0.01, 0.01, 0.01).contains(shape.boundingRect()));
    EXPECT_TRUE(shape.contains(QPointF(150, 1)));
    EXPECT_TRUE(shape.contains(QPointF(0.5, 20)));
    EXPECT_FALSE(shape.contains(QPointF(1, 1)));
    // Nothing to draw, or no rounding, when asked for nonsense.
    EXPECT_TRUE(continuousRoundedRect(QRectF(0, 0, 0, 10), 5).isEmpty());
    const QPainterPath square = continuousRoundedRect(QRectF(0, 0, 10, 10), std::nan(""));
    EXPECT_TRUE(square.contains(QPointF(0.1, 0.1)));
}

}  // namespace
}  // namespace rizi::ui_kit
