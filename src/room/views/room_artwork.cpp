/*
 * Draws the furniture, rugs, lamps and window views of the rooms with QPainter calls, each picture
 * in a fixed coordinate box of its own. roomPicture() pairs a name with a drawing function and the
 * size of its box; RoomPicture::paint() maps that box onto the target rectangle and saves the
 * painter around the call. The drawing functions may therefore return with pens, brushes and clips
 * changed. Within a picture later shapes cover earlier ones, so the order of the calls is the
 * depth order. Scattered detail comes from generators with fixed seeds.
 */
#include "room/views/room_artwork.hpp"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace rizi::room {
namespace {

QColor rgb(double red, double green, double blue, double alpha = 1) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(alpha));
}

// The same sequence on every run, so the art never changes between launches.
class Scatter final {
public:
    explicit Scatter(std::uint32_t seed) : state_(seed) {}
    // Uniform in [low, high).
    double next(double low, double high) {
        // One step of a linear congruential generator modulo 2^32. Unsigned arithmetic wraps by
        // definition, so the overflow is intended.
        state_ = state_ * 1664525u + 1013904223u;
        // The upper 24 bits are taken because the low bits of such a generator repeat in short
        // cycles. Divided by 2^24 they run from 0 to just under 1. Values are used up in call
        // order, so an added or removed call changes everything scattered after it.
        return low + (high - low) * (static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24));
    }

private:
    std::uint32_t state_;
};

// --- The woven pendant, lit: a rattan dome with light glowing through its open bottom.
// 400 by 400; its cap at the top centre takes the cord.

// Rattan over `shape`: a sideways gradient (dark, light at `lightAt`, dark) under two families of
// strands crossing at right angles every `pitch`.
void paintRattan(QPainter& painter, const QPainterPath& shape, const std::array<QColor, 3>& shades, double lightAt,
                 const QPen& strand, double pitch) {
    const QRectF box = shape.boundingRect();
    // The gradient uses the shape's own box, so lightAt is a fraction of its width: 0.45 on a box
    // from 12 to 388 puts the light at about x = 181.
    QLinearGradient rattan(box.left(), 0, box.right(), 0);
    rattan.setColorAt(0, shades[0]);
    rattan.setColorAt(lightAt, shades[1]);
    rattan.setColorAt(1, shades[2]);
    painter.fillPath(shape, rattan);
    painter.save();
    // The strands are ruled across the whole box and cut to the shape here; the restore() below
    // drops the clip and the strand pen again.
    painter.setClipPath(shape);
    painter.setPen(strand);
    const double rise = box.height();
    // A strand moves sideways by as much as it falls, which makes it 45 degrees steep and the two
    // families perpendicular. Starting one height left of the box fills the lower left corner: on
    // the floor lamp's shade, 650 high from x = 320, the first strand runs from (-330, 250) to
    // (320, 900).
    for (double x = box.left() - rise; x < box.right() + rise; x += pitch) {
        painter.drawLine(QPointF(x, box.top()), QPointF(x + rise, box.bottom()));
        painter.drawLine(QPointF(x + rise, box.top()), QPointF(x, box.bottom()));
    }
    painter.restore();
}

// The outline mirrors about x = 200, each point at x having its partner at 400 - x. Its lower edge
// bulges from y = 288 to 310.5 in the middle, which the ellipse of the opening, reaching y = 316,
// covers.
QPainterPath wovenDome() {
    QPainterPath dome;
    dome.moveTo(150, 34);
    dome.cubicTo(82, 52, 22, 150, 12, 288);
    dome.cubicTo(90, 318, 310, 318, 388, 288);
    dome.cubicTo(378, 150, 318, 52, 250, 34);
    dome.cubicTo(226, 26, 174, 26, 150, 34);
    dome.closeSubpath();
    return dome;
}

// Cap, weave and rings are common to both states. The unlit state then paints a dark opening and
// returns early; the lit one adds light inside the dome, a glowing opening and the bulb.
void paintWovenShade(QPainter& painter, bool lit) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The cap the cord runs into.
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb(0.20, 0.17, 0.14));
    painter.drawRoundedRect(QRectF(184, 0, 32, 36), 6, 6);

    const QPainterPath dome = wovenDome();
    paintRattan(painter, dome, {rgb(0.50, 0.36, 0.22), rgb(0.80, 0.64, 0.43), rgb(0.56, 0.41, 0.26)}, 0.45,
                QPen(rgb(0.40, 0.28, 0.17, 0.55), 3.2), 17);

    painter.save();
    painter.setClipPath(dome);
    // Light on the strands, then the rings that hold them.
    painter.setPen(QPen(rgb(0.93, 0.80, 0.58, 0.35), 1.4));
    const QRectF box = dome.boundingRect();
    // These highlights keep the slope and the pitch of 17 used for the dark strands above, shifted
    // by 8, so they fall about midway between strands of one family. A new pitch has to be set in
    // both places.
    for (double x = box.left() - box.height() + 8; x < box.right() + box.height(); x += 17)
        painter.drawLine(QPointF(x, box.top()), QPointF(x + box.height(), box.bottom()));
    painter.setPen(QPen(rgb(0.33, 0.22, 0.13, 0.7), 5));
    painter.setBrush(Qt::NoBrush);
    for (const double y : {70.0, 130.0, 200.0, 262.0}) {
        // The rings widen with the dome: y = 70 gives a half width of 85.9, y = 262 gives 224.2.
        // The lowest would reach beyond the picture, and the dome clip cuts it back.
        const double halfWidth = 60 + (y - 34) * 0.72;
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 180 and sweeping 180 draws the lower half of the ellipse, the side of the
        // ring that faces the viewer.
        painter.drawArc(QRectF(200 - halfWidth, y - 22, 2 * halfWidth, 44), 180 * 16, 180 * 16);
    }
    // Light through the weave, strongest near the opening.
    if (!lit) {
        // The dome clip has to go before the opening is drawn, since the ellipse reaches below the
        // dome's edge. The lit path has its own matching restore(), so each path undoes the save()
        // once.
        painter.restore();
        const QRectF opening(22, 266, 356, 50);
        painter.setPen(Qt::NoPen);
        painter.setBrush(rgb(0.24, 0.17, 0.11));
        painter.drawEllipse(opening);
        painter.setPen(QPen(rgb(0.36, 0.25, 0.15), 6));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(opening.adjusted(-8, -6, 8, 6), 180 * 16, 180 * 16);
        return;
    }
    QRadialGradient inner(200, 300, 230);
    inner.setColorAt(0, rgb(1.0, 0.82, 0.52, 0.55));
    inner.setColorAt(0.6, rgb(1.0, 0.78, 0.48, 0.18));
    inner.setColorAt(1, rgb(1.0, 0.78, 0.48, 0.0));
    // The fill covers the whole picture, but the dome clip is still set, so the light stays on the
    // weave.
    painter.fillRect(QRectF(0, 0, 400, 400), inner);
    painter.restore();

    // The open bottom: the lit inside and the bulb.
    const QRectF opening(22, 266, 356, 50);
    // The radius is half the opening's width of 356, so the colour runs from near white at the
    // centre to amber at the two ends.
    QRadialGradient glow(opening.center(), 178);
    glow.setColorAt(0, rgb(1.0, 0.96, 0.84));
    glow.setColorAt(0.5, rgb(1.0, 0.84, 0.58));
    glow.setColorAt(1, rgb(0.93, 0.66, 0.38));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(opening);
    painter.setBrush(rgb(1.0, 0.99, 0.93));
    painter.drawEllipse(QPointF(200, 292), 26, 16);
    painter.setPen(QPen(rgb(0.36, 0.25, 0.15), 6));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(opening.adjusted(-8, -6, 8, 6), 180 * 16, 180 * 16);
}

// A trunk or branch: one curve from `bend[0]` bowed towards `bend[1]` to `bend[2]`, round-ended.
void strokeLimb(QPainter& painter, const QColor& bark, const std::array<QPointF, 3>& bend, double width) {
    QPainterPath path(bend[0]);
    path.quadTo(bend[1], bend[2]);
    // strokePath() takes its pen as an argument and leaves the painter's own pen alone, so the
    // NoPen set by the tree painters still holds for the fills that follow.
    painter.strokePath(path, QPen(bark, width, Qt::SolidLine, Qt::RoundCap));
}

// --- The olive tree in its pot: 280 by 420, standing on row 414.

