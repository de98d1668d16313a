#pragma once

// The pendant lamp's fixtures: their pictures, the box each is fitted into and the cord it hangs
// from, and where the fixture hangs in a room. The stored choice falls back to the woven shade.

#include <optional>
#include <string_view>
#include <vector>

#include "room/room_layout.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

enum class ClientPendantStyle { woven, brass, greenGlass, opalGlobe };

inline constexpr ClientPendantStyle kAllPendantStyles[] = {ClientPendantStyle::woven, ClientPendantStyle::brass,
                                                           ClientPendantStyle::greenGlass,
                                                           ClientPendantStyle::opalGlobe};

[[nodiscard]] std::string_view rawValue(ClientPendantStyle style);
// Exactly one of the four raw values (letter case counts, nothing trimmed).
[[nodiscard]] std::optional<ClientPendantStyle> pendantStyleNamed(std::string_view rawValue);

[[nodiscard]] std::string_view label(ClientPendantStyle style);
// The fixture's picture while lit or unlit.
[[nodiscard]] std::string_view assetName(ClientPendantStyle style, bool isOn);
[[nodiscard]] Size fixtureSize(ClientPendantStyle style);
[[nodiscard]] double cordWidth(ClientPendantStyle style);
// How far the cord reaches into the fixture, as a share of the fixture's height.
[[nodiscard]] double cordShare(ClientPendantStyle style);
// The cord's colours from its leading to its trailing edge, evenly spaced.
[[nodiscard]] std::vector<ui_kit::Rgba> cordColors(ClientPendantStyle style);

// The fixture picture's rectangle in the room: its bottom hangs 210 points below 0.12 of the
// scene's height, its top never above 48, and it is centred on the layout's lamp line.
[[nodiscard]] Rect fixtureFrame(ClientPendantStyle style, const ClientListRoomLayout& layout);
// The cord's length from the room's top edge: it ends inside the top of the fixture.
[[nodiscard]] double cordBottom(ClientPendantStyle style, const ClientListRoomLayout& layout);

}  // namespace rizi::room
