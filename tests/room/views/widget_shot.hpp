#pragma once

// A painted room widget alone, its children included, over nothing: what it adds to the screen.

#include <QImage>
#include <QWidget>

namespace rizi::room {

[[nodiscard]] inline QImage shotOf(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace rizi::room
