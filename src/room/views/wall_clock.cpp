/*
 * Paints a square clock face from layers sized as fractions of its side, and keeps it current with
 * a timer that is armed only while the widget can be seen. Show, hide and window-state events all
 * lead to followVisibility(), which starts or cancels the beat. Each beat stores the present
 * moment in shown_ and asks for a repaint. paintEvent() draws from shown_ alone, so a repaint for
 * another reason, such as a resize, doesn't advance the hands.
 */
#include "room/views/wall_clock.hpp"

#include <QDateTime>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "base/local_calendar.hpp"
#include "room/views/room_artwork.hpp"
#include "room/views/room_pieces.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::room {
namespace {

using ui_kit::toQColor;

constexpr Duration kBeat = std::chrono::seconds(1);

// Runs along the right edge, rounds the tail with one quadratic curve and returns along the left
// edge, so left[0] must be the end next to the tail. The left edge is read at indices 0 to 2.
QPainterPath handPath(const ClockHand& hand, double side) {
    const auto outline = clockHandOutline(hand, side, side);
    QPainterPath path(toQPoint(outline.right[0]));
    for (std::size_t index = 1; index < outline.right.size(); ++index) path.lineTo(toQPoint(outline.right[index]));
    path.quadTo(toQPoint(outline.tailControl), toQPoint(outline.left[0]));
    path.lineTo(toQPoint(outline.left[1]));
    path.lineTo(toQPoint(outline.left[2]));
    path.closeSubpath();
    return path;
}

// The picture, tinted and desaturated, over its three shadows (nearest first in the stack, so
// painted last).
void paintClockPicture(QPainter& painter, double side, ui_kit::ColorScheme scheme, qreal ratio) {
    // Without the picture its shadows are left out too, while the caller still paints the hands
    // and cap.
    const auto picture = roomPicture("ClientRusticClock");
    if (!picture) return;
    // One margin serves all three shadows: it takes the widest blur (0.035) and the largest shift
    // on each axis (0.04 and 0.05) found among them. A shadow added below with larger values needs
    // these raised, or its edge is cut.
    const double margin = ui_kit::blurMargin(0.035 * side, QPointF(0.04 * side, 0.05 * side));
    QImage layer = ui_kit::transparentLayer(QSizeF(side + 2 * margin, side + 2 * margin), ratio);
    {
        // The block ends this painter before the layer's pixels are changed in place below.
        QPainter canvas(&layer);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        picture->paintFitted(canvas, QRectF(margin, margin, side, side));
    }
    ui_kit::adjustLayerColors(layer, kClockPictureSaturation, 1, 0);
    ui_kit::multiplyLayerColors(layer, toQColor(clockPictureTint(scheme)));
    struct Shadow {
        double opacity, radius, x, y;
    };
    for (const Shadow& shadow :
         {Shadow{0.065, 0.035, 0.024, 0.008}, Shadow{0.2, 0.026, -0.04, 0.05}, Shadow{0.22, 0.009, -0.009, 0.012}}) {
        QImage shade = ui_kit::silhouette(layer, QColor::fromRgbF(0, 0, 0, static_cast<float>(shadow.opacity)));
        ui_kit::blurLayer(shade, shadow.radius * side);
        // The layer begins `margin` outside the face, hence the subtraction. At a side of 200 the
        // second shadow is blurred by 5.2 and shifted 8 left and 10 down.
        painter.drawImage(QPointF(shadow.x * side - margin, shadow.y * side - margin), shade);
    }
    painter.drawImage(QPointF(-margin, -margin), layer);
}

void paintHand(QPainter& painter, const ClockHand& hand, double angle, const ui_kit::Rgba& fill, double side,
               qreal ratio) {
    const QPointF pivot(kClockPivot.x * side, kClockPivot.y * side);
    QTransform turn;
    // Transform steps apply to a point in reverse order of these calls: the pivot goes to the
    // origin, the hand turns, and the pivot goes back.
    turn.translate(pivot.x(), pivot.y());
    turn.rotate(angle);  // clockwise: y grows downwards
    turn.translate(-pivot.x(), -pivot.y());
    // Turning the path rather than the painter keeps the shadow falling the same way at every
    // angle.
    const QPainterPath path = turn.map(handPath(hand, side));

    const double blur = 0.005 * side;
    const QPointF offset(-0.5, 0.8);  // fixed, whatever the face's size
    // The path's bounds leave out the edge stroke, whose outer half adds 0.0015 * side, or 0.3 at
    // a side of 200; the extra point makes room for it.
    const double margin = ui_kit::blurMargin(blur, offset) + 1;
    const QRectF bounds = path.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage layer = ui_kit::transparentLayer(bounds.size(), ratio);
    {
        QPainter canvas(&layer);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.translate(-bounds.topLeft());
        canvas.fillPath(path, toQColor(fill));
        QPen edge(toQColor(kClockHandEdgeColor), 0.003 * side, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt's default limit of 2 would cut off sharper corners.
        edge.setMiterLimit(10);
        canvas.strokePath(path, edge);
    }
    ui_kit::drawLayerWithShadow(painter, layer, bounds.topLeft(), QColor::fromRgbF(0, 0, 0, 0.22f), blur, offset);
}

}  // namespace

QString spokenClockTime(Date date, const LocalCalendar& calendar, std::string_view locale) {
    // In this skeleton "j" stands for the hour in the locale's preferred 12- or 24-hour form.
    return QString::fromStdString(calendar.format(date, "jms", locale));
}

ClockTime localClockTime(Date date) {
    const auto local =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(date.unixSeconds() * 1000))).toLocalTime();
    const QTime time = local.time();
    return {time.hour(), time.minute(), time.second()};
}

