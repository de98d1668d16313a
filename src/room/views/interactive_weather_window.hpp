#pragma once

// The room window the user restyles: the weather window wearing the chosen frame, the whole of it
// one button ("Choose window frame", its value the frame's name) that opens the frame picker
// under it. A click on a tile stores the frame at once and leaves the picker open; every window
// on screen changes its frame with it. When the room says only part of the window is visible,
// the picker hangs from that part; a window scrolled wholly out of sight takes no clicks and is
// skipped by assistive technologies, and any new visible part closes an open picker.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "room/views/room_picker.hpp"
#include "room/views/weather_window.hpp"
#include "room/window_frame_style.hpp"

namespace rizi::room {

// One frame of the picker: its picture on a faint plate, its name and the check mark of the
// frame worn now.
class WindowFrameTile final : public RoomChoiceTile {
    Q_OBJECT
public:
    WindowFrameTile(RoomWindowFrameStyle style, QWidget* parent = nullptr);
    [[nodiscard]] RoomWindowFrameStyle style() const { return style_; }

private:
    RoomWindowFrameStyle style_;
};

// The popover's content: "Window frame" over two columns of tiles, on frosted glass.
class WindowFramePicker final : public RoomPicker {
    Q_OBJECT
public:
    explicit WindowFramePicker(WindowFrameStyleChoice& choice, QWidget* parent = nullptr);
    [[nodiscard]] WindowFrameTile* tile(RoomWindowFrameStyle style) const;

private:
    void followChoice();

    WindowFrameStyleChoice& choice_;
    std::vector<WindowFrameTile*> tiles_;
    Connection choiceChanged_;
};

class InteractiveWeatherWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kAccessibleName = "Choose window frame";

    InteractiveWeatherWindow(ui_kit::AnimationClock& animations, WindowFrameStyleChoice& choice,
                             QWidget* parent = nullptr);
    ~InteractiveWeatherWindow() override;

    void setConditions(const WindowConditions& conditions) { window_->setConditions(conditions); }
    void setAnimates(bool animates) { window_->setAnimates(animates); }
    void setColorScheme(ui_kit::ColorScheme scheme);
    // The part of the window that is visible, in its own coordinates; nothing for all of it.
    void setVisibleRegion(std::optional<QRectF> region);

    [[nodiscard]] WeatherWindow& weatherWindow() const { return *window_; }
    [[nodiscard]] RoomWindowFrameStyle frameStyle() const { return choice_.style(); }
    [[nodiscard]] bool takesClicks() const;
    // Whether assistive technologies see the window (not while it is wholly out of sight).
    [[nodiscard]] bool isAccessible() const { return takesClicks(); }
    [[nodiscard]] bool isPickerOpen() const { return picker_ != nullptr && picker_->isVisible(); }
    [[nodiscard]] WindowFramePicker* picker() const { return picker_; }
    // The rectangle the picker hangs from, in the window's coordinates.
    [[nodiscard]] QRectF pickerAnchor() const;
    void togglePicker();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followChoice();
    void openPicker();

    WindowFrameStyleChoice& choice_;
    WeatherWindow* window_;
    QPointer<WindowFramePicker> picker_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    std::optional<QRectF> visibleRegion_;
    Connection choiceChanged_;
};

}  // namespace rizi::room
