#include "tile_board/views/poof_particles.hpp"

#include <QPaintDevice>
#include <QPainter>
#include <QRadialGradient>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "ui_kit/views/image_effects.hpp"

namespace rizi::tile_board {
namespace {

// Rows of the pill's frames (one per pair of frames), at their centres: the frames do not sit
// on a whole-row grid.
constexpr std::array<double, 6> kPoofPillRowCentres = {0.61, 1.65, 2.69, 3.72, 4.73, 5.5};

constexpr double kPoofFadeInRate = 8;  // full strength an eighth of the way through
constexpr double kPoofPeakOpacity = 0.3;
constexpr double kPoofStartScale = 0.95;
constexpr double kPoofScaleGrowth = 0.15;
constexpr double kPoofEdgeInset = 6;
constexpr double kPoofEdgeBlur = 6;
// A frame that lands on a boundary within rounding shows the new frame.
constexpr double kPoofFrameTolerance = 1e-9;

// The sheets' cells in pixels: square for a card, wide for the pill. Both sheets come out
// 512 × 384.
constexpr QSize kPoofCardCell{128, 128};
constexpr QSize kPoofPillCell{256, 64};

// A warm grey that reads as dust on the paper colours and on the dark window alike.
constexpr std::array<double, 3> kPoofDust = {0.58, 0.52, 0.47};
// How much a puff has grown by the end of its drift.
constexpr double kPoofPuffGrowth = 0.6;

// Our own small generator, so the art is the same on every machine and every launch.
class PoofDustSequence {
public:
    explicit PoofDustSequence(std::uint32_t seed) : state_(seed) {}
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24);
    }

private:
    std::uint32_t state_;
};

struct PoofPuff {
    double startX;  // where it begins, in the frame's area (0 to 1 across and down)
    double startY;
    double angle;   // the way it drifts, radians
    double travel;  // how far, in the frame's height
    double size;    // its radius at the start, in the frame's height
    double density;
};

// Each puff drifts outward from the centre of the tile (from along its length for the pill) and
// grows as it thins; at its furthest it stays within its frame.
std::vector<PoofPuff> poofPuffs(bool isPill) {
    PoofDustSequence sequence(isPill ? 211u : 97u);
    const int count = isPill ? 18 : 14;
    std::vector<PoofPuff> puffs;
    puffs.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        PoofPuff puff{};
        if (isPill) {
            // Spread along the pill, drifting up or down and away from its middle.
            puff.startX = 0.1 + 0.8 * (index + sequence.next()) / count;
            puff.startY = 0.5 + 0.06 * (sequence.next() - 0.5);
            const double upOrDown = index % 2 == 0 ? -1.0 : 1.0;
            puff.angle = std::atan2(upOrDown * (0.5 + 0.5 * sequence.next()), 2 * (puff.startX - 0.5));
            puff.travel = 0.08 + 0.06 * sequence.next();
            puff.size = 0.14 + 0.06 * sequence.next();
        } else {
            const double around = (index + 0.6 * sequence.next()) / count * 2 * std::numbers::pi;
            const double start = 0.05 + 0.07 * sequence.next();
            puff.startX = 0.5 + start * std::cos(around);
            puff.startY = 0.5 + start * std::sin(around);
            puff.angle = around;
            puff.travel = 0.1 + 0.06 * sequence.next();
            puff.size = 0.1 + 0.04 * sequence.next();
        }
        puff.density = 0.8 + 0.2 * sequence.next();
        puffs.push_back(puff);
    }
    return puffs;
}

// Frame `index` of the dust into `area` (its part of the sheet): the puffs at that point of
// their drift, ever larger and fainter; the last frame stays empty.
void paintPoofDustFrame(QPainter& painter, const QRectF& area, int index, const std::vector<PoofPuff>& puffs) {
    if (index >= kDeletionPoofFrameCount - 1) return;
    const double time = static_cast<double>(index) / (kDeletionPoofFrameCount - 1);
    const double eased = 1 - (1 - time) * (1 - time);
    const double thinning = std::pow(1 - time, 0.8);
    const double unit = area.height();
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    for (const auto& puff : puffs) {
        const double drift = puff.travel * eased;
        const QPointF centre(area.left() + puff.startX * area.width() + std::cos(puff.angle) * drift * unit,
                             area.top() + puff.startY * unit + std::sin(puff.angle) * drift * unit);
        const double radius = puff.size * unit * (1 + kPoofPuffGrowth * eased);
        const double alpha = std::clamp(puff.density * thinning, 0.0, 1.0);
        QRadialGradient gradient(centre, radius);
        const auto dust = [&](double opacity) {
            return QColor::fromRgbF(static_cast<float>(kPoofDust[0]), static_cast<float>(kPoofDust[1]),
                                    static_cast<float>(kPoofDust[2]), static_cast<float>(opacity));
        };
        gradient.setColorAt(0, dust(alpha));
        gradient.setColorAt(0.5, dust(alpha * 0.8));
        gradient.setColorAt(1, dust(0));
        painter.setBrush(gradient);
        painter.drawEllipse(centre, radius, radius);
    }
    painter.restore();
}

