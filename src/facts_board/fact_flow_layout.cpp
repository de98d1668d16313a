/*
 * Places chips greedily into rows and measures the result. Two functions bound the widths,
 * flowFrames turns sizes into frames, and flowSize and rowsHeight work from such frames alone,
 * without any shared state.
 */
#include "facts_board/fact_flow_layout.hpp"

#include <algorithm>
#include <cmath>

namespace rizi::facts_board {

using M = FactFlowMetrics;

double availableFlowWidth(std::optional<double> width) {
    return std::max(width.value_or(M::kUnboundedWidth), M::kNarrowestWidth);
}

double offeredChipWidth(double idealWidth, double availableWidth) {
    // A chip wanting 400 is offered 280 when 600 is available, and 200 when only 200 is.
    return idealWidth > M::kWidestChip ? std::min(availableWidth, M::kWidestChip)
                                       : std::min(availableWidth, idealWidth);
}

std::vector<FlowFrame> flowFrames(std::span<const FlowSize> sizes, double availableWidth) {
    std::vector<FlowFrame> frames;
    frames.reserve(sizes.size());
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    for (const auto& size : sizes) {
        // `x` already holds the gap after the row's last chip.
        if (x > 0 && x + size.width > availableWidth) {
            // In a width of 200, chips of 100 and 88 share a row, as 100 + 12 + 88 just fits; one
            // of 89 wraps, and below a row 24 high it starts at y 30.
            y += rowHeight + M::kVerticalGap;
            x = 0;
            rowHeight = 0;
        }
        frames.push_back({x, y, size.width, size.height});
        rowHeight = std::max(rowHeight, size.height);
        x += size.width + M::kHorizontalGap;
    }
    return frames;
}

FlowSize flowSize(std::span<const FlowFrame> frames, std::optional<double> width) {
    double right = 0;
    double bottom = 0;
    for (const auto& frame : frames) {
        right = std::max(right, frame.right());
        bottom = std::max(bottom, frame.bottom());
    }
    return {width.value_or(right), bottom};
}

double rowsHeight(std::span<const FlowFrame> frames, int rows) {
    if (frames.empty() || rows < 1) return M::kLeastRowsHeight;
    std::vector<FlowFrame> sorted(frames.begin(), frames.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.y < b.y; });

    std::vector<double> tops;
    for (const auto& frame : sorted) {
        const bool known =
            std::any_of(tops.begin(), tops.end(), [&](double top) { return std::abs(top - frame.y) < 1; });
        if (!known) tops.push_back(frame.y);
    }
    // The tops were collected in ascending order, so cutting the tail keeps the uppermost rows.
    if (tops.size() > static_cast<std::size_t>(rows)) tops.resize(static_cast<std::size_t>(rows));

    double bottom = sorted.front().y;
    for (const auto& frame : sorted) {
        const bool kept =
            std::any_of(tops.begin(), tops.end(), [&](double top) { return std::abs(top - frame.y) < 1; });
        if (kept) bottom = std::max(bottom, frame.bottom());
    }
    // Measured from the first top, so a flow that starts lower is no taller. Two rows of 24 give
    // 54 + 11 = 65; a single one gives 35, raised to 36.
    return std::max(bottom - sorted.front().y + M::kRowsPadding, M::kLeastRowsHeight);
}

}  // namespace rizi::facts_board
