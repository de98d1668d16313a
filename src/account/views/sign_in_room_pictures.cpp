#include "account/views/sign_in_room_pictures.hpp"

#include <QPainter>

#include <algorithm>

#include "account/views/sign_in_backdrop.hpp"

namespace rizi::account {

QImage paintSignInRoom(const SignInRoomFrame& frame) {
    const QSize pixels = (QSizeF(frame.size) * frame.pixelRatio).toSize();
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(frame.pixelRatio);
    // The wall covers every pixel; the floor alone leaves the rest transparent.
    if (frame.layer == SignInRoomLayer::floor) picture.fill(Qt::transparent);
    QPainter canvas(&picture);
    const QSizeF size(frame.size);
    if (frame.layer != SignInRoomLayer::floor) LoginBackground{}.paint(canvas, size, frame.scheme);
    const double depth = SignInBackdrop::floorDepth();
    if (frame.layer != SignInRoomLayer::wall && frame.floorScale > 0) {
        // Scaled about the bottom edge: the band keeps to the bottom and spans the whole width.
        const double scale = frame.floorScale;
        canvas.translate(0, size.height());
        canvas.scale(scale, scale);
        LoginRoomFloor{}.paint(canvas, QRectF(0, -depth, size.width() / scale, depth), frame.scheme);
    }
    return picture;
}

// Two threads, so the wall and the floor are painted side by side.
SignInRoomPictures::SignInRoomPictures() : painters_(2, "rizi-room") {}

std::optional<QImage> SignInRoomPictures::kept(const SignInRoomFrame& frame) const {
    for (const auto& [keptFrame, picture] : kept_) {
        if (keptFrame == frame) return picture;
    }
    return std::nullopt;
}

void SignInRoomPictures::keep(const SignInRoomFrame& frame, const QImage& picture) {
    std::erase_if(kept_, [&](const auto& entry) { return entry.first.layer == frame.layer; });
    kept_.emplace_back(frame, picture);
}

}  // namespace rizi::account
