/*
 * Works out the sign-in emblem's colours, where each curved character sits, and which mascot frame
 * is due. The text layout walks along the circle by arc length and turns each distance into an
 * angle. The frame loop keeps played time apart from the clock: `setPlaying` banks or resumes it,
 * `loopTime` adds the present run, and `frameAt` folds the sum into a forward and backward pass.
 */
#include "account/login_mascot.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "ui_kit/animation.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::account {
namespace {
// Frame boundaries fall on exact multiples of 1/24 s; a hair of slack keeps rounding from showing
// the frame before.
constexpr double kBoundarySlack = 1e-9;
}  // namespace

ui_kit::Rgba loginAccentColor(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::dark ? ui_kit::Rgba{0.87, 0.63, 0.39, 1} : ui_kit::Rgba{0.15, 0.15, 0.15, 1};
}

ui_kit::Rgba loginDiscFill(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::dark ? ui_kit::systemWindowBackground(scheme)
                                               : ui_kit::WarmPalette::wallColor;
}

// `s` is the arc length from the top or bottom point to the character's left edge, negative to the
// left; its middle divided by the radius is the angle. Three advances of 10 without trailing text
// span 31.2, so `s` starts at -15.6 and the second character lands at angle 0.
LoginCurvedTextLayout layoutCurvedText(const std::vector<double>& advances, std::size_t textCount, bool hasTrailingText,
                                       bool isAbove, double canvasWidth) {
    using Layout = LoginCurvedTextLayout;
    // A count beyond the list would put `textEnd` past its end.
    textCount = std::min(textCount, advances.size());
    const auto textEnd = advances.begin() + static_cast<std::ptrdiff_t>(textCount);
    const double middleX = canvasWidth / 2;

    double s = 0;
    if (hasTrailingText) {
        const double textWidth = std::accumulate(advances.begin(), textEnd, 0.0);
        const double gaps = textCount > 0 ? (static_cast<double>(textCount) - 1) * Layout::kTracking : 0;
        // Two advances of 10 give -16 - 20.6 = -36.6, so the second character ends exactly at -16.
        s = -Layout::kTrailingGap - (textWidth + gaps);
    } else {
        const double width = std::accumulate(advances.begin(), advances.end(), 0.0);
        const double gaps = advances.empty() ? 0 : (static_cast<double>(advances.size()) - 1) * Layout::kTracking;
        s = -(width + gaps) / 2;
    }

    Layout layout;
    layout.glyphs.reserve(advances.size());
    for (std::size_t index = 0; index < advances.size(); ++index) {
        // Overwrites the tracking added after the last text character, so the gap stays exact.
        if (hasTrailingText && index == textCount) s = Layout::kTrailingGap;
        const double advance = advances[index];
        const double angle = (s + advance / 2) / Layout::kRadius;
        const double x = middleX + Layout::kRadius * std::sin(angle);
        const double rise = Layout::kRadius * std::cos(angle);
        // Screen y grows downwards, so the bottom run adds the rise. Its angle is negated to keep
        // the characters upright while still reading left to right.
        layout.glyphs.push_back(isAbove ? Layout::Glyph{{x, Layout::kCenterY - rise}, angle}
                                        : Layout::Glyph{{x, Layout::kCenterY + rise}, -angle});
        s += advance + Layout::kTracking;
    }
    if (hasTrailingText) {
        const double half = Layout::kDashHalfLength / Layout::kRadius;
        const double bottom = std::numbers::pi / 2;
        layout.dash = Layout::Arc{{middleX, Layout::kCenterY}, Layout::kRadius, bottom - half, bottom + half};
    }
    return layout;
}

int LoginFrameLoop::frameCountFor(double duration) {
    if (!std::isfinite(duration) || !(duration > 0)) return 0;
    // 0.5 s gives 12 frames and 0.51 s gives 13; the slack stops a product a hair above 12 from
    // adding a frame.
    return static_cast<int>(std::ceil(duration * kFramesPerSecond - kBoundarySlack));
}

LoginFrameLoop::LoginFrameLoop(double duration) : duration_(duration), frameCount_(frameCountFor(duration)) {}

// With 0.5 s and 12 frames the period is 1 s: time 0.7 folds back to 0.3, which is 7.2 and so
// frame 7. Zero frames must return early, as the duration may then be zero.
int LoginFrameLoop::frameAt(double loopTime) const {
    if (frameCount_ == 0) return 0;
    const double period = 2 * duration_;
    double phase = std::fmod(std::max(loopTime, 0.0), period);
    // Backwards: the same frames from the end, so the last frame shows on both sides of the turn.
    if (phase >= duration_) phase = period - phase;
    const auto index = static_cast<int>(std::floor(phase / duration_ * frameCount_ + kBoundarySlack));
    // At the turn the phase equals the duration and the index comes out as the frame count, one
    // too many.
    return std::clamp(index, 0, frameCount_ - 1);
}

void LoginFrameLoop::setPlaying(bool playing, ContinuousInstant now) {
    // A repeated call must not move the start, or the time played since then would be lost.
    if (playing == isPlaying()) return;
    if (playing) {
        playingSince_ = now;
    } else {
        // Must come before the reset, since `loopTime` needs the start to count the present run.
        playedBefore_ = loopTime(now);
        playingSince_.reset();
    }
}

double LoginFrameLoop::loopTime(ContinuousInstant now) const {
    if (!playingSince_) return playedBefore_;
    return playedBefore_ + std::max(ui_kit::secondsBetween(*playingSince_, now), 0.0);
}

}  // namespace rizi::account
