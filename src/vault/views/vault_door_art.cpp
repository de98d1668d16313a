/*
 * Paints the whole-window picture that the closing doors are cut from. The steel is drawn once
 * into a 1000 by 1100 pixel image and kept for the process; each face stretches that image as a
 * nine-slice, so bolts and rounded corners keep their shape while the parts between them give way.
 * A face is built from back to front: background gradient, strips, the main steel piece whose ends
 * fade into those strips, then the card plate, which can be cut out again at the end. Callers give
 * sizes in points; the device pixel ratio turns them into pixels here.
 */
#include "vault/views/vault_door_art.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <cstdint>

#include "ui_kit/views/warm_appearance.hpp"
#include "vault/views/vault_card.hpp"

namespace rizi::vault {
namespace {

using Art = VaultDoorArt;

// The surround picture, in its own pixels (one a point).
constexpr int kSteelWidth = 1000;
constexpr int kSteelHeight = 1100;
const QMargins kSteelCaps(static_cast<int>(Art::capLeading), static_cast<int>(Art::capTop),
                          static_cast<int>(Art::capTrailing), static_cast<int>(Art::capBottom));
// The opening sits 8 points inside the card's edge, so the card plate laid over it hides its
// rim; laid out at twice the size, that is 250 pixels in from each side, 294 from the top and
// 308 from the bottom, with the card's corner less those 8 points.
const QRectF kOpening(250, 294, kSteelWidth - 500, kSteelHeight - 294 - 308);
constexpr double kOpeningRadius = 40;
// A raised lip around the opening and an engraved groove further out, both rounded so their
// corners stay inside the caps.
const QRectF kLip = kOpening.adjusted(-24, -24, 24, 24);
// The opening's radius of 40 plus the 24 pixels by which the lip lies outside it, which keeps the
// two curves concentric.
constexpr double kLipRadius = 64;
const QRectF kGroove = kOpening.adjusted(-70, -70, 70, 70);
// Concentric again, 40 + 70. The corners end 180 + 110 = 290 pixels from the sides, 224 + 110 =
// 334 from the top and 348 from the bottom, each just inside its cap; a larger offset or radius
// must still fit there, or the curves get stretched.
constexpr double kGrooveRadius = 110;
constexpr double kBoltRadius = 15;
// Mirrored about the picture's middle: 92 and 1000 - 92, 118 and 1100 - 118. They must stay inside
// the corner caps to remain round, and clear of the bands near the top and bottom edges that
// paintStrip stretches.
constexpr std::array<QPointF, 4> kBolts{QPointF(92, 118), QPointF(908, 118), QPointF(92, 982), QPointF(908, 982)};

// Brushed steel across its width, darker towards its sides.
constexpr std::array<std::pair<double, QRgb>, 11> kSteelShading{{{0.0, 0xff767d84},
                                                                 {0.015, 0xffb8bec4},
                                                                 {0.06, 0xff9ea5ac},
                                                                 {0.18, 0xffbcc2c8},
                                                                 {0.32, 0xffaab1b8},
                                                                 {0.5, 0xffc6cbd0},
                                                                 {0.68, 0xffaab1b8},
                                                                 {0.82, 0xffbcc2c8},
                                                                 {0.94, 0xff9ea5ac},
                                                                 {0.985, 0xffb8bec4},
                                                                 {1.0, 0xff767d84}}};

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Works from back to front: a shadow shifted down and right, the dome, then the socket. The dome's
// gradient is centred up and left instead, so the light seems to fall from there.
void paintBolt(QPainter& painter, QPointF center) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 55));
    painter.drawEllipse(center + QPointF(1.5, 2.5), kBoltRadius, kBoltRadius);
    QRadialGradient dome(center - QPointF(4, 5), kBoltRadius * 1.4);
    dome.setColorAt(0, QColor(0xee, 0xf0, 0xf2));
    dome.setColorAt(0.6, QColor(0xa9, 0xaf, 0xb5));
    dome.setColorAt(1, QColor(0x5d, 0x63, 0x6a));
    painter.setBrush(dome);
    painter.setPen(QPen(QColor(30, 34, 38, 150), 1.2));
    painter.drawEllipse(center, kBoltRadius, kBoltRadius);
    QPolygonF socket;
    // Six corners 60 degrees apart, starting at 30, so the hexagon has a corner at the top and the
    // bottom and upright sides left and right.
    for (int corner = 0; corner < 6; ++corner) {
        const double angle = (corner * 60.0 + 30.0) * M_PI / 180.0;
        socket << center + QPointF(5.5 * std::cos(angle), 5.5 * std::sin(angle));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(45, 50, 56));
    painter.drawPolygon(socket);
}

