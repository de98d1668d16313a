#pragma once

// How the facts board lays its chips out: chips of differing widths flow left to right and wrap
// into rows, top to bottom, in their order; and the height of the first rows, which keeps the
// board to three visible rows. Pure arithmetic in points, so the board's widgets and whatever
// later drags chips around share one answer.

#include <optional>
#include <span>
#include <vector>

#include "base/geometry.hpp"

namespace rizi::facts_board {

struct FlowSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const FlowSize&, const FlowSize&) = default;
};

// A chip's frame in the flow.
using FlowFrame = Rect;

struct FactFlowMetrics {
    static constexpr double kHorizontalGap = 12;    // between two chips of a row
    static constexpr double kVerticalGap = 6;       // between two rows
    static constexpr double kWidestChip = 280;      // offered to a chip that would be wider
    static constexpr double kUnboundedWidth = 600;  // assumed when no width is given
    static constexpr double kNarrowestWidth = 1;    // the available width never goes below it
    static constexpr double kLeastRowsHeight = 36;  // the shortest the rows' area ever is
    static constexpr double kRowsPadding = 11;      // the flow's 8 above plus 3 below its chips
};

// The width the chips flow in: `width`, or 600 when there is none, and at least 1.
[[nodiscard]] double availableFlowWidth(std::optional<double> width);

// The width offered to a chip that would like `idealWidth`: at most 280, and never more than the
// available width.
[[nodiscard]] double offeredChipWidth(double idealWidth, double availableWidth);

// One frame per size, in order. A chip starts a new row when the row already holds a chip and
// this one would end beyond `availableWidth` (a chip ending exactly there stays); the first chip
// of a row is placed even when it is wider. A new row starts 6 below the tallest chip of the one
// before; chips of a row share its top edge.
[[nodiscard]] std::vector<FlowFrame> flowFrames(std::span<const FlowSize> sizes, double availableWidth);

// The size the flow asks for: the given width (else the widest row's right edge) by the lowest
// bottom edge; 0 for what has no chips.
[[nodiscard]] FlowSize flowSize(std::span<const FlowFrame> frames, std::optional<double> width);

// The height of the first `rows` rows of `frames` (in any order), with the flow's padding, and
// never below 36. Frames whose tops lie within 1 point of each other are one row. No frames, or
// fewer than one row asked for: 36.
[[nodiscard]] double rowsHeight(std::span<const FlowFrame> frames, int rows);

}  // namespace rizi::facts_board
