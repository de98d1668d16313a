#pragma once

// The pendant lamp's fixtures: their pictures, the box each is fitted into and the cord it hangs
// from, and where the fixture hangs in a room. The stored choice falls back to the woven shade.

#include <optional>
#include <string_view>
#include <vector>

#include "room/room_layout.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

enum class MacClientPendantStyle { woven, brass, greenGlass, opalGlobe };

inline constexpr MacClientPendantStyle kAllPendantStyles[] = {
    MacClientPendantStyle::woven, MacClientPendantStyle::brass, MacClientPendantStyle::greenGlass,
    MacClientPendantStyle::opalGlobe};

[[nodiscard]] std::string_view rawValue(MacClientPendantStyle style);
// Exactly one of the four raw values (letter case counts, nothing trimmed).
[[nodiscard]] std::optional<MacClientPendantStyle> pendantStyleNamed(std::string_view rawValue);

[[nodiscard]] std::string_view label(MacClientPendantStyle style);
// The fixture's picture while lit or unlit.
[[nodiscard]] std::string_view assetName(MacClientPendantStyle style, bool isOn);
[[nodiscard]] Size fixtureSize(MacClientPendantStyle style);
[[nodiscard]] double cordWidth(MacClientPendantStyle style);
// How far the cord reaches into the fixture, as a share of the fixture's height.
[[nodiscard]] double cordShare(MacClientPendantStyle style);
// The cord's colours from its leading to its trailing edge, evenly spaced.
[[nodiscard]] std::vector<ui_kit::Rgba> cordColors(MacClientPendantStyle style);

// The fixture picture's rectangle in the room: its bottom hangs 210 points below 0.12 of the
// scene's height, its top never above 48, and it is centred on the layout's lamp line.
[[nodiscard]] Rect fixtureFrame(MacClientPendantStyle style, const MacClientListRoomLayout& layout);
// The cord's length from the room's top edge: it ends inside the top of the fixture.
[[nodiscard]] double cordBottom(MacClientPendantStyle style, const MacClientListRoomLayout& layout);

}  // namespace rizi::room
