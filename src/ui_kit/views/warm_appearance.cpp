/*
 * Turns the kit's plain colour values into Qt colours and palettes, and paints the backdrops and
 * card surface. For the whole program, applyApplicationColorScheme takes the desktop's accent,
 * builds a palette around it and installs that. The backdrops are free functions that work on any
 * painter and rectangle; the two widgets only hold settings and call them from paintEvent. The
 * desktop palette is captured at its first request, so that request has to come before the
 * application's palette is replaced.
 */
#include "ui_kit/views/warm_appearance.hpp"

#include <QApplication>
#include <QBrush>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QToolTip>

#include <algorithm>

#include "ui_kit/views/client_detail_card_surface.hpp"
#include "ui_kit/views/continuous_corners.hpp"

namespace rizi::ui_kit {
namespace {

QColor transparent(QColor color) {
    color.setAlpha(0);
    return color;
}

// A glow that fades to its own colour made transparent, so it never darkens on the way out.
void paintGlow(QPainter& painter, const QRectF& bounds, const RadialGlow& glow) {
    if (glow.endRadius <= 0) return;
    // The glow's centre is given relative to the top-left corner of the bounds. Past the end
    // radius the gradient goes on with its last, transparent stop, so filling the whole rectangle
    // adds nothing there.
    QRadialGradient gradient(QPointF(bounds.left() + glow.centerX, bounds.top() + glow.centerY), glow.endRadius);
    const QColor color = toQColor(glow.color);
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, transparent(color));
    painter.fillRect(bounds, gradient);
}

void makeDecorative(QWidget& widget) {
    widget.setAttribute(Qt::WA_TransparentForMouseEvents);
    widget.setFocusPolicy(Qt::NoFocus);
}

}  // namespace

