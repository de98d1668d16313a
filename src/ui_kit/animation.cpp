/*
 * Motion here is computed from elapsed time instead of being stepped: curves and springs give a
 * value and velocity for an instant, and an animated value evaluates its moves whenever it is
 * read. Frames therefore only prompt repaints and drop finished moves. A frame request is one-shot
 * and waits in a queue ordered by deadline, behind a single timer armed for the earliest; whoever
 * keeps moving asks again from inside its frame. Request handles refer weakly to that queue and
 * may outlive the clock, whereas values and timelines hold a plain reference and must not be used
 * after it.
 */
#include "ui_kit/animation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "base/contracts.hpp"

namespace rizi::ui_kit {

double secondsBetween(ContinuousInstant from, ContinuousInstant to) {
    return std::chrono::duration<double>(to - from).count();
}

// ---- Timing curves

CubicBezier::CubicBezier(double x1, double y1, double x2, double y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {
    // Only x is restricted, because the bisection in parameterFor needs x to grow with t. The y
    // values are free, so a curve may overshoot its end points.
    RIZI_EXPECTS(x1 >= 0.0 && x1 <= 1.0 && x2 >= 0.0 && x2 <= 1.0);
}

namespace {

// One coordinate of the curve with end points 0 and 1 and control values c1, c2.
double bezierAt(double c1, double c2, double t) {
    const double u = 1.0 - t;
    // The term for the start point drops out because that point is 0. With c1 = 0, c2 = 1 and t =
    // 0.5 this gives 0 + 0.375 + 0.125 = 0.5.
    return 3.0 * u * u * t * c1 + 3.0 * u * t * t * c2 + t * t * t;
}

double bezierDerivative(double c1, double c2, double t) {
    const double u = 1.0 - t;
    return 3.0 * u * u * c1 + 6.0 * u * t * (c2 - c1) + 3.0 * t * t * (1.0 - c2);
}

}  // namespace

double CubicBezier::parameterFor(double x) const {
    // Newton's method converges in a few steps on ordinary curves; where the slope flattens it
    // can wander, and bisection (x grows with t) settles it.
    constexpr double kTolerance = 1e-9;
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezierAt(x1_, x2_, t) - x;
        if (std::abs(error) < kTolerance) return t;
        const double derivative = bezierDerivative(x1_, x2_, t);
        if (std::abs(derivative) < 1e-6) break;
        t -= error / derivative;
        // A step outside the range ends Newton's method; bisection then starts afresh from x, not
        // from the stray t.
        if (t < 0.0 || t > 1.0) break;
    }
    // The solution stays between low and high. For x = 0.5 on easeIn, t = 0.5 gives 0.6575, so
    // high would drop to 0.5 and the next try is 0.25. The fixed count ends the loop even if
    // rounding keeps the error above the tolerance.
    double low = 0.0;
    double high = 1.0;
    t = x;
    for (int i = 0; i < 64; ++i) {
        const double current = bezierAt(x1_, x2_, t);
        if (std::abs(current - x) < kTolerance) break;
        (current < x ? low : high) = t;
        t = (low + high) / 2.0;
    }
    return t;
}

double CubicBezier::value(double progress) const {
    const double x = std::clamp(progress, 0.0, 1.0);
    // The ends are returned exactly, free of the solver's small error.
    if (x == 0.0 || x == 1.0) return x;
    return bezierAt(y1_, y2_, parameterFor(x));
}

double CubicBezier::slope(double progress) const {
    const double x = std::clamp(progress, 0.0, 1.0);
    const double t = parameterFor(x);
    const double dx = bezierDerivative(x1_, x2_, t);
    // The chain rule: dy/dx is dy/dt over dx/dt. On easeOut x1 is 0, so dx is 0 at the start and
    // the difference below takes over.
    if (std::abs(dx) > 1e-6) return bezierDerivative(y1_, y2_, t) / dx;
    // A vertical tangent in t (a control point on the end point): the slope as a difference.
    constexpr double kStep = 1e-4;
    // At an end the interval is cut to one side, which keeps both samples on the curve and b - a
    // above zero.
    const double a = std::max(0.0, x - kStep);
    const double b = std::min(1.0, x + kStep);
    return (value(b) - value(a)) / (b - a);
}

// ---- Springs

Spring::State Spring::at(double from, double target, double velocity, double elapsed) const {
    // Without a period there is no frequency to divide out, so the spring counts as already at
    // rest on the target.
    if (response <= 0.0) return {target, 0.0};
    const double t = std::max(0.0, elapsed);
    const double omega = 2.0 * std::numbers::pi / response;  // stiffness omega^2, mass 1
    const double zeta = std::max(0.0, dampingFraction);
    const double d0 = from - target;  // displacement from the target
    double d = 0.0;
    double dv = 0.0;
    // Near critical damping the square roots in the other two branches approach zero and would be
    // divided by, so a narrow band around 1 has its own formula.
    if (std::abs(zeta - 1.0) < 1e-9) {
        const double b = velocity + omega * d0;
        const double decay = std::exp(-omega * t);
        d = decay * (d0 + b * t);
        dv = decay * (b - omega * (d0 + b * t));
    } else if (zeta < 1.0) {
        const double damped = omega * std::sqrt(1.0 - zeta * zeta);
        // b is chosen so that dv equals the given velocity at t = 0. For a damping fraction of
        // 0.6, damped is 0.8 omega.
        const double b = (velocity + zeta * omega * d0) / damped;
        const double decay = std::exp(-zeta * omega * t);
        const double c = std::cos(damped * t);
        const double s = std::sin(damped * t);
        d = decay * (d0 * c + b * s);
        dv = decay * (-zeta * omega * (d0 * c + b * s) + damped * (b * c - d0 * s));
    } else {
        // Two decaying exponentials without oscillation: at a damping fraction of 1.25 the rates
        // are -0.5 omega and -2 omega. a and b add up to d0, and a * r1 + b * r2 equals the
        // starting velocity.
        const double spread = omega * std::sqrt(zeta * zeta - 1.0);
        const double r1 = -zeta * omega + spread;
        const double r2 = -zeta * omega - spread;
        const double a = (velocity - r2 * d0) / (r1 - r2);
        const double b = d0 - a;
        d = a * std::exp(r1 * t) + b * std::exp(r2 * t);
        dv = a * r1 * std::exp(r1 * t) + b * r2 * std::exp(r2 * t);
    }
    return {target + d, dv};
}

// ---- Animations

Animation Animation::none() {
    return Animation(Instant{});
}

Animation Animation::timing(CubicBezier curve, double duration) {
    // Written as a negation so that NaN also becomes an instant change; sample can then divide by
    // the duration.
    if (!(duration > 0.0)) return none();
    return Animation(Timed{curve, duration});
}

Animation Animation::spring(double response, double dampingFraction, double blendDuration) {
    if (!(response > 0.0)) return none();
    return Animation(Spring{response, dampingFraction, std::max(0.0, blendDuration)});
}

bool Animation::isInstant() const {
    return std::holds_alternative<Instant>(kind_);
}

double Animation::blendDuration() const {
    // Only springs blend. A timed move reports 0 and so replaces the moves before it.
    if (const auto* spring = std::get_if<Spring>(&kind_)) return spring->blendDuration;
    return 0.0;
}

Animation::Sample Animation::sample(double from, double target, double velocity, double elapsed) const {
    const double t = std::max(0.0, elapsed);
    if (const auto* timed = std::get_if<Timed>(&kind_)) {
        const double progress = t / timed->duration;
        if (progress >= 1.0) return {target, 0.0, true};
        const double distance = target - from;
        // The slope is per unit of progress, and dividing by the duration makes it per second.
        // Going from 0 to 100 linearly in 0.5 s, the reading at 0.25 s is value 50, velocity 200.
        return {from + distance * timed->curve.value(progress),
                distance * timed->curve.slope(progress) / timed->duration, false};
    }
    if (const auto* spring = std::get_if<Spring>(&kind_)) {
        const auto state = spring->at(from, target, velocity, t);
        // A damped spring's energy only falls, so once position and velocity (in the same units)
        // are both within a thousandth of the move's size it has come to rest.
        const double omega = 2.0 * std::numbers::pi / spring->response;
        // A move from 0 to 100 settles within 0.1. The velocity term gives a size to a spring that
        // starts on its target with a push; with neither distance nor velocity, both sides are 0
        // and it settles at once.
        const double scale = std::max(std::abs(target - from), std::abs(velocity) / omega);
        const double energy = std::hypot(state.value - target, state.velocity / omega);
        if (energy <= 1e-3 * scale) return {target, 0.0, true};
        return {state.value, state.velocity, false};
    }
    return {target, 0.0, true};
}

// ---- Reduce motion

namespace {
bool reduceMotionSetting = false;
}

bool reduceMotion() {
    return reduceMotionSetting;
}

void setReduceMotion(bool on) {
    if (reduceMotionSetting == on) return;
    // Stored before the signal goes out, so a listener that calls reduceMotion() sees the new
    // value.
    reduceMotionSetting = on;
    reduceMotionChanged().emit(on);
}

Signal<bool>& reduceMotionChanged() {
    static Signal<bool> signal;
    return signal;
}

// ---- The animation clock

struct AnimationClock::FrameRequest::State {
    Clock* clock;
    Executor* executor;
    ContinuousInstant epoch;
    // Starts at 1 because id 0 marks an empty FrameRequest and must match nothing.
    std::uint64_t nextId = 1;
    // The id breaks ties, so requests due at the same grid point run in the order they were made.
    std::map<std::pair<ContinuousInstant, std::uint64_t>, std::function<void()>> byDeadline;
    // Finds the queue key from an id for cancelling. Both maps must hold the same requests.
    std::map<std::uint64_t, ContinuousInstant> deadlines;
    Timer timer;
    std::optional<ContinuousInstant> armedFor;
    bool running = false;
    std::weak_ptr<State> self;

