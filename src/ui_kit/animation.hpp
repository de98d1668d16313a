#pragma once

// Motion for the interface. One AnimationClock, reading the injected Clock, drives every
// animation of the program, so a test freezes or steps time with a FakeClock. An animated
// value keeps only where it rests, or its moves (start, target, curve); painting asks it for
// the value at the present instant. Frames are delivered only while something moves: with
// nothing animating no timer is armed and the interface costs no CPU.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "base/signal.hpp"

namespace rizi::ui_kit {

// Seconds from `from` to `to` (negative when `to` is earlier).
[[nodiscard]] double secondsBetween(ContinuousInstant from, ContinuousInstant to);

// A timing curve: the cubic Bézier from (0, 0) to (1, 1) through two control points, read as
// y over x. The control points' x lie in [0, 1], so x grows with the curve parameter and is
// solved for it numerically.
class CubicBezier final {
public:
    CubicBezier(double x1, double y1, double x2, double y2);

    [[nodiscard]] static CubicBezier linear() { return {0.0, 0.0, 1.0, 1.0}; }
    [[nodiscard]] static CubicBezier easeIn() { return {0.42, 0.0, 1.0, 1.0}; }
    [[nodiscard]] static CubicBezier easeOut() { return {0.0, 0.0, 0.58, 1.0}; }
    [[nodiscard]] static CubicBezier easeInOut() { return {0.42, 0.0, 0.58, 1.0}; }

    // The curve's y where its x is `progress` (clamped to [0, 1]).
    [[nodiscard]] double value(double progress) const;
    // dy/dx there, for the velocity of a value that follows the curve.
    [[nodiscard]] double slope(double progress) const;

private:
    [[nodiscard]] double parameterFor(double x) const;
    double x1_, y1_, x2_, y2_;
};

// A damped spring of unit mass, given as the period of its undamped oscillation (`response`,
// seconds) and its damping fraction (0 never stops, below 1 overshoots, 1 is critical, above 1
// creeps). `blendDuration` is how long a change of target fades from the previous motion into
// the new one (0: at once).
struct Spring {
    double response = 0.0;
    double dampingFraction = 0.0;
    double blendDuration = 0.0;

    struct State {
        double value;
        double velocity;
    };
    // Where a value that leaves `from` with `velocity` (units per second), pulled towards
    // `target`, is after `elapsed` seconds.
    [[nodiscard]] State at(double from, double target, double velocity, double elapsed) const;
};

// How a value moves to a new target: at once, along a timing curve over a duration, or on a
// spring.
class Animation final {
public:
    [[nodiscard]] static Animation none();
    [[nodiscard]] static Animation timing(CubicBezier curve, double duration);
    [[nodiscard]] static Animation linear(double duration) { return timing(CubicBezier::linear(), duration); }
    [[nodiscard]] static Animation easeIn(double duration) { return timing(CubicBezier::easeIn(), duration); }
    [[nodiscard]] static Animation easeOut(double duration) { return timing(CubicBezier::easeOut(), duration); }
    [[nodiscard]] static Animation easeInOut(double duration) { return timing(CubicBezier::easeInOut(), duration); }
    [[nodiscard]] static Animation spring(double response, double dampingFraction, double blendDuration = 0.0);

    struct Sample {
        double value;
        double velocity;
        bool settled;  // at the target for good (a spring: within a thousandth of the distance)
    };
    // The move from `from` to `target` after `elapsed` seconds; a spring starts with
    // `velocity`, a timing curve ignores it.
    [[nodiscard]] Sample sample(double from, double target, double velocity, double elapsed) const;
    [[nodiscard]] bool isInstant() const;
    [[nodiscard]] double blendDuration() const;

private:
    struct Instant {};
    struct Timed {
        CubicBezier curve;
        double duration;
    };
    using Kind = std::variant<Instant, Timed, Spring>;
    explicit Animation(Kind kind) : kind_(std::move(kind)) {}
    Kind kind_;
};

// The person's choice to reduce motion, one value for the whole process (main thread). Views
// read it when they start a move or draw a moving decoration: with it on, a change applies at
// once or with the short fade its view names, and looping decorations stand still.
[[nodiscard]] bool reduceMotion();
void setReduceMotion(bool on);
// Emitted with the new value when it changes.
[[nodiscard]] Signal<bool>& reduceMotionChanged();

// The one clock of the interface's motion. Frames come on a 1/60 s grid of the continuous
// clock; every request due at a grid point runs in that one frame, on the main executor. A
// timer on the injected clock is armed only while a request waits.
class AnimationClock final {
public:
    static constexpr Duration kFrameInterval{16'666'667};  // 1/60 s

