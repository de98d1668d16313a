/*
 * Makes offscreen layers, then masks, recolours or blurs them and draws them with a shadow. The
 * functions that loop over pixels first bring the layer to premultiplied 32-bit ARGB, because they
 * read each pixel as one word with alpha in the top byte. blurLayer() finds the content, averages
 * it into a grid, lets blurGrid() run three box passes in each direction and writes the result
 * back. It never enlarges the layer, so the room a blur spreads into has to be there beforehand;
 * blurMargin() computes such a margin.
 */
#include "ui_kit/views/image_effects.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rizi::ui_kit {
namespace {

// Shrinking leaves a deviation of at least this many cells, enough for the boxes to stay smooth: a
// sigma of 10 gives a shrink of 3 and 3.33 cells.
constexpr double kPixelsPerShrunkDeviation = 3;
// Reached at a sigma of 24; beyond it the deviation in cells grows instead, as with 30 / 8 = 3.75.
constexpr int kLargestShrink = 8;

// Box widths whose three passes approximate a Gaussian of deviation `sigma` pixels.
std::array<int, 3> boxesForGauss(double sigma) {
    constexpr int passes = 3;
    // A box of width w has variance (w² - 1) / 12 and the variances of the passes add up; this is
    // the width at which three equal boxes would match sigma².
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    // Widths must be odd so that a box has a middle pixel and shifts nothing. A sigma of 3 gives
    // an ideal of 6.08, so lower is 5 and upper 7.
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double idealCount =
        (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) / (-4.0 * lower - 4.0);
    // How many passes take the smaller box so that the total variance comes closest. For a sigma
    // of 3 it is 1.5, rounded to 2, and the boxes are 5, 5 and 7.
    const auto lowerCount = static_cast<int>(std::lround(idealCount));
    std::array<int, 3> sizes{};
    for (int pass = 0; pass < passes; ++pass) sizes[static_cast<std::size_t>(pass)] = pass < lowerCount ? lower : upper;
    return sizes;
}

// One running-sum pass along a run of `count` pixels (four floats each), averaging 2·reach + 1
// of them. Kept in floating point, so faint layers are not rounded away pass by pass.
void boxPass(float* pixels, int count, int reach, std::vector<float>& scratch) {
    // A box of width 1 has a reach of 0 and would change nothing.
    if (reach <= 0 || count <= 0) return;
    // The results overwrite the run while the sum still needs the old values, so those are read
    // from a copy.
    scratch.assign(pixels, pixels + static_cast<std::ptrdiff_t>(count) * 4);
    const float window = static_cast<float>(2 * reach + 1);
    std::array<double, 4> sum{};
    const auto add = [&](int index, double sign) {
        // Pixels beyond the ends count as transparent, yet the divisor stays the full window, so
        // content fades towards the ends.
        if (index < 0 || index >= count) return;
        const float* pixel = scratch.data() + static_cast<std::ptrdiff_t>(index) * 4;
        for (std::size_t channel = 0; channel < 4; ++channel) sum[channel] += sign * pixel[channel];
    };
    // Loads the window of pixel 0 except for its last pixel, which the loop adds: with a reach of
    // 2 this takes -2 to 1, and the first step adds 2.
    for (int index = -reach; index < reach; ++index) add(index, 1);
    for (int index = 0; index < count; ++index) {
        add(index + reach, 1);
        float* pixel = pixels + static_cast<std::ptrdiff_t>(index) * 4;
        for (std::size_t channel = 0; channel < 4; ++channel)
            pixel[channel] = static_cast<float>(sum[channel]) / window;
        // Dropped only after the average is stored, leaving the sum ready for the next pixel.
        add(index - reach, -1);
    }
}

// The three box passes along every row, then down every column, of a `width` by `height` grid
// of four-float pixels, in place. Columns are worked on in narrow strips copied out and back, so
// memory is read in order.
void blurGrid(float* grid, int width, int height, const std::array<int, 3>& boxes) {
    // Shared by all runs, so its memory is reused instead of allocated for each pass.
    std::vector<float> scratch;
    for (int y = 0; y < height; ++y) {
        float* row = grid + static_cast<std::ptrdiff_t>(y) * width * 4;
        for (const int box : boxes) boxPass(row, width, (box - 1) / 2, scratch);
    }
    constexpr int kStrip = 16;
    std::vector<float> strip(static_cast<std::size_t>(height) * kStrip * 4);
    for (int left = 0; left < width; left += kStrip) {
        // The last strip may be narrower: a width of 40 is done as 16, 16 and 8. Runs beyond
        // `columns` hold leftovers and are neither blurred nor copied back.
        const int columns = std::min(kStrip, width - left);
        // Each column of the strip becomes one run of `height` pixels.
        for (int y = 0; y < height; ++y) {
            const float* from = grid + (static_cast<std::ptrdiff_t>(y) * width + left) * 4;
            for (int column = 0; column < columns; ++column) {
                std::copy_n(from + column * 4, 4,
                            strip.data() + (static_cast<std::ptrdiff_t>(column) * height + y) * 4);
            }
        }
        for (int column = 0; column < columns; ++column) {
            float* run = strip.data() + static_cast<std::ptrdiff_t>(column) * height * 4;
            for (const int box : boxes) boxPass(run, height, (box - 1) / 2, scratch);
        }
        for (int y = 0; y < height; ++y) {
            float* to = grid + (static_cast<std::ptrdiff_t>(y) * width + left) * 4;
            for (int column = 0; column < columns; ++column) {
                std::copy_n(strip.data() + (static_cast<std::ptrdiff_t>(column) * height + y) * 4, 4, to + column * 4);
            }
        }
    }
}

std::uint8_t toByte(double value) {
    // Clamped before narrowing, as a larger number would wrap: 1.2 gives 306 and is held at 255.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

}  // namespace

void applyGradientMask(QImage& layer, const QGradient& mask, const QRectF& area) {
    // An empty area leaves the layer as it is rather than clearing it.
    if (area.isEmpty()) return;
    QPainter painter(&layer);
    // Keeps the layer's own pixels, scaled by the mask's alpha; the colours of the gradient do not
    // matter. Pixels outside `area` are not touched.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(area, mask);
}

qreal layerPixelRatio(const QPainter& painter) {
    return painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
}

QImage transparentLayer(const QSizeF& size, qreal pixelRatio) {
    // At least one pixel each way, since an image of zero size is null and cannot be painted on. A
    // width of 10.2 at a ratio of 2 becomes 20.4, rounded up to 21.
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(size.width() * pixelRatio))),
                       std::max(1, static_cast<int>(std::ceil(size.height() * pixelRatio))));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(pixelRatio);
    // A new QImage holds uninitialised pixels, so the fill is needed before anything is drawn over
    // it.
    layer.fill(Qt::transparent);
    return layer;
}

