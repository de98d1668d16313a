/*
 * Turns a date into the share of a card's outline that a loading line covers, and that share into
 * geometry. CardLoadingTrace::frame derives a head and an opacity from the start and finish
 * instants; the head is a fraction that CardPerimeter::trimmed and pointAt take. Both walk the
 * pieces that segments builds anew from the rectangle at each call, so no geometry is cached and a
 * resized card needs no reset.
 */
#include "ui_kit/card_loading_border.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui_kit/animation.hpp"

namespace rizi::ui_kit {

// ---- Outline

double CardPerimeter::Segment::length() const {
    if (kind == Kind::arc) return radius * (endAngle - startAngle);
    return std::hypot(end.x - start.x, end.y - start.y);
}

CardPerimeter::Point CardPerimeter::Segment::pointAt(double distance) const {
    const double total = length();
    // A piece can have no length, for example a side that the corners use up; share 0 then gives
    // its start instead of dividing by zero.
    const double share = total > 0.0 ? std::clamp(distance / total, 0.0, 1.0) : 0.0;
    if (kind == Kind::arc) {
        const double angle = startAngle + (endAngle - startAngle) * share;
        return {center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)};
    }
    return {start.x + (end.x - start.x) * share, start.y + (end.y - start.y) * share};
}

double CardPerimeter::radius(const Rect& rect) const {
    // A 100 by 40 card with corner radius 12 gets min(20, 11) = 11; corner radius 0 would give -1
    // and is raised to 0.
    return std::max(0.0, std::min(std::min(rect.width, rect.height) / 2.0, cornerRadius_ - 1.0));
}

std::vector<CardPerimeter::Segment> CardPerimeter::segments(const Rect& rect) const {
    const double r = radius(rect);
    const double minX = rect.x;
    const double minY = rect.y;
    const double maxX = rect.x + rect.width;
    const double maxY = rect.y + rect.height;
    constexpr double pi = std::numbers::pi;
    const auto line = [](Point from, Point to) { return Segment{Segment::Kind::line, from, to, {}, 0.0, 0.0, 0.0}; };
    const auto arc = [r](Point center, double from, double to) {
        const Point start{center.x + r * std::cos(from), center.y + r * std::sin(from)};
        const Point end{center.x + r * std::cos(to), center.y + r * std::sin(to)};
        return Segment{Segment::Kind::arc, start, end, center, r, from, to};
    };
    // Each piece starts where the one before ends, which trimmed relies on. With y growing
    // downwards, increasing angles run clockwise on screen, so -pi / 2 is the top of a corner
    // circle.
    return {
        line({rect.x + rect.width / 2.0, minY}, {maxX - r, minY}),
        arc({maxX - r, minY + r}, -pi / 2.0, 0.0),
        line({maxX, minY + r}, {maxX, maxY - r}),
        arc({maxX - r, maxY - r}, 0.0, pi / 2.0),
        line({maxX - r, maxY}, {minX + r, maxY}),
        arc({minX + r, maxY - r}, pi / 2.0, pi),
        line({minX, maxY - r}, {minX, minY + r}),
        arc({minX + r, minY + r}, pi, 3.0 * pi / 2.0),
        line({minX + r, minY}, {rect.x + rect.width / 2.0, minY}),
    };
}

double CardPerimeter::length(const Rect& rect) const {
    double total = 0.0;
    for (const auto& segment : segments(rect)) total += segment.length();
    return total;
}

CardPerimeter::Point CardPerimeter::pointAt(const Rect& rect, double fraction) const {
    const auto pieces = trimmed(rect, fraction);
    // Nothing is kept for fraction 0 or an outline without length, so the path's start stands in.
    if (pieces.empty()) return segments(rect).front().start;
    return pieces.back().end;
}

std::vector<CardPerimeter::Segment> CardPerimeter::trimmed(const Rect& rect, double fraction) const {
    const auto pieces = segments(rect);
    double left = length(rect) * std::clamp(fraction, 0.0, 1.0);
    std::vector<Segment> kept;
    for (const auto& piece : pieces) {
        if (left <= 0.0) break;
        const double pieceLength = piece.length();
        // Skipping empty pieces also keeps arcs of radius 0 away from the division by radius
        // below.
        if (pieceLength <= 0.0) continue;
        if (pieceLength <= left) {
            kept.push_back(piece);
            left -= pieceLength;
            continue;
        }
        Segment cut = piece;
        // Arc length over radius is the angle: 5 left on radius 10 ends the arc 0.5 radians after
        // its start. The end point must move too, because pointAt returns it.
        if (cut.kind == Segment::Kind::arc) cut.endAngle = cut.startAngle + left / cut.radius;
        cut.end = piece.pointAt(left);
        kept.push_back(cut);
        break;
    }
    return kept;
}

// ---- Timing

namespace {
double easeInOutCubic(double g) {
    return g < 0.5 ? 4.0 * g * g * g : 1.0 - std::pow(2.0 - 2.0 * g, 3.0) / 2.0;
}
double easeOutCubic(double k) {
    return 1.0 - std::pow(1.0 - k, 3.0);
}
}  // namespace

CardLoadingFrame CardLoadingTrace::frame(ContinuousInstant date) const {
    if (reduceMotion) return {1.0, kReducedMotionOpacity};

    // The loop stops where it stood when the work ended.
    const ContinuousInstant reference = finishingAt.value_or(date);
    const double elapsed = std::max(0.0, secondsBetween(startedAt, reference));
    // The minimum keeps the unit above zero for a zero or negative cycleDuration, so the division
    // below stays finite.
    const double unit = std::max(cycleDuration, kMinimumCycleDuration) / kCycleUnits;
    // With a 3.2 s cycle a unit is one second, so 4 s elapsed is phase 0.8 of the second cycle.
    const double phase = std::fmod(elapsed / unit, kCycleUnits);

    const double growth = std::min(phase / kGrowUnits, 1.0);
    double head = easeInOutCubic(growth);
    const double fade = std::clamp((phase - kFadeStartUnits) / kFadeUnits, 0.0, 1.0);
    double opacity = 1.0 - fade * fade * (3.0 - 2.0 * fade);

    if (finishingAt) {
        // A date before finishingAt gives k = 0 and a negative tail, which leave the stopped frame
        // as it is.
        const double sinceFinish = secondsBetween(*finishingAt, date);
        const double k = sinceFinish >= 0.0 ? std::min(sinceFinish / kFinishDuration, 1.0) : 0.0;
        const double tail = sinceFinish >= 0.0 ? sinceFinish - kFinishDuration : -kFinishDuration;
        const double eased = easeOutCubic(k);
        // Closes the remaining gap from wherever the head stood: from 0.4, after 0.13 s, k is 0.5,
        // eased 0.875 and the head 0.925.
        head += (1.0 - head) * eased;
        const double fadeOut = tail <= 0.0 ? 1.0 : 1.0 - std::min(tail / kFinishFadeDuration, 1.0);
        opacity = (opacity + (1.0 - opacity) * eased) * fadeOut;
    }
    return {head, opacity};
}

bool CardLoadingTrace::hasFinished(ContinuousInstant date) const {
    // Stays false under reduced motion, where frame returns the same full line at any date.
    return !reduceMotion && finishingAt && secondsBetween(*finishingAt, date) >= kFinishDuration + kFinishFadeDuration;
}

}  // namespace rizi::ui_kit
