/*
 * Draws the mascot from vector shapes at fixed coordinates and turns the drawing into images.
 * renderMascotFrame() and renderMascotStill() each make a transparent image at a capped pixel
 * ratio, paint into it in points and let masked() clear what lies outside the mask. For the
 * motion, poseAt() turns a time into a Pose, which the body and head painters read; the still uses
 * one fixed pose and adds the laptop and cup on top. Nothing is cached here, so each call paints
 * afresh.
 */
#include "account/views/login_mascot_artwork.hpp"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "account/login_mascot.hpp"

namespace rizi::account {
namespace {

QColor rgb(double red, double green, double blue, double alpha = 1) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(alpha));
}

const QColor kFur = rgb(0.66, 0.47, 0.33);
const QColor kFurShade = rgb(0.52, 0.36, 0.25);
const QColor kInnerEar = rgb(0.88, 0.68, 0.56);
const QColor kMuzzle = rgb(0.95, 0.87, 0.76);
const QColor kNose = rgb(0.24, 0.16, 0.12);
const QColor kBrow = rgb(0.40, 0.27, 0.18);
const QColor kFrame = rgb(0.20, 0.16, 0.14);
const QColor kJumper = rgb(0.49, 0.60, 0.50);
const QColor kJumperShade = rgb(0.40, 0.51, 0.42);
const QColor kCollar = rgb(0.93, 0.89, 0.80);

constexpr QPointF kLeftLens{64, 67};
constexpr QPointF kRightLens{96, 67};
constexpr double kLensRadius = 13;
constexpr QPointF kNeck{80, 104};  // the head turns about this point

// The values one drawing needs. Poses are filled by position in poseAt() and paintMascotStill(),
// so the order of the fields matters.
struct Pose {
    double tilt = 0;      // degrees, clockwise
    double rise = 0;      // points upwards, with the breath
    double eyesOpen = 1;  // 0 closed
    double glint = 0.3;   // where the glint crosses the lenses, 0 to 1
    double browLift = 0;
};

void paintBody(QPainter& painter, const Pose& pose) {
    painter.save();
    // The body rises half as far as the head: a rise of 1.8 lifts it by 0.9. y grows downwards,
    // hence the minus.
    painter.translate(0, -pose.rise * 0.5);
    QPainterPath body;
    body.moveTo(18, 190);
    body.cubicTo(20, 140, 40, 116, 62, 108);
    body.lineTo(98, 108);
    body.cubicTo(120, 116, 140, 140, 142, 190);
    body.closeSubpath();
    QLinearGradient wool(0, 108, 0, 190);
    wool.setColorAt(0, kJumper);
    wool.setColorAt(1, kJumperShade);
    painter.fillPath(body, wool);
    painter.save();
    // The clip ends the ribs at the jumper's edge. It has to be dropped before the collar, whose
    // top at 100 is above the body's at 108 and would be cut off.
    painter.setClipPath(body);
    painter.setPen(QPen(rgb(0, 0, 0, 0.10), 1.4));
    for (double x = 24; x < 140; x += 7) painter.drawLine(QPointF(x, 122), QPointF(x, 190));
    painter.restore();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCollar);
    painter.drawRoundedRect(QRectF(57, 100, 46, 15), 7.5, 7.5);
    painter.setPen(QPen(rgb(0, 0, 0, 0.10), 1.2));
    painter.drawLine(QPointF(62, 108), QPointF(98, 108));
    painter.restore();
}

