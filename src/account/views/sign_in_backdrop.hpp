#pragma once

// The room the sign-in screen stands in: a lit wall with a woven pendant lamp hanging from the
// top edge, and along the bottom a floor band with a baseboard, a rug, a pool of lamplight, an
// olive tree and a couch, each with a soft shadow on the floor. Decoration only: no clicks, not
// announced, no state beyond the colour scheme it is told.

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "account/sign_in_room.hpp"

namespace rizi::account {

// The wall, the warm wash of light from its top-trailing corner, and the lamp with its glow.
struct LoginBackground {
    void paint(QPainter& painter, const QSizeF& window, ColorScheme scheme) const;
};

// The floor band filling `band` (its top is where wall meets floor); the baseboard, the tree and
// the couch rise above it.
struct LoginRoomFloor {
    double couchWidth = LoginRoomFloorLayout::kCouchWidth;
    double surfaceDepth = LoginRoomFloorLayout::kSurfaceDepth;

    void paint(QPainter& painter, const QRectF& band, ColorScheme scheme) const;
};

// The room behind the sign-in screen: it covers its parent (and follows its size), stays below
// the parent's other children, and draws the background over all of it with the floor band
// along its bottom `floorDepth()` points. The screen keeps its content above that band. It can
// also draw one layer alone: the wall for the screen's backdrop, or the floor with its furniture
// (transparent elsewhere) for the screen's floor, so the screen knows where the furniture
// stands. The picture is drawn once per size and scheme and then only copied.
class SignInBackdrop final : public QWidget {
    Q_OBJECT
public:
    enum class Layer { wholeRoom, wall, floor };

    explicit SignInBackdrop(QWidget* parent, Layer layer = Layer::wholeRoom);

    void setColorScheme(ColorScheme scheme);
    [[nodiscard]] ColorScheme colorScheme() const { return scheme_; }
    [[nodiscard]] static constexpr double floorDepth() { return LoginRoomFloorLayout::kSurfaceDepth; }

Q_SIGNALS:
    // The finished picture was painted for the first time (after start, a resize, a new scheme).
    void pictureShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void keepBehind();

    Layer layer_;
    ColorScheme scheme_ = ColorScheme::light;
    QImage picture_;
    ColorScheme pictureScheme_ = ColorScheme::light;
    bool pictureWasShown_ = false;
};

}  // namespace rizi::account
