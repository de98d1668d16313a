/*
 * Places the tiles by hand, without a QLayout. On each resize the column count comes from the new
 * width, the inner width is shared equally among the columns, and the minimum height is set to
 * match. Placement and height both take their columns from columnsFor, so they agree on the number
 * of rows.
 */
#include "card_library/views/insight_tile_grid.hpp"

#include <algorithm>

#include "card_library/views/insight_picker_tile.hpp"

namespace rizi::card_library {

InsightTileGrid::InsightTileGrid(std::vector<InsightPickerTile*> tiles, QWidget* parent)
    : QWidget(parent), tiles_(std::move(tiles)) {
    for (auto* tile : tiles_) tile->setParent(this);
}

int InsightTileGrid::columnsFor(int width) {
    const int inner = width - 2 * InsightTileGridStyle::kInset;
    // n columns need only n - 1 gaps, so one gap is added to the width before dividing. With a
    // minimum of 200, an inner width of 418 gives 436 / 218 = 2 columns and 417 gives 1.
    return std::max(1, (inner + InsightTileGridStyle::kSpacing) /
                           (InsightPickerTileStyle::kMinimumWidth + InsightTileGridStyle::kSpacing));
}

int InsightTileGrid::heightForWidth(int width) const {
    const auto columns = columnsFor(width);
    // Rounds up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, and no tiles give 0.
    const auto rows = (static_cast<int>(tiles_.size()) + columns - 1) / columns;
    return 2 * InsightTileGridStyle::kInset + rows * InsightPickerTileStyle::kHeight +
           std::max(0, rows - 1) * InsightTileGridStyle::kSpacing;
}

void InsightTileGrid::resizeEvent(QResizeEvent* /*event*/) {
    const int columns = columnsFor(width());
    const int inner = width() - 2 * InsightTileGridStyle::kInset;
    const int tileWidth = std::max(1, (inner - (columns - 1) * InsightTileGridStyle::kSpacing) / columns);
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        const int column = static_cast<int>(index) % columns;
        const int row = static_cast<int>(index) / columns;
        tiles_[index]->setGeometry(
            InsightTileGridStyle::kInset + column * (tileWidth + InsightTileGridStyle::kSpacing),
            InsightTileGridStyle::kInset + row * (InsightPickerTileStyle::kHeight + InsightTileGridStyle::kSpacing),
            tileWidth, InsightPickerTileStyle::kHeight);
    }
    setMinimumHeight(heightForWidth(width()));
}

}  // namespace rizi::card_library