void blurLayer(QImage& layer, double radius) {
    // The radius is the deviation in logical units: 4 at a ratio of 2 blurs by 8 pixels.
    const double sigma = radius * layer.devicePixelRatio();
    // Written as a negated comparison so that a NaN radius returns here too.
    if (!(sigma > 0.2) || layer.isNull()) return;
    if (layer.format() != QImage::Format_ARGB32_Premultiplied) {
        layer.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    // Only the content and the reach of the blur around it are worked on.
    const int layerWidth = layer.width();
    // The bounds start inside out, so the first visible pixel sets all four; if none is found,
    // right stays at -1 and there is nothing to blur.
    int left = layerWidth;
    int right = -1;
    int top = layer.height();
    int bottom = -1;
    for (int y = 0; y < layer.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(layer.constScanLine(y));
        for (int x = 0; x < layerWidth; ++x) {
            if ((line[x] >> 24) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return;
    const auto reachOf = [](const std::array<int, 3>& boxes) {
        return (boxes[0] - 1) / 2 + (boxes[1] - 1) / 2 + (boxes[2] - 1) / 2;
    };
    // The passes spread content by the sum of their reaches: boxes of 5, 5 and 7 reach 2 + 2 + 3 =
    // 7, plus one pixel to spare.
    const int reach = reachOf(boxesForGauss(sigma)) + 1;
    // Held within the layer, so blur that would pass its edge is cut off.
    left = std::max(0, left - reach);
    top = std::max(0, top - reach);
    right = std::min(layer.width() - 1, right + reach);
    bottom = std::min(layer.height() - 1, bottom + reach);
    const int width = right - left + 1;
    const int height = bottom - top + 1;

    // A wide blur is made on a grid `shrink` times coarser (each cell the mean of its pixels) and
    // read back smoothly: the result is as soft, for a fraction of the work.
    const int shrink = std::clamp(static_cast<int>(sigma / kPixelsPerShrunkDeviation), 1, kLargestShrink);
    // Rounded up so that leftover pixels get a cell: 100 pixels at a shrink of 3 need 34 cells.
    const int cellsAcross = (width + shrink - 1) / shrink;
    const int cellsDown = (height + shrink - 1) / shrink;
    const auto cell = [&](std::vector<float>& buffer, int x, int y) {
        return buffer.data() + (static_cast<std::ptrdiff_t>(y) * cellsAcross + x) * 4;
    };
    std::vector<float> values(static_cast<std::size_t>(cellsAcross) * cellsDown * 4);
    // Cells at the far edges may hold fewer pixels but still divide by the full count, which
    // treats the absent ones as transparent.
    const float share = 1.0f / static_cast<float>(shrink * shrink);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(layer.constScanLine(top + y)) + left;
        for (int x = 0; x < width; ++x) {
            float* target = cell(values, x / shrink, y / shrink);
            for (int channel = 0; channel < 4; ++channel) {
                // Channels follow the bytes of the word from the lowest: blue, green, red, then
                // alpha as number 3, on a scale of 0 to 255.
                target[channel] += share * static_cast<float>((line[x] >> (8 * channel)) & 0xffu);
            }
        }
    }
    // The deviation has to be given in cells here, not in pixels.
    blurGrid(values.data(), cellsAcross, cellsDown, boxesForGauss(sigma / shrink));

    // Colour never exceeds coverage in a premultiplied pixel.
    const auto pack = [](const float* pixel) {
        const auto alpha = static_cast<std::uint32_t>(std::clamp(pixel[3], 0.0f, 255.0f) + 0.5f);
        std::uint32_t packed = alpha << 24;
        for (int channel = 0; channel < 3; ++channel) {
            const auto value = static_cast<std::uint32_t>(std::clamp(pixel[channel], 0.0f, 255.0f) + 0.5f);
            // Rounding each channel by itself could lift a colour just above alpha, so it is
            // capped.
            packed |= std::min(value, alpha) << (8 * channel);
        }
        return packed;
    };
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(layer.scanLine(top + y)) + left;
        if (shrink == 1) {
            // Without shrinking, a cell is a pixel and needs no interpolation.
            for (int x = 0; x < width; ++x) line[x] = pack(cell(values, x, y));
            continue;
        }
        // Maps the pixel's centre onto the scale of cell centres. With a shrink of 3, row 4 gives
        // 4.5 / 3 - 0.5 = 1, the middle of cell 1; row 0 would give -0.33 and is held at 0.
        const double cellY = std::clamp((y + 0.5) / shrink - 0.5, 0.0, cellsDown - 1.0);
        const int y0 = static_cast<int>(cellY);
        const int y1 = std::min(y0 + 1, cellsDown - 1);
        const auto fy = static_cast<float>(cellY - y0);
        for (int x = 0; x < width; ++x) {
            const double cellX = std::clamp((x + 0.5) / shrink - 0.5, 0.0, cellsAcross - 1.0);
            const int x0 = static_cast<int>(cellX);
            const int x1 = std::min(x0 + 1, cellsAcross - 1);
            const auto fx = static_cast<float>(cellX - x0);
            std::array<float, 4> pixel{};
            for (std::size_t channel = 0; channel < 4; ++channel) {
                // Mixes the four nearest cells, first across and then down, so the coarse grid
                // leaves no visible steps.
                const float upper = cell(values, x0, y0)[channel] * (1 - fx) + cell(values, x1, y0)[channel] * fx;
                const float lower = cell(values, x0, y1)[channel] * (1 - fx) + cell(values, x1, y1)[channel] * fx;
                pixel[channel] = upper * (1 - fy) + lower * fy;
            }
            line[x] = pack(pixel.data());
        }
    }
}

void multiplyLayerColors(QImage& layer, const QColor& color) {
    if (layer.format() != QImage::Format_ARGB32_Premultiplied) {
        layer.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    // In the order of the bytes from lowest to highest, so the channel number picks both the shift
    // and the factor.
    const std::array<double, 4> factors{color.blueF(), color.greenF(), color.redF(), color.alphaF()};
    const int width = layer.width();
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(layer.scanLine(y));
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            for (int channel = 0; channel < 4; ++channel) {
                // With colour and alpha factors of 0.5, a stored colour of 200 becomes 50 and an
                // alpha of 200 becomes 100.
                const double value = ((line[x] >> (8 * channel)) & 0xffu) * factors[static_cast<std::size_t>(channel)];
                // The alpha factor scales the colour too, so the result stays premultiplied.
                const double scaled = channel < 3 ? value * factors[3] : value;
                pixel |= static_cast<std::uint32_t>(std::clamp(scaled, 0.0, 255.0) + 0.5) << (8 * channel);
            }
            line[x] = pixel;
        }
    }
}

void adjustLayerColors(QImage& layer, double saturation, double contrast, double brightness) {
    if (layer.format() != QImage::Format_ARGB32_Premultiplied) {
        layer.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            // A fully transparent pixel has no colour to recover, and stays as it is.
            if (alpha == 0) continue;
            // The adjustments apply to the plain colour; on premultiplied values, contrast and
            // brightness would act differently depending on the coverage.
            const QRgb plain = qUnpremultiply(line[x]);
            std::array<double, 3> rgb{qRed(plain) / 255.0, qGreen(plain) / 255.0, qBlue(plain) / 255.0};
            // The weights add up to 1, so a grey has its own value as luma and saturation leaves
            // it unchanged.
            const double luma = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
            for (double& value : rgb) {
                value = luma + (value - luma) * saturation;
                // Contrast turns around the middle grey: at 1.5, a value of 0.7 becomes 0.8.
                // Clamping waits until brightness is added, so a value that passes 1 on the way
                // can still come back.
                value = (value - 0.5) * contrast + 0.5;
                value = std::clamp(value + brightness, 0.0, 1.0);
            }
            line[x] = qPremultiply(qRgba(toByte(rgb[0]), toByte(rgb[1]), toByte(rgb[2]), alpha));
        }
    }
}