    // The first grid point at or after `notBefore` and after now.
    ContinuousInstant gridPoint(ContinuousInstant notBefore, ContinuousInstant now) const {
        // The extra tick makes the result strictly later than now, so a request made inside a
        // frame cannot fall due in that same frame.
        const auto wanted = std::max(notBefore, now + Duration(1));
        const auto sinceEpoch = (wanted - epoch).count();
        const auto interval = kFrameInterval.count();
        // Division rounded up: 20,000,000 ticks after the epoch gives index 2, which is 33,333,334
        // ticks.
        const auto index = sinceEpoch <= 0 ? 0 : (sinceEpoch + interval - 1) / interval;
        return epoch + Duration(index * interval);
    }

    void rearm() {
        // Callbacks may request or cancel frames while runDue loops; the timer is set once, after
        // the loop.
        if (running) return;
        if (byDeadline.empty()) {
            timer.cancel();
            armedFor.reset();
            return;
        }
        const auto earliest = byDeadline.begin()->first.first;
        if (armedFor == earliest) return;
        armedFor = earliest;
        const auto delay = std::max(Duration::zero(), earliest - clock->continuousNow());
        // The callback holds the state weakly, so a waiting timer does not keep it alive after the
        // clock is gone.
        timer = Timer::oneShot(*clock, delay, *executor, [weak = self] {
            if (auto state = weak.lock()) state->runDue();
        });
    }

