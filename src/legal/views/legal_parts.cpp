/*
 * Paints the hairline and the glass panel, both drawn wholly from code with no child widgets. Each
 * widget keeps the opacity or shape given at construction plus a colour scheme that starts as
 * light, so the owner passes a scheme on when it changes. GlassPanel hands its painting to
 * paintGlassPanel, which other widgets can call for the same look.
 */
#include "legal/views/legal_parts.hpp"

#include <QPainter>
#include <QPainterPath>

#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::legal {

Hairline::Hairline(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Hairline::setColorScheme(ui_kit::ColorScheme scheme) {
    // An unchanged scheme returns before update(), so passing it on repeatedly costs no repaint.
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    update();
}

void Hairline::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), ui_kit::toQColor(ui_kit::primaryForeground(scheme_).withOpacity(opacity_)));
}

void paintGlassPanel(QPainter& painter, const QRectF& bounds, double cornerRadius, bool opaqueBase,
                     ui_kit::ColorScheme scheme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    // The base goes down first because the glass fill painted over it is translucent; without it,
    // whatever lies behind shows through.
    if (opaqueBase) painter.fillPath(shape, ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme)));
    painter.fillPath(shape, ui_kit::toQColor(ui_kit::glassFill(scheme)));
    painter.setPen(QPen(ui_kit::toQColor(ui_kit::glassEdge(scheme)), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-point pen straddles its path, so the outline moves in by 0.5 to stay inside the bounds,
    // and the radius shrinks by the same 0.5 to keep the corners concentric.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.restore();
}

GlassPanel::GlassPanel(double cornerRadius, bool opaqueBase, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), opaqueBase_(opaqueBase) {}

void GlassPanel::setColorScheme(ui_kit::ColorScheme scheme) {
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    update();
}

void GlassPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintGlassPanel(painter, QRectF(rect()), cornerRadius_, opaqueBase_, scheme_);
}

}  // namespace rizi::legal
