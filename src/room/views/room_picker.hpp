#pragma once

// The look the rooms' pickers share (window frame, light fixture, rug): a popover under the object
// that was clicked, frosted glass in a rounded rectangle, a title, and cells 136 points wide each
// holding a picture on a faint plate and a caption row with the choice's name and the check mark
// of the current choice, highlighted in the accent colour. A cell stores its choice at once; the
// picker stays open until a click outside it.

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui_kit/color.hpp"

class QGridLayout;
class QHBoxLayout;

namespace rizi::room {

class RoomChoiceTile : public QAbstractButton {
    Q_OBJECT
public:
    // Paints the cell's picture into its plate (136 by 100 points).
    using PaintPlate = std::function<void(QPainter&, const QRectF& plate)>;

    RoomChoiceTile(const QString& label, PaintPlate paintPlate, QWidget* parent = nullptr);
    void setPaintPlate(PaintPlate paintPlate);
    // The current choice: highlighted, checked and announced as selected.
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return selected_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The check follows the stored choice, never the click itself.
    void nextCheckState() override {}

private:
    PaintPlate paintPlate_;
    bool selected_ = false;
};

class RoomPicker : public QWidget {
    Q_OBJECT
public:
    // `accessory` (a switch, say) stands at the title row's trailing end; it may be null.
    explicit RoomPicker(const QString& title, QWidget* accessory = nullptr, QWidget* parent = nullptr);

    // Cells fill two columns, row by row.
    void addTile(RoomChoiceTile* tile);
    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] ui_kit::ColorScheme colorScheme() const { return scheme_; }
    // Opens under the bottom edge of `anchor` (in `owner`'s coordinates), centred on it and kept
    // on the screen (above the anchor when there is no room below).
    void showUnder(QWidget& owner, const QRectF& anchor);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    QGridLayout* grid_;
    int tiles_ = 0;
};

}  // namespace rizi::room