void paintOliveTree(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // Trunk and branches, twisting up from the pot.
    const QColor bark = rgb(0.40, 0.33, 0.25);
    const auto limb = [&](QPointF from, QPointF control, QPointF to, double width) {
        strokeLimb(painter, bark, {from, control, to}, width);
    };
    // Limbs start inside the wood they grow from: the second begins at y = 220, six units below
    // the end of the trunk at 214, so the round ends merge without a gap. The widths step down
    // from 15 to 5 towards the tips.
    limb({140, 340}, {122, 280}, {142, 214}, 15);
    limb({142, 220}, {160, 180}, {134, 130}, 11);
    limb({138, 190}, {100, 170}, {88, 140}, 7);
    limb({146, 170}, {186, 150}, {190, 112}, 7);
    limb({134, 140}, {118, 100}, {124, 62}, 5);
    limb({136, 136}, {162, 96}, {168, 58}, 5);
    painter.strokePath(
        [] {
            QPainterPath grain(QPointF(136, 330));
            grain.quadTo(126, 280, 140, 222);
            return grain;
        }(),
        QPen(rgb(0.55, 0.47, 0.37, 0.6), 2.5));

    // Leaf clusters: a dark body, then narrow leaves in three greens.
    struct Cluster {
        // The centre and half axes of an ellipse, in picture units.
        double x, y, radiusX, radiusY;
    };
    constexpr Cluster kClusters[] = {{140, 96, 52, 40}, {88, 138, 44, 34},  {192, 118, 46, 36},
                                     {112, 54, 42, 34}, {172, 58, 40, 32},  {140, 30, 34, 22},
                                     {70, 186, 34, 26}, {210, 170, 32, 26}, {128, 160, 30, 22}};
    for (const auto& cluster : kClusters) {
        painter.setBrush(rgb(0.30, 0.36, 0.25, 0.85));
        // The dark body is smaller than the area the leaves are scattered over, so leaves stick
        // out around it and the cluster has no smooth outline.
        painter.drawEllipse(QPointF(cluster.x, cluster.y), cluster.radiusX * 0.8, cluster.radiusY * 0.75);
    }
    const QColor greens[] = {rgb(0.36, 0.44, 0.30), rgb(0.52, 0.58, 0.43), rgb(0.66, 0.70, 0.57)};
    Scatter scatter(414);
    for (const auto& cluster : kClusters) {
        // The leaf count follows the cluster's size, which keeps the foliage equally dense: 52 by
        // 40 gives 148 leaves, 34 by 22 gives 53.
        const int leaves = static_cast<int>(cluster.radiusX * cluster.radiusY / 14);
        for (int leaf = 0; leaf < leaves; ++leaf) {
            const double angle = scatter.next(0, 2 * std::numbers::pi);
            // The square root spreads the leaves evenly over the ellipse. A quarter of its area
            // lies within half its radius, and a draw of 0.25 becomes exactly 0.5; without the
            // root the leaves would crowd at the centre.
            const double distance = std::sqrt(scatter.next(0, 1));
            const QPointF at(cluster.x + std::cos(angle) * distance * cluster.radiusX,
                             cluster.y + std::sin(angle) * distance * cluster.radiusY);
            painter.save();
            painter.translate(at);
            // Leaves lean outwards from the trunk line at x = 140: those left of it turn between
            // -90 and 50 degrees, the others between -50 and 90.
            painter.rotate(scatter.next(-70, 70) + (at.x() < 140 ? -20 : 20));
            painter.setBrush(greens[leaf % 3]);
            painter.drawEllipse(QPointF(0, 0), 8.5, 2.4);
            painter.restore();
        }
    }

    // The terracotta pot with its rim and the soil.
    QLinearGradient clay(80, 0, 200, 0);
    clay.setColorAt(0, rgb(0.80, 0.50, 0.34));
    clay.setColorAt(0.55, rgb(0.71, 0.41, 0.27));
    clay.setColorAt(1, rgb(0.55, 0.30, 0.19));
    QPainterPath pot;
    pot.moveTo(84, 346);
    pot.lineTo(196, 346);
    pot.lineTo(184, 410);
    pot.quadTo(182, 414, 178, 414);
    pot.lineTo(102, 414);
    pot.quadTo(98, 414, 96, 410);
    pot.closeSubpath();
    painter.fillPath(pot, clay);
    painter.setBrush(rgb(0.24, 0.17, 0.12));
    // The soil goes in before the rim, which starts at y = 330 and covers the lower part of the
    // ellipse, leaving just its far edge in view.
    painter.drawEllipse(QRectF(82, 324, 116, 14));
    painter.setBrush(clay);
    painter.drawRoundedRect(QRectF(76, 330, 128, 20), 4, 4);
    painter.setBrush(rgb(0, 0, 0, 0.12));
    painter.drawRect(QRectF(86, 350, 108, 4));
}

// --- The couch: 1883 by 835. The front feet stand on row 759, the back ones on row 710.

void paintCouch(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor wood = rgb(0.36, 0.24, 0.15);
    // A leg narrows from topWidth to bottomWidth and is rounded over its last 4 units. The front
    // left one, centred on 132, is 40 wide at y = 676 and 22 wide at y = 755, then curves down to
    // its foot at 759.
    const auto leg = [&](double centerX, double top, double bottom, double topWidth, double bottomWidth,
                         const QColor& color) {
        QPainterPath path;
        path.moveTo(centerX - topWidth / 2, top);
        path.lineTo(centerX + topWidth / 2, top);
        path.lineTo(centerX + bottomWidth / 2, bottom - 4);
        path.quadTo(centerX + bottomWidth / 2, bottom, centerX, bottom);
        path.quadTo(centerX - bottomWidth / 2, bottom, centerX - bottomWidth / 2, bottom - 4);
        path.closeSubpath();
        painter.fillPath(path, color);
    };
    // Back legs first, half hidden behind the frame.
    leg(211, 640, 710, 30, 20, wood.darker(130));
    leg(1672, 640, 710, 30, 20, wood.darker(130));

    const QColor fabric = rgb(0.40, 0.48, 0.55);
    const QColor fabricDark = rgb(0.31, 0.38, 0.45);
    const QColor fabricLight = rgb(0.48, 0.56, 0.62);
    // Top to bottom shading in picture coordinates, so the two bounds should match the piece being
    // filled; outside them the end colours continue.
    const auto shaded = [](double top, double bottom, const QColor& light, const QColor& dark) {
        QLinearGradient gradient(0, top, 0, bottom);
        gradient.setColorAt(0, light);
        gradient.setColorAt(1, dark);
        return gradient;
    };

    // The back with its three cushions.
    painter.setBrush(shaded(170, 520, fabric, fabricDark));
    painter.drawRoundedRect(QRectF(190, 170, 1503, 360), 70, 70);
    for (int cushion = 0; cushion < 3; ++cushion) {
        // The cushions start at 262, 718 and 1174, and each is 448 wide, which leaves seams of 8.
        // The seat loop below uses the same formula, so the seams of back and seat line up.
        const double left = 262 + cushion * 456;
        painter.setBrush(shaded(190, 470, fabricLight, fabric));
        painter.drawRoundedRect(QRectF(left, 196, 448, 280), 56, 56);
        painter.setBrush(rgb(0, 0, 0, 0.07));
        painter.drawRoundedRect(QRectF(left + 16, 440, 416, 30), 14, 14);
    }
    // The frame and the seat cushions.
    painter.setBrush(shaded(520, 690, fabric, fabricDark));
    painter.drawRoundedRect(QRectF(96, 520, 1691, 172), 34, 34);
    for (int cushion = 0; cushion < 3; ++cushion) {
        const double left = 262 + cushion * 456;
        painter.setBrush(shaded(452, 566, fabricLight, fabric));
        painter.drawRoundedRect(QRectF(left, 452, 448, 116), 36, 36);
        painter.setBrush(rgb(1, 1, 1, 0.08));
        painter.drawRoundedRect(QRectF(left + 20, 458, 408, 24), 12, 12);
    }
    // Arms, rounded on top.
    for (const double left : {70.0, 1593.0}) {
        painter.setBrush(shaded(330, 690, fabricLight, fabricDark));
        painter.drawRoundedRect(QRectF(left, 330, 220, 362), 80, 80);
        painter.setBrush(rgb(0, 0, 0, 0.08));
        // The shadow lies on the side facing the seat: x = 250 to 290 on the left arm and 1593 to
        // 1633 on the right one.
        painter.drawRoundedRect(QRectF(left + (left < 900 ? 180 : 0), 380, 40, 300), 20, 20);
    }
    // A mustard pillow against the left back cushion.
    painter.save();
    painter.translate(430, 370);
    painter.rotate(-8);
    painter.setBrush(shaded(-90, 90, rgb(0.86, 0.68, 0.34), rgb(0.72, 0.54, 0.24)));
    painter.drawRoundedRect(QRectF(-110, -90, 220, 180), 44, 44);
    painter.setPen(QPen(rgb(0.62, 0.45, 0.18, 0.6), 4));
    painter.drawLine(QPointF(-70, 0), QPointF(70, 0));
    painter.restore();
    // Piping along the frame's top edge.
    painter.setPen(QPen(fabricDark.darker(115), 5));
    painter.drawLine(QPointF(120, 572), QPointF(1763, 572));
    painter.setPen(Qt::NoPen);

    // Front legs, splayed to the corners.
    leg(132, 676, 759, 40, 22, wood);
    leg(1751, 676, 759, 40, 22, wood);
}

// --- The traditional rug, stored upright: 800 by 1000. Borders, a field with small flowers
// and a medallion with its pendants.

QPainterPath diamond(QPointF center, double halfWidth, double halfHeight) {
    QPainterPath path;
    path.moveTo(center.x(), center.y() - halfHeight);
    path.lineTo(center.x() + halfWidth, center.y());
    path.lineTo(center.x(), center.y() + halfHeight);
    path.lineTo(center.x() - halfWidth, center.y());
    path.closeSubpath();
    return path;
}