void paintWallClockFace(QPainter& painter, const QRectF& frame, const ClockTime& time, ui_kit::ColorScheme scheme) {
    const double side = std::min(frame.width(), frame.height());
    // Written as a negation so that a NaN side returns as well.
    if (!(side > 0)) return;
    const qreal ratio = layerPixelRatio(painter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates run from 0 to `side`. A frame of 300 by 200 gives a side of 200,
    // moved 50 right.
    painter.translate(frame.center().x() - side / 2, frame.center().y() - side / 2);
    paintClockPicture(painter, side, scheme, ratio);

    const auto angles = handAngles(time);
    paintHand(painter, kHourHand, angles.hour, kClockHandColor, side, ratio);
    paintHand(painter, kMinuteHand, angles.minute, kClockHandColor, side, ratio);
    paintHand(painter, kSecondHand, angles.second, kClockSecondHandColor, side, ratio);

    // The cap, its border inside its edge.
    const double capSide = 0.047 * side;
    // The border is a full disc with a smaller one over it: at a side of 200 the radii are 4.7 and
    // 3.5.
    const double border = 0.006 * side;
    const QPointF pivot(kClockPivot.x * side, kClockPivot.y * side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(kClockCapBorderColor));
    painter.drawEllipse(pivot, capSide / 2, capSide / 2);
    painter.setBrush(toQColor(kClockCapColor));
    painter.drawEllipse(pivot, capSide / 2 - border, capSide / 2 - border);
    painter.restore();
}

// Two readings are kept: the continuous one fixes when beats fall, the other is the time
// displayed. No beat is armed until the widget is shown.
WallClock::WallClock(Clock& clock, Executor& mainExecutor, QWidget* parent)
    : QWidget(parent), clock_(clock), executor_(mainExecutor), built_(clock.continuousNow()), shown_(clock.now()) {
    setObjectName(QStringLiteral("wallClock"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ui_kit::setAccessibleRole(*this, QAccessible::Clock);
    setAccessibleName(QString::fromLatin1(kAccessibleName));
    ui_kit::setAccessibleValue(*this, spokenClockTime(shown_, LocalCalendar::current()));
}

WallClock::~WallClock() {
    if (watchedWindow_ != nullptr) watchedWindow_->removeEventFilter(this);
}

void WallClock::setColorScheme(ui_kit::ColorScheme scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    update();
}

void WallClock::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* top = window();
    // The clock may have been moved to another top-level window since it was last shown, so the
    // filter moves along with it.
    if (top != watchedWindow_) {
        if (watchedWindow_ != nullptr) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
    followVisibility();
}

void WallClock::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followVisibility();
}

bool WallClock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) followVisibility();
    return QWidget::eventFilter(watched, event);
}

void WallClock::followVisibility() {
    const bool shown = isVisible() && !window()->isMinimized();
    if (!shown) {
        beat_.cancel();
        return;
    }
    // A running beat is left alone, so repeated events don't shift its phase.
    if (beat_.isArmed()) return;
    // Back on screen: the time of now at once, then the beats, still whole seconds after the
    // clock was made.
    shown_ = clock_.now();
    update();
    const auto sinceBuilt = clock_.continuousNow() - built_;
    // The division drops the fraction: 5.3 s after the making gives 5 + 1 = 6, a wait of 0.7 s. At
    // exactly 5 s it is 6 again, so the wait isn't zero.
    const auto beats = sinceBuilt / kBeat + 1;
    const auto next = built_ + beats * kBeat;
    // The one-shot covers the broken second, then hands over to a repeating timer.
    beat_ = Timer::oneShot(clock_, next - clock_.continuousNow(), executor_, [this] {
        tick();
        beat_ = Timer::repeating(clock_, kBeat, executor_, [this] { tick(); });
    });
}

void WallClock::tick() {
    // Read afresh rather than advanced by a second, so late beats don't add up to an error.
    shown_ = clock_.now();
    ui_kit::setAccessibleValue(*this, spokenClockTime(shown_, LocalCalendar::current()));
    update();
}

void WallClock::paintEvent(QPaintEvent* /*event*/) {
    ++paints_;
    QPainter painter(this);
    paintWallClockFace(painter, QRectF(rect()), localClockTime(shown_), scheme_);
}

}  // namespace rizi::room
