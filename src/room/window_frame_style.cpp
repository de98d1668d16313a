/*
 * Maps each frame style to its stored name, its label and its artwork, and reads and writes the
 * user's choice. The lookups share one table, and an unknown or absent name falls back to oak.
 */
#include "room/window_frame_style.hpp"

namespace rizi::room {
namespace {

struct FrameStyleNames {
    RoomWindowFrameStyle style;
    std::string_view raw;
    std::string_view label;
    std::string_view artwork;
};

// Must stay in the order of the enum, because names() uses the enum's value as the index: ivory is
// 2 and finds the third row.
constexpr std::array<FrameStyleNames, 4> kNames = {{
    {RoomWindowFrameStyle::oak, "oak", "Natural Oak", "RoomWindowFrame"},
    {RoomWindowFrameStyle::walnut, "walnut", "Dark Walnut", "RoomWindowFrameWalnut"},
    {RoomWindowFrameStyle::ivory, "ivory", "Painted Ivory", "RoomWindowFrameIvory"},
    {RoomWindowFrameStyle::charcoal, "charcoal", "Charcoal Metal", "RoomWindowFrameCharcoal"},
}};

const FrameStyleNames& names(RoomWindowFrameStyle style) {
    return kNames[static_cast<std::size_t>(style)];
}

}  // namespace

std::string_view rawValue(RoomWindowFrameStyle style) {
    return names(style).raw;
}

std::string_view label(RoomWindowFrameStyle style) {
    return names(style).label;
}

std::string_view frameArtwork(RoomWindowFrameStyle style) {
    return names(style).artwork;
}

std::optional<RoomWindowFrameStyle> roomWindowFrameStyle(std::string_view raw) {
    for (const auto& entry : kNames)
        if (entry.raw == raw) return entry.style;
    return std::nullopt;
}

RoomWindowFrameStyle effectiveFrameStyle(const std::optional<std::string>& stored) {
    if (!stored) return RoomWindowFrameStyle::oak;
    return roomWindowFrameStyle(*stored).value_or(RoomWindowFrameStyle::oak);
}

void WindowFrameStyleChoice::choose(RoomWindowFrameStyle style) {
    // Read before the write, as style() looks at the store. With nothing stored, choosing oak
    // saves "oak" but emits nothing, since oak was already worn.
    const RoomWindowFrameStyle before = this->style();
    defaults_.setString(kKey, std::string(rawValue(style)));
    if (before != style) changed.emit();
}

}  // namespace rizi::room