void paintTraditionalRug(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor navy = rgb(0.15, 0.19, 0.31);
    const QColor madder = rgb(0.58, 0.18, 0.16);
    const QColor ivory = rgb(0.89, 0.83, 0.71);
    const QColor gold = rgb(0.80, 0.61, 0.30);
    const QRectF whole(0, 0, 800, 1000);

    painter.fillRect(whole, navy);
    // The main border: small gold and ivory lozenges on navy, between ivory guard lines.
    Scatter scatter(7);
    for (double y = 40; y < 1000; y += 48) {
        // The colour changes once, halfway down. The division is in floating point, so y = 472
        // gives 9.83 and is ivory while y = 520 gives 10.83 and is gold.
        for (const double x : {38.0, 762.0}) painter.fillPath(diamond({x, y}, 14, 18), y / 48 > 10 ? gold : ivory);
    }
    for (double x = 86; x < 720; x += 48) {
        // The same split along the short sides: the seven lozenges up to x = 374 are gold, the
        // seven from x = 422 on are ivory.
        for (const double y : {38.0, 962.0}) painter.fillPath(diamond({x, y}, 18, 14), x / 48 > 8 ? ivory : gold);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ivory, 5));
    // The two ivory lines, 10 and 68 units in from the edge, enclose the lozenge row centred at
    // 38; the gold line at 80 then sets the border off from the field at 84.
    painter.drawRect(whole.adjusted(10, 10, -10, -10));
    painter.drawRect(whole.adjusted(68, 68, -68, -68));
    painter.setPen(QPen(gold, 3));
    painter.drawRect(whole.adjusted(80, 80, -80, -80));
    painter.setPen(Qt::NoPen);

    // The field with its flowers.
    const QRectF field = whole.adjusted(84, 84, -84, -84);
    painter.fillRect(field, madder);
    for (int flower = 0; flower < 46; ++flower) {
        const QPointF at(scatter.next(field.left() + 24, field.right() - 24),
                         scatter.next(field.top() + 24, field.bottom() - 24));
        // The position is drawn before this test, so a skipped flower still uses up its random
        // values and the rest stay where they are. The box left free spans x from 230 to 570 and y
        // from 200 to 800, and fewer than 46 flowers may appear.
        if (std::abs(at.x() - 400) < 170 && std::abs(at.y() - 500) < 300) continue;  // the medallion's place
        painter.setBrush(flower % 2 == 0 ? ivory : navy);
        for (const QPointF petal : {QPointF(7, 0), QPointF(-7, 0), QPointF(0, 7), QPointF(0, -7)}) {
            painter.drawEllipse(at + petal, 5, 5);
        }
        painter.setBrush(gold);
        painter.drawEllipse(at, 3.5, 3.5);
    }
    // Corner pieces.
    for (const QPointF corner : {field.topLeft(), field.topRight(), field.bottomLeft(), field.bottomRight()}) {
        painter.fillPath(diamond(corner, 110, 130), navy);
        painter.fillPath(diamond(corner, 70, 84), gold);
        painter.fillPath(diamond(corner, 36, 44), madder);
    }

    // The medallion and its pendants.
    const QPointF middle(400, 500);
    // The pendants go under the medallion. The upper one spans y from 200 to 300, the medallion
    // begins at 264, so its lower tip disappears beneath it and the two look joined.
    for (const double dy : {-250.0, 250.0}) {
        painter.fillPath(diamond(middle + QPointF(0, dy), 46, 50), navy);
        painter.fillPath(diamond(middle + QPointF(0, dy), 24, 28), gold);
    }
    // Largest first: each smaller diamond leaves a ring of the one below it. Drawn in another
    // order, the large ones would bury the small ones.
    painter.fillPath(diamond(middle, 200, 236), navy);
    painter.fillPath(diamond(middle, 178, 212), ivory);
    painter.fillPath(diamond(middle, 150, 180), madder);
    painter.fillPath(diamond(middle, 96, 116), navy);
    painter.fillPath(diamond(middle, 62, 76), gold);
    painter.setBrush(ivory);
    for (int petal = 0; petal < 8; ++petal) {
        const double angle = petal * std::numbers::pi / 4;
        // Eight dots at steps of 45 degrees on an ellipse of 28 by 34, taller than wide like the
        // gold diamond they sit on.
        painter.drawEllipse(middle + QPointF(std::cos(angle) * 28, std::sin(angle) * 34), 9, 9);
    }
    painter.setBrush(madder);
    painter.drawEllipse(middle, 13, 13);

    // The weave: faint rows across the whole rug.
    painter.setPen(QPen(rgb(0, 0, 0, 0.06), 1.5));
    // Drawn last so the rows cross borders, field and medallion alike; at 6 percent black they
    // darken the colours without hiding them.
    for (double y = 2; y < 1000; y += 6) painter.drawLine(QPointF(0, y), QPointF(800, y));
}

// --- The baseboard: 360 by 120, painted green, made only of horizontal bands so its tiles meet
// without a seam.

void paintGreenBaseboard(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    // A band shades from upper to lower within its own rows. The calls below have to stay
    // contiguous, each top equal to the bottom before it, or the background would show through the
    // gap.
    const auto band = [&](double top, double bottom, const QColor& upper, const QColor& lower) {
        QLinearGradient gradient(0, top, 0, bottom);
        gradient.setColorAt(0, upper);
        gradient.setColorAt(1, lower);
        painter.fillRect(QRectF(0, top, 360, bottom - top), gradient);
    };
    band(0, 6, rgb(0.50, 0.62, 0.52), rgb(0.40, 0.53, 0.43));      // the cap's rounded top
    band(6, 16, rgb(0.36, 0.49, 0.39), rgb(0.29, 0.41, 0.32));     // its lower curve
    band(16, 20, rgb(0.20, 0.29, 0.23), rgb(0.24, 0.34, 0.27));    // the groove under it
    band(20, 110, rgb(0.35, 0.48, 0.38), rgb(0.31, 0.43, 0.34));   // the face
    band(110, 120, rgb(0.26, 0.37, 0.29), rgb(0.21, 0.30, 0.24));  // the shoe on the floor
}

// --- The view out of the room's window: a lawn, a hedge and a broad tree, 300 by 220, the
// trunk towards the trailing side so the sun's corner stays open.

void paintWindowTree(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The lawn and the hedge along the bottom.
    painter.setBrush(rgb(0.42, 0.55, 0.33));
    painter.drawRect(QRectF(0, 186, 300, 34));
    painter.setBrush(rgb(0.30, 0.42, 0.26));
    // The centres are 34 apart and each ellipse is 48 wide, so neighbours overlap by 14 and merge
    // into one bumpy hedge.
    for (int i = 0; i < 9; ++i) painter.drawEllipse(QPointF(18 + i * 34, 186), 24, 14);
    // Trunk and two limbs.
    const QColor bark = rgb(0.33, 0.26, 0.20);
    const auto limb = [&](QPointF from, QPointF control, QPointF to, double width) {
        strokeLimb(painter, bark, {from, control, to}, width);
    };
    // Trunk and limbs come before the crown, whose clusters then hide their upper ends.
    limb({214, 196}, {206, 150}, {212, 104}, 13);
    limb({210, 140}, {182, 118}, {160, 96}, 6);
    limb({214, 130}, {238, 110}, {254, 88}, 6);
    // The crown: dark clusters behind, lighter ones in front.
    struct Cluster {
        double x, y, radiusX, radiusY;
    };
    constexpr Cluster kBack[] = {{210, 70, 70, 48}, {150, 92, 50, 36}, {268, 96, 44, 34}, {206, 118, 56, 30}};
    constexpr Cluster kFront[] = {
        {190, 60, 40, 30}, {236, 66, 38, 28}, {160, 84, 30, 22}, {262, 92, 28, 22}, {212, 100, 36, 22}};
    painter.setBrush(rgb(0.24, 0.36, 0.22));
    for (const auto& cluster : kBack)
        painter.drawEllipse(QPointF(cluster.x, cluster.y), cluster.radiusX, cluster.radiusY);
    painter.setBrush(rgb(0.36, 0.50, 0.30));
    for (const auto& cluster : kFront)
        painter.drawEllipse(QPointF(cluster.x, cluster.y), cluster.radiusX, cluster.radiusY);
    painter.setBrush(rgb(0.50, 0.62, 0.40, 0.7));
    for (const auto& cluster : kFront)
        painter.drawEllipse(QPointF(cluster.x - cluster.radiusX * 0.25, cluster.y - cluster.radiusY * 0.3),
                            cluster.radiusX * 0.5, cluster.radiusY * 0.45);
}

// --- The room window's frames: 400 by 300, matching a window of that size, whose glass (86 % by
// 73 %, centred, lifted by 1 %) runs from (28, 37.5) to (372, 256.5). The frame overlaps the glass
// by 6 points all round and leaves two openings beside a slim mullion, over a sill.

