/*
 * Shows a brief arrow in a circle near the bottom of a content widget after a step up or down.
 * showStep() makes it fully opaque and starts a one-shot timer, whose callback clearFeedback()
 * fades it out. The widget itself stays shown throughout; paintEvent() draws nothing at zero
 * opacity.
 */
#include "sessions/views/session_swipe_feedback.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace rizi::sessions {

SessionSwipeFeedback::SessionSwipeFeedback(ui_kit::AnimationClock& clock, QWidget& content)
    : QWidget(&content), clock_(clock), content_(content), opacity_(clock, 0.0, [this] { update(); }) {
    // The widget lies over the content even when nothing is drawn, so clicks have to pass through
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    content.installEventFilter(this);
    place();
    show();
}

SessionSwipeFeedback::~SessionSwipeFeedback() = default;

void SessionSwipeFeedback::place() {
    const int side = static_cast<int>(style_.side);
    // QRect's centre and bottom fall one short for even sizes, hence the + 1. For a 300 by 400
    // area, side 100 and inset 20, this gives x = 149 - 50 + 1 = 100 and y = 399 + 1 - 20 - 100 =
    // 280.
    const QRect area = content_.rect();
    setGeometry(area.center().x() - side / 2 + 1, area.bottom() + 1 - static_cast<int>(style_.inset) - side, side,
                side);
}

bool SessionSwipeFeedback::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &content_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void SessionSwipeFeedback::showStep(int direction) {
    direction_ = direction;
    // Kept apart from `direction_`, which is cleared when the fade begins, while the fading arrow
    // still needs to know where to point.
    drawn_ = direction;
    opacity_.set(1.0);
    raise();
    update();
    // Each step restarts the wait; only the newest step's wait hides the arrow.
    const Uuid feedbackID = Uuid::random();
    feedbackID_ = feedbackID;
    clear_ = Timer::oneShot(clock_.clock(), seconds(style_.holdSeconds), clock_.executor(),
                            [this, alive = lifetime_.watch(), feedbackID] {
                                if (alive()) clearFeedback(feedbackID);
                            });
}

void SessionSwipeFeedback::clearFeedback(const Uuid& feedbackID) {
    // A late callback from an earlier step carries an old id and is ignored. An empty `direction_`
    // means the fade has already begun.
    if (feedbackID != feedbackID_ || !direction_) return;
    direction_.reset();
    const double fade = ui_kit::reduceMotion() ? style_.reducedFadeSeconds : style_.fadeSeconds;
    opacity_.animate(0.0, ui_kit::Animation::easeOut(fade));
    update();
}

void SessionSwipeFeedback::paintEvent(QPaintEvent* /*event*/) {
    const double opacity = opacity_.value();
    if (opacity <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    const QRectF frame = QRectF(rect());
    QColor grey(Qt::gray);
    grey.setAlphaF(static_cast<float>(style_.circleOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey);
    painter.drawEllipse(frame);

    // An arrow about as tall as a 38-point glyph: a shaft and a head, stroked with round ends.
    QColor primary = palette().color(QPalette::WindowText);
    primary.setAlphaF(static_cast<float>(style_.glyphOpacity));
    const double height = style_.glyphSize * 0.78;
    const double head = height * 0.42;
    const QPointF centre = frame.center();
    // Widget y grows downwards, so a direction of 1 or more puts the tip below the centre, and any
    // other value above it.
    const double sign = drawn_ >= 1 ? 1.0 : -1.0;
    const QPointF tip = centre + QPointF(0, sign * height / 2);
    QPainterPath arrow;
    arrow.moveTo(centre - QPointF(0, sign * height / 2));
    arrow.lineTo(tip);
    arrow.moveTo(tip + QPointF(-head, -sign * head));
    arrow.lineTo(tip);
    arrow.lineTo(tip + QPointF(head, -sign * head));
    QPen pen(primary, style_.glyphSize * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
}

}  // namespace rizi::sessions