    void runDue() {
        // A callback may destroy the AnimationClock that owns this state; this copy keeps the maps
        // valid until the loop is over.
        auto keepAlive = self.lock();
        armedFor.reset();
        timer = Timer{};
        running = true;
        const auto now = clock->continuousNow();
        while (!byDeadline.empty() && byDeadline.begin()->first.first <= now) {
            // The request leaves both maps before it runs, so its callback sees it as no longer
            // pending and can ask again, and changes to the queue cannot invalidate the entry
            // being run.
            auto node = byDeadline.extract(byDeadline.begin());
            deadlines.erase(node.key().second);
            node.mapped()();
        }
        running = false;
        rearm();
    }

    void cancel(std::uint64_t id) {
        const auto found = deadlines.find(id);
        // Requests that have run or were withdrawn are no longer listed, which makes cancelling
        // them harmless.
        if (found == deadlines.end()) return;
        byDeadline.erase({found->second, id});
        deadlines.erase(found);
        rearm();
    }
};

AnimationClock::AnimationClock(Clock& clock, Executor& mainExecutor)
    : clock_(clock), executor_(mainExecutor), state_(std::make_shared<FrameRequest::State>()) {
    state_->clock = &clock;
    state_->executor = &mainExecutor;
    state_->epoch = clock.continuousNow();
    // Can only be set once the shared pointer exists; rearm and runDue both depend on it.
    state_->self = state_;
}

AnimationClock::~AnimationClock() {
    state_->timer.cancel();
}

AnimationClock::FrameRequest AnimationClock::requestFrame(ContinuousInstant notBefore, std::function<void()> frame) {
    RIZI_EXPECTS(frame != nullptr);
    const auto id = state_->nextId++;
    const auto deadline = state_->gridPoint(notBefore, now());
    state_->byDeadline.emplace(std::pair{deadline, id}, std::move(frame));
    state_->deadlines.emplace(id, deadline);
    state_->rearm();
    return FrameRequest(state_, id);
}

bool AnimationClock::isTicking() const {
    return !state_->byDeadline.empty();
}

AnimationClock::FrameRequest::FrameRequest(FrameRequest&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

AnimationClock::FrameRequest& AnimationClock::FrameRequest::operator=(FrameRequest&& other) noexcept {
    if (this != &other) {
        // Withdraws the request held so far before taking over the other one.
        reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void AnimationClock::FrameRequest::reset() {
    if (auto state = state_.lock()) state->cancel(id_);
    state_.reset();
    id_ = 0;
}

bool AnimationClock::FrameRequest::isPending() const {
    const auto state = state_.lock();
    // False for an empty or moved-from handle, after the frame has started, and once the clock is
    // gone.
    return state && state->deadlines.contains(id_);
}

// ---- Animated values

AnimatedValue::AnimatedValue(AnimationClock& clock, double value, std::function<void()> onFrame)
    : clock_(clock), onFrame_(std::move(onFrame)), target_(value) {}

void AnimatedValue::set(double value) {
    moves_.clear();
    request_.reset();
    target_ = value;
}

void AnimatedValue::animate(double target, const Animation& animation) {
    if (animation.isInstant()) {
        set(target);
        return;
    }
    // Only a value at rest skips the call. While moving, the same target still starts a new move,
    // since the curve may differ.
    if (moves_.empty() && target == target_) return;
    const auto now = clock_.now();
    // Read before the list changes, so the new move takes over the blended value and velocity on
    // show.
    const auto current = read(now);
    if (animation.blendDuration() <= 0.0) moves_.clear();
    moves_.push_back({current.value, target, current.velocity, now, animation});
    target_ = target;
    // Capturing this is sound because the object can be neither copied nor moved, and request_
    // withdraws the frame when it is destroyed.
    if (!request_.isPending()) request_ = clock_.requestFrame(now, [this] { frame(); });
}

AnimatedValue::Reading AnimatedValue::read(ContinuousInstant at) const {
    if (moves_.empty()) return {target_, 0.0, true};
    Reading reading{0.0, 0.0, true};
    for (std::size_t i = 0; i < moves_.size(); ++i) {
        const auto& move = moves_[i];
        const double elapsed = secondsBetween(move.start, at);
        const auto sample = move.animation.sample(move.from, move.target, move.velocity, elapsed);
        const double blend = move.animation.blendDuration();
        // The oldest move is the base, and a move that has fully faded in replaces all that lies
        // beneath it.
        if (i == 0 || blend <= 0.0 || elapsed >= blend) {
            reading = {sample.value, sample.velocity, sample.settled};
            continue;
        }
        // Fading in over the moves before it.
        const double weight = std::max(0.0, elapsed) / blend;
        // With a blend of 0.2 s, at 0.05 s the weight is 0.25, so 10 below and 30 above read 15.
        // The last velocity term comes from the weight itself changing: 20 / 0.2 = 100 per second.
        reading = {
            reading.value + (sample.value - reading.value) * weight,
            reading.velocity + (sample.velocity - reading.velocity) * weight + (sample.value - reading.value) / blend,
            false};
    }
    return reading;
}

double AnimatedValue::value() const {
    return read(clock_.now()).value;
}

double AnimatedValue::velocity() const {
    return read(clock_.now()).velocity;
}

bool AnimatedValue::isAnimating() const {
    // A finished move stays listed until the next frame clears it, so the list alone does not
    // tell.
    return !moves_.empty() && !read(clock_.now()).settled;
}

void AnimatedValue::frame() {
    const auto now = clock_.now();
    // Moves hidden under a later one that has fully faded in no longer count.
    for (std::size_t i = moves_.size(); i-- > 1;) {
        const double blend = moves_[i].animation.blendDuration();
        if (blend <= 0.0 || secondsBetween(moves_[i].start, now) >= blend) {
            // The search runs from the newest move back, so this one becomes the base that read
            // starts from.
            moves_.erase(moves_.begin(), moves_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // Cleared before the callback, which then reads exactly target_ and finds the value at rest.
    if (read(now).settled) moves_.clear();
    if (onFrame_) onFrame_();
    // Checked after the callback, which may have called set (no moves left) or animate (a frame
    // already requested).
    if (!moves_.empty() && !request_.isPending()) {
        request_ = clock_.requestFrame(now + AnimationClock::kFrameInterval, [this] { frame(); });
    }
}

// ---- Frame timelines

FrameTimeline::FrameTimeline(AnimationClock& clock, Duration minimumInterval, std::function<void()> onFrame,
                             bool paused)
    : clock_(clock),
      minimumInterval_(std::max(minimumInterval, AnimationClock::kFrameInterval)),
      onFrame_(std::move(onFrame)),
      paused_(paused),
      date_(clock.now()) {
    if (!paused_) scheduleNext();
}

void FrameTimeline::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused_) {
        request_.reset();
    } else {
        // Counting from the present makes the first frame after a pause come a full interval
        // later.
        date_ = clock_.now();
        scheduleNext();
    }
}

void FrameTimeline::scheduleNext() {
    request_ = clock_.requestFrame(date_ + minimumInterval_, [this] {
        date_ = clock_.now();
        // Requested before the callback runs, so a callback that pauses the timeline withdraws
        // this request too.
        scheduleNext();
        if (onFrame_) onFrame_();
    });
}

}  // namespace rizi::ui_kit
