#pragma once

// The clients room's stored choices: the pendant's fixture and whether its light is on, and the
// rug. Every room that draws the lamp, the lights that follow it and the rug reads them here, so
// all of them stay in step and the choices survive a restart. Only the pickers write them.

#include <optional>
#include <string>
#include <string_view>

#include "base/signal.hpp"
#include "room/pendant_style.hpp"
#include "room/room_rug.hpp"
#include "store/user_defaults.hpp"

namespace rizi::room {

class ClientRoomChoices final {
public:
    static constexpr std::string_view kPendantStyleKey = "clientRoomPendantStyle";
    static constexpr std::string_view kPendantIsOnKey = "clientRoomPendantIsOn";

    explicit ClientRoomChoices(store::UserDefaults& defaults) : defaults_(defaults) {}

    // The stored fixture, or the woven shade for nothing stored or a text that names no fixture.
    [[nodiscard]] ClientPendantStyle pendantStyle() const;
    [[nodiscard]] bool isPendantOn() const;
    // The stored rug's identifier as stored, under kRugStyleKey ("redMedallion" when nothing is); a
    // text that is neither rug draws the medallion and selects no cell.
    [[nodiscard]] std::string rugStyle() const;

    // Each stores at once and tells the rooms when what they show changes.
    void choosePendantStyle(ClientPendantStyle style);
    void setPendantOn(bool on);
    void chooseRugStyle(std::string_view id);

    Signal<> changed;

private:
    store::UserDefaults& defaults_;
};

}  // namespace rizi::room
