#include "ui_kit/button_styles.hpp"

namespace rizi::ui_kit {
namespace {

Rgba mixed(Rgba from, Rgba to, double share) {
    return {from.red + (to.red - from.red) * share, from.green + (to.green - from.green) * share,
            from.blue + (to.blue - from.blue) * share, 1.0};
}

}  // namespace

Rgba focusRingColor(Rgba accent, Rgba background, FocusRingMetrics metrics) {
    accent.alpha = 1.0;
    const Rgba away = relativeLuminance(background) > 0.18 ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1};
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
