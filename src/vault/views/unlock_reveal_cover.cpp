/*
 * Covers a window with a backdrop that has a card-shaped hole, and reveals the window by growing
 * the hole or, with reduced motion, by fading the backdrop. install puts the view up or hands new
 * state to the one already there; setState starts the animation, whose progress runs from 0
 * (covered) to 1 (revealed). Each paint works out the hole's centre, scale and opacity afresh from
 * that progress and the current state.
 */
#include "vault/views/unlock_reveal_cover.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>

#include "ui_kit/views/widget_frames.hpp"
#include "vault/views/vault_card.hpp"
#include "vault/views/vault_door_art.hpp"

namespace rizi::vault {
namespace {

ui_kit::Animation revealAnimation(bool reduceMotion) {
    using Timing = UnlockRevealTiming;
    return reduceMotion ? ui_kit::Animation::easeOut(Timing::reducedSeconds)
                        : ui_kit::Animation::timing(
                              ui_kit::CubicBezier(Timing::curveX1, Timing::curveY1, Timing::curveX2, Timing::curveY2),
                              Timing::seconds);
}

}  // namespace

void paintUnlockRevealBackdrop(QPainter& painter, const QRectF& area, QPointF holeCenter, QSizeF cardSize,
                               double holeScale, ui_kit::ColorScheme scheme) {
    // The area and the hole in one path filled even-odd: the hole stays empty, and whatever of
    // it lies outside the area is clipped away.
    QPainterPath backdrop;
    backdrop.setFillRule(Qt::OddEvenFill);
    backdrop.addRect(area);
    const QRectF card(holeCenter.x() - cardSize.width() * 0.5, holeCenter.y() - cardSize.height() * 0.5,
                      cardSize.width(), cardSize.height());
    // The last call applies first: the centre moves to the origin, the shape is scaled, then it
    // moves back, so the centre stays put. With centre 100, 100 and scale 3, a corner at 60, 80
    // lands at -20, 40.
    QTransform grow;
    grow.translate(holeCenter.x(), holeCenter.y());
    grow.scale(holeScale, holeScale);
    grow.translate(-holeCenter.x(), -holeCenter.y());
    backdrop.addPath(grow.map(vaultCardShape(card)));
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(backdrop, windowBackgroundGradientBrush(area, scheme));
    painter.restore();
}

// Finds the size of a window centred on the hole that would still contain the real one, so an
// off-centre hole also clears the farthest edge. For a 1000 by 800 window with the hole at 300,
// 400, that is 1400 by 800.
double unlockRevealScaleAround(QSizeF window, QPointF holeCenter, QSizeF cardSize) {
    const CardSize reach{2 * std::max(holeCenter.x(), window.width() - holeCenter.x()),
                         2 * std::max(holeCenter.y(), window.height() - holeCenter.y())};
    return unlockRevealScale(reach, CardSize{cardSize.width(), cardSize.height()});
}

// Progress starts at the value the state asks for, so a view created already revealing does not
// animate.
UnlockHostingView::UnlockHostingView(ui_kit::AnimationClock& clock, QWidget& window, const UnlockRevealState& state,
                                     std::function<QPointF()> holeCenter)
    : ui_kit::WindowCoverView(window),
      state_(state),
      holeCenter_(std::move(holeCenter)),
      revealed_(clock, state.revealing ? 1.0 : 0.0, ui_kit::repaintOnFrame(*this)) {
    setObjectName(QStringLiteral("unlockReveal"));
}

void UnlockHostingView::setState(const UnlockRevealState& state) {
    // Compared before state_ is overwritten; a call that changes just colours or card size
    // repaints without restarting the animation.
    if (state.revealing != state_.revealing) {
        revealed_.animate(state.revealing ? 1.0 : 0.0, revealAnimation(state.reduceMotion));
    }
    state_ = state;
    update();
}

QPointF UnlockHostingView::holeCenter() const {
    return holeCenter_ ? holeCenter_() : QRectF(rect()).center();
}

double UnlockHostingView::holeScale() const {
    // With reduced motion the hole keeps the card's size and the backdrop fades instead.
    if (state_.reduceMotion) return 1.0;
    const QSizeF card(state_.cardSize.width, state_.cardSize.height);
    const double grown = unlockRevealScaleAround(QSizeF(size()), holeCenter(), card);
    // Runs from exactly the card's size at progress 0 to the full scale at 1; halfway to a scale
    // of 5 it gives 3.
    return 1.0 + (grown - 1.0) * revealed_.value();
}

double UnlockHostingView::backdropOpacity() const {
    return state_.reduceMotion ? 1.0 - revealed_.value() : 1.0;
}

void UnlockHostingView::paintEvent(QPaintEvent* /*event*/) {
    const double opacity = backdropOpacity();
    if (opacity <= 0) return;
    QPainter painter(this);
    painter.setOpacity(opacity);
    paintUnlockRevealBackdrop(painter, QRectF(rect()), holeCenter(),
                              QSizeF(state_.cardSize.width, state_.cardSize.height), holeScale(), state_.colorScheme);
}

UnlockRevealWindowCover::UnlockRevealWindowCover(ui_kit::AnimationClock& clock) : clock_(clock) {}

UnlockRevealWindowCover::~UnlockRevealWindowCover() {
    remove();
}

// A view already covering this window is kept, so its running animation goes on; an anchor in
// another window gets a fresh view.
void UnlockRevealWindowCover::install(QWidget& anchor, const UnlockRevealState& state) {
    QWidget* window = anchor.window();
    if (hostingView_ && hostingView_->coveredWindow() == window) {
        hostingView_->setState(state);
        return;
    }
    remove();
    QPointer<QWidget> guard(&anchor);
    // The centre is looked up at each paint, so the hole follows the anchor when the layout moves
    // it. If the anchor is deleted first, the guard turns null and the window's centre is used.
    hostingView_ = new UnlockHostingView(clock_, *window, state, [guard, window] {
        return guard ? guard->mapTo(window, QRectF(guard->rect()).center()) : QRectF(window->rect()).center();
    });
    hostingView_->show();
    // Paints at once; show alone would leave the first paint to the event loop.
    hostingView_->repaint();
}

// Also runs from the destructor and before each new view, so there may be no view to dismiss.
void UnlockRevealWindowCover::remove() {
    ui_kit::WindowCoverView::dismiss(hostingView_);
}

}  // namespace rizi::vault
