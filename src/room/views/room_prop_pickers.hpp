#pragma once

// The clickable pieces of the clients room that the user restyles, besides the window: the
// pendant lamp (its fixture picker with the light switch) and the rug (its style picker). Each is
// a button over the piece the room paints: the lamp's whole fixture box, the rug only where the
// rug lies on the floor (a click on the floor around it does nothing). Clicking opens the picker
// under the piece; a cell stores its choice at once and the picker stays open.

#include <QPointer>
#include <QPolygonF>
#include <QWidget>

#include <vector>

#include "room/client_room_choices.hpp"
#include "room/views/room_picker.hpp"

class QCheckBox;

namespace rizi::room {

// A cell of a picker that stands for one of the stored choices.
template <class Choice>
class RoomChoiceCell final : public RoomChoiceTile {
public:
    RoomChoiceCell(Choice choice, const QString& label, PaintPlate paintPlate, QWidget* parent = nullptr)
        : RoomChoiceTile(label, std::move(paintPlate), parent), choice_(std::move(choice)) {}
    [[nodiscard]] const Choice& choice() const { return choice_; }

private:
    Choice choice_;
};
using PendantStyleCell = RoomChoiceCell<ClientPendantStyle>;
using RugStyleCell = RoomChoiceCell<std::string>;

// "Light fixture", the "Light" switch, and the four fixtures in two rows, each shown lit while
// the light is on and unlit while it is off.
class PendantPicker final : public RoomPicker {
    Q_OBJECT
public:
    explicit PendantPicker(ClientRoomChoices& choices, QWidget* parent = nullptr);
    [[nodiscard]] PendantStyleCell* cell(ClientPendantStyle style) const;
    [[nodiscard]] QCheckBox* lightSwitch() const { return switch_; }

private:
    void followChoices();

    ClientRoomChoices& choices_;
    QCheckBox* switch_;
    std::vector<PendantStyleCell*> cells_;
    Connection choicesChanged_;
};

// "Rug style" over the two rugs.
class RugPicker final : public RoomPicker {
    Q_OBJECT
public:
    explicit RugPicker(ClientRoomChoices& choices, QWidget* parent = nullptr);
    [[nodiscard]] RugStyleCell* cell(std::string_view id) const;

private:
    void followChoices();

    ClientRoomChoices& choices_;
    std::vector<RugStyleCell*> cells_;
    Connection choicesChanged_;
};

// A button with no face of its own over a painted piece of the room: it presses on a click inside
// its hit area (the whole widget unless a shape is set) and on Space or Return, and opens or
// closes its picker.
class RoomPropButton : public QWidget {
    Q_OBJECT
public:
    RoomPropButton(ClientRoomChoices& choices, QWidget* parent = nullptr);
    ~RoomPropButton() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    // The shape that takes clicks, in the button's coordinates; empty: the whole button.
    void setHitShape(QPolygonF shape);
    [[nodiscard]] bool hits(QPointF point) const;
    // Not interactive: it takes no clicks, is skipped by assistive technologies, and an open
    // picker closes (it does not reopen when the piece turns interactive again).
    void setInteractive(bool interactive);
    [[nodiscard]] bool isInteractive() const { return interactive_; }
    void setPickerAnchor(QRectF anchor) { anchor_ = anchor; }
    [[nodiscard]] bool isPickerOpen() const { return picker_ != nullptr && picker_->isVisible(); }
    [[nodiscard]] RoomPicker* picker() const { return picker_; }
    void togglePicker();

protected:
    [[nodiscard]] virtual RoomPicker* makePicker() = 0;
    [[nodiscard]] ClientRoomChoices& choices() const { return choices_; }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ClientRoomChoices& choices_;
    QPolygonF hitShape_;
    QRectF anchor_;
    bool interactive_ = true;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    QPointer<RoomPicker> picker_;
};

// The lamp: "Choose light fixture", its value the fixture's name and whether the light is on.
class PendantButton final : public RoomPropButton {
    Q_OBJECT
public:
    static constexpr const char* kAccessibleName = "Choose light fixture";
    explicit PendantButton(ClientRoomChoices& choices, QWidget* parent = nullptr);
    [[nodiscard]] PendantPicker* pendantPicker() const { return static_cast<PendantPicker*>(picker()); }

protected:
    RoomPicker* makePicker() override { return new PendantPicker(choices()); }

private:
    void followChoices();
    Connection choicesChanged_;
};

// The rug: "Choose rug style".
class RugButton final : public RoomPropButton {
    Q_OBJECT
public:
    static constexpr const char* kAccessibleName = "Choose rug style";
    explicit RugButton(ClientRoomChoices& choices, QWidget* parent = nullptr);
    [[nodiscard]] RugPicker* rugPicker() const { return static_cast<RugPicker*>(picker()); }

protected:
    RoomPicker* makePicker() override { return new RugPicker(choices()); }
};

}  // namespace rizi::room
