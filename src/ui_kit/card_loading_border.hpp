#pragma once

// The line that runs around a card while the work behind it runs: where its head is and how
// opaque it is at a given date, and the outline it runs along. Painting lives in
// ui_kit/views/card_loading_border.*.

#include <optional>
#include <vector>

#include "base/clock.hpp"

namespace rizi::ui_kit {

// The card's outline, clockwise from the middle of the top edge (y grows downwards).
class CardPerimeter final {
public:
    struct Point {
        double x;
        double y;
    };
    struct Rect {
        double x;
        double y;
        double width;
        double height;
    };
    // A straight piece, or an arc around `center` with `radius` from `startAngle` to `endAngle`
    // (radians from the positive x axis towards the positive y axis, always increasing).
    struct Segment {
        enum class Kind { line, arc };
        Kind kind;
        Point start;
        Point end;
        Point center;
        double radius;
        double startAngle;
        double endAngle;
        [[nodiscard]] double length() const;
        [[nodiscard]] Point pointAt(double distance) const;
    };

    explicit CardPerimeter(double cornerRadius) : cornerRadius_(cornerRadius) {}

    // The corner radius drawn in `rect`: one point less than the card's, at most half the
    // shorter side, never negative.
    [[nodiscard]] double radius(const Rect& rect) const;
    // The outline's pieces in drawing order; the last one closes the path along the top edge.
    [[nodiscard]] std::vector<Segment> segments(const Rect& rect) const;
    [[nodiscard]] double length(const Rect& rect) const;
    // The point `fraction` of the way along the outline.
    [[nodiscard]] Point pointAt(const Rect& rect, double fraction) const;
    // The outline from its start to `fraction` of its length (the last piece cut short).
    [[nodiscard]] std::vector<Segment> trimmed(const Rect& rect, double fraction) const;

private:
    double cornerRadius_;
};

// What the line looks like at one date: the share of the outline it covers from its start,
// and its opacity.
struct CardLoadingFrame {
    double head;
    double opacity;
};

// The timing of one appearance of the line. A cycle is 3.2 units long: the line grows over
// 2.6 units, holds for 0.2 and fades over 0.4; finishing completes it within 0.26 s and fades
// it out over the next 0.12 s.
struct CardLoadingTrace {
    static constexpr double kMinimumCycleDuration = 0.1;
    static constexpr double kCycleUnits = 3.2;
    static constexpr double kGrowUnits = 2.6;
    static constexpr double kFadeStartUnits = 2.8;
    static constexpr double kFadeUnits = 0.4;
    static constexpr double kFinishDuration = 0.26;
    static constexpr double kFinishFadeDuration = 0.12;
    static constexpr double kReducedMotionOpacity = 0.85;

    double cycleDuration = 3.2;
    std::optional<ContinuousInstant> finishingAt;
    ContinuousInstant startedAt;
    bool reduceMotion = false;

    [[nodiscard]] CardLoadingFrame frame(ContinuousInstant date) const;
    // True once the finishing fade is over: later dates draw nothing, so no frames are needed.
    [[nodiscard]] bool hasFinished(ContinuousInstant date) const;
};

}  // namespace rizi::ui_kit
