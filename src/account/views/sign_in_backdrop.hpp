#pragma once

// The room the sign-in screen stands in: a lit wall with a woven pendant lamp hanging from the
// top edge, and along the bottom a floor band with a baseboard, a rug, a pool of lamplight, an
// olive tree and a couch, each with a soft shadow on the floor. Decoration only: no clicks, not
// announced, no state beyond the colour scheme it is told.

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include "account/sign_in_room.hpp"
#include "account/views/sign_in_room_pictures.hpp"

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
// along its bottom `floorDepth()` points (times its floor scale). The screen keeps its content
// above that band. It can also draw one layer alone: the wall for the screen's backdrop, or the
// floor with its furniture (transparent elsewhere) for the screen's floor, so the screen knows
// where the furniture stands.
//
// The picture is painted on a worker thread, so the window shows at once: until it arrives the
// wall is its flat colour (and the floor shows nothing), then the picture is only copied. A new
// size or scheme paints again off the main thread while the last picture stays. The pictures
// come from, and are kept by, the `SignInRoomPictures` it is given (which must outlive it), so a
// sign-in screen made again shows its room at once.
class SignInBackdrop final : public QWidget {
    Q_OBJECT
public:
    using Layer = SignInRoomLayer;

    SignInBackdrop(QWidget* parent, SignInRoomPictures& pictures, Layer layer = Layer::wholeRoom);
    ~SignInBackdrop() override;

    void setColorScheme(ColorScheme scheme);
    [[nodiscard]] ColorScheme colorScheme() const { return scheme_; }
    // The floor band and its furniture drawn smaller by `scale` (at most 1), still along the
    // bottom and across the whole width, for a screen too low for them at their full size.
    void setFloorScale(double scale);
    [[nodiscard]] double floorScale() const { return floorScale_; }
    [[nodiscard]] static constexpr double floorDepth() { return LoginRoomFloorLayout::kSurfaceDepth; }
    // The picture for the present size and scheme has arrived.
    [[nodiscard]] bool hasPicture() const;

Q_SIGNALS:
    // The finished picture was painted for the first time (after start, a resize, a new scheme).
    void pictureShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Delivery;

    void keepBehind();
    [[nodiscard]] SignInRoomFrame wantedFrame() const;
    // Takes a kept picture at once, or has a worker paint it (once per frame).
    void requestPicture(const SignInRoomFrame& frame);
    void pictureArrived(std::uint64_t request, const SignInRoomFrame& frame, const QImage& picture);

    SignInRoomPictures& pictures_;
    Layer layer_;
    ColorScheme scheme_ = ColorScheme::light;
    double floorScale_ = 1;
    QImage picture_;
    SignInRoomFrame pictureFrame_;
    bool pictureWasShown_ = false;
    std::optional<SignInRoomFrame> requestedFrame_;
    std::uint64_t request_ = 0;
    std::shared_ptr<Delivery> delivery_;
};

}  // namespace rizi::account
