#include "audio/source_timeline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/contracts.hpp"

namespace rizi::audio {

SourceTimeline::SourceTimeline(std::uint32_t rate) : rate_(rate) {
    RIZI_EXPECTS(rate > 0);
}

std::span<const double> SourceTimeline::place(const SourceFragment& fragment) {
    decided_.clear();
    const auto frames = static_cast<std::int64_t>(fragment.frames);
    const double length = seconds(frames);
    const bool believed =
        std::isfinite(fragment.latency) && fragment.latency >= length && fragment.latency <= kMostLatency;
    const double observed = fragment.arrival - (believed ? fragment.latency : length);

    if (anchor_) {
        const double stray = observed - predicted(frames_);
        const bool inLine = std::abs(stray) <= kDriftBound;
        // A step that the fragment's own length could explain may be a reader falling behind,
        // at any fragment size: only a longer one is taken for a silence of the source.
        const double step = stray - lastStray_;
        const bool silence = step > std::max(2 * kDriftBound, kSlowReaderShare * length);
        longestSilence_ = inLine ? 0.0 : std::max(longestSilence_, silence ? step : 0.0);
        lastStray_ = stray;
        const bool afterLine = lastInLine_;
        lastInLine_ = inLine;
        if (!held_.empty() && (inLine || (stray < 0) != runEarly_)) release(std::nullopt);
        if (inLine) {
            decided_.push_back(predicted(frames_));
            frames_ += frames;
            return decided_;
        }
        if (held_.empty()) {
            runFirst_ = frames_;
            runEarly_ = stray < 0;
            runAfterLine_ = afterLine;
        }
    }
    hold(observed, fragment.arrival);
    frames_ += frames;
    judge(fragment.arrival, false);
    return decided_;
}

void SourceTimeline::skip(std::size_t frames) {
    frames_ += static_cast<std::int64_t>(frames);
}

std::span<const double> SourceTimeline::flush() {
    decided_.clear();
    if (!held_.empty()) judge(held_.back().arrival, true);
    return decided_;
}

void SourceTimeline::hold(double observed, double arrival) {
    const std::int64_t offset = frames_ - runFirst_;
    const double start = observed - seconds(offset);
    if (held_.empty() || start < stillPrompt_ - kDriftBound) {
        stillPrompt_ = start;
        stillArrival_ = arrival;
        stillFrames_ = offset;
    }
    prompt_ = held_.empty() ? start : std::min(prompt_, start);
    held_.push_back(Held{offset, arrival, start});
}

// The run's promptest start has not moved by more than the bound for a while, in arrivals and
// in sound, and the newest fragments still reach down to it.
bool SourceTimeline::steady(double arrival) const {
    if (arrival - stillArrival_ < kSteadySpan || seconds(frames_ - runFirst_ - stillFrames_) < kSteadySpan) {
        return false;
    }
    double recent = std::numeric_limits<double>::infinity();
    for (auto held = held_.rbegin(); held != held_.rend() && held->arrival >= arrival - kSteadySpan; ++held) {
        recent = std::min(recent, held->start);
    }
    return recent <= prompt_ + kDriftBound;
}

void SourceTimeline::judge(double arrival, bool final) {
    const double heldSound = seconds(frames_ - runFirst_);
    if (!anchor_) {
        if (!final && !(heldSound >= kStartSound && steady(arrival)) && heldSound < kMostStartSound) return;
        anchor_ = prompt_ - seconds(runFirst_);
        anchorFrames_ = runFirst_;
        lastStray_ = held_.back().start - prompt_;
        lastInLine_ = true;
        longestSilence_ = 0;
        release(prompt_);
        return;
    }
    const double onFrames = predicted(runFirst_);
    if (runEarly_) {
        if (!final && heldSound < kEarlySound) return;
    } else if (final || !steady(arrival)) {
        if (!final && heldSound < kMostHeldSound) return;
        release(std::nullopt);  // a delay: the frames were right
        return;
    }
    double shift = prompt_ - onFrames;
    if (!runEarly_) {
        // A silence of the source explains a jump. Beyond it the frames move only as a clock
        // drifts: straight out of line, and no further than it may have drifted since the last
        // move. Lateness that built up bit by bit stays lateness.
        const double jump = longestSilence_ > 0 ? std::min(longestSilence_, shift) : 0.0;
        const double drift = jump > 0        ? kDriftBound
                             : runAfterLine_ ? kMostDrift * seconds(runFirst_ - anchorFrames_)
                                             : 0.0;
        shift = jump + std::min(shift - jump, drift);
    }
    if (std::abs(shift) > kDriftBound) {
        *anchor_ += shift;
        anchorFrames_ = runFirst_;
        lastStray_ -= shift;
        longestSilence_ = 0;
    }
    release(predicted(runFirst_));
}

void SourceTimeline::release(std::optional<double> runStart) {
    const double start = runStart ? *runStart : predicted(runFirst_);
    for (const Held& held : held_) decided_.push_back(start + seconds(held.offset));
    held_.clear();
}

}  // namespace rizi::audio
