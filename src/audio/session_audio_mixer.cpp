/*
 * Places runs of samples on one timeline by their start times and adds up what overlaps. pending_
 * holds the open window and cursor_ the position of its first sample, so the two must move
 * together: what add lets leave the front, it also adds to cursor_. Sums stay unlimited inside the
 * window and are clamped only as they leave it.
 */
#include "audio/session_audio_mixer.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace rizi::audio {
namespace {

// A value that is not a number is silence: a broken sample must not become a full-scale click.
float clampedSample(float value) {
    if (std::isnan(value)) return 0.0F;
    return std::clamp(value, -1.0F, 1.0F);
}

}  // namespace

std::int64_t timelinePosition(double seconds) {
    return std::llround(seconds * kSessionSampleRate);
}

void SessionAudioMixer::emitFront(std::size_t count, std::vector<float>& out) {
    out.reserve(out.size() + count);
    std::transform(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count), std::back_inserter(out),
                   clampedSample);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
}

std::vector<float> SessionAudioMixer::add(std::span<const float> samples, double startTime) {
    if (!std::isfinite(startTime) || samples.empty()) return {};
    const std::int64_t position = timelinePosition(startTime);
    if (!cursor_) {
        cursor_ = position;
    } else if (!hasEmitted_ && position < *cursor_ && *cursor_ - position <= kLatency) {
        // A source that came a little later but starts earlier takes its place, while nothing
        // has left the window yet.
        pending_.insert(pending_.begin(), static_cast<std::size_t>(*cursor_ - position), 0.0F);
        cursor_ = position;
    }

    std::vector<float> out;
    // A gap of exactly 16000 samples does not pass this test and is filled with zeros by the
    // resize below; one of 16001 is cut to 4000. drain clears cursor_, so it has to be set again
    // here.
    if (*cursor_ + static_cast<std::int64_t>(pending_.size()) + kLongestGap < position) {
        out = drain();
        out.insert(out.end(), static_cast<std::size_t>(kGapSilence), 0.0F);
        cursor_ = position;
    }

    const std::int64_t offset = position - *cursor_;
    const std::int64_t end = offset + static_cast<std::int64_t>(samples.size());
    if (end < 1) return out;
    if (static_cast<std::int64_t>(pending_.size()) < end) pending_.resize(static_cast<std::size_t>(end), 0.0F);
    // With offset -100 the first 100 samples are too late: the loop starts at index 100, which
    // lands on pending_[0].
    for (auto index = static_cast<std::size_t>(std::max<std::int64_t>(-offset, 0)); index < samples.size(); ++index) {
        pending_[static_cast<std::size_t>(offset + static_cast<std::int64_t>(index))] += samples[index];
    }

    // With 6000 samples pending, 1200 leave and 4800 stay open.
    const std::int64_t excess = static_cast<std::int64_t>(pending_.size()) - kLatency;
    if (excess >= 1) {
        emitFront(static_cast<std::size_t>(excess), out);
        *cursor_ += excess;
        hasEmitted_ = true;
    }
    return out;
}

std::vector<float> SessionAudioMixer::drain() {
    std::vector<float> out;
    emitFront(pending_.size(), out);
    cursor_.reset();
    hasEmitted_ = false;
    return out;
}

}  // namespace rizi::audio
