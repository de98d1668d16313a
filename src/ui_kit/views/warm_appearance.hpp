#pragma once

// The warm look in Qt: palette colours as QColors, the wall texture as an image, the window and
// sheet background, and the painted backdrops and card surface that workspace screens stand on.
// Colour schemes are passed in by the owner (the root view decides light or dark).

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QWidget>

#include "ui_kit/warm_palette.hpp"

class QPainter;

namespace rizi::ui_kit {

[[nodiscard]] QColor toQColor(const Rgba& color);

// Dark when the palette's window colour is darker than its text.
[[nodiscard]] ColorScheme colorSchemeOf(const QPalette& palette);

// The wall texture's bytes as a 160 by 160 image (one pixel a point), made once.
[[nodiscard]] const QImage& wallTextureImage();

// Gives a window or a dialog shown as a sheet the scheme's background colour over its whole area
// (children that paint no background of their own show it too).
void applyWarmAppearance(QWidget& windowOrSheet, ColorScheme scheme);

// `accent` made dark enough for white words on it to keep 4.5:1 (unchanged when it already is):
// the fill of prominent buttons.
[[nodiscard]] QColor accentUnderWhiteText(const QColor& accent);

// The program's palette for a scheme: window, text, fields, buttons, menus, dialogs and tool tips
// in the scheme's own colours (never the desktop theme's, so a light theme cannot leak into the
// dark scheme), with `accent` as the selection colour. Every text role keeps at least 4.5:1
// contrast to the background it is drawn on.
[[nodiscard]] QPalette schemePalette(ColorScheme scheme, const QColor& accent);
// The application's palette as the desktop gave it, before the program first changed it.
[[nodiscard]] const QPalette& desktopPalette();
// Makes `schemePalette` (with the desktop's accent) the application's palette, so the menu bar,
// the toolbar, drop-down menus and every dialog follow the scheme along with the screens.
void applyApplicationColorScheme(ColorScheme scheme);

void paintWallMaterial(QPainter& painter, const QRectF& bounds, Qt::LayoutDirection direction = Qt::LeftToRight);
// `accent` is the desktop's accent colour (the palette's highlight).
void paintWorkspaceBackground(QPainter& painter, const QRectF& bounds, ColorScheme scheme, bool reduceTransparency,
                              const QColor& accent, Qt::LayoutDirection direction = Qt::LeftToRight);
// Where a content surface stands: in front of the client room's plant (read it with
// `hasClientDetailPlant`) it is that room's glass, solid under Reduce Transparency; `behind` is
// the room as it shows behind the card, which the glass blurs.
struct ContentSurfaceRoom {
    bool hasPlant = false;
    bool reduceTransparency = false;
    const QImage* behind = nullptr;
};
// The card's rounded surface (the client detail card surface, with the scheme's fill outside the
// room) and its hairline border inside the edge.
void paintContentSurface(QPainter& painter, const QRectF& bounds, double cornerRadius, ColorScheme scheme,
                         const ContentSurfaceRoom& room = {});

// The textured wall, filling whatever space it is given. Decorative: it lets clicks through.
class WallMaterialBackground final : public QWidget {
public:
    explicit WallMaterialBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The full-bleed backdrop behind a workspace screen (its bottom layer). Decorative: it lets
// clicks through. The accent wash takes the widget palette's highlight colour.
class WorkspaceBackground final : public QWidget {
public:
    explicit WorkspaceBackground(QWidget* parent = nullptr);

    void setColorScheme(ColorScheme scheme);
    void setReduceTransparency(bool reduce);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorScheme scheme_ = ColorScheme::light;
    bool reduceTransparency_ = false;
};

}  // namespace rizi::ui_kit
