#pragma once

// The window's side of the unlock reveal: while the vault screen hands over a
// `UnlockRevealState`, a cover lies over the whole window (menu bar and toolbar included)
// and draws the window background with a card-shaped hole where the unlock card is; when the
// state turns to revealing, the hole grows past the window's corners (or, with reduced motion,
// the backdrop fades out). Nothing in the window takes a click, key or scroll while it is up,
// not even through the hole.

#include <QPointer>

#include <functional>

#include "ui_kit/animation.hpp"
#include "ui_kit/views/window_cover_view.hpp"
#include "vault/unlock_reveal.hpp"

class QPainter;

namespace rizi::vault {

// The backdrop: the window background gradient over `area` with a card-shaped hole of
// `cardSize` centred on `holeCenter`, scaled about its centre by `holeScale`.
void paintUnlockRevealBackdrop(QPainter& painter, const QRectF& area, QPointF holeCenter, QSizeF cardSize,
                               double holeScale, ui_kit::ColorScheme scheme);

// How far the hole must grow for its corners to pass the window's: 1.15 times what it takes to
// reach the window's farthest edges from the hole's centre (the window's own size when the
// hole is centred in it).
[[nodiscard]] double unlockRevealScaleAround(QSizeF window, QPointF holeCenter, QSizeF cardSize);

class UnlockHostingView final : public ui_kit::WindowCoverView {
public:
    UnlockHostingView(ui_kit::AnimationClock& clock, QWidget& window, const UnlockRevealState& state,
                      std::function<QPointF()> holeCenter);

    // A change of `revealing` animates: along (0.4, 0) (0.2, 1) over 0.8 s, or a 0.3 s ease-out
    // with reduced motion.
    void setState(const UnlockRevealState& state);

    [[nodiscard]] const UnlockRevealState& state() const { return state_; }
    [[nodiscard]] QPointF holeCenter() const;
    [[nodiscard]] double holeScale() const;
    [[nodiscard]] double backdropOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UnlockRevealState state_;
    std::function<QPointF()> holeCenter_;
    ui_kit::AnimatedValue revealed_;  // 0: the card's size; 1: grown past the window (or faded)
};

class UnlockRevealWindowCover final {
public:
    explicit UnlockRevealWindowCover(ui_kit::AnimationClock& clock);
    ~UnlockRevealWindowCover();
    UnlockRevealWindowCover(const UnlockRevealWindowCover&) = delete;
    UnlockRevealWindowCover& operator=(const UnlockRevealWindowCover&) = delete;

    // Puts the backdrop for `state` over the whole window `anchor` is in, its hole centred on
    // `anchor` (where the unlock card is), or updates the backdrop already there. It is drawn
    // with the next frame.
    void install(QWidget& anchor, const UnlockRevealState& state);
    // Takes the cover away at once.
    void remove();

    [[nodiscard]] UnlockHostingView* hostingView() const { return hostingView_; }

private:
    ui_kit::AnimationClock& clock_;
    QPointer<UnlockHostingView> hostingView_;
};

}  // namespace rizi::vault
