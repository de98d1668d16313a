/*
 * Picks a focus ring colour that stands out from what lies behind it, and drives the scale of a
 * pressed button. The colour search steps from the accent toward black or white and judges each
 * candidate by its least favourable backdrop colour. The button's scale is an animated value that
 * the reduce-motion setting overrides both when the press changes and when it is read.
 */
#include "ui_kit/button_styles.hpp"

#include <algorithm>
#include <limits>

namespace rizi::ui_kit {
namespace {

Rgba mixed(Rgba from, Rgba to, double share) {
    return {from.red + (to.red - from.red) * share, from.green + (to.green - from.green) * share,
            from.blue + (to.blue - from.blue) * share, 1.0};
}

}  // namespace

Rgba focusRingColor(Rgba accent, Rgba background, FocusRingMetrics metrics) {
    return focusRingColor(accent, std::span<const Rgba>(&background, 1), metrics);
}

Rgba focusRingColor(Rgba accent, std::span<const Rgba> backdrop, FocusRingMetrics metrics) {
    accent.alpha = 1.0;
    if (backdrop.empty()) return accent;
    const auto worstContrast = [&](Rgba candidate) {
        double worst = std::numeric_limits<double>::infinity();
        for (const Rgba& behind : backdrop) worst = std::min(worst, contrastRatio(candidate, behind));
        return worst;
    };
    double luminance = 0;
    for (const Rgba& behind : backdrop) luminance += relativeLuminance(behind);
    luminance /= static_cast<double>(backdrop.size());
    const Rgba black{0, 0, 0, 1};
    const Rgba white{1, 1, 1, 1};
    // The average only picks the direction to try; the contrast test still covers each colour.
    const Rgba away = luminance > 0.18 ? black : white;
    // Tenths are fine enough: each step changes the contrast by far less than the margin the
    // ring needs, and the last one is black or white itself.
    for (int step = 0; step <= 10; ++step) {
        // Step 0 keeps an accent that already passes. At step 3 toward white, a red of 0.5 becomes
        // 0.65.
        const Rgba candidate = mixed(accent, away, step / 10.0);
        if (worstContrast(candidate) >= metrics.minimumContrast) return candidate;
    }
    // A backdrop with both light and dark colours can defeat the chosen direction, so the opposite
    // end is weighed too.
    return worstContrast(black) >= worstContrast(white) ? black : white;
}

PressedScale::PressedScale(AnimationClock& clock, std::function<void()> onFrame, DocumentActionMetrics metrics)
    : metrics_(metrics), scale_(clock, 1.0, std::move(onFrame)) {}

void PressedScale::setPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    if (reduceMotion()) {
        // Also ends a shrink already under way.
        scale_.set(1.0);
        return;
    }
    scale_.animate(pressed ? metrics_.pressedScale : 1.0, Animation::easeOut(metrics_.pressSeconds));
}

double PressedScale::value() const {
    return reduceMotion() ? 1.0 : scale_.value();
}

}  // namespace rizi::ui_kit
