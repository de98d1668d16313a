#pragma once

// The wall clock of the clients room: the clock picture ("ClientRusticClock") with an hour, a
// minute and a second hand and a centre cap over it, showing the local time. It repaints once a
// second, on beats that fall whole seconds after the clock was made, and only while it is shown
// (not while it or its window is hidden or minimised). The face is always square, centred in
// whatever the clock is given. Assistive technologies read it as "Current time" with the time,
// seconds included, as its value.

#include <QPointer>
#include <QWidget>

#include "base/clock.hpp"
#include "base/local_calendar.hpp"
#include "room/wall_clock.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

// The local wall-clock time of `date`, in the computer's current time zone.
[[nodiscard]] ClockTime localClockTime(Date date);

// What assistive technologies read for `date`: the time alone, seconds included, in the locale's
// standard style ("3:04:05 PM" in United States English); `locale` empty for the process's own.
[[nodiscard]] QString spokenClockTime(Date date, const LocalCalendar& calendar, std::string_view locale = {});

// One face for `time`, in the largest square centred in `frame`.
void paintWallClockFace(QPainter& painter, const QRectF& frame, const ClockTime& time, ui_kit::ColorScheme scheme);

class WallClock final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kAccessibleName = "Current time";

    WallClock(Clock& clock, Executor& mainExecutor, QWidget* parent = nullptr);
    ~WallClock() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    // The moment shown: the last beat's (or the clock's making).
    [[nodiscard]] Date shownDate() const { return shown_; }
    [[nodiscard]] bool isTicking() const { return beat_.isArmed(); }
    // Faces painted so far (for measuring how often it wakes).
    [[nodiscard]] int paintCount() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followVisibility();
    void tick();

    Clock& clock_;
    Executor& executor_;
    ContinuousInstant built_;
    Date shown_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    Timer beat_;
    QPointer<QWidget> watchedWindow_;  // whose minimising stops the beat
    int paints_ = 0;
};

}  // namespace rizi::room