void paintLens(QPainter& painter, QPointF center, const Pose& pose) {
    // The eye behind the glass: an oval, or a closed line when the eyes shut.
    painter.setPen(Qt::NoPen);
    const QPointF eye = center + QPointF(0, 0.5);
    if (pose.eyesOpen > 0.2) {
        painter.setBrush(rgb(0.16, 0.12, 0.10));
        painter.drawEllipse(eye, 3.6, 4.4 * pose.eyesOpen);
        painter.setBrush(rgb(1, 1, 1, 0.9));
        painter.drawEllipse(eye + QPointF(1.2, -1.4 * pose.eyesOpen), 1.1, 1.1 * pose.eyesOpen);
    } else {
        QPainterPath shut(eye + QPointF(-4, 0));
        shut.quadTo(eye + QPointF(0, 2.2), eye + QPointF(4, 0));
        painter.strokePath(shut, QPen(rgb(0.16, 0.12, 0.10), 1.6, Qt::SolidLine, Qt::RoundCap));
    }

    QPainterPath lens;
    lens.addEllipse(center, kLensRadius, kLensRadius);
    painter.fillPath(lens, rgb(1, 1, 1, 0.16));
    painter.save();
    painter.setClipPath(lens);
    // Moves the glint from 20 left of the lens centre to 20 right; the still's 0.3 puts it 8 to
    // the left. At both ends the wide stripe lies outside the radius of 13, where the clip hides
    // it.
    painter.translate(center + QPointF(-20 + 40 * pose.glint, 0));
    painter.rotate(28);
    painter.fillRect(QRectF(-2.5, -20, 5, 40), rgb(1, 1, 1, 0.55));
    painter.fillRect(QRectF(4.5, -20, 1.8, 40), rgb(1, 1, 1, 0.35));
    painter.restore();
    painter.setPen(QPen(kFrame, 2.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(center, kLensRadius, kLensRadius);
}

void paintHead(QPainter& painter, const Pose& pose) {
    painter.save();
    painter.translate(0, -pose.rise);
    // Moving the neck to the origin, turning and moving back turns the head about the neck. The
    // rise comes before the turn, so it stays straight up whatever the tilt.
    painter.translate(kNeck);
    painter.rotate(pose.tilt);
    painter.translate(-kNeck);
    painter.setPen(Qt::NoPen);

    // Ears come first so that the head covers the parts it overlaps.
    for (const QPointF ear : {QPointF(46, 38), QPointF(114, 38)}) {
        painter.setBrush(kFurShade);
        painter.drawEllipse(ear, 14, 14);
        painter.setBrush(kInnerEar);
        painter.drawEllipse(ear + QPointF(ear.x() < 80 ? 1 : -1, 2), 7.5, 7.5);
    }
    QRadialGradient fur(QPointF(66, 50), 60);
    fur.setColorAt(0, kFur.lighter(112));
    fur.setColorAt(1, kFur);
    painter.setBrush(fur);
    painter.drawEllipse(QPointF(80, 68), 41, 38);

    painter.setBrush(rgb(0.93, 0.58, 0.52, 0.35));
    painter.drawEllipse(QPointF(51, 85), 6, 5);
    painter.drawEllipse(QPointF(109, 85), 6, 5);
    painter.setBrush(kMuzzle);
    painter.drawEllipse(QPointF(80, 89), 18, 13);
    painter.setBrush(kNose);
    painter.drawEllipse(QPointF(80, 83), 6.5, 4.8);
    QPainterPath mouth(QPointF(73, 92));
    mouth.quadTo(76.5, 96.5, 80, 92.5);
    mouth.quadTo(83.5, 96.5, 87, 92);
    painter.strokePath(mouth, QPen(kNose, 1.6, Qt::SolidLine, Qt::RoundCap));

    // One brow mirrored about x 80: side -1 starts at 56, side 1 at 104. The lift moves all three
    // points alike, so the brow rises without changing shape.
    for (const double side : {-1.0, 1.0}) {
        QPainterPath brow(QPointF(80 + side * 24, 51 - pose.browLift));
        brow.quadTo(80 + side * 16, 47 - pose.browLift, 80 + side * 9, 50 - pose.browLift);
        painter.strokePath(brow, QPen(kBrow, 2.2, Qt::SolidLine, Qt::RoundCap));
    }

    paintLens(painter, kLeftLens, pose);
    paintLens(painter, kRightLens, pose);
    // The bridge and arms meet the rims: the lens edges are at 64 + 13 = 77 and 96 - 13 = 83
    // inside, 51 and 109 outside.
    QPainterPath bridge(QPointF(77, 66));
    bridge.quadTo(80, 62, 83, 66);
    painter.strokePath(bridge, QPen(kFrame, 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.setPen(QPen(kFrame, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(51, 65), QPointF(41, 61));
    painter.drawLine(QPointF(109, 65), QPointF(119, 61));
    painter.restore();
}

void paintLaptopAndCup(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    // The laptop's lid, seen from behind, with a round sticker.
    QLinearGradient metal(0, 124, 0, 182);
    metal.setColorAt(0, rgb(0.84, 0.85, 0.87));
    metal.setColorAt(1, rgb(0.70, 0.71, 0.74));
    painter.setBrush(metal);
    painter.drawRoundedRect(QRectF(28, 124, 92, 58), 6, 6);
    painter.setBrush(rgb(0.58, 0.59, 0.62));
    painter.drawRect(QRectF(24, 180, 100, 4));
    painter.setBrush(rgb(0.86, 0.55, 0.38));
    painter.drawEllipse(QPointF(74, 152), 7, 7);
    painter.setBrush(rgb(0.95, 0.80, 0.62));
    painter.drawEllipse(QPointF(74, 152), 3, 3);
    // Paws resting on the top of the lid.
    painter.setBrush(kFurShade);
    painter.drawEllipse(QPointF(46, 123), 9, 5.5);
    painter.drawEllipse(QPointF(102, 123), 9, 5.5);

    // The cup, with coffee and a little steam.
    painter.setPen(QPen(rgb(0.95, 0.93, 0.88), 3));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this
    // runs from the bottom through the right to the top. The cup is painted afterwards and covers
    // the handle's ends at x 136.5.
    painter.drawArc(QRectF(131, 133, 11, 13), -90 * 16, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb(0.95, 0.93, 0.88));
    painter.drawRoundedRect(QRectF(115, 128, 22, 25), 4, 4);
    painter.setBrush(rgb(0.80, 0.45, 0.32));
    painter.drawRect(QRectF(115, 138, 22, 4));
    painter.setBrush(rgb(0.36, 0.22, 0.14));
    painter.drawEllipse(QRectF(116.5, 127, 19, 4));
    for (const double x : {121.0, 129.0}) {
        QPainterPath steam(QPointF(x, 122));
        steam.cubicTo(x - 4, 117, x + 4, 113, x, 107);
        painter.strokePath(steam, QPen(rgb(0.55, 0.52, 0.50, 0.45), 1.6, Qt::SolidLine, Qt::RoundCap));
    }
}

Pose poseAt(double time) {
    // Cosine easing starts and ends slowly; the clamp holds the end poses outside the range. A
    // quarter of the way through, progress is about 0.146, so the tilt is about -3.5 degrees
    // instead of an even -2.5.
    const double progress = (1 - std::cos(std::numbers::pi * std::clamp(time / kMascotMotionDuration, 0.0, 1.0))) / 2;
    // Goes from 0 up to 1 at half progress and back to 0, so breath and brows end where they
    // began.
    const double swell = std::sin(std::numbers::pi * progress);
    // A blink at the middle of the motion, shut for a moment.
    const double blink = std::max(0.0, 1 - std::abs(time - kMascotMotionDuration / 2) / 0.14);
    return Pose{-5 + 10 * progress, 1.8 * swell, 1 - blink, progress, 1.5 * swell};
}

QImage masked(QImage frame) {
    // The mask in the mascot frame's coordinates (the picture block's, 4 lower).
    constexpr double kFrameTop = LoginMascotLayout::kPicture.y - LoginMascotLayout::kMascotFrame.y;
    const auto circle = LoginMascotMask::kCircle;
    const auto top = LoginMascotMask::kTop;
    QPainterPath disc;
    disc.addEllipse(QRectF(circle.x, circle.y + kFrameTop, circle.width, circle.height));
    QPainterPath head;
    head.addRect(QRectF(top.x, top.y + kFrameTop, top.width, top.height));
    // Everything outside the mask is cleared (a fill only touches what it covers).
    QPainterPath outside;
    // One point larger on each side, so the image's border pixels are cleared in full rather than
    // by a soft edge.
    outside.addRect(
        QRectF(-1, -1, LoginMascotLayout::kMascotFrame.width + 2, LoginMascotLayout::kMascotFrame.height + 2));
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    // This mode takes away as much as the source is opaque, so black's opacity matters and its
    // colour doesn't; the mask's edge stays smooth.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(outside.subtracted(disc.united(head)), Qt::black);
    return frame;
}

QImage blankFrame(qreal pixelRatio) {
    const qreal ratio = std::min<qreal>(pixelRatio, kMascotLargestPixelRatio);
    const auto frame = LoginMascotLayout::kMascotFrame;
    QImage image(
        QSize(static_cast<int>(std::lround(frame.width * ratio)), static_cast<int>(std::lround(frame.height * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, painters work in points whatever the pixel count, and callers can
    // compare it with the ratio they want.
    image.setDevicePixelRatio(ratio);
    // A new QImage's pixels are uninitialised, so they must be cleared before painting.
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

void paintMascotMotion(QPainter& painter, double time) {
    painter.setRenderHint(QPainter::Antialiasing);
    const Pose pose = poseAt(time);
    paintBody(painter, pose);
    paintHead(painter, pose);
}

void paintMascotStill(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const Pose pose{-3, 0, 1, 0.3, 0};
    paintBody(painter, pose);
    paintHead(painter, pose);
    paintLaptopAndCup(painter);
}

QImage renderMascotFrame(double time, qreal pixelRatio) {
    QImage frame = blankFrame(pixelRatio);
    {
        // The painter must have ended before masked() opens its own on the same image, hence the
        // block. Moving the image in avoids a shared copy that would be duplicated on painting.
        QPainter painter(&frame);
        paintMascotMotion(painter, time);
    }
    return masked(std::move(frame));
}

QImage renderMascotStill(qreal pixelRatio) {
    QImage frame = blankFrame(pixelRatio);
    {
        QPainter painter(&frame);
        paintMascotStill(painter);
    }
    return masked(std::move(frame));
}

}  // namespace rizi::account
