#pragma once

// The four frames the room window can wear, and the stored choice under
// "clientRoomWindowFrameStyle". A stored text that is not exactly one of the four names (another
// version's, or one differing only in case) wears oak until the user picks a frame.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/signal.hpp"
#include "store/user_defaults.hpp"

namespace rizi::room {

enum class RoomWindowFrameStyle { oak, walnut, ivory, charcoal };

// In the picker's order.
inline constexpr std::array kRoomWindowFrameStyles = {RoomWindowFrameStyle::oak, RoomWindowFrameStyle::walnut,
                                                      RoomWindowFrameStyle::ivory, RoomWindowFrameStyle::charcoal};

[[nodiscard]] std::string_view rawValue(RoomWindowFrameStyle style);
[[nodiscard]] std::string_view label(RoomWindowFrameStyle style);
// The picture of the frame among the rooms' art.
[[nodiscard]] std::string_view frameArtwork(RoomWindowFrameStyle style);
// Exactly one of the four names, case and all.
[[nodiscard]] std::optional<RoomWindowFrameStyle> roomWindowFrameStyle(std::string_view raw);
// What a stored text wears: its style, or oak.
[[nodiscard]] RoomWindowFrameStyle effectiveFrameStyle(const std::optional<std::string>& stored);

// The stored choice that every window on screen wears; one for the program.
class WindowFrameStyleChoice final {
public:
    static constexpr std::string_view kKey = "clientRoomWindowFrameStyle";

    explicit WindowFrameStyleChoice(store::UserDefaults& defaults) : defaults_(defaults) {}

    [[nodiscard]] RoomWindowFrameStyle style() const { return effectiveFrameStyle(defaults_.string(kKey)); }
    // Stores the style's name (replacing whatever was stored) and tells the windows when the
    // frame they wear changes.
    void choose(RoomWindowFrameStyle style);

    Signal<> changed;

private:
    store::UserDefaults& defaults_;
};

}  // namespace rizi::room
