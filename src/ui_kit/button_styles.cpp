#include "ui_kit/button_styles.hpp"

#include <algorithm>
#include <cmath>

namespace rizi::ui_kit {
namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(Rgba color) {
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

Rgba mixed(Rgba from, Rgba to, double share) {
    return {from.red + (to.red - from.red) * share, from.green + (to.green - from.green) * share,
            from.blue + (to.blue - from.blue) * share, 1.0};
}

}  // namespace

double contrastRatio(Rgba first, Rgba second) {
    const double lighter = std::max(luminance(first), luminance(second));
    const double darker = std::min(luminance(first), luminance(second));
    return (lighter + 0.05) / (darker + 0.05);
}

Rgba focusRingColor(Rgba accent, Rgba background, FocusRingMetrics metrics) {
    accent.alpha = 1.0;
    const Rgba away = luminance(background) > 0.18 ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1};
    // Tenths are fine enough: each step changes the contrast by far less than the margin the
    // ring needs, and the last one is black or white itself.
    for (int step = 0; step <= 10; ++step) {
        const Rgba candidate = mixed(accent, away, step / 10.0);
        if (contrastRatio(candidate, background) >= metrics.minimumContrast) return candidate;
    }
    return away;
}

PressedScale::PressedScale(AnimationClock& clock, std::function<void()> onFrame, DocumentActionMetrics metrics)
    : metrics_(metrics), scale_(clock, 1.0, std::move(onFrame)) {}

void PressedScale::setPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    if (reduceMotion()) {
        scale_.set(1.0);
        return;
    }
    scale_.animate(pressed ? metrics_.pressedScale : 1.0, Animation::easeOut(metrics_.pressSeconds));
}

double PressedScale::value() const {
    return reduceMotion() ? 1.0 : scale_.value();
}

}  // namespace rizi::ui_kit