struct WindowFrameFinish {
    QColor light;
    QColor dark;
    QColor grain;  // transparent for a painted or metal finish
    double grainOpacity;
};

constexpr QRectF kFrameOuter(14, 24, 372, 240);
constexpr QRectF kFrameOpening(34, 43.5, 332, 207);
// The glass edge lies 6 units outside the opening, which is the overlap: 34 - 28 and 43.5 - 37.5.
// A change to one of these rectangles has to keep that margin, or a slit opens beside the glass.
constexpr double kMullionHalfWidth = 4;

void paintWindowFrame(QPainter& painter, const WindowFrameFinish& finish) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double middle = kFrameOpening.center().x();

    QPainterPath frame;
    frame.addRoundedRect(kFrameOuter, 5, 5);
    QPainterPath openings;
    // With the middle at x = 200 the openings run from 34 to 196 and from 204 to 366, both 162
    // wide, and the 8 units between them are the mullion.
    openings.addRect(QRectF(kFrameOpening.left(), kFrameOpening.top(),
                            middle - kMullionHalfWidth - kFrameOpening.left(), kFrameOpening.height()));
    openings.addRect(QRectF(middle + kMullionHalfWidth, kFrameOpening.top(),
                            kFrameOpening.right() - middle - kMullionHalfWidth, kFrameOpening.height()));
    // Cutting the openings out of the path, rather than painting over them, keeps them
    // transparent, so a view drawn beneath the frame shows through.
    frame = frame.subtracted(openings);

    QLinearGradient face(0, kFrameOuter.top(), 0, kFrameOuter.bottom());
    face.setColorAt(0, finish.light);
    face.setColorAt(1, finish.dark);
    painter.setBrush(face);
    painter.drawPath(frame);

    // The grain runs along each member: lengthwise rows clipped to the frame.
    if (finish.grainOpacity > 0) {
        painter.save();
        painter.setClipPath(frame);
        QColor grain = finish.grain;
        // This replaces the alpha of the finish's colour, so the strength of the grain is set by
        // grainOpacity alone.
        grain.setAlphaF(static_cast<float>(finish.grainOpacity));
        painter.setPen(QPen(grain, 0.8));
        Scatter scatter(55);
        for (double y = kFrameOuter.top() + 2; y < kFrameOuter.bottom(); y += 3.2) {
            // One draw bends the whole row. It stays within 1.2 units while the rows are 3.2
            // apart, so neighbouring rows cannot cross.
            const double wave = scatter.next(-1.2, 1.2);
            QPainterPath line;
            line.moveTo(kFrameOuter.left(), y);
            line.cubicTo(130, y + wave, 270, y - wave, kFrameOuter.right(), y + wave * 0.5);
            painter.drawPath(line);
        }
        painter.restore();
        painter.setPen(Qt::NoPen);
    }

    // The openings' inner edges: a dark rebate that lets the glass sit back in the frame.
    painter.setBrush(Qt::NoBrush);
    // The 2 unit line is centred on the edge, so half of it lies over the opening and half over
    // the wood.
    painter.setPen(QPen(rgb(0, 0, 0, 0.28), 2));
    painter.drawPath(openings);
    painter.setPen(QPen(rgb(1, 1, 1, 0.18), 1.2));
    painter.drawRoundedRect(kFrameOuter.adjusted(0.6, 0.6, -0.6, -0.6), 5, 5);
    painter.setPen(Qt::NoPen);

    // The sill standing out under the frame.
    const QRectF sill(2, 258, 396, 20);
    QLinearGradient sillFace(0, sill.top(), 0, sill.bottom());
    sillFace.setColorAt(0, finish.light.lighter(108));
    sillFace.setColorAt(0.35, finish.light);
    sillFace.setColorAt(1, finish.dark.darker(115));
    painter.setBrush(sillFace);
    painter.drawRoundedRect(sill, 3, 3);
    painter.setBrush(rgb(0, 0, 0, 0.18));
    painter.drawRect(QRectF(sill.left() + 3, sill.bottom() - 2, sill.width() - 6, 2));
}

void paintOakFrame(QPainter& painter) {
    paintWindowFrame(painter, {rgb(0.80, 0.64, 0.44), rgb(0.64, 0.48, 0.31), rgb(0.42, 0.29, 0.16), 0.22});
}

void paintWalnutFrame(QPainter& painter) {
    paintWindowFrame(painter, {rgb(0.42, 0.29, 0.20), rgb(0.28, 0.18, 0.12), rgb(0.14, 0.08, 0.05), 0.3});
}

void paintIvoryFrame(QPainter& painter) {
    // The black is a filler: with an opacity of 0 no grain is drawn. The same holds for the
    // charcoal finish below.
    paintWindowFrame(painter, {rgb(0.96, 0.94, 0.88), rgb(0.85, 0.82, 0.75), rgb(0, 0, 0), 0});
}

void paintCharcoalFrame(QPainter& painter) {
    paintWindowFrame(painter, {rgb(0.33, 0.34, 0.36), rgb(0.18, 0.19, 0.20), rgb(0, 0, 0), 0});
}

// --- Paddle leaves on long stems, shared by the bird of paradise and the fiddle-leaf fig.

// A leaf from its base along `angle` (degrees clockwise from up), `length` long and `width` wide.
void paintLeaf(QPainter& painter, QPointF base, double angle, double length, double width, const QColor& dark,
               const QColor& light) {
    painter.save();
    painter.translate(base);
    // The leaf is built pointing straight up from the origin and then turned, so its base stays
    // put. For the base (170, 150), an angle of -38 and a length of 120 the tip lands near (96,
    // 55).
    painter.rotate(angle);
    QPainterPath leaf;
    leaf.moveTo(0, 0);
    // The control points at 0.75 and 0.6 of the width do not lie on the outline. The curve bulges
    // to about half the width on each side, so width is close to the real breadth of the leaf.
    leaf.cubicTo(width * 0.75, -length * 0.2, width * 0.6, -length * 0.85, 0, -length);
    leaf.cubicTo(-width * 0.6, -length * 0.85, -width * 0.75, -length * 0.2, 0, 0);
    QLinearGradient shade(-width / 2, 0, width / 2, 0);
    shade.setColorAt(0, dark);
    shade.setColorAt(0.55, light);
    shade.setColorAt(1, dark);
    painter.fillPath(leaf, shade);
    // The lower limits keep the midrib and the veins from vanishing on small leaves: at a width of
    // 20 the midrib would be 0.8 thick and is raised to 1.
    painter.setPen(QPen(light.lighter(130), std::max(1.0, width * 0.04)));
    painter.drawLine(QPointF(0, 0), QPointF(0, -length * 0.92));
    // Veins off the midrib.
    painter.setPen(QPen(dark.darker(115), std::max(0.6, width * 0.015)));
    // Seven pairs, from t = 0.15 to 0.81. Each vein slants towards the tip and ends 0.06 of the
    // length further on, so the last ends at 0.87, before the midrib stops at 0.92.
    for (double t = 0.15; t < 0.9; t += 0.11) {
        painter.drawLine(QPointF(0, -length * t), QPointF(width * 0.33, -length * (t + 0.06)));
        painter.drawLine(QPointF(0, -length * t), QPointF(-width * 0.33, -length * (t + 0.06)));
    }
    painter.restore();
}

void paintStem(QPainter& painter, QPointF from, QPointF bend, QPointF to, double width, const QColor& color) {
    QPainterPath stem(from);
    stem.quadTo(bend, to);
    painter.setBrush(Qt::NoBrush);
    // This pen and the empty brush stay set after the call, so a caller that goes on to fill
    // shapes with the painter's brush has to set both again.
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(stem);
}

// A tapered pot standing on `foot` (centre of its base), `width` across its rim.
void paintPot(QPainter& painter, QPointF foot, double width, double height, const QColor& dark, const QColor& light) {
    QPainterPath pot;
    // The base is 72 percent as wide as the rim: a pot 116 across stands on a foot of 83.5. The
    // basket rows of the fig repeat the factors 0.36 and 0.5, so the two places have to change
    // together.
    pot.moveTo(foot.x() - 0.36 * width, foot.y());
    pot.lineTo(foot.x() - 0.5 * width, foot.y() - height);
    pot.lineTo(foot.x() + 0.5 * width, foot.y() - height);
    pot.lineTo(foot.x() + 0.36 * width, foot.y());
    pot.closeSubpath();
    QLinearGradient shade(foot.x() - width / 2, 0, foot.x() + width / 2, 0);
    shade.setColorAt(0, dark);
    shade.setColorAt(0.4, light);
    shade.setColorAt(1, dark);
    painter.setPen(Qt::NoPen);
    painter.fillPath(pot, shade);
    painter.setBrush(dark.darker(120));
    // The rim band overlaps the top of the body by 4 units and stands slightly wider than it. The
    // soil goes on last, inside the band, and covers the ends of stems drawn before the pot.
    painter.drawRoundedRect(QRectF(foot.x() - 0.53 * width, foot.y() - height - 10, 1.06 * width, 14), 4, 4);
    painter.setBrush(rgb(0.22, 0.16, 0.11));
    painter.drawEllipse(QPointF(foot.x(), foot.y() - height - 7), 0.48 * width, 4);
}

