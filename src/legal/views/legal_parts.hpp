#pragma once

// Small painted pieces the legal views share with the sign-in screen: a hairline rule and a
// rounded panel of glass.

#include <QWidget>

#include <optional>

#include "ui_kit/color.hpp"

namespace rizi::legal {

// A rule 1 point high in the primary colour at a faint opacity, as wide as it is given.
// Decoration: no clicks, nothing announced.
class Hairline final : public QWidget {
public:
    explicit Hairline(double opacity, QWidget* parent = nullptr);
    void setColorScheme(ui_kit::ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

// A rounded rectangle of the glass material (a translucent tinted fill with a faint edge),
// optionally over an opaque base (a sheet's warm background).
class GlassPanel final : public QWidget {
public:
    GlassPanel(double cornerRadius, bool opaqueBase, QWidget* parent = nullptr);
    void setColorScheme(ui_kit::ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cornerRadius_;
    bool opaqueBase_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

// Draws the same glass into `bounds` of any widget.
void paintGlassPanel(QPainter& painter, const QRectF& bounds, double cornerRadius, bool opaqueBase,
                     ui_kit::ColorScheme scheme);

}  // namespace rizi::legal
