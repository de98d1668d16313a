/*
 * Shows a client's button for starting a session and keeps its look in step with the workspace. A
 * click goes to startNewSession(), while changes elsewhere arrive through sessionsChanged() and
 * workspaceChanged(); both paths end in refresh(), which derives the enabled state, the trace and
 * the leaving motion from the workspace's progress. The initiatedStart_ flag ties a running start
 * to this button, and wasStarting_ lets the end of that start be noticed. The scale and opacity
 * animations call applyLook(), which hands their current values to the painted button and its
 * opacity effect.
 */
#include "sessions/views/new_session_action.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "base/clock.hpp"
#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/system_font.hpp"

namespace rizi::sessions {

namespace {

using NewSessionStyle = NewSessionActionStyle;

// The two 12-point lines cross at the centre, each reaching 6 points to either side. They are
// turned into a stroked outline because the caller paints with fillPath(), and a bare line has no
// area to fill.
QPainterPath newSessionPlus(QPointF centre) {
    const double half = NewSessionStyle::kPlusSize / 2.0;
    QPainterPath path;
    path.moveTo(centre.x() - half, centre.y());
    path.lineTo(centre.x() + half, centre.y());
    path.moveTo(centre.x(), centre.y() - half);
    path.lineTo(centre.x(), centre.y() + half);
    return ui_kit::roundStroke(path, 2.0);
}

}  // namespace

NewSessionButton::NewSessionButton(QWidget* parent) : QAbstractButton(parent) {
    setText(QStringLiteral("New Session"));
    setAccessibleName(text());
    setToolTip(QStringLiteral("Record a new session for this client"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// applyLook() calls this on every opacity step and every refresh, so an unchanged scale must not
// cost a repaint. The size hint ignores the scale: the button shrinks inside its place and the
// layout around it stays still.
void NewSessionButton::setScale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    update();
}

QSize NewSessionButton::sizeHint() const {
    return style_.size(NewSessionStyle::kLabelWidth).toSize();
}

void NewSessionButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRectF area(rect());
    // Moving the origin to the centre and back makes the scaling work about the centre: at 0.86, a
    // point 50 to the left of it is drawn 43 to the left.
    painter.translate(area.center());
    painter.scale(scale_, scale_);
    painter.translate(-area.center());
    // The colour is read from the Active group, so it stays the same while the button is disabled
    // or its window is inactive.
    style_.paint(
        painter, style_.bounds(area), palette().color(QPalette::Active, QPalette::Highlight), isDown(),
        [this](QPainter& p, const QRectF& label) {
            // The plus and the text side by side, centred in the label's 116 points.
            const QFont font = ui_kit::systemFont(NewSessionStyle::kFontSize, QFont::Medium);
            p.setFont(font);
            const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
            const double content = NewSessionStyle::kPlusSize + NewSessionStyle::kLabelSpacing + textWidth;
            // With a text 76 wide the content is 12 + 8 + 76 = 96, so it starts 48 left of the
            // centre. The plus is then centred 6 points in, and the text begins 20 points in.
            const double left = label.center().x() - content / 2.0;
            p.fillPath(newSessionPlus({left + NewSessionStyle::kPlusSize / 2.0, label.center().y()}), p.pen().color());
            // The extra point of width keeps rounding from cutting off the last glyph, since this
            // text is clipped to its rectangle.
            const QRectF textArea(left + NewSessionStyle::kPlusSize + NewSessionStyle::kLabelSpacing, label.top(),
                                  textWidth + 1.0, label.height());
            p.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
        });
}

// The callbacks of scale_ and opacity_ lead to applyLook(), which uses button_ and fade_, so
// neither value may change before the body has created both.
NewSessionAction::NewSessionAction(SessionsWorkspace& workspace, ui_kit::AnimationClock& animations, Uuid clientID,
                                   QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      animations_(animations),
      clientID_(clientID),
      wasStarting_(workspace.recordingProgress().isStartingRecording()),
      scale_(animations, 1.0, [this] { applyLook(); }),
      opacity_(animations, 1.0, [this] { applyLook(); }) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    button_ = new NewSessionButton(this);
    layout->addWidget(button_, 0, Qt::AlignCenter);
    trace_ = new ui_kit::CardLoadingBorder(animations_, *button_);
    trace_->setColor(Qt::white);
    trace_->setCornerRadius(NewSessionStyle::kTraceCornerRadius);
    trace_->setCycleDuration(NewSessionStyle::kTraceCycle);
    fade_ = new QGraphicsOpacityEffect(button_);
    fade_->setEnabled(false);
    button_->setGraphicsEffect(fade_);
    connect(button_, &QAbstractButton::clicked, this, [this] { startNewSession(); });
    sessionsWatch_ = workspace_.sessionsChanged().connect([this] { workspaceChanged(); });
    refresh();
}

void NewSessionAction::startNewSession() {
    // Raised before the request, so that a change signalled during the call already finds this
    // button marked as the one that asked.
    initiatedStart_ = true;
    workspace_.sessionActions().startSession(clientID_);
    // A refused request leaves the start flag down. Kept up, this button would take the next
    // start of any other client for its own and run the trace around itself.
    wasStarting_ = workspace_.recordingProgress().isStartingRecording();
    if (!wasStarting_) initiatedStart_ = false;
    refresh();
}

bool NewSessionAction::isLoading() const {
    return initiatedStart_ && workspace_.recordingProgress().isStartingRecording();
}

bool NewSessionAction::isLeaving() const {
    return initiatedStart_ && workspace_.recordingProgress().startState().isFinishingSessionStart;
}

void NewSessionAction::workspaceChanged() {
    const bool starting = workspace_.recordingProgress().isStartingRecording();
    // Only the step from starting to not starting clears the flag. A change that arrives while no
    // start has begun yet leaves it up, which matters during the request in startNewSession().
    if (wasStarting_ && !starting) initiatedStart_ = false;  // the start is over, however it ended
    wasStarting_ = starting;
    refresh();
}

void NewSessionAction::refresh() {
    button_->setEnabled(!workspace_.recordingProgress().isStartingRecording());
    trace_->setLoading(isLoading());
    const auto finishingDate = workspace_.recordingProgress().startState().traceFinishingAt;
    if (finishingDate != traceDate_) {
        // The workspace dates the moment on the wall clock and the trace runs on the continuous
        // one: converted once, so the moment does not drift with every later refresh.
        traceDate_ = finishingDate;
        // If the moment was 0.3 s ago, this becomes the animation clock's now minus 0.3 s. When
        // the workspace drops its date, the empty value is passed on and the trace loses its
        // finishing moment.
        std::optional<ContinuousInstant> finishing;
        if (finishingDate)
            finishing = animations_.now() - seconds(animations_.clock().now().secondsSince(*finishingDate));
        trace_->setFinishingAt(finishing);
    }
    const bool leaving = isLeaving();
    // Animations are started only when the leaving state flips; otherwise each workspace change
    // would start them anew. With motion reduced the scale's target stays 1.0 and the button just
    // fades. When leaving ends, both values return to 1.0.
    if (leaving != wasLeaving_) {
        wasLeaving_ = leaving;
        const auto motion = ui_kit::Animation::easeIn(NewSessionStyle::kLeavingDuration);
        scale_.animate(leaving && !ui_kit::reduceMotion() ? NewSessionStyle::kLeavingScale : 1.0, motion);
        opacity_.animate(leaving ? 0.0 : 1.0, motion);
    }
    applyLook();
}

void NewSessionAction::applyLook() {
    button_->setScale(scale_.value());
    const double opacity = opacity_.value();
    // At full opacity the effect is switched off, so Qt paints the button directly instead of
    // through an offscreen image.
    fade_->setEnabled(opacity < 1.0);
    fade_->setOpacity(opacity);
}

}  // namespace rizi::sessions