// --- The bird of paradise of the client detail room: a dark ceramic pot whose centre stands at
// 0.858 of the picture's width, stems rising and fanning out to the left. 280 by 420.

void paintBirdOfParadise(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Cuts what would stick out of the picture's box. IntersectClip narrows a clip set by the
    // caller instead of replacing it, and the restore() in RoomPicture::paint() removes it again.
    painter.setClipRect(QRectF(0, 0, 280, 420), Qt::IntersectClip);
    // 240.2 is 0.858 of the width of 280, and the stems rise from the same x, so moving the pot
    // means moving this one point.
    const QPointF foot(240.2, 400);
    const QColor stem = rgb(0.30, 0.42, 0.24);
    const QColor leafDark = rgb(0.16, 0.33, 0.18);
    const QColor leafLight = rgb(0.33, 0.55, 0.30);
    // A stem runs from the pot past bend to base, where the leaf is attached; angle, length and
    // width are those of paintLeaf().
    struct Leaf {
        QPointF bend, base;
        double angle, length, width;
    };
    const Leaf leaves[] = {
        {{228, 250}, {170, 150}, -38, 120, 46}, {{236, 230}, {214, 120}, -12, 100, 42},
        {{244, 240}, {246, 120}, 14, 104, 40},  {{222, 280}, {112, 214}, -62, 108, 44},
        {{240, 270}, {258, 190}, 10, 64, 28},   {{226, 300}, {90, 290}, -80, 80, 40},
        {{232, 210}, {190, 40}, -22, 40, 20},
    };
    // Stems and leaves take two passes so that no stem crosses a leaf. The stems share their start
    // at y = 330, the level of the rim, where the pot drawn last covers it.
    for (const auto& leaf : leaves) paintStem(painter, QPointF(foot.x(), 330), leaf.bend, leaf.base, 5, stem);
    for (const auto& leaf : leaves)
        paintLeaf(painter, leaf.base, leaf.angle, leaf.length, leaf.width, leafDark, leafLight);
    // One flower: the beak-like bract with orange petals.
    painter.setPen(Qt::NoPen);
    QPainterPath bract;
    bract.moveTo(196, 178);
    bract.quadTo(226, 166, 262, 170);
    bract.quadTo(228, 184, 196, 178);
    painter.fillPath(bract, rgb(0.30, 0.38, 0.26));
    // The petals share one hinge at (214, 172) and are turned by 40, 25 and 10 degrees to the
    // left, which opens them like a fan.
    for (const double a : {-40.0, -25.0, -10.0}) {
        painter.save();
        painter.translate(214, 172);
        painter.rotate(a);
        QPainterPath petal;
        petal.moveTo(0, 0);
        petal.quadTo(6, -18, 0, -40);
        petal.quadTo(-6, -18, 0, 0);
        painter.fillPath(petal, rgb(0.94, 0.52, 0.16));
        painter.restore();
    }
    paintPot(painter, foot, 70, 70, rgb(0.18, 0.19, 0.20), rgb(0.36, 0.37, 0.38));
}

void paintWovenPendant(QPainter& painter) {
    // These small wrappers fix the lit flag, because RoomPicture calls its drawing function with
    // nothing but the painter.
    paintWovenShade(painter, true);
}
void paintWovenPendantOff(QPainter& painter) {
    paintWovenShade(painter, false);
}

// The glow of a lit bulb under an opening: a bright core fading out.
void paintBulbGlow(QPainter& painter, QPointF center, double radius) {
    QRadialGradient glow(center, radius);
    glow.setColorAt(0, rgb(1.0, 0.98, 0.90));
    glow.setColorAt(0.35, rgb(1.0, 0.88, 0.62, 0.85));
    // The last stop is fully transparent, so the glow fades out at its radius and the disc shows
    // no edge.
    glow.setColorAt(1, rgb(1.0, 0.80, 0.50, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(center, radius, radius);
}

// --- Aged brass: a wide, shallow dome of brushed metal with its rod cap. 400 by 200.

void paintBrassShade(QPainter& painter, bool lit) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb(0.36, 0.25, 0.10));
    painter.drawRoundedRect(QRectF(186, 0, 28, 44), 5, 5);
    QPainterPath dome;
    dome.moveTo(30, 170);
    dome.cubicTo(40, 80, 120, 40, 200, 38);
    dome.cubicTo(280, 40, 360, 80, 370, 170);
    dome.closeSubpath();
    // The glow goes under the dome, so the metal hides its upper half and the light appears to
    // fall out of the opening.
    if (lit) paintBulbGlow(painter, QPointF(200, 172), 110);
    QLinearGradient metal(30, 0, 370, 0);
    metal.setColorAt(0, rgb(0.40, 0.27, 0.09));
    metal.setColorAt(0.35, rgb(0.80, 0.62, 0.30));
    metal.setColorAt(0.5, rgb(0.93, 0.78, 0.46));
    metal.setColorAt(0.75, rgb(0.62, 0.45, 0.18));
    metal.setColorAt(1, rgb(0.36, 0.24, 0.08));
    painter.fillPath(dome, metal);
    // The brushed lines and the rolled rim.
    painter.save();
    painter.setClipPath(dome);
    painter.setPen(QPen(rgb(0.30, 0.20, 0.06, 0.18), 1.2));
    // The lines drop 6 units across the shade, which keeps the brushing from looking ruled; the
    // clip trims their ends to the dome.
    for (double y = 50; y < 170; y += 9) painter.drawLine(QPointF(20, y), QPointF(380, y + 6));
    painter.restore();
    painter.setPen(Qt::NoPen);
    painter.setBrush(lit ? rgb(1.0, 0.90, 0.66) : rgb(0.28, 0.19, 0.07));
    // The dome is closed by a straight line at y = 170. This ellipse, from 158 to 182, covers that
    // line and turns it into a round opening, lit or dark; the brass ring then frames it.
    painter.drawEllipse(QRectF(34, 158, 332, 24));
    painter.setPen(QPen(rgb(0.55, 0.39, 0.14), 6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(30, 156, 340, 28));
}
void paintBrassPendantOn(QPainter& painter) {
    paintBrassShade(painter, true);
}
void paintBrassPendant(QPainter& painter) {
    paintBrassShade(painter, false);
}

// --- Olive glass: a bell of smoked green glass on a brass gallery. 400 by 400.

void paintOliveGlassShade(QPainter& painter, bool lit) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb(0.45, 0.32, 0.12));
    painter.drawRoundedRect(QRectF(176, 0, 48, 46), 6, 6);
    QPainterPath bell;
    bell.moveTo(160, 44);
    bell.cubicTo(120, 90, 110, 160, 60, 300);
    bell.quadTo(50, 340, 80, 352);
    bell.lineTo(320, 352);
    bell.quadTo(350, 340, 340, 300);
    bell.cubicTo(290, 160, 280, 90, 240, 44);
    bell.closeSubpath();
    QLinearGradient glass(60, 0, 340, 0);
    // Lit glass is a little more transparent than unlit glass, and one value serves the four
    // stops, so the tint stays even across the bell.
    const double a = lit ? 0.82 : 0.92;
    glass.setColorAt(0, rgb(0.22, 0.28, 0.13, a));
    glass.setColorAt(0.4, rgb(0.48, 0.55, 0.26, a));
    glass.setColorAt(0.55, rgb(0.56, 0.62, 0.32, a));
    glass.setColorAt(1, rgb(0.20, 0.25, 0.11, a));
    painter.fillPath(bell, glass);
    if (lit) {
        painter.save();
        painter.setClipPath(bell);
        QRadialGradient inner(200, 300, 200);
        inner.setColorAt(0, rgb(1.0, 0.92, 0.60, 0.75));
        inner.setColorAt(1, rgb(0.9, 0.85, 0.40, 0));
        // The fill is kept inside the bell by the clip. Unlike the brass shade, this one gets its
        // light after its body, since glass lets the glow show through.
        painter.fillRect(QRectF(0, 0, 400, 400), inner);
        painter.restore();
        paintBulbGlow(painter, QPointF(200, 352), 70);
    }
    // A highlight down the glass and the brass gallery at the top.
    painter.setPen(QPen(rgb(1, 1, 1, 0.22), 10, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(150, 90), QPointF(108, 290));
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb(0.62, 0.46, 0.18));
    // The gallery, from y = 36 to 54, is drawn last to cover the joint where the cap ends at 46
    // and the bell begins at 44.
    painter.drawRoundedRect(QRectF(148, 36, 104, 18), 6, 6);
}
void paintOliveGlassPendantOn(QPainter& painter) {
    paintOliveGlassShade(painter, true);
}
void paintOliveGlassPendant(QPainter& painter) {
    paintOliveGlassShade(painter, false);
}

// --- Opal globe: a milky glass sphere on a long brass stem. 400 by 600.

