#pragma once

// The room behind the clients screen: one long room, the clients-list room (wall, floor,
// baseboard, rug, lights and shadows, fiddle-leaf fig, wing-back chair, pendant lamp, wall clock,
// weather window) and on its right the client detail room (wall, glow, floor, bird of paradise).
// With
// no record open the list room fills the view; opening a record slides the whole room left by the
// travel, on a spring, and closing it slides it back. With reduced motion the two states
// cross-fade instead. The painted room takes no clicks; handed the room's stored choices, the lamp
// (while no record is open) and the rug take them and open their pickers, and handed the frame
// choice, so does the weather window. A click anywhere else passes to the screen.
//
// The widget's leftmost `leadingOverflow` points lie past the view's leading edge (under a
// sidebar): the host makes it that much wider on its leading side, and only the room shows there.
// The room is painted once per size, shift, travel, scale and scheme into a picture, which a
// slide then only moves.

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "room/client_navigation_room.hpp"
#include "room/client_room_choices.hpp"
#include "room/window_frame_style.hpp"
#include "room/window_weather_refresh.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

class InteractiveWeatherWindow;
class WallClock;
class PendantButton;
class RugButton;

class ClientNavigationBackground final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSlideResponse = 0.35;
    static constexpr double kSlideDamping = 1.0;
    static constexpr double kCrossFadeDuration = 0.15;

    explicit ClientNavigationBackground(ui_kit::AnimationClock& animations, QWidget* parent = nullptr);

    // Slides (or cross-fades) to the record's room or back; `animated` false jumps there, for a
    // screen that opens on a record.
    void setShowsRecord(bool showsRecord, bool animated = true);
    void setHorizontalOffset(double offset);
    void setTravel(double travel);
    void setLeadingOverflow(double overflow);
    void setColorScheme(ui_kit::ColorScheme scheme);
    // View points per room unit (1: the room at design size).
    void setRoomScale(double scale);
    [[nodiscard]] double roomScale() const { return roomScale_; }
    // The rooms' weather source, kept fresh (at once, then every 60 s) while this room is shown
    // in the active program; it outlives the room.
    void setWeather(WindowWeather* weather);
    [[nodiscard]] WindowWeather* weather() const { return weather_; }
    // The lamp's and the rug's stored choices: the room wears them, and its lamp and rug open
    // their pickers. Both outlive the room.
    void setRoomChoices(ClientRoomChoices* choices);
    // The room window's frame: the room shows the weather window wearing it, which opens the
    // frame picker.
    void setWindowFrames(WindowFrameStyleChoice* frames);
    [[nodiscard]] PendantButton* pendantButton() const { return pendant_; }
    [[nodiscard]] RugButton* rugButton() const { return rug_; }
    [[nodiscard]] InteractiveWeatherWindow* weatherWindow() const { return window_; }
    // The wall clock over the list room; hidden (and not repainting) while the detail room is in
    // view.
    [[nodiscard]] WallClock* wallClock() const { return clock_; }
    [[nodiscard]] bool isRefreshingWeather() const { return weatherRefresh_ && weatherRefresh_->isActive(); }

    [[nodiscard]] bool showsRecord() const { return showsRecord_; }
    // 0 with the list room in view, 1 with the detail room, between while the room slides.
    [[nodiscard]] double slideProgress() const { return slide_.value(); }
    // How far left the room stands moved now, in view points.
    [[nodiscard]] double roomShift() const { return travel_ * slideProgress(); }
    // The opacity of the state being shown: below 1 only while the two states cross-fade.
    [[nodiscard]] double crossFadeProgress() const { return fade_.value(); }
    [[nodiscard]] bool isMoving() const { return slide_.isAnimating() || fade_.isAnimating(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the lamp, rug and window buttons over the pieces as the room stands now.
    void placeProps();
    [[nodiscard]] QRectF toView(const Rect& roomRect) const;
    [[nodiscard]] ClientNavigationInputs inputs() const;
    void changed();
    void followWeatherRefresh();
    void paintRoom(QPainter& painter, const ClientNavigationRoom& room) const;
    const QImage& room();

    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool showsRecord_ = false;
    double horizontalOffset_ = 0;
    double travel_ = 0;
    double leadingOverflow_ = 0;
    double roomScale_ = 1;
    ui_kit::AnimatedValue slide_;
    ui_kit::AnimatedValue fade_;
    double fadingFrom_ = 0;  // the slide progress of the state fading out
    QImage room_;
    bool roomIsCurrent_ = false;
    ui_kit::AnimationClock& animations_;
    WindowWeather* weather_ = nullptr;
    std::unique_ptr<WindowWeatherRefresh> weatherRefresh_;
    ClientRoomChoices* choices_ = nullptr;
    Connection choicesChanged_;
    Connection weatherChanged_;
    WindowFrameStyleChoice* frames_ = nullptr;
    PendantButton* pendant_ = nullptr;
    RugButton* rug_ = nullptr;
    InteractiveWeatherWindow* window_ = nullptr;
    WallClock* clock_;
    QPointer<QWidget> watchedWindow_;  // whose minimising stops the weather refresh
    // As the application last announced it.
    bool applicationActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
};

}  // namespace rizi::room
