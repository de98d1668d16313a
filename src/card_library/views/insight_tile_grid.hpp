#pragma once

// Template tiles in as many columns of at least a tile's width as fit, row after row, 18 points
// apart inside a 4-point inset: the card picker's grid and the library screen's. Its height
// follows its width, so a scroll area around it scrolls whole rows.

#include <QWidget>

#include <vector>

namespace rizi::card_library {

class InsightPickerTile;

struct InsightTileGridStyle {
    static constexpr int kInset = 4;
    static constexpr int kSpacing = 18;
};

class InsightTileGrid final : public QWidget {
    Q_OBJECT
public:
    // The tiles become the grid's children, in this order.
    explicit InsightTileGrid(std::vector<InsightPickerTile*> tiles, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<InsightPickerTile*>& tiles() const { return tiles_; }
    [[nodiscard]] static int columnsFor(int width);
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<InsightPickerTile*> tiles_;
};

}  // namespace rizi::card_library
