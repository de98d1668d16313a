#include "ui_kit/button_styles.hpp"

namespace rizi::ui_kit {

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