    AnimationClock(Clock& clock, Executor& mainExecutor);
    ~AnimationClock();
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    [[nodiscard]] ContinuousInstant now() const { return clock_.continuousNow(); }
    [[nodiscard]] Clock& clock() const { return clock_; }
    [[nodiscard]] Executor& executor() const { return executor_; }

    // A waiting frame; dropping it withdraws the request.
    class FrameRequest final {
    public:
        FrameRequest() = default;
        ~FrameRequest() { reset(); }
        FrameRequest(FrameRequest&& other) noexcept;
        FrameRequest& operator=(FrameRequest&& other) noexcept;
        FrameRequest(const FrameRequest&) = delete;
        FrameRequest& operator=(const FrameRequest&) = delete;
        void reset();
        [[nodiscard]] bool isPending() const;

    private:
        friend class AnimationClock;
        struct State;
        FrameRequest(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
        std::weak_ptr<State> state_;
        std::uint64_t id_ = 0;
    };

    // Runs `frame` once, in the first frame at or after `notBefore` that is later than now.
    [[nodiscard]] FrameRequest requestFrame(ContinuousInstant notBefore, std::function<void()> frame);
    // Whether a frame is waiting (and so a timer is armed).
    [[nodiscard]] bool isTicking() const;

private:
    Clock& clock_;
    Executor& executor_;
    std::shared_ptr<FrameRequest::State> state_;
};

// A number shown on screen that can move. It rests at a value or follows its moves; with a
// spring's blend duration, a new move fades in over the one before. `onFrame` runs on every
// frame while the value moves and once when it comes to rest, so the view repaints; the
// setters themselves never call it (the caller repaints for its own change).
class AnimatedValue final {
public:
    AnimatedValue(AnimationClock& clock, double value, std::function<void()> onFrame = {});
    AnimatedValue(const AnimatedValue&) = delete;
    AnimatedValue& operator=(const AnimatedValue&) = delete;

    // Applies `value` at once, ending any move.
    void set(double value);
    // Moves from the value shown now (keeping its velocity for a spring) to `target`;
    // Animation::none() is set().
    void animate(double target, const Animation& animation);

    [[nodiscard]] double value() const;
    [[nodiscard]] double velocity() const;
    [[nodiscard]] double target() const { return target_; }
    [[nodiscard]] bool isAnimating() const;

private:
    struct Move {
        double from;
        double target;
        double velocity;
        ContinuousInstant start;
        Animation animation;
    };
    struct Reading {
        double value;
        double velocity;
        bool settled;
    };
    [[nodiscard]] Reading read(ContinuousInstant at) const;
    void frame();

    AnimationClock& clock_;
    std::function<void()> onFrame_;
    double target_;
    std::vector<Move> moves_;  // oldest first; empty while resting at target_
    AnimationClock::FrameRequest request_;
};

// Dates for a view that redraws continuously (a looping decoration): a new date at most every
// `minimumInterval` while running; paused, it asks for no frames and its date stays at the last
// frame. Resuming starts from the present. `onFrame` runs after each new date.
class FrameTimeline final {
public:
    FrameTimeline(AnimationClock& clock, Duration minimumInterval, std::function<void()> onFrame, bool paused = false);
    FrameTimeline(const FrameTimeline&) = delete;
    FrameTimeline& operator=(const FrameTimeline&) = delete;

    void setPaused(bool paused);
    [[nodiscard]] bool isPaused() const { return paused_; }
    [[nodiscard]] ContinuousInstant date() const { return date_; }

private:
    void scheduleNext();

    AnimationClock& clock_;
    Duration minimumInterval_;
    std::function<void()> onFrame_;
    bool paused_;
    ContinuousInstant date_;
    AnimationClock::FrameRequest request_;
};

}  // namespace rizi::ui_kit
