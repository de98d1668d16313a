#pragma once

// Effects on painted layers: a view paints a piece into a transparent layer, changes the layer
// (blur, colour multiply, colour controls, a gradient mask, a silhouette for its shadow) and
// draws it. Layers are premultiplied ARGB images that carry their device pixel ratio; sizes and
// radii are in points.

#include <QColor>
#include <QGradient>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace rizi::ui_kit {

// The pixels per point of the device `painter` draws on (1 without one): layers are made at it.
[[nodiscard]] qreal layerPixelRatio(const QPainter& painter);

// A transparent layer of `size` points at `pixelRatio` pixels a point.
[[nodiscard]] QImage transparentLayer(const QSizeF& size, qreal pixelRatio);

// A Gaussian blur whose standard deviation is `radius` points (three box passes). What lies
// outside the layer counts as transparent, so leave room around the content for it to spread.
void blurLayer(QImage& layer, double radius);

// Multiplies every pixel by `color` (its opacity too), as a colour-multiply filter does.
void multiplyLayerColors(QImage& layer, const QColor& color);

// Saturation (0 grey, 1 unchanged), then contrast about mid-grey, then added brightness.
void adjustLayerColors(QImage& layer, double saturation, double contrast, double brightness);

// Fades the layer by `mask` within `area` (points): each pixel there keeps the share of its
// coverage that the gradient's opacity gives at that point; outside `area` nothing changes.
void applyGradientMask(QImage& layer, const QGradient& mask, const QRectF& area);

// The layer's shape filled with `color`, keeping each pixel's coverage: the start of a shadow.
[[nodiscard]] QImage silhouette(const QImage& layer, const QColor& color);

// Room to leave around a layer's content for a blur (or a shadow moved by `offset`) to spread.
[[nodiscard]] double blurMargin(double radius, QPointF offset = {});

// Draws `layer` with its top-left corner at `corner`, over its own shadow: the layer's shape in
// `color`, blurred by `radius` and moved by `offset`.
void drawLayerWithShadow(QPainter& painter, const QImage& layer, QPointF corner, const QColor& color, double radius,
                         QPointF offset);

}  // namespace rizi::ui_kit