QImage makePoofSheet(bool isPill) {
    const DeletionPoofSheet layout = deletionPoofSheetLayout(isPill);
    const QSize cell = isPill ? kPoofPillCell : kPoofCardCell;
    QImage sheet(cell.width() * layout.columns, cell.height() * layout.rows, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    const auto windowOf = [&](int index) {
        const DeletionPoofCell at = deletionPoofCell(index, isPill);
        return QRectF(at.column * cell.width(), at.row * cell.height(), cell.width(), cell.height());
    };
    const std::vector<PoofPuff> puffs = poofPuffs(isPill);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int index = 0; index < kDeletionPoofFrameCount; ++index) {
        // The pill's frames overlap their neighbours in the same column a little: a frame draws
        // only where no other frame is cut, so none shows a piece of another (the empty last
        // frame above all).
        QRectF area = windowOf(index);
        for (int other = 0; other < kDeletionPoofFrameCount; ++other) {
            const QRectF window = windowOf(other);
            if (other == index || !window.intersects(area)) continue;
            if (window.top() > area.top()) {
                area.setBottom(window.top());
            } else {
                area.setTop(window.bottom());
            }
        }
        if (area.height() > 0) paintPoofDustFrame(painter, area, index, puffs);
    }
    return sheet;
}

// The soft edge: a rectangle inset on every side, blurred, kept for the last size asked for.
const QImage& poofEdgeMask(const QSizeF& size, qreal pixelRatio) {
    static QImage mask;
    static QSizeF maskSize;
    if (mask.isNull() || maskSize != size || mask.devicePixelRatio() != pixelRatio) {
        mask = ui_kit::transparentLayer(size, pixelRatio);
        QPainter painter(&mask);
        const QRectF inner =
            QRectF(QPointF(), size).adjusted(kPoofEdgeInset, kPoofEdgeInset, -kPoofEdgeInset, -kPoofEdgeInset);
        if (!inner.isEmpty()) painter.fillRect(inner, Qt::white);
        painter.end();
        ui_kit::blurLayer(mask, kPoofEdgeBlur);
        maskSize = size;
    }
    return mask;
}

}  // namespace

DeletionPoofFrame deletionPoofFrame(double elapsed) {
    DeletionPoofFrame frame;
    const double progress = std::isnan(elapsed) ? 0.0 : (elapsed - kDeletionPoofDelay) / kDeletionPoofDuration;
    frame.progress = std::clamp(progress, 0.0, 1.0);
    frame.index = std::min(static_cast<int>(std::floor(kDeletionPoofFrameCount * frame.progress + kPoofFrameTolerance)),
                           kDeletionPoofFrameCount - 1);
    frame.scale = kPoofStartScale + kPoofScaleGrowth * frame.progress;
    frame.opacity = !(elapsed >= kDeletionPoofDelay)
                        ? 0.0
                        : (1 - frame.progress) * std::min(kPoofFadeInRate * frame.progress, 1.0) * kPoofPeakOpacity;
    return frame;
}

DeletionPoofCell deletionPoofCell(int index, bool isPill) {
    const int frame = std::clamp(index, 0, kDeletionPoofFrameCount - 1);
    if (isPill) {
        return DeletionPoofCell{frame % 2, kPoofPillRowCentres[static_cast<std::size_t>(frame / 2)] - 0.5};
    }
    return DeletionPoofCell{frame % 4, static_cast<double>(frame / 4)};
}

DeletionPoofSheet deletionPoofSheetLayout(bool isPill) {
    return isPill ? DeletionPoofSheet{"TranscriptPillPoof", 2, 6} : DeletionPoofSheet{"SessionCardPoof", 4, 3};
}

const QImage& deletionPoofSheet(bool isPill) {
    // Made on the main thread, where the board paints.
    static const QImage card = makePoofSheet(false);
    static const QImage pill = makePoofSheet(true);
    return isPill ? pill : card;
}

QImage deletionPoofSpriteFrame(int index, bool isPill, const QSizeF& size, qreal pixelRatio) {
    QImage frame = ui_kit::transparentLayer(size, pixelRatio);
    if (size.isEmpty()) return frame;
    const DeletionPoofSheet layout = deletionPoofSheetLayout(isPill);
    const QImage& sheet = deletionPoofSheet(isPill);
    const DeletionPoofCell cell = deletionPoofCell(index, isPill);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(QRectF(QPointF(), size));
    // The whole sheet stretched to columns × size by rows × size, moved so the frame's cell lies
    // in the rectangle.
    const QRectF stretched(-cell.column * size.width(), -cell.row * size.height(), layout.columns * size.width(),
                           layout.rows * size.height());
    painter.drawImage(stretched, sheet);
    return frame;
}

void DeletionPoof::paint(QPainter& painter, QPointF origin) const {
    const DeletionPoofFrame frame = deletionPoofFrame(elapsed);
    if (frame.opacity <= 0 || size.isEmpty()) return;
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    QImage layer = deletionPoofSpriteFrame(frame.index, isPill, size, ratio);
    {
        QPainter layerPainter(&layer);
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layerPainter.drawImage(QPointF(), poofEdgeMask(size, ratio));
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(origin + QPointF(size.width() / 2, size.height() / 2));
    painter.scale(frame.scale, frame.scale);
    painter.setOpacity(painter.opacity() * frame.opacity);
    painter.drawImage(QPointF(-size.width() / 2, -size.height() / 2), layer);
    painter.restore();
}

}  // namespace rizi::tile_board
