#include "ui_kit/views/continuous_corners.hpp"

#include <algorithm>
#include <cmath>

namespace rizi::ui_kit {
namespace {

// How far a continuous corner's curve reaches along each edge, and where its control points lie,
// in radii. The control points put the curve's middle where a circular arc's would be.
constexpr double kContinuousCornerReach = 1.28195;
constexpr double kContinuousCornerControl = 0.3537;

}  // namespace

QPainterPath continuousRoundedRect(const QRectF& bounds, double radius) {
    QPainterPath path;
    const QRectF rect = bounds.normalized();
    if (rect.isEmpty()) return path;
    const double wanted = std::isfinite(radius) ? std::max(0.0, radius) : 0.0;
    const double reach = std::min({wanted * kContinuousCornerReach, rect.width() / 2, rect.height() / 2});
    if (reach <= 0) {
        path.addRect(rect);
        return path;
    }
    // The control points keep their share of the reach when a small rectangle shortens it.
    const double control = reach * (kContinuousCornerControl / kContinuousCornerReach);
    const double left = rect.left();
    const double right = rect.right();
    const double top = rect.top();
    const double bottom = rect.bottom();
    path.moveTo(left + reach, top);
    path.lineTo(right - reach, top);
    path.cubicTo(right - control, top, right, top + control, right, top + reach);
    path.lineTo(right, bottom - reach);
    path.cubicTo(right, bottom - control, right - control, bottom, right - reach, bottom);
    path.lineTo(left + reach, bottom);
    path.cubicTo(left + control, bottom, left, bottom - control, left, bottom - reach);
    path.lineTo(left, top + reach);
    path.cubicTo(left, top + control, left + control, top, left + reach, top);
    path.closeSubpath();
    return path;
}

}  // namespace rizi::ui_kit
