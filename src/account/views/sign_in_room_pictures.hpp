#pragma once

// The sign-in room's pictures: painted into images on worker threads (QImage and QPainter only,
// no widget or pixmap there), so the window never waits for them, and kept for as long as their
// keeper lives. The program keeps one keeper for its session.

#include <QImage>
#include <QSize>

#include <optional>
#include <utility>
#include <vector>

#include "base/executor.hpp"
#include "ui_kit/color.hpp"

namespace rizi::account {

using ui_kit::ColorScheme;

// Which part of the room a picture holds: all of it, the wall alone, or the floor with its
// furniture (transparent elsewhere).
enum class SignInRoomLayer { wholeRoom, wall, floor };

// What one picture of the room is made for: the layer, the size in points, the device's pixels
// per point, the colour scheme, and the scale of the floor with its furniture (below 1 in a
// window too low for them at their full size; the wall keeps its size).
struct SignInRoomFrame {
    SignInRoomLayer layer = SignInRoomLayer::wholeRoom;
    QSize size;
    qreal pixelRatio = 1;
    ColorScheme scheme = ColorScheme::light;
    double floorScale = 1;
    bool operator==(const SignInRoomFrame&) const = default;
};

// The room painted into a new image, on any thread.
[[nodiscard]] QImage paintSignInRoom(const SignInRoomFrame& frame);

// The painters' threads and the pictures they made, the latest of each layer. Main thread, except
// `painters()`, which any backdrop hands its painting to. Its end waits for a picture being painted.
class SignInRoomPictures final {
public:
    SignInRoomPictures();

    [[nodiscard]] Executor& painters() { return painters_; }
    [[nodiscard]] std::optional<QImage> kept(const SignInRoomFrame& frame) const;
    void keep(const SignInRoomFrame& frame, const QImage& picture);

private:
    std::vector<std::pair<SignInRoomFrame, QImage>> kept_;
    // Last, so it ends first: no painter outlives what it could touch.
    WorkerPool painters_;
};

}  // namespace rizi::account