QImage silhouette(const QImage& layer, const QColor& color) {
    // The result is a separate image; writing through scanLine() detaches it, so the caller's
    // layer keeps its colours.
    QImage shape = layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb fill = color.rgba();
    for (int y = 0; y < shape.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shape.scanLine(y));
        for (int x = 0; x < shape.width(); ++x) {
            // The shape's coverage scales the colour's own alpha: 128 and 128 give 16384 / 255 =
            // 64.
            const int alpha = qAlpha(line[x]) * qAlpha(fill) / 255;
            line[x] = qPremultiply(qRgba(qRed(fill), qGreen(fill), qBlue(fill), alpha));
        }
    }
    return shape;
}

double blurMargin(double radius, QPointF offset) {
    // Three deviations cover nearly all of a Gaussian. The larger shift is added so that one
    // margin serves all sides: a radius of 4 with an offset of (0, 2) gives 12 + 2 + 1 = 15.
    return std::ceil(3 * radius + std::max(std::abs(offset.x()), std::abs(offset.y())) + 1);
}

void drawLayerWithShadow(QPainter& painter, const QImage& layer, QPointF corner, const QColor& color, double radius,
                         QPointF offset) {
    QImage shadow = silhouette(layer, color);
    // Works on the silhouette's own image, so the layer itself stays sharp.
    blurLayer(shadow, radius);
    // The shadow goes first so that the layer covers it; it still shows through the layer's
    // translucent parts.
    painter.drawImage(corner + offset, shadow);
    painter.drawImage(corner, layer);
}

}  // namespace rizi::ui_kit
