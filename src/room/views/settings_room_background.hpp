#pragma once

// The settings screen's room as painting, behind the whole screen: the workspace background, the
// botanical wallpaper, the plain floor and baseboard, the runner in perspective, the window light,
// the lamp's glow and floor pool, the oval portrait and the woven floor lamp with its shadows. It
// is drawn in room units and scaled by the room scale from its top-leading corner; the room
// begins `leadingOverflow` points left of the widget's own leading edge (the host makes the
// widget that much wider there) and shows nowhere else beyond the widget. Scenery only: it takes
// no clicks and assistive technologies skip it. The picture is made once per size, scale,
// positions and scheme.
//
// And the two panels of the settings screen in front of it: the column's viewport (light scheme
// only) and each section's card.

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "room/settings_room.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

void paintSettingsRoom(QPainter& painter, const SettingsRoom& room, ui_kit::ColorScheme scheme, bool reduceTransparency,
                       const QColor& accent);

class SettingsRoomBackground final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRoomBackground(QWidget* parent = nullptr);

    // Both in view points: where the scene's furniture begins, from the room's leading edge, and
    // how far the room reaches left of the widget's leading edge.
    void setRoomOriginX(double originX);
    void setLeadingOverflow(double overflow);
    void setRoomScale(double scale);
    void setColorScheme(ui_kit::ColorScheme scheme);
    void setReduceTransparency(bool reduce);
    [[nodiscard]] SettingsRoom room() const;
    // The room as painted under `area` (in this widget's points), for glass laid over it; what
    // lies beyond the room is clear.
    [[nodiscard]] QImage pictureUnder(const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();
    const QImage& picture();

    double originX_ = 0;
    double overflow_ = 0;
    double scale_ = 1;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool reduceTransparency_ = false;
    QImage picture_;
    bool pictureIsCurrent_ = false;
};

// The column's large panel (radius 20): nothing in the dark scheme; in the light one frosted glass
// over `behind` (the room behind it, as for the cards), or the warm surface colour with reduced
// transparency.
void paintSettingsViewportSurface(QPainter& painter, const QRectF& bounds, ui_kit::ColorScheme scheme,
                                  bool reduceTransparency, const QImage* behind = nullptr);
// A section's card (radius 12): in the light scheme black at 0.035 (its text is black); in the dark
// one glass tinted with the dark panel colour at 0.55, or that colour solid with reduced
// transparency.
void paintSettingsGlassSurface(QPainter& painter, const QRectF& bounds, ui_kit::ColorScheme scheme,
                               bool reduceTransparency, const QImage* behind = nullptr);
inline constexpr ui_kit::Rgba kSettingsDarkPanel{0.16, 0.17, 0.17, 1};

}  // namespace rizi::room
