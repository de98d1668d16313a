#pragma once

// Pictures of the vault's views for the tests: a widget rendered offscreen into an image, kept as
// a PNG file under "test-pictures/vault" in the build folder so a run's look can be reviewed.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace rizi::vault::testing {

// `windowBackground` false leaves out the background a window would get, so only what the widget
// itself paints shows (over transparency).
inline QImage renderToPng(QWidget& widget, const std::string& name, bool windowBackground = true) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(),
                  windowBackground ? QWidget::DrawWindowBackground | QWidget::DrawChildren : QWidget::DrawChildren);
    QDir folder(QStringLiteral(RIZI_TEST_PICTURES_DIR "/vault"));
    EXPECT_TRUE(folder.mkpath(QStringLiteral(".")));
    EXPECT_TRUE(image.save(folder.filePath(QString::fromStdString(name) + QStringLiteral(".png")), "PNG")) << name;
    return image;
}

// Whether two colours agree within `tolerance` per channel (0 to 255).
inline bool near(QColor actual, QColor expected, int tolerance = 3) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

inline std::string describe(QColor color) {
    return color.name(QColor::HexArgb).toStdString();
}

}  // namespace rizi::vault::testing
