#pragma once

// The window on the wall of the client rooms: a pane of glass through which a sky, a tree, haze,
// rain or snow and the sun's glow are seen, under a glass sheen and a soft shade, inside a framed
// window picture. Everything follows one `WindowConditions`; a change fades over 3 seconds (at
// once with reduced motion). The falling rain or snow is the only thing that moves, and it stands
// still while the window is not on screen, the program is not the active one, motion is reduced
// or the caller does not want it to move. Decorative: no clicks, skipped by assistive
// technologies. The still layers are painted once per size, pixel ratio, conditions and scheme.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "room/views/room_artwork.hpp"
#include "room/weather_window_look.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

class QWindow;

namespace rizi::room {

// The two pictures the window draws: its frame (over the glass) and the view outside.
struct WeatherWindowArtwork {
    std::optional<RoomPicture> frame;
    std::optional<RoomPicture> tree;
};

class WeatherWindow final : public QWidget {
    Q_OBJECT
public:
    explicit WeatherWindow(ui_kit::AnimationClock& animations, QWidget* parent = nullptr);
    ~WeatherWindow() override;

    void setConditions(const WindowConditions& conditions);
    [[nodiscard]] const WindowConditions& conditions() const { return conditions_; }
    void setArtwork(WeatherWindowArtwork artwork);
    // Whether the precipitation may move at all; without it the window is not watched either.
    void setAnimates(bool animates);
    void setColorScheme(ui_kit::ColorScheme scheme);
    void setApplicationActive(bool active);

    [[nodiscard]] const WeatherWindowSetting& setting() const { return setting_; }
    [[nodiscard]] bool isPrecipitationPaused() const { return weatherWindowPaused(setting_); }
    [[nodiscard]] bool isFading() const { return fade_.isAnimating(); }
    // The moment of the continuous clock the rain or snow is drawn for: 0 while it stands still.
    [[nodiscard]] double precipitationSeconds() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct GlassLayers;
    void watchWindow();
    void reportVisibility();
    void followPause();
    void paintGlass(QPainter& painter, const QRectF& glass, const WindowConditions& conditions, double opacity);
    [[nodiscard]] const GlassLayers& glassLayers(const WindowConditions& conditions, const QSizeF& size);
    [[nodiscard]] GlassLayers paintGlassLayers(const WindowConditions& conditions, const QSizeF& size,
                                               qreal ratio) const;
    [[nodiscard]] const QImage& frameLayer(const QSizeF& size);

    ui_kit::AnimationClock& animations_;
    WindowConditions conditions_;
    std::optional<WindowConditions> previous_;  // fading out while `fade_` moves
    ui_kit::AnimatedValue fade_;
    WeatherWindowArtwork artwork_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    WeatherWindowSetting setting_;
    std::optional<ui_kit::FrameTimeline> timeline_;
    QPointer<QWindow> watched_;
    struct Cache;
    std::unique_ptr<Cache> cache_;
};

}  // namespace rizi::room
