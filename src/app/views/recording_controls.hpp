#pragma once

// The recording capsule: pause or resume, stop, and the way back to the recorded session. It
// floats over the library at the clear band the recorded session's page keeps (or near the
// bottom edge), and the background panel shows it with a drag grip and a dismiss button.
// Everything runs on the main thread.

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "audio/audio_capturing.hpp"
#include "base/executor.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

class QAbstractButton;
class QHBoxLayout;

namespace rizi::app {

class Workspace;

// What the controls read and call of the workspace and its recording service.
class RecordingControlsSource {
public:
    virtual ~RecordingControlsSource() = default;
    // The recorded session; none while nothing records.
    [[nodiscard]] virtual std::optional<Uuid> recordedSessionID() const = 0;
    [[nodiscard]] virtual bool isRecordingPaused() const = 0;
    [[nodiscard]] virtual bool isFinishingRecording() const = 0;
    [[nodiscard]] virtual bool isShowingRecordingRoute() const = 0;
    [[nodiscard]] virtual bool isNotebookOpen() const = 0;
    // What the meter shows, read on its own tick: no `changed` fires for it.
    [[nodiscard]] virtual audio::InputLevels inputLevels() const = 0;
    virtual void setRecordingPaused(bool paused) = 0;
    virtual void openRecordingRoute() = 0;
    // Starts the stop and returns at once; `isFinishingRecording` covers its run.
    virtual void stopRecording() = 0;
    // Fires after any of the values above changed.
    [[nodiscard]] virtual Signal<>& changed() = 0;
};

// The source over the workspace: the recording road, its navigation and the audio service.
class WorkspaceRecordingControls final : public RecordingControlsSource {
public:
    WorkspaceRecordingControls(Workspace& workspace, audio::AudioCapturing& audio, Executor& main);
    ~WorkspaceRecordingControls() override;

    [[nodiscard]] std::optional<Uuid> recordedSessionID() const override;
    [[nodiscard]] bool isRecordingPaused() const override;
    [[nodiscard]] bool isFinishingRecording() const override;
    [[nodiscard]] bool isShowingRecordingRoute() const override;
    [[nodiscard]] bool isNotebookOpen() const override;
    [[nodiscard]] audio::InputLevels inputLevels() const override;
    void setRecordingPaused(bool paused) override;
    void openRecordingRoute() override;
    void stopRecording() override;
    [[nodiscard]] Signal<>& changed() override { return changed_; }

private:
    Workspace& workspace_;
    audio::AudioCapturing& audio_;
    Executor& main_;
    Signal<> changed_;
    std::vector<Connection> connections_;
    TaskHandle<bool> stop_;
};

inline constexpr const char* kPauseRecordingText = "Pause recording";
inline constexpr const char* kResumeRecordingText = "Resume recording";
inline constexpr const char* kStopRecordingText = "Stop recording";
inline constexpr const char* kReturnToSessionText = "Return to Session";
inline constexpr const char* kDragRecordingControlsText = "Drag recording controls";
inline constexpr const char* kDismissRecordingControlsText = "Dismiss floating recording controls";
inline constexpr const char* kDismissRecordingControlsHelp = "Hide for this session; recording continues";
inline constexpr const char* kInputLevelText = "Input level";

// The capsule's level meter: a bar for the microphone and one for the computer's audio, each
// filled to its level. While it runs (a recording, not paused, on screen) it reads the levels on
// a tick of the animation clock as often as the meter measures, and repaints only on a change.
class RecordingLevelMeter final : public QWidget {
public:
    static constexpr Duration kReadingInterval{83'333'333};  // 1/12 s: 4096 frames at 48 kHz

    RecordingLevelMeter(RecordingControlsSource& source, ui_kit::AnimationClock* clock, QWidget* parent = nullptr);
    ~RecordingLevelMeter() override;