void paintOpalGlobe(QPainter& painter, bool lit) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QLinearGradient stem(190, 0, 210, 0);
    stem.setColorAt(0, rgb(0.47, 0.42, 0.32));
    stem.setColorAt(0.5, rgb(0.84, 0.79, 0.65));
    stem.setColorAt(1, rgb(0.61, 0.55, 0.43));
    painter.fillRect(QRectF(192, 0, 16, 200), stem);
    painter.setBrush(rgb(0.70, 0.63, 0.48));
    painter.drawRoundedRect(QRectF(160, 196, 80, 30), 8, 8);
    const QPointF center(200, 400);
    // The glow has a radius of 200 and the globe drawn over it 160, so a soft ring 40 wide remains
    // around the glass as its halo.
    if (lit) paintBulbGlow(painter, center, 200);
    // The centre of the shading is moved up and to the left, to (150, 340), which makes the sphere
    // look lit from there. The far edge at the lower right lies beyond the radius of 190 and takes
    // the last colour.
    QRadialGradient opal(center - QPointF(50, 60), 190);
    if (lit) {
        opal.setColorAt(0, rgb(1.0, 0.99, 0.94));
        opal.setColorAt(0.6, rgb(1.0, 0.93, 0.80));
        opal.setColorAt(1, rgb(0.95, 0.82, 0.62));
    } else {
        opal.setColorAt(0, rgb(0.97, 0.96, 0.93));
        opal.setColorAt(0.7, rgb(0.86, 0.85, 0.82));
        opal.setColorAt(1, rgb(0.66, 0.65, 0.63));
    }
    painter.setBrush(opal);
    painter.drawEllipse(center, 160, 160);
    painter.setBrush(rgb(1, 1, 1, 0.35));
    painter.drawEllipse(center - QPointF(60, 70), 34, 22);
}
void paintOpalGlobePendantOn(QPainter& painter) {
    paintOpalGlobe(painter, true);
}
void paintOpalGlobePendant(QPainter& painter) {
    paintOpalGlobe(painter, false);
}

// --- The red medallion rug, upright: a crimson field, a navy and ivory medallion, borders of
// small diamonds. 800 by 1000.

void paintRedMedallionRug(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRectF(0, 0, 800, 1000), rgb(0.55, 0.12, 0.11));
    // Borders: navy band, ivory guard, a row of diamonds.
    painter.setBrush(Qt::NoBrush);
    // A pen 46 wide on a rectangle inset by 23 fills exactly the outer 46 units, so the band needs
    // no second rectangle to cut it out.
    painter.setPen(QPen(rgb(0.14, 0.17, 0.30), 46));
    painter.drawRect(QRectF(23, 23, 754, 954));
    painter.setPen(QPen(rgb(0.88, 0.80, 0.64), 8));
    painter.drawRect(QRectF(56, 56, 688, 888));
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb(0.82, 0.58, 0.26));
    // The diamonds are centred at 23, the middle of the navy band, and stay inside it: at the top
    // edge they span y from 11 to 35.
    for (double x = 40; x < 780; x += 40) {
        painter.drawPath(diamond({x, 23}, 10, 12));
        painter.drawPath(diamond({x, 977}, 10, 12));
    }
    for (double y = 40; y < 980; y += 40) {
        painter.drawPath(diamond({23, y}, 12, 10));
        painter.drawPath(diamond({777, y}, 12, 10));
    }
    // Field pattern: small ivory crosses.
    painter.setBrush(rgb(0.74, 0.30, 0.22));
    Scatter scatter(7);
    for (double y = 110; y < 900; y += 56)
        for (double x = 110; x < 700; x += 56) painter.drawPath(diamond({x + scatter.next(-2, 2), y}, 7, 7));
    // The medallion: nested lozenges.
    const QPointF c(400, 500);
    painter.setBrush(rgb(0.14, 0.17, 0.30));
    painter.drawPath(diamond(c, 250, 330));
    painter.setBrush(rgb(0.88, 0.80, 0.64));
    painter.drawPath(diamond(c, 196, 262));
    painter.setBrush(rgb(0.62, 0.16, 0.14));
    painter.drawPath(diamond(c, 150, 200));
    painter.setBrush(rgb(0.82, 0.58, 0.26));
    painter.drawEllipse(c, 62, 62);
    painter.setBrush(rgb(0.14, 0.17, 0.30));
    painter.drawPath(diamond(c, 36, 48));
    // Corner spandrels.
    painter.setBrush(rgb(0.14, 0.17, 0.30, 0.85));
    // Painted after everything else, each disc covers a corner of the borders as well as of the
    // field; at 85 percent the pattern under it stays faintly visible.
    for (const QPointF corner : {QPointF(70, 70), QPointF(730, 70), QPointF(70, 930), QPointF(730, 930)})
        painter.drawEllipse(corner, 70, 70);
}

// --- The natural woven rug: jute-coloured rows of plaited weave. 1200 by 800 (lying as it is).

void paintWovenRug(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, 1200, 800), rgb(0.76, 0.67, 0.52));
    Scatter scatter(19);
    for (double y = 0; y < 800; y += 16) {
        const bool odd = static_cast<int>(y / 16) % 2 == 1;
        // Odd rows begin half a stitch to the left, so the stitches are staggered like bricks.
        for (double x = odd ? -10 : 0; x < 1200; x += 20) {
            const double shade = scatter.next(-0.05, 0.05);
            painter.setPen(Qt::NoPen);
            // The same small shift goes to red, green and blue, so the stitches differ in
            // brightness and hardly in hue.
            painter.setBrush(rgb(0.70 + shade, 0.60 + shade, 0.44 + shade));
            // A stitch fills 18 by 12 of its cell of 20 by 16, and the base colour in the gaps
            // reads as the shadow between strands.
            painter.drawRoundedRect(QRectF(x + 1, y + 2, 18, 12), 5, 5);
        }
    }
    painter.setPen(QPen(rgb(0.55, 0.46, 0.33, 0.5), 2));
    // The bound is inclusive, unlike that of the stitch loop, so the 50 rows get 51 lines, one of
    // them along the lower edge.
    for (double y = 0; y <= 800; y += 16) painter.drawLine(QPointF(0, y), QPointF(1200, y));
}

// --- The fiddle-leaf fig of the clients room: a woven basket whose centre stands at 0.511 of the
// picture's width and whose foot is at 0.993 of its height, a slim trunk, broad fiddle leaves.
// 280 by 420.

void paintFiddleLeafFig(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRectF(0, 0, 280, 420), Qt::IntersectClip);
    // The stated fractions in picture units: 0.511 of 280 is 143.1 and 0.993 of 420 is 417.
    const QPointF foot(143.1, 417);
    const QColor bark = rgb(0.38, 0.30, 0.22);
    // The trunk starts at y = 340, just below the basket's upper edge at 339, and the basket is
    // painted later, so the lower end is hidden.
    paintStem(painter, QPointF(foot.x(), 340), QPointF(150, 240), QPointF(136, 60), 7, bark);
    paintStem(painter, QPointF(146, 250), QPointF(176, 210), QPointF(206, 150), 4, bark);
    paintStem(painter, QPointF(140, 200), QPointF(110, 170), QPointF(84, 120), 4, bark);
    const QColor dark = rgb(0.12, 0.30, 0.14);
    const QColor light = rgb(0.27, 0.50, 0.24);
    struct Leaf {
        QPointF base;
        double angle, length, width;
    };
    const Leaf leaves[] = {
        {{138, 70}, -8, 62, 54},   {{134, 96}, -60, 66, 56},  {{140, 110}, 52, 64, 56}, {{84, 124}, -40, 58, 50},
        {{206, 152}, 40, 58, 50},  {{142, 160}, -78, 70, 58}, {{146, 176}, 70, 66, 56}, {{100, 150}, -100, 56, 48},
        {{186, 186}, 100, 56, 48}, {{144, 230}, -70, 62, 54}, {{148, 250}, 76, 60, 52}, {{144, 290}, -96, 52, 46},
        {{146, 300}, 96, 52, 46},  {{136, 40}, 10, 36, 32},
    };
    // The list order is the depth order: where two leaves overlap, the later one lies in front.
    for (const auto& leaf : leaves) paintLeaf(painter, leaf.base, leaf.angle, leaf.length, leaf.width, dark, light);
    // The basket: woven rows on a tapered form.
    paintPot(painter, foot, 116, 78, rgb(0.55, 0.42, 0.28), rgb(0.80, 0.67, 0.48));
    painter.setPen(QPen(rgb(0.42, 0.31, 0.19, 0.6), 2));
    for (double y = foot.y() - 70; y < foot.y() - 4; y += 9) {
        const double t = (foot.y() - y) / 78;
        // Rebuilds the half width of the basket at this row from its height above the foot. At y =
        // 347, t is 0.897 and the half width 56.3; drawing 2 units short of it keeps the row
        // inside the slanted side.
        const double half = 0.36 * 116 + (0.5 - 0.36) * 116 * t;
        painter.drawLine(QPointF(foot.x() - half + 2, y), QPointF(foot.x() + half - 2, y));
    }
}

// --- The wing-back chair: deep green velvet on turned walnut legs; its feet stand at 0.94 of the
// picture's height, the front ones at 0.1 and 0.9 of its width. 400 by 600.

