#include "ui_kit/views/image_effects.hpp"

#include <gtest/gtest.h>
#include <QPainter>

#include <cmath>
#include <string>

namespace rizi::ui_kit {
namespace {

TEST(ImageEffectsTest, BlurSpreadsByTheRadiusInPointsAndKeepsWhatWasDrawn) {
    for (const double radius : {3.0, 12.0}) {
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::to_string(radius) + " at " + std::to_string(ratio));
            // An opaque line one point wide down the middle of a square layer, 7 radii either side.
            const double side = 14 * radius + 1;
            QImage layer = transparentLayer(QSizeF(side, side), ratio);
            {
                QPainter painter(&layer);
                painter.fillRect(QRectF(7 * radius, 0, 1, side), Qt::black);
            }
            blurLayer(layer, radius);
            const int row = layer.height() / 2;
            double total = 0;
            double spread = 0;
            const double middle = (7 * radius + 0.5) * ratio - 0.5;
            for (int x = 0; x < layer.width(); ++x) {
                const double alpha = qAlpha(layer.pixel(x, row));
                total += alpha;
                spread += alpha * (x - middle) * (x - middle);
            }
            EXPECT_NEAR(total / ratio, 255, 0.03 * 255) << "nothing is lost";
            // The deviation across the line, in points: the radius, within what three box passes
            // (and, for a wide blur, working at a smaller size) come to.
            EXPECT_NEAR(std::sqrt(spread / total) / ratio, radius, 0.1 * radius);
            EXPECT_EQ(qAlpha(layer.pixel(0, row)), 0) << "no further than it should reach";
        }
    }
}

TEST(ImageEffectsTest, ColourChangesKeepCoverage) {
    struct Case {
        QColor pixel;
        int operation;  // 0 multiply, 1 grey-out with contrast and brightness, 2 silhouette
        QColor expected;
    };
    const Case cases[] = {
        {QColor(200, 100, 50), 0, QColor(100, 100, 10)},            // by (0.5, 1, 0.2)
        {QColor(200, 100, 50, 128), 0, QColor(100, 100, 10, 128)},  // half covered stays half covered
        {QColor(255, 255, 255), 1, QColor(255, 255, 255)},          // (1 - 0.5) · 0.55 + 0.5 + 0.56, clamped
        {QColor(0, 0, 0), 1, QColor(198, 198, 198)},                // (0 - 0.5) · 0.55 + 0.5 + 0.56 = 0.785
        {QColor(0, 255, 0, 128), 2, QColor(10, 20, 30, 128)},       // the shape, in one colour
    };
    for (const auto& c : cases) {
        QImage layer = transparentLayer(QSizeF(1, 1), 1);
        layer.setPixelColor(0, 0, c.pixel);
        if (c.operation == 0) multiplyLayerColors(layer, QColor::fromRgbF(0.5f, 1.0f, 0.2f));
        if (c.operation == 1) adjustLayerColors(layer, 0, 0.55, 0.56);
        if (c.operation == 2) layer = silhouette(layer, QColor(10, 20, 30));
        const QColor result = layer.pixelColor(0, 0);
        SCOPED_TRACE(std::to_string(c.operation) + " " + c.pixel.name(QColor::HexArgb).toStdString());
        EXPECT_NEAR(result.red(), c.expected.red(), 2);
        EXPECT_NEAR(result.green(), c.expected.green(), 2);
        EXPECT_NEAR(result.blue(), c.expected.blue(), 2);
        EXPECT_NEAR(result.alpha(), c.expected.alpha(), 1);
    }
}

// A mask from opaque to clear across the first half of a layer, at 1 and 2 pixels a point: the
// coverage falls along the gradient in points and the other half keeps its own.
TEST(ImageEffectsTest, AGradientMaskFadesOnlyItsArea) {
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage layer = transparentLayer(QSizeF(100, 10), ratio);
        layer.fill(QColor(200, 100, 50));
        QLinearGradient mask(0, 0, 50, 0);
        mask.setColorAt(0, Qt::white);
        mask.setColorAt(1, Qt::transparent);
        applyGradientMask(layer, mask, QRectF(0, 0, 50, 10));
        const auto alphaAt = [&](double x) { return qAlpha(layer.pixel(static_cast<int>(x * ratio), 5)); };
        EXPECT_GE(alphaAt(0), 250);
        EXPECT_NEAR(alphaAt(25), 128, 8);
        EXPECT_LE(alphaAt(49.5), 6);
        EXPECT_EQ(alphaAt(50), 255);
        EXPECT_EQ(QColor(layer.pixel(static_cast<int>(75 * ratio), 5)), QColor(200, 100, 50));
        // Premultiplied: the colour fades with the coverage, never brighter than the cover allows.
        EXPECT_LE(qRed(layer.pixelColor(static_cast<int>(25 * ratio), 5).rgba()), 200);
    }
}

}  // namespace
}  // namespace rizi::ui_kit
