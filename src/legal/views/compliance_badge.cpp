/*
 * Draws the HIPAA and GDPR marks as vector paths and shows one above a short title in a fixed-size
 * widget. The marks are laid out in a unit square with y pointing down, and paintComplianceMark()
 * stretches that square onto the caller's rectangle, so one path serves any size. The badge takes
 * its measurements from its style: sizeHint() and paintEvent() add up the same image size, spacing
 * and title font, and must stay in step.
 */
#include "legal/views/compliance_badge.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::legal {
namespace {

// A five-pointed star of outer radius `radius` about `center`, one point up.
QPainterPath star(QPointF center, double radius) {
    QPainterPath path;
    // Even points lie on the outer radius and odd ones at 0.45 of it, 36 degrees apart. Index 0 is
    // at -90 degrees, which is straight up because y grows downwards: for a centre of (0.5, 0.1)
    // and radius 0.065 it is (0.5, 0.035).
    for (int index = 0; index < 10; ++index) {
        const double reach = index % 2 == 0 ? radius : radius * 0.45;
        const double angle = -std::numbers::pi / 2 + index * std::numbers::pi / 5;
        const QPointF point(center.x() + reach * std::cos(angle), center.y() + reach * std::sin(angle));
        if (index == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

// Twelve stars in a ring around a padlock.
QPainterPath gdprMark() {
    QPainterPath path;
    // The shackle's legs run 0.01 into the lock's body. Under the default odd-even rule that
    // overlap would be cut out as a hole.
    path.setFillRule(Qt::WindingFill);
    for (int index = 0; index < 12; ++index) {
        const double angle = index * std::numbers::pi / 6;
        // Sine for x and minus cosine for y start the ring at twelve o'clock and go clockwise:
        // index 0 is centred at (0.5, 0.1), index 3 at (0.9, 0.5).
        path.addPath(star({0.5 + 0.4 * std::sin(angle), 0.5 - 0.4 * std::cos(angle)}, 0.065));
    }
    path.addRoundedRect(QRectF(0.36, 0.47, 0.28, 0.21), 0.035, 0.035);
    QPainterPath shackle;
    shackle.moveTo(0.41, 0.48);
    shackle.lineTo(0.41, 0.42);
    // Starts at the left leg's top, (0.41, 0.42), and the negative sweep carries it over the top
    // to (0.59, 0.42), where the right leg goes down.
    shackle.arcTo(QRectF(0.41, 0.33, 0.18, 0.18), 180, -180);
    shackle.lineTo(0.59, 0.48);
    QPainterPathStroker stroker;
    stroker.setWidth(0.045);
    stroker.setCapStyle(Qt::FlatCap);
    path.addPath(stroker.createStroke(shackle));
    return path.simplified();
}

// A shield with a cross of care in it.
QPainterPath hipaaMark() {
    QPainterPath shield;
    shield.moveTo(0.5, 0.06);
    shield.cubicTo(0.62, 0.14, 0.74, 0.17, 0.86, 0.17);
    shield.lineTo(0.86, 0.48);
    shield.cubicTo(0.86, 0.72, 0.70, 0.86, 0.5, 0.95);
    shield.cubicTo(0.30, 0.86, 0.14, 0.72, 0.14, 0.48);
    shield.lineTo(0.14, 0.17);
    shield.cubicTo(0.26, 0.17, 0.38, 0.14, 0.5, 0.06);
    shield.closeSubpath();
    // Half the stroke falls outside the outline, so the drawn shield reaches from about 0.025 to
    // 0.985 in height and still fits the unit square.
    QPainterPathStroker stroker;
    stroker.setWidth(0.07);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath vertical;
    vertical.addRect(QRectF(0.44, 0.30, 0.12, 0.36));
    QPainterPath horizontal;
    horizontal.addRect(QRectF(0.32, 0.42, 0.36, 0.12));
    // The two bars cross around (0.5, 0.48). Uniting them makes one outline, so their overlap is
    // filled like the rest.
    return stroker.createStroke(shield).united(vertical.united(horizontal));
}

}  // namespace

ComplianceBadgeStyle ComplianceBadgeStyle::footer() {
    return {.imageSize = 32,
            .width = 54,
            .spacing = 7,
            .fontSize = 9,
            .weight = QFont::Normal,
            .tracking = 1.2,
            .markColor = ui_kit::Rgba{0.05, 0.4, 0.95, 1}};
}

ComplianceBadgeStyle ComplianceBadgeStyle::agreement() {
    return {.imageSize = 28,
            .width = 44,
            .spacing = 6,
            .fontSize = 9,
            .weight = QFont::Medium,
            .tracking = 1,
            .markColor = std::nullopt};
}

void paintComplianceMark(QPainter& painter, ComplianceMark mark, const QRectF& bounds, const QColor& color) {
    // Built on the first call and reused by later ones, since the paths depend on neither size nor
    // colour.
    static const QPainterPath hipaa = hipaaMark();
    static const QPainterPath gdpr = gdprMark();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Move first, then scale: in bounds of 32 by 32 at (11, 0), the unit point (0.5, 0.1) lands at
    // (27, 3.2). Save and restore keep this transform and the render hint away from whatever the
    // caller draws next.
    painter.translate(bounds.topLeft());
    painter.scale(bounds.width(), bounds.height());
    painter.fillPath(mark == ComplianceMark::hipaa ? hipaa : gdpr, color);
    painter.restore();
}

ComplianceBadge::ComplianceBadge(ComplianceMark mark, const QString& title, ComplianceBadgeStyle style, QWidget* parent)
    : QWidget(parent), mark_(mark), title_(title), style_(style) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ComplianceBadge::setColorScheme(ui_kit::ColorScheme scheme) {
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    update();
}

QFont ComplianceBadge::titleFont() const {
    QFont font = ui_kit::systemFont(style_.fontSize, style_.weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, style_.tracking);
    return font;
}

QSize ComplianceBadge::sizeHint() const {
    // The width comes from the style and not from the title, so a longer title gets no extra room.
    // The footer's height is 32 + 7 plus the font's line height.
    const int text = QFontMetrics(titleFont()).height();
    return {style_.width, static_cast<int>(std::ceil(style_.imageSize)) + style_.spacing + text};
}

void ComplianceBadge::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QColor titleColor = ui_kit::toQColor(ui_kit::secondaryForeground(scheme_));
    const QColor markColor = style_.markColor ? ui_kit::toQColor(*style_.markColor) : titleColor;
    // Centred across the widget and flush with its top: a 32 mark in a width of 54 starts at x =
    // 11.
    const QRectF image((width() - style_.imageSize) / 2, 0, style_.imageSize, style_.imageSize);
    paintComplianceMark(painter, mark_, image, markColor);
    painter.setFont(titleFont());
    painter.setPen(titleColor);
    const QRectF text(0, style_.imageSize + style_.spacing, width(), height() - style_.imageSize - style_.spacing);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, title_);
}

}  // namespace rizi::legal