QImage makeSteelSurround() {
    QImage image(kSteelWidth, kSteelHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient across(0, 0, kSteelWidth, 0);
    for (const auto& [at, color] : kSteelShading) across.setColorAt(at, QColor::fromRgba(color));
    painter.fillRect(image.rect(), across);

    // The grain: one faint line a column, lighter or darker, from a fixed sequence so every
    // run draws the same steel.
    std::uint32_t seed = 2903;
    for (int x = 0; x < kSteelWidth; ++x) {
        // Unsigned arithmetic wraps around, which the sequence relies on. The middle bits become a
        // share from 0 to 1 and that an alpha from 4 to 20: the first column gets a share of about
        // 0.45, hence a black line of alpha 4 + 7 = 11.
        seed = seed * 1664525u + 1013904223u;
        const double share = static_cast<double>((seed >> 8) & 0xffff) / 65535.0;
        const int alpha = 4 + static_cast<int>(share * 16);
        painter.setPen(share > 0.5 ? QColor(255, 255, 255, alpha) : QColor(0, 0, 0, alpha));
        painter.drawLine(x, 0, x, kSteelHeight - 1);
    }
    // Bevelled outer sides.
    painter.fillRect(QRectF(0, 0, 3, kSteelHeight), QColor(255, 255, 255, 70));
    painter.fillRect(QRectF(3, 0, 5, kSteelHeight), QColor(0, 0, 0, 40));
    painter.fillRect(QRectF(kSteelWidth - 8, 0, 5, kSteelHeight), QColor(255, 255, 255, 45));
    painter.fillRect(QRectF(kSteelWidth - 3, 0, 3, kSteelHeight), QColor(0, 0, 0, 70));

    // Switched on only for the curves; the grain lines and side bevels above lie on whole pixels
    // and would gain nothing but blur.
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath groove = roundedRect(kGroove, kGrooveRadius);
    // The light line goes first and slightly down and right, so the dark groove drawn over it
    // leaves a bright lower edge and looks cut into the metal.
    painter.strokePath(groove.translated(1.5, 1.5), QPen(QColor(255, 255, 255, 80), 2));
    painter.strokePath(groove, QPen(QColor(20, 24, 28, 90), 2.5));

    const QPainterPath opening = roundedRect(kOpening, kOpeningRadius);
    const QPainterPath lipOuter = roundedRect(kLip, kLipRadius);
    painter.fillPath(lipOuter.subtracted(opening), QColor(40, 46, 52, 60));
    painter.strokePath(lipOuter, QPen(QColor(255, 255, 255, 90), 1.5));
    // Half of this stroke falls inside the opening and is erased below, which leaves a dark edge
    // about 1.5 pixels wide.
    painter.strokePath(opening, QPen(QColor(0, 0, 0, 110), 3));

    for (const QPointF& bolt : kBolts) paintBolt(painter, bolt);

    // Has to come last, since anything painted afterwards could fill the opening again. The mode
    // erases whatever it covers, so the brush's colour plays no part.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(opening, Qt::transparent);
    return image;
}

// `image` stretched to `target` (points) at `devicePixelRatio`, its caps at `capScale` points a
// pixel. Drawn piece by piece on whole pixels, so the pieces meet without seams.
QImage nineSlice(const QImage& image, const QMargins& caps, QSizeF target, double capScale, double devicePixelRatio) {
    // At least one pixel each way, because an image with an empty side is null and cannot be
    // painted on.
    const QSize pixels(std::max(1, static_cast<int>(std::lround(target.width() * devicePixelRatio))),
                       std::max(1, static_cast<int>(std::lround(target.height() * devicePixelRatio))));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const double scale = capScale * devicePixelRatio;
    // Gives the four cut positions along one axis, in the source and in the target. When the
    // target is too short, the leading cap is served first: caps of 315 at scale 0.5 want 158
    // pixels each, so a target of 200 gives 158 and 42 and leaves no middle. Neighbouring pieces
    // share a cut, so rounding cannot open a gap between them.
    const auto edges = [scale](int length, int lead, int trail, int targetLength) {
        const int leadOut = std::min(static_cast<int>(std::lround(lead * scale)), targetLength);
        const int trailOut = std::min(static_cast<int>(std::lround(trail * scale)), targetLength - leadOut);
        return std::pair(std::array<int, 4>{0, lead, length - trail, length},
                         std::array<int, 4>{0, leadOut, targetLength - trailOut, targetLength});
    };
    const auto [sourceX, targetX] = edges(image.width(), caps.left(), caps.right(), pixels.width());
    const auto [sourceY, targetY] = edges(image.height(), caps.top(), caps.bottom(), pixels.height());
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            const QRect to(targetX[column], targetY[row], targetX[column + 1] - targetX[column],
                           targetY[row + 1] - targetY[row]);
            const QRect from(sourceX[column], sourceY[row], sourceX[column + 1] - sourceX[column],
                             sourceY[row + 1] - sourceY[row]);
            // Caps of zero, as the strips have above and below, and a middle squeezed to nothing
            // end up here.
            if (to.isEmpty() || from.isEmpty()) continue;
            painter.drawImage(to, image, from);
        }
    }
    painter.end();
    // Set only after painting, so that the rectangles above count device pixels; from here on the
    // image measures its size in points.
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

