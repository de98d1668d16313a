#pragma once

// The rain or snow falling past the room window's glass, redrawn up to 60 times a second while
// something falls and it is not paused. A paused layer shows the picture of time 0, so pausing
// moves the particles to their starting places rather than freezing them where they were.
// Decorative: it takes no clicks and assistive technologies skip it.

#include <QSizeF>
#include <QWidget>

#include <optional>

#include "room/window_conditions.hpp"
#include "ui_kit/animation.hpp"

class QPainter;

namespace rizi::room {

// Paints the falling particles of `conditions` on glass of `size` at `seconds` of the continuous
// clock, then the still drops on the glass when it rains; nothing when nothing falls.
void paintWindowPrecipitation(QPainter& painter, const QSizeF& size, const WindowConditions& conditions,
                              double seconds);

class WindowPrecipitation final : public QWidget {
public:
    explicit WindowPrecipitation(ui_kit::AnimationClock& animations, QWidget* parent = nullptr);

    // Only what falls and how hard are read.
    void setConditions(const WindowConditions& conditions);
    void setPaused(bool paused);
    [[nodiscard]] bool isPaused() const { return paused_; }
    // Whether frames are being asked for: only while something falls and it is not paused.
    [[nodiscard]] bool isRunning() const { return timeline_.has_value(); }
    // The time the picture is drawn for: 0 while paused.
    [[nodiscard]] double shownSeconds() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followTimeline();

    ui_kit::AnimationClock& animations_;
    WindowConditions conditions_;
    bool paused_ = false;
    std::optional<ui_kit::FrameTimeline> timeline_;
};

}  // namespace rizi::room
