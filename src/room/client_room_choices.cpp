/*
 * Reads each choice afresh from the user defaults, with a default when nothing usable is stored,
 * and keeps no copy of its own. Each write takes the old value first, stores the new one and only
 * then signals, so the store is already written when listeners run.
 */
#include "room/client_room_choices.hpp"

namespace rizi::room {

ClientPendantStyle ClientRoomChoices::pendantStyle() const {
    const auto stored = defaults_.string(kPendantStyleKey);
    if (!stored) return ClientPendantStyle::woven;
    return pendantStyleNamed(*stored).value_or(ClientPendantStyle::woven);
}

bool ClientRoomChoices::isPendantOn() const {
    return defaults_.boolean(kPendantIsOnKey).value_or(true);
}

std::string ClientRoomChoices::rugStyle() const {
    return defaults_.string(kRugStyleKey).value_or(std::string(kDefaultRugStyle));
}

void ClientRoomChoices::choosePendantStyle(ClientPendantStyle style) {
    const auto before = defaults_.string(kPendantStyleKey);
    defaults_.setString(kPendantStyleKey, std::string(rawValue(style)));
    if (before != std::string(rawValue(style))) changed.emit();
}

void ClientRoomChoices::setPendantOn(bool on) {
    // Compares the state as read, default included: storing true over nothing stored is no change
    // and signals nothing.
    const bool before = isPendantOn();
    defaults_.setBoolean(kPendantIsOnKey, on);
    if (before != on) changed.emit();
}

void ClientRoomChoices::chooseRugStyle(std::string_view id) {
    const auto before = defaults_.string(kRugStyleKey);
    defaults_.setString(kRugStyleKey, std::string(id));
    if (before != std::string(id)) changed.emit();
}

}  // namespace rizi::room