// A strip: the band 8 to 12 points inside the surround's top (or bottom) edge as shown 627
// points high, stretched along the strip's length.
void paintStrip(QPainter& painter, const DoorRect& strip, bool top, double devicePixelRatio) {
    // Laid out at twice the size, the band lies within the picture's cap, where a layout point
    // is one of its pixels.
    const int bandStart = static_cast<int>(Art::stripBandOffset * Art::layoutScale);
    const int bandHeight = static_cast<int>(Art::stripBandHeight * Art::layoutScale);
    const QImage& steel = vaultSteelSurround();
    // For the bottom strip the same band is taken from the other end: with a start of 16 and a
    // height of 8 that is rows 1076 to 1083 of 1100.
    const int y = top ? bandStart : steel.height() - bandStart - bandHeight;
    const QImage band = steel.copy(0, y, steel.width(), bandHeight);
    const QRectF target = toQRectF(strip);
    // Only the side caps are kept. Without top and bottom caps the band's full height is stretched
    // to the strip's height, while its ends keep the same scale as the main piece and line up with
    // it.
    painter.drawImage(target, nineSlice(band, QMargins(kSteelCaps.left(), 0, kSteelCaps.right(), 0), target.size(),
                                        1.0 / Art::layoutScale, devicePixelRatio));
}

// The main piece, its ends faded where a strip continues it.
void paintSurround(QPainter& painter, const VaultDoorLayout& layout, double devicePixelRatio) {
    const QRectF target = toQRectF(layout.surround);
    QImage piece = nineSlice(vaultSteelSurround(), kSteelCaps, target.size(), 1.0 / Art::layoutScale, devicePixelRatio);
    {
        // The inner scope ends this painter before the piece is drawn. The piece already carries
        // its pixel ratio, so the mask is laid out in points.
        QPainter mask(&piece);
        QLinearGradient ends(0, 0, 0, target.height());
        // Only the alpha of these colours counts: black keeps the steel, transparent removes it.
        // An end without a strip has black at both stops and stays solid.
        ends.setColorAt(0, layout.fadesTop() ? Qt::transparent : Qt::black);
        ends.setColorAt(Art::surroundFade, Qt::black);
        ends.setColorAt(1 - Art::surroundFade, Qt::black);
        ends.setColorAt(1, layout.fadesBottom() ? Qt::transparent : Qt::black);
        // Multiplies the piece's own alpha by the gradient's, so the opening, already transparent,
        // stays so.
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mask.fillRect(QRectF(QPointF(), target.size()), ends);
    }
    painter.drawImage(target, piece);
}

}  // namespace

QRectF toQRectF(const DoorRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

const QImage& vaultSteelSurround() {
    // Painted at the first call; later calls return the same image, so the reference stays valid
    // until the process ends.
    static const QImage image = makeSteelSurround();
    return image;
}

QBrush windowBackgroundGradientBrush(const QRectF& area, ui_kit::ColorScheme scheme) {
    const auto colors = windowBackgroundGradient(scheme);
    // The gradient is tied to the coordinates of `area`, not to the shape being filled, so the
    // brush fits only a painter that uses the same coordinates. Outside the area the end colours
    // simply continue.
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, ui_kit::toQColor(colors.top));
    gradient.setColorAt(1, ui_kit::toQColor(colors.bottom));
    return gradient;
}

QImage renderDoorFace(const VaultDoorLayout& layout, QSizeF size, double devicePixelRatio, ui_kit::ColorScheme scheme,
                      bool revealsCard) {
    // Rounded up so that a fractional last pixel is still covered: 801 points at a ratio of 1.25
    // are 1001.25 pixels and need 1002.
    QImage face(QSize(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                      static_cast<int>(std::ceil(size.height() * devicePixelRatio))),
                QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(devicePixelRatio);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF whole(QPointF(), size);
    painter.fillRect(whole, windowBackgroundGradientBrush(whole, scheme));
    // The strips lie under the main piece.
    if (layout.topStrip) paintStrip(painter, *layout.topStrip, true, devicePixelRatio);
    if (layout.bottomStrip) paintStrip(painter, *layout.bottomStrip, false, devicePixelRatio);
    // Must follow the strips, since its faded ends let them show through.
    paintSurround(painter, layout, devicePixelRatio);

    painter.setRenderHint(QPainter::Antialiasing);
    // One path serves both the plate and the cut, so the hole has exactly the plate's outline.
    const QPainterPath card = vaultCardShape(toQRectF(layout.card));
    painter.fillPath(card, ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme)));
    if (revealsCard) {
        // Takes away everything painted so far under the card, gradient and steel included, not
        // just the plate.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillPath(card, Qt::black);
    }
    return face;
}

}  // namespace rizi::vault