    void setScheme(ui_kit::ColorScheme scheme);
    // Whether the levels are worth reading: off, both bars are empty and nothing ticks.
    void setLive(bool live);
    // Reads the levels now (the tick does this on its own).
    void readLevels();
    [[nodiscard]] audio::InputLevels shownLevels() const { return shown_; }
    [[nodiscard]] bool isTicking() const;
    [[nodiscard]] QSize sizeHint() const override { return {26, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    RecordingControlsSource& source_;
    std::unique_ptr<ui_kit::FrameTimeline> ticks_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool live_ = false;
    audio::InputLevels shown_;
};

// The grip that moves the window it sits in (the background panel): six dots, the open hand.
class RecordingPanelDragHandle final : public QWidget {
public:
    explicit RecordingPanelDragHandle(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {30, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The capsule. `returnToSession`, when set, is what "Return to Session" and Stop run first in
// place of opening the recorded session's page; `dismissFloatingPanel`, when set, adds the grip
// and the dismiss button, which runs it.
class RecordingControls final : public QWidget {
public:
    struct Options {
        bool showsReturn = false;
        std::function<void()> returnToSession;
        std::function<void()> dismissFloatingPanel;
        // The meter's tick; without it the meter reads the levels only when the capsule refreshes.
        ui_kit::AnimationClock* levelClock = nullptr;
    };

    RecordingControls(RecordingControlsSource& source, Options options, QWidget* parent = nullptr);
    ~RecordingControls() override;

    void setShowsReturn(bool shows);
    [[nodiscard]] bool showsReturn() const { return options_.showsReturn; }
    void setColorScheme(ui_kit::ColorScheme scheme);

    [[nodiscard]] QAbstractButton& pauseButton() const { return *pause_; }
    [[nodiscard]] QAbstractButton& stopButton() const { return *stop_; }
    [[nodiscard]] QAbstractButton& returnButton() const { return *return_; }
    // None in the in-window variant.
    [[nodiscard]] QAbstractButton* dismissButton() const { return dismiss_; }
    [[nodiscard]] RecordingPanelDragHandle* dragHandle() const { return grip_; }
    [[nodiscard]] RecordingLevelMeter& levelMeter() const { return *meter_; }

    // Reads the source again (the source's changes do this on their own).
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void runReturn();

    RecordingControlsSource& source_;
    Options options_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    Connection connection_;
    QWidget* row_;  // the capsule; the dismiss button lies over its top-trailing corner
    RecordingLevelMeter* meter_;
    QAbstractButton* pause_;
    QAbstractButton* stop_;
    QWidget* divider_;
    QAbstractButton* return_;
    RecordingPanelDragHandle* grip_ = nullptr;
    QAbstractButton* dismiss_ = nullptr;
};

// Where the capsule's centre goes in an area of `size`: on the anchor's centre on the recorded
// session's own page, at the anchor's height in the middle elsewhere, and without an anchor
// `bottomClearance` above the bottom edge in the middle.
[[nodiscard]] QPointF floatingControlsCentre(QSizeF size, const std::optional<QRectF>& anchor, bool showing,
                                             double bottomClearance);

// The capsule laid over a host widget (the library's whole content) while a recording runs.
// `anchor` tells where the recorded session's page keeps its clear band, in the host's
// coordinates; the host calls `anchorChanged` when that may have changed.
class FloatingRecordingControls final : public QWidget {
public:
    using AnchorProvider = std::function<std::optional<QRectF>()>;
    static constexpr double kInitialBottomClearance = 72.0;

    FloatingRecordingControls(RecordingControlsSource& source, ui_kit::AnimationClock& clock, AnchorProvider anchor,
                              QWidget& host);
    ~FloatingRecordingControls() override;

    void anchorChanged();
    void setColorScheme(ui_kit::ColorScheme scheme) { controls_->setColorScheme(scheme); }
    [[nodiscard]] RecordingControls& controls() const { return *controls_; }
    [[nodiscard]] double bottomClearance() const { return bottomClearance_; }
    // The centre the capsule is moving to, in the host's coordinates.
    [[nodiscard]] QPointF targetCentre() const { return {x_.target(), y_.target()}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void place();

    RecordingControlsSource& source_;
    AnchorProvider anchor_;
    QWidget& host_;
    RecordingControls* controls_;
    Connection connection_;
    double bottomClearance_ = kInitialBottomClearance;
    std::optional<QRectF> lastAnchor_;
    bool shown_ = false;
    ui_kit::AnimatedValue x_;
    ui_kit::AnimatedValue y_;
};

}  // namespace rizi::app
