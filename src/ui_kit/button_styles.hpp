#pragma once

// The measures of the kit's two painted button looks, the shrink a pressed button shows, and the
// ring around the control that has the keyboard. The painting itself is in ui_kit/views/
// (document_action_style.*, sidebar_action_button.*, focus_ring.*).

#include <functional>
#include <span>

#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

namespace rizi::ui_kit {

// Buttons that act on documents (download, review, accept, copy): a 40-point rounded glass
// button in a plain and a prominent (accent) variant.
struct DocumentActionMetrics {
    double height = 40.0;
    double horizontalPadding = 16.0;  // leading and trailing, none above or below
    double cornerRadius = 12.0;       // background, border and hit area share the shape
    double fontPointSize = 13.0;      // medium weight
    double borderWidth = 1.0;         // drawn inside the edge
    double plainBorderOpacity = 0.08;
    double plainFillOpacity = 0.045;  // the primary colour under the plain glass
    double disabledOpacity = 0.45;    // of the whole button
    double pressedScale = 0.97;
    double pressSeconds = 0.15;  // ease-out, both ways
};

// Prominent actions in side panels and lists: white medium text on a capsule in the selection
// colour.
struct SidebarActionMetrics {
    double fontPointSize;
    double horizontalPadding;
    double height;
    double pressedScale = 0.97;

    [[nodiscard]] static constexpr SidebarActionMetrics forSize(bool compact) {
        return compact ? SidebarActionMetrics{12.0, 12.0, 28.0} : SidebarActionMetrics{13.0, 16.0, 38.0};
    }
};

// The ring drawn around the control that has the keyboard, outside its edge with a gap of the
// background between, so it shows on a filled button as on a plain one.
struct FocusRingMetrics {
    double lineWidth = 2.0;
    double gap = 2.0;           // between the control's edge and the ring
    double cornerRadius = 6.0;  // of a control that gives no outline of its own
    // Against the window's colour: past the 3:1 a control's outline needs, so the ring still
    // stands apart on the lighter or darker surfaces drawn over that colour.
    double minimumContrast = 4.5;

    // How far the ring's outer edge lies outside the control.
    [[nodiscard]] constexpr double reach() const { return gap + lineWidth; }
};

// The ring's colour: the accent, or, where the accent stands too close to `background`, the
// accent taken toward black (on a light background) or white (on a dark one) until it stands
// `metrics.minimumContrast` apart. Opaque.
[[nodiscard]] Rgba focusRingColor(Rgba accent, Rgba background, FocusRingMetrics metrics = {});
// The same over a backdrop of many colours (a ring over a picture): the contrast asked is
// against every one of them; where no step reaches it, black or white, whichever stands further
// from the closest colour.
[[nodiscard]] Rgba focusRingColor(Rgba accent, std::span<const Rgba> backdrop, FocusRingMetrics metrics = {});

// The scale a document action button is drawn at: it shrinks while pressed and grows back on
// release, each over a short ease-out. With reduced motion it neither shrinks nor animates; the
// setting is read on every change and every reading, so switching it applies at the next frame.
class PressedScale final {
public:
    PressedScale(AnimationClock& clock, std::function<void()> onFrame, DocumentActionMetrics metrics = {});

    void setPressed(bool pressed);
    [[nodiscard]] bool isPressed() const { return pressed_; }
    [[nodiscard]] double value() const;
    [[nodiscard]] bool isAnimating() const { return scale_.isAnimating(); }

private:
    DocumentActionMetrics metrics_;
    bool pressed_ = false;
    AnimatedValue scale_;
};

}  // namespace rizi::ui_kit
