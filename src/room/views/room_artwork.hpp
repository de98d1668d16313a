#pragma once

// The rooms' pictures, looked up by exact name. Each is our own art, painted from shapes at
// whatever size it is drawn, so it stays sharp; a name without art has no picture, and the
// piece that asked for it draws nothing in its box.

#include <QPainter>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string_view>

namespace rizi::room {

class RoomPicture final {
public:
    using Painter = void (*)(QPainter&);

    RoomPicture(QSizeF naturalSize, Painter paint) : naturalSize_(naturalSize), paint_(paint) {}

    // The proportions the art was made in (and the unit of its rows and columns).
    [[nodiscard]] QSizeF naturalSize() const { return naturalSize_; }
    // Stretched to fill `target`.
    void paint(QPainter& painter, const QRectF& target) const;
    // Fitted into `box`, proportions kept, centred.
    void paintFitted(QPainter& painter, const QRectF& box) const;
    [[nodiscard]] QRectF fittedRect(const QRectF& box) const;

private:
    QSizeF naturalSize_;
    Painter paint_;
};

[[nodiscard]] std::optional<RoomPicture> roomPicture(std::string_view name);

}  // namespace rizi::room
