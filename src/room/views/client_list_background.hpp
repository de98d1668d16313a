#pragma once

// The room behind the list of clients: its surface (the wall light, the floor and the
// baseboard), the rug, the floor light and the chair's and fig's shadows, the fiddle-leaf fig,
// the wing-back chair, the pendant lamp and the wall clock. Scenery: it takes no clicks, and of
// it only the clock may be read by assistive technologies. The clients screen's room paints the
// same pieces into its sliding picture; this widget shows them on their own.

#include <QPainter>
#include <QWidget>

#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/signal.hpp"
#include "room/client_room_choices.hpp"
#include "room/pendant_style.hpp"
#include "room/room_layout.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

class WallClock;

// What the lamp and the rug wear: the stored choices, or the defaults without them.
struct ClientRoomWear {
    ClientPendantStyle pendantStyle = ClientPendantStyle::woven;
    bool isPendantOn = true;
    std::string rugStyle{kDefaultRugStyle};

    [[nodiscard]] static ClientRoomWear of(const ClientRoomChoices* choices);
};

// The list room's back layer, from the painter's origin at the layout's top-left corner: the
// wall light (lamplight and daylight), the floor (`floorWidth` wide, the layout's width without
// one; fading in over `floorFadeWidth`) and, when asked, the baseboard over the layout's whole
// width. Clipped to the layout's size.
struct ClientListRoomSurface {
    ClientListRoomLayout layout;
    std::optional<double> floorFadeWidth;
    std::optional<double> floorWidth;
    bool includesBaseboard = true;

    void paint(QPainter& painter, const ClientRoomWear& wear, ui_kit::ColorScheme scheme) const;
};

// The list room without its clock, from the painter's origin and clipped to the layout's size.
// The floor light, the shadows, the fig and the chair always show; the surface, the rug and the
// lamp only when included.
struct ClientListRoom {
    ClientListRoomLayout layout;
    bool includesRug = true;
    bool includesSurface = true;
    bool includesPendant = true;

    void paint(QPainter& painter, const ClientRoomWear& wear, ui_kit::ColorScheme scheme) const;
};

class ClientListBackground final : public QWidget {
    Q_OBJECT
public:
    ClientListBackground(Clock& clock, Executor& mainExecutor, QWidget* parent = nullptr);

    void setHorizontalOffset(double offset);
    void setIncludesRug(bool includes);
    void setIncludesSurface(bool includes);
    void setIncludesPendant(bool includes);
    // Whether assistive technologies read the wall clock (nothing else of the room is read).
    void setClockAccessible(bool accessible);
    void setColorScheme(ui_kit::ColorScheme scheme);
    // The stored lamp and rug the room wears; it repaints when they change. Outlives the room.
    void setRoomChoices(ClientRoomChoices* choices);

    [[nodiscard]] ClientListRoomLayout layout() const;
    [[nodiscard]] WallClock& wallClock() const { return *clock_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeClock();
    void include(bool ClientListRoom::*piece, bool includes);

    double horizontalOffset_ = 0;
    ClientListRoom flags_{};
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    ClientRoomChoices* choices_ = nullptr;
    Connection choicesChanged_;
    WallClock* clock_;
};

}  // namespace rizi::room