void paintWingbackChair(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor wood = rgb(0.30, 0.19, 0.11);
    // Back legs, then front legs.
    painter.setBrush(wood.darker(120));
    // The front panel painted later reaches down to y = 474, so the lower 14 rows of the back legs
    // remain visible.
    painter.drawRoundedRect(QRectF(72, 440, 16, 48), 4, 4);
    painter.drawRoundedRect(QRectF(312, 440, 16, 48), 4, 4);
    painter.setBrush(wood);
    // These are 0.1 and 0.9 of the width of 400, and the feet at 564 are 0.94 of the height of
    // 600. The tops at 470 end up under the front panel.
    for (const double x : {40.0, 360.0}) {
        QPainterPath leg;
        leg.moveTo(x - 11, 470);
        leg.lineTo(x + 11, 470);
        leg.lineTo(x + 6, 564);
        leg.lineTo(x - 6, 564);
        leg.closeSubpath();
        painter.fillPath(leg, wood);
    }
    const QColor velvet = rgb(0.16, 0.32, 0.26);
    const QColor sheen = rgb(0.28, 0.48, 0.40);
    // The gradient spans the whole picture and fills both the back and the front panel, so the
    // sheen lines up between them.
    QLinearGradient cloth(0, 0, 400, 0);
    cloth.setColorAt(0, velvet.darker(130));
    cloth.setColorAt(0.45, sheen);
    cloth.setColorAt(1, velvet.darker(140));
    // The back, its top a gentle arch, and the two wings.
    QPainterPath back;
    back.moveTo(70, 330);
    back.lineTo(74, 60);
    back.cubicTo(120, 6, 280, 6, 326, 60);
    back.lineTo(330, 330);
    back.closeSubpath();
    painter.fillPath(back, cloth);
    for (const bool left : {true, false}) {
        QPainterPath wing;
        // One set of offsets serves both wings: s turns the direction and x moves the origin to
        // the right edge, so 74 becomes 74 on the left and 400 - 74 = 326 on the right.
        const double s = left ? 1 : -1;
        const double x = left ? 0 : 400;
        wing.moveTo(x + s * 74, 90);
        wing.cubicTo(x + s * 10, 96, x + s * 4, 170, x + s * 18, 250);
        wing.lineTo(x + s * 40, 330);
        wing.lineTo(x + s * 80, 330);
        wing.closeSubpath();
        painter.fillPath(wing, left ? velvet.darker(110) : velvet.darker(135));
    }
    // Buttons in the back.
    painter.setBrush(velvet.darker(160));
    for (const QPointF button :
         {QPointF(150, 120), QPointF(250, 120), QPointF(200, 170), QPointF(150, 220), QPointF(250, 220)})
        painter.drawEllipse(button, 5, 5);
    // Seat cushion and skirt.
    painter.setBrush(sheen);
    painter.drawRoundedRect(QRectF(64, 318, 272, 60), 24, 24);
    painter.fillRect(QRectF(30, 368, 340, 106), cloth);
    painter.setBrush(velvet.darker(150));
    painter.drawRect(QRectF(30, 468, 340, 6));
    // Arms with rolled fronts.
    for (const double x : {10.0, 330.0}) {
        painter.setBrush(x < 200 ? velvet : velvet.darker(125));
        // The arms come after the cushion and the front panel, whose ends they cover; the lighter
        // ellipse on top is the rolled front.
        painter.drawRoundedRect(QRectF(x, 260, 60, 214), 18, 18);
        painter.setBrush(sheen.darker(110));
        painter.drawEllipse(QRectF(x - 2, 250, 64, 44));
    }
}

// --- The settings room: a botanical wallpaper tile (seamless, 420 by 420), a woven floor lamp on
// three feet (1360 by 2040, its shade high, its middle foot further back), an oval frame with a
// clear centre and a portrait (both 300 by 400), and a patterned runner whose rug spans columns 54
// to 1994 of its 2048 (by 560).

void paintBotanicalWallpaper(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, 420, 420), rgb(0.86, 0.88, 0.80));
    const QColor dark = rgb(0.36, 0.50, 0.38);
    const QColor light = rgb(0.55, 0.68, 0.52);
    // Sprigs placed so that those crossing an edge reappear on the opposite one.
    struct Sprig {
        QPointF base;
        double angle;
    };
    const Sprig sprigs[] = {{{60, 120}, -20}, {{270, 60}, 25}, {{180, 300}, -35}, {{380, 250}, 15}, {{100, 400}, 5}};
    for (const auto& sprig : sprigs) {
        // Each sprig is drawn in place and once shifted by a full tile in each direction. The one
        // at (270, 60) has its stem end at about y = -22; the copy shifted down by 420 shows that
        // end at 398. There is no diagonal shift, so a new sprig should not cross two edges at a
        // corner.
        for (const QPointF shift :
             {QPointF(0, 0), QPointF(-420, 0), QPointF(420, 0), QPointF(0, -420), QPointF(0, 420)}) {
            const QPointF base = sprig.base + shift;
            painter.save();
            painter.translate(base);
            painter.rotate(sprig.angle);
            painter.setPen(QPen(dark, 2.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, 0), QPointF(0, -90));
            for (int leaf = 0; leaf < 4; ++leaf) {
                const double y = -20 - 20 * leaf;
                paintLeaf(painter, QPointF(0, y), -55, 34, 16, dark, light);
                // The right leaf sits 8 units higher than the left one, so the pairs alternate
                // along the stem; the topmost leaf starts at -88, just below the stem's end at
                // -90.
                paintLeaf(painter, QPointF(0, y - 8), 55, 34, 16, dark, light);
            }
            painter.restore();
        }
    }
}