QColor toQColor(const Rgba& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

ColorScheme colorSchemeOf(const QPalette& palette) {
    // A window lightness of 40 under text of 230 counts as dark; equal values count as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
               ? ColorScheme::dark
               : ColorScheme::light;
}

const QImage& wallTextureImage() {
    // Wraps the texture's static bytes without copying them; both live as long as the process.
    static const QImage image(WarmPalette::wallTexture().rgba.data(), WallTexture::width, WallTexture::height,
                              WallTexture::bytesPerRow, QImage::Format_RGBA8888);
    return image;
}

void applyWarmAppearance(QWidget& windowOrSheet, ColorScheme scheme) {
    QPalette palette = windowOrSheet.palette();
    // Only the Window role changes; the widget keeps the rest of its palette.
    palette.setColor(QPalette::Window, toQColor(WarmPalette::windowBackground(scheme)));
    windowOrSheet.setPalette(palette);
    // A child widget does not fill itself with its Window colour unless this is set.
    windowOrSheet.setAutoFillBackground(true);
}

QColor accentUnderWhiteText(const QColor& accent) {
    const Rgba white{1, 1, 1, 1};
    QColor fill = accent;
    // Lightness down a step at a time, hue and saturation kept.
    for (int step = 0; step < 50; ++step) {
        // Tested before each step, so an accent that already passes is returned untouched. The
        // fill is judged as if opaque, while its own alpha is carried along unchanged. Fifty steps
        // of 0.01 lower the lightness by at most 0.5, for example from 0.70 to 0.20.
        if (contrastRatio({fill.redF(), fill.greenF(), fill.blueF(), 1}, white) >= kTextContrastMinimum) break;
        fill = QColor::fromHslF(fill.hslHueF(), fill.hslSaturationF(), std::max(0.0f, fill.lightnessF() - 0.01f),
                                fill.alphaF());
    }
    return fill;
}

QPalette schemePalette(ColorScheme scheme, const QColor& accent) {
    const bool dark = scheme == ColorScheme::dark;
    const Rgba window = systemWindowBackground(scheme);
    const Rgba ink = primaryForeground(scheme);
    // Lays the text colour over the window at the given opacity and returns the blend, so a larger
    // share stands out more from the window: 0.04 for alternate rows, 0.4 for disabled text.
    const auto tone = [&](double share) { return toQColor(composited(ink.withOpacity(share), window)); };
    const QColor text = toQColor(ink);
    const QColor base = toQColor(controlBackground(scheme));
    const QColor windowColor = toQColor(window);
    // Controls stand a little out of the window: lighter than it in both schemes.
    const QColor button = dark ? tone(0.1) : QColor(246, 246, 246);
    // The arguments are, in order, window text, button, light, dark, mid, text, bright text, base
    // and window. Factors are percentages: lighter(150) multiplies the brightness by 1.5,
    // darker(120) divides it by 1.2. The constructor fills all colour groups, so the single roles
    // below have to be set after it.
    QPalette palette(text, button, button.lighter(dark ? 130 : 150), windowColor.darker(dark ? 130 : 150),
                     windowColor.darker(dark ? 115 : 120), text, QColor(Qt::white), base, windowColor);
    palette.setColor(QPalette::AlternateBase, dark ? tone(0.04) : QColor(245, 245, 245));
    palette.setColor(QPalette::ToolTipBase, dark ? tone(0.15) : QColor(255, 255, 225));
    palette.setColor(QPalette::ToolTipText, text);
    // Secondary text where the palette decides it: placeholders take the secondary opacity.
    palette.setColor(QPalette::PlaceholderText,
                     toQColor(composited(secondaryForeground(scheme), controlBackground(scheme))));
    // An invalid accent falls back to a fixed colour, so the selection always has one.
    const QColor selection = accent.isValid() ? accent : QColor(48, 140, 198);
    palette.setColor(QPalette::Highlight, selection);
    const Rgba selectionRgba{selection.redF(), selection.greenF(), selection.blueF(), 1};
    // Takes white or black, whichever contrasts more with the selection, and white on a tie. The
    // accent itself is used as given here, not darkened as it is for button fills.
    palette.setColor(QPalette::HighlightedText,
                     contrastRatio(selectionRgba, {1, 1, 1, 1}) >= contrastRatio(selectionRgba, {0, 0, 0, 1})
                         ? QColor(Qt::white)
                         : QColor(Qt::black));
    palette.setColor(QPalette::Link, dark ? QColor(110, 170, 255) : QColor(0, 90, 200));
    palette.setColor(QPalette::LinkVisited, dark ? QColor(190, 150, 255) : QColor(110, 60, 180));
    // Disabled text is faded, as the kit's own controls fade theirs.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, tone(0.4));
    // Has to follow the Highlight call above, which names no group and therefore writes the
    // disabled one too.
    palette.setColor(QPalette::Disabled, QPalette::Highlight, tone(0.25));
    return palette;
}

const QPalette& desktopPalette() {
    // Copied on the first call and kept from then on, so later changes to the application's
    // palette do not show here.
    static const QPalette palette = QGuiApplication::palette();
    return palette;
}

void applyApplicationColorScheme(ColorScheme scheme) {
    // Read before setPalette below, so that even when this is the first request the capture still
    // holds the desktop's colours. Switching schemes repeatedly then starts from the same accent
    // each time.
    const QColor accent = desktopPalette().color(QPalette::Active, QPalette::Highlight);
    const QPalette palette = schemePalette(scheme, accent);
    QApplication::setPalette(palette);
    // Tool tips keep a palette of their own, taken once; it follows the scheme too.
    QToolTip::setPalette(palette);
}

void paintWallMaterial(QPainter& painter, const QRectF& bounds, Qt::LayoutDirection direction) {
    painter.save();
    // Intersecting keeps any clip the caller has set, so a partial repaint stays partial.
    painter.setClipRect(bounds, Qt::IntersectClip);
    painter.fillRect(bounds, toQColor(WarmPalette::wallColor));

    const auto layout = wallMaterialLayout(bounds.width(), bounds.height(), direction == Qt::RightToLeft);
    paintGlow(painter, bounds, layout.highlight);
    paintGlow(painter, bounds, layout.shade);

    // Tiled at its natural size from the top-left corner, never smoothed, multiplied in.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The texture comes last because multiplying acts on what is already there: white texels leave
    // the wall and its glows as they are, darker ones deepen them.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.setOpacity(kWallTextureOpacity);
    // Without this the tiles would line up with the painter's origin, and the pattern would shift
    // whenever the bounds start elsewhere.
    painter.setBrushOrigin(bounds.topLeft());
    painter.fillRect(bounds, QBrush(wallTextureImage()));
    painter.restore();
}

void paintWorkspaceBackground(QPainter& painter, const QRectF& bounds, ColorScheme scheme, bool reduceTransparency,
                              const QColor& accent, Qt::LayoutDirection direction) {
    const auto backdrop = workspaceBackdrop(scheme, reduceTransparency);
    // The wall replaces the backdrop completely; neither the base colour nor the accent is used
    // with it.
    if (backdrop.showsWallMaterial) {
        paintWallMaterial(painter, bounds, direction);
        return;
    }
    painter.fillRect(bounds, toQColor(backdrop.base));
    if (!backdrop.accentWashOpacity) return;
    QColor wash = accent;
    // Scales the accent's own alpha instead of replacing it: an accent at 0.5 with a wash of 0.1
    // ends at 0.05.
    wash.setAlphaF(accent.alphaF() * static_cast<float>(*backdrop.accentWashOpacity));
    const bool rightToLeft = direction == Qt::RightToLeft;
    // The wash runs diagonally from the top corner where reading starts to the opposite bottom
    // corner, so it is mirrored for right-to-left layouts.
    QLinearGradient gradient(rightToLeft ? bounds.topRight() : bounds.topLeft(),
                             rightToLeft ? bounds.bottomLeft() : bounds.bottomRight());
    gradient.setColorAt(0, wash);
    gradient.setColorAt(1, transparent(wash));
    painter.fillRect(bounds, gradient);
}

void paintContentSurface(QPainter& painter, const QRectF& bounds, double cornerRadius, ColorScheme scheme,
                         const ContentSurfaceRoom& room) {
    // Painted before the border, which would otherwise be covered along the edge.
    paintClientDetailCardSurface(
        painter, bounds,
        {cornerRadius, toQColor(contentSurfaceFallback(scheme)), room.hasPlant, room.reduceTransparency}, scheme,
        room.behind);

    // Stroked inside the shape: the line's centre runs half its width within the edge.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = kContentSurfaceBorderWidth / 2;
    QPen pen(toQColor(contentSurfaceBorder(scheme)), kContentSurfaceBorderWidth, Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks with the inset so the line follows the card's corner: a border 1 wide on
    // a radius of 16 is drawn at 15.5. A square card stays at 0 instead of going negative.
    const double innerRadius = std::max(0.0, cornerRadius - inset);
    painter.drawPath(continuousRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), innerRadius));
    painter.restore();
}

WallMaterialBackground::WallMaterialBackground(QWidget* parent) : QWidget(parent) {
    makeDecorative(*this);
}

void WallMaterialBackground::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintWallMaterial(painter, QRectF(rect()), layoutDirection());
}

WorkspaceBackground::WorkspaceBackground(QWidget* parent) : QWidget(parent) {
    makeDecorative(*this);
}

void WorkspaceBackground::setColorScheme(ColorScheme scheme) {
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    update();
}

void WorkspaceBackground::setReduceTransparency(bool reduce) {
    if (reduceTransparency_ == reduce) return;
    reduceTransparency_ = reduce;
    update();
}

void WorkspaceBackground::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // No colour group is named, so the highlight follows the widget's current state, unlike the
    // action button, which asks for the active group.
    paintWorkspaceBackground(painter, QRectF(rect()), scheme_, reduceTransparency_,
                             palette().color(QPalette::Highlight), layoutDirection());
}

}  // namespace rizi::ui_kit
