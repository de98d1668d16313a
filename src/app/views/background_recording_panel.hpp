#pragma once

// The recording capsule in a small window of its own while a session records and the main
// window is not in front (another program active, the window minimized, hidden or on another
// desktop). The panel never takes the keyboard: a frameless tool window that stays on top and
// is shown without activation. X11 window managers honour these hints; a Wayland compositor
// lets no client place its window or keep it above others, so there the panel opens where the
// compositor puts it and may fall behind the active window.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

#include "app/recording_panel_state.hpp"
#include "app/views/recording_controls.hpp"
#include "base/signal.hpp"

namespace rizi::app {

// Moves `frame` into `area` keeping its size; a frame larger than the area is pinned to its
// left and top edges.
[[nodiscard]] QRect clampFrameInto(QRect frame, QRect area);

class BackgroundRecordingPanel final : public QObject {
public:
    static constexpr int kScreenInset = 24;
    static constexpr int kRootPadding = 16;

    // `mainWindow` is the window whose being in front hides the panel; it outlives this.
    // `levelClock` ticks the capsule's level meter.
    BackgroundRecordingPanel(RecordingControlsSource& source, QWidget& mainWindow,
                             ui_kit::AnimationClock* levelClock = nullptr, QObject* parent = nullptr);
    ~BackgroundRecordingPanel() override;

    // Shows, places, hides or tears down the panel for the state as it is now.
    void update();
    // Back to the recorded session in the main window, which comes to the front.
    void returnToRecordedSession();
    // Hidden for the rest of this recording.
    void dismissForSession();
    void setColorScheme(ui_kit::ColorScheme scheme);

    // Whether the main window counts as in front; tests may answer instead (the offscreen
    // platform has no activation).
    void setInFrontProbe(std::function<bool()> probe) { inFrontProbe_ = std::move(probe); }
    [[nodiscard]] bool isMainWindowInFront() const;

    // The panel; none before the first show and after a recording ended.
    [[nodiscard]] QWidget* panel() const { return panel_; }
    [[nodiscard]] RecordingControls* controls() const { return controls_; }
    [[nodiscard]] const RecordingPanelState& state() const { return state_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makePanel();
    void place();
    void scheduleUpdate();

    RecordingControlsSource& source_;
    ui_kit::AnimationClock* levelClock_ = nullptr;
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> panel_;
    RecordingControls* controls_ = nullptr;  // owned by panel_
    RecordingPanelState state_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool positioned_ = false;
    bool updateScheduled_ = false;
    std::function<bool()> inFrontProbe_;
    Connection connection_;
};

}  // namespace rizi::app