void paintWovenFloorLamp(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor wood = rgb(0.42, 0.30, 0.19);
    // Three legs from the shade's neck to the feet (the middle one further back, higher).
    painter.setPen(QPen(wood, 22, Qt::SolidLine, Qt::RoundCap));
    // The outer feet stand 228 units to either side of the centre, at x = 452 and 908. The middle
    // leg stops 105 units higher and is thinner and darker, which sets it back in depth.
    painter.drawLine(QPointF(680, 900), QPointF(680 - 228, 2010));
    painter.drawLine(QPointF(680, 900), QPointF(680 + 228, 2010));
    painter.setPen(QPen(wood.darker(125), 18, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(680, 900), QPointF(680, 1905));
    // The woven drum shade, lit from within.
    QPainterPath shade;
    shade.moveTo(420, 250);
    shade.lineTo(940, 250);
    shade.lineTo(1040, 900);
    shade.lineTo(320, 900);
    shade.closeSubpath();
    // The drum hides the tops of the legs, and its weave uses twice the dome's pitch, 34 instead
    // of 17, to suit the larger picture.
    paintRattan(painter, shade, {rgb(0.62, 0.47, 0.30), rgb(0.93, 0.80, 0.58), rgb(0.60, 0.45, 0.28)}, 0.5,
                QPen(rgb(0.45, 0.32, 0.19, 0.5), 5), 34);
    painter.setPen(QPen(rgb(0.40, 0.28, 0.17), 14));
    // The two hoops cover the edges where the clip cuts the strands off.
    painter.drawLine(QPointF(420, 250), QPointF(940, 250));
    painter.drawLine(QPointF(320, 900), QPointF(1040, 900));
}

// The opening spans x from 37.5 to 262.5 and y from 40 to 360. paintOvalFrame() repeats these
// numbers when it outlines the opening, so both have to change together.
QPainterPath portraitOval() {
    QPainterPath oval;
    oval.addEllipse(QRectF(37.5, 40, 225, 320));
    return oval;
}

void paintOvalFrame(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addEllipse(QRectF(4, 4, 292, 392));
    // Subtracting the oval leaves the centre transparent, so a portrait painted beneath the frame
    // shows through it.
    frame = frame.subtracted(portraitOval());
    QLinearGradient gilt(0, 0, 300, 400);
    gilt.setColorAt(0, rgb(0.82, 0.66, 0.34));
    gilt.setColorAt(0.5, rgb(0.62, 0.46, 0.20));
    gilt.setColorAt(1, rgb(0.86, 0.72, 0.40));
    painter.fillPath(frame, gilt);
    painter.setPen(QPen(rgb(0.45, 0.32, 0.12), 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(37.5, 40, 225, 320));
    painter.drawEllipse(QRectF(6, 6, 288, 388));
}

void paintArtPortrait(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, 400);
    ground.setColorAt(0, rgb(0.30, 0.36, 0.34));
    ground.setColorAt(1, rgb(0.16, 0.20, 0.20));
    painter.fillRect(QRectF(0, 0, 300, 400), ground);
    painter.setPen(Qt::NoPen);
    // A sitter in a dark coat, head and shoulders.
    painter.setBrush(rgb(0.14, 0.13, 0.16));
    painter.drawEllipse(QRectF(40, 250, 220, 240));
    painter.setBrush(rgb(0.86, 0.72, 0.60));
    painter.drawRoundedRect(QRectF(128, 200, 44, 60), 14, 14);
    painter.drawEllipse(QRectF(100, 100, 100, 130));
    painter.setBrush(rgb(0.32, 0.22, 0.15));
    // A chord from 0 over 180 degrees is the upper half of the ellipse, so the hair forms a cap
    // with a straight edge at y = 138 across the forehead.
    painter.drawChord(QRectF(94, 90, 112, 96), 0, 180 * 16);
    painter.setBrush(rgb(0.92, 0.90, 0.84));
    // The collar is drawn last and covers the lower end of the neck at y = 260, where it meets the
    // coat.
    painter.drawPath(diamond({150, 272}, 22, 16));
}

void paintTraditionalRunner(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rug(54, 0, 1940, 560);
    painter.fillRect(rug, rgb(0.50, 0.16, 0.14));
    painter.setPen(QPen(rgb(0.16, 0.20, 0.32), 40));
    // The border is painted with wide pens: 40 units on a rectangle inset by 20 covers the
    // outermost 40, and the ivory line then lies between 48 and 56.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rug.adjusted(20, 20, -20, -20));
    painter.setPen(QPen(rgb(0.88, 0.80, 0.62), 8));
    painter.drawRect(rug.adjusted(52, 52, -52, -52));
    painter.setPen(Qt::NoPen);
    // Eight medallions, from x = 214 to 1754. Each is 180 wide at a pitch of 220, which leaves 40
    // units of the field between neighbours.
    for (double x = rug.left() + 160; x < rug.right() - 100; x += 220) {
        painter.setBrush(rgb(0.16, 0.20, 0.32));
        painter.drawPath(diamond({x, 280}, 90, 150));
        painter.setBrush(rgb(0.82, 0.58, 0.26));
        painter.drawPath(diamond({x, 280}, 50, 84));
        painter.setBrush(rgb(0.88, 0.80, 0.62));
        painter.drawPath(diamond({x, 280}, 16, 26));
    }
}

// --- The rustic wall clock: a round wooden case with a cream dial and its twelve marks. 400 by
// 400; the dial's centre, where the hands turn, is at (200, 196.4).

constexpr QPointF kClockDialCenter(200, 196.4);

void paintRusticClock(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF c = kClockDialCenter;
    // The case: dark wood with a lighter bevel.
    QRadialGradient wood(c, 190);
    // The stops begin at 0.80 because the dial covers everything further in: 0.80 of 190 is 152,
    // the outer edge of the dial's outline. Nearer the centre the first colour simply continues.
    wood.setColorAt(0.80, rgb(0.45, 0.30, 0.17));
    wood.setColorAt(0.92, rgb(0.58, 0.40, 0.23));
    wood.setColorAt(1.0, rgb(0.33, 0.21, 0.11));
    painter.setBrush(wood);
    painter.drawEllipse(c, 190, 190);
    // Grain rings on the case.
    painter.setBrush(Qt::NoBrush);
    Scatter grain(41);
    for (int ring = 0; ring < 9; ++ring) {
        // The radii stay between the dial's edge at 152 and the case's edge at 190, so the grain
        // lies on the wood.
        const double radius = grain.next(158, 186);
        painter.setPen(QPen(rgb(0.28, 0.17, 0.08, grain.next(0.15, 0.35)), grain.next(0.8, 2.2)));
        // The cast comes before the multiplication, so arcs start at whole degrees, expressed in
        // the sixteenths Qt expects.
        const int start = static_cast<int>(grain.next(0, 360)) * 16;
        painter.drawArc(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), start,
                        static_cast<int>(grain.next(40, 140)) * 16);
    }
    // The dial, aged cream, darker towards its rim.
    painter.setPen(QPen(rgb(0.26, 0.16, 0.08), 4));
    QRadialGradient dial(c, 152);
    dial.setColorAt(0, rgb(0.96, 0.92, 0.82));
    dial.setColorAt(0.8, rgb(0.92, 0.86, 0.74));
    dial.setColorAt(1, rgb(0.80, 0.72, 0.58));
    painter.setBrush(dial);
    painter.drawEllipse(c, 150, 150);
    // Minute ticks and the heavier hour marks.
    painter.save();
    painter.translate(c);
    for (int tick = 0; tick < 60; ++tick) {
        const bool hour = tick % 5 == 0;
        painter.setPen(QPen(rgb(0.22, 0.17, 0.11, hour ? 0.95 : 0.6), hour ? 7 : 2, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(0, -138), QPointF(0, hour ? -112 : -128));
        // The turns add up: 60 steps of 6 degrees make a full circle, the first mark stands at
        // twelve o'clock, and each fifth, 30 degrees on, is an hour mark. The restore() then
        // discards the rotation.
        painter.rotate(6);
    }
    painter.restore();
    // A faint ring inside the marks.
    painter.setPen(QPen(rgb(0.45, 0.35, 0.22, 0.35), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, 104, 104);
}

}  // namespace

void RoomPicture::paint(QPainter& painter, const QRectF& target) const {
    // A target without width or height would give a scale of zero, so nothing is drawn.
    if (target.isEmpty()) return;
    painter.save();
    painter.translate(target.topLeft());
    // Width and height are scaled separately, so a target of other proportions stretches the
    // picture. With a size of 280 by 420 and a target of 140 by 210 at (50, 60), the picture's
    // point (240.2, 400) lands at (170.1, 260).
    painter.scale(target.width() / naturalSize_.width(), target.height() / naturalSize_.height());
    paint_(painter);
    painter.restore();
}

QRectF RoomPicture::fittedRect(const QRectF& box) const {
    // The smaller ratio wins, so the whole picture fits and is centred on the other axis: 400 by
    // 300 in a box of 100 by 100 is scaled by 0.25 to 100 by 75, with 12.5 free above and below.
    const double scale = std::min(box.width() / naturalSize_.width(), box.height() / naturalSize_.height());
    const QSizeF size = naturalSize_ * scale;
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height()};
}

void RoomPicture::paintFitted(QPainter& painter, const QRectF& box) const {
    paint(painter, fittedRect(box));
}

// Names are compared exactly, and an unknown one gives nullopt, so callers have to check the
// result. The size given here has to be the coordinate box its function draws in; another size
// would shift and scale the drawing within its target.
std::optional<RoomPicture> roomPicture(std::string_view name) {
    if (name == "ClientFiddleLeafFig") return RoomPicture({280, 420}, paintFiddleLeafFig);
    if (name == "ClientWingbackChair") return RoomPicture({400, 600}, paintWingbackChair);
    if (name == "SettingsBotanicalWallpaper") return RoomPicture({420, 420}, paintBotanicalWallpaper);
    if (name == "SettingsWovenFloorLamp") return RoomPicture({1360, 2040}, paintWovenFloorLamp);
    if (name == "SettingsOvalFrame") return RoomPicture({300, 400}, paintOvalFrame);
    if (name == "SettingsArtPortrait") return RoomPicture({300, 400}, paintArtPortrait);
    if (name == "SettingsTraditionalRunner") return RoomPicture({2048, 560}, paintTraditionalRunner);
    if (name == "ClientBirdOfParadise") return RoomPicture({280, 420}, paintBirdOfParadise);
    if (name == "ClientRusticClock") return RoomPicture({400, 400}, paintRusticClock);
    if (name == "ClientWovenPendant") return RoomPicture({400, 400}, paintWovenPendant);
    if (name == "ClientWovenPendantOff") return RoomPicture({400, 400}, paintWovenPendantOff);
    if (name == "ClientBrassPendantOn") return RoomPicture({400, 200}, paintBrassPendantOn);
    if (name == "ClientBrassPendant") return RoomPicture({400, 200}, paintBrassPendant);
    if (name == "ClientOliveGlassPendantOn") return RoomPicture({400, 400}, paintOliveGlassPendantOn);
    if (name == "ClientOliveGlassPendant") return RoomPicture({400, 400}, paintOliveGlassPendant);
    if (name == "ClientOpalGlobePendantOn") return RoomPicture({400, 600}, paintOpalGlobePendantOn);
    if (name == "ClientOpalGlobePendant") return RoomPicture({400, 600}, paintOpalGlobePendant);
    if (name == "ClientRedMedallionRug") return RoomPicture({800, 1000}, paintRedMedallionRug);
    if (name == "ClientWovenRug") return RoomPicture({1200, 800}, paintWovenRug);
    if (name == "LoginOliveTree") return RoomPicture({280, 420}, paintOliveTree);
    if (name == "LoginCouch") return RoomPicture({1883, 835}, paintCouch);
    if (name == "LoginTraditionalRug") return RoomPicture({800, 1000}, paintTraditionalRug);
    if (name == "RoomWindowFrame") return RoomPicture({400, 300}, paintOakFrame);
    if (name == "RoomWindowFrameWalnut") return RoomPicture({400, 300}, paintWalnutFrame);
    if (name == "RoomWindowFrameIvory") return RoomPicture({400, 300}, paintIvoryFrame);
    if (name == "RoomWindowFrameCharcoal") return RoomPicture({400, 300}, paintCharcoalFrame);
    if (name == "RoomWindowTree") return RoomPicture({300, 220}, paintWindowTree);
    if (name == "SettingsGreenBaseboard") return RoomPicture({360, 120}, paintGreenBaseboard);
    return std::nullopt;
}

}  // namespace rizi::room
