/*
 * Holds what each pendant fixture looks like and works out where it hangs. One table gives the
 * label, pictures, box and cord measures, a second maps styles to the texts they are stored under.
 * The fixture's frame comes from the layout and the box, and the cord's end from that frame, so
 * moving a fixture moves its cord too.
 */
#include "room/pendant_style.hpp"

#include <algorithm>

#include "base/enum_table.hpp"

namespace rizi::room {
namespace {

constexpr auto kStyleNames = enumTable<ClientPendantStyle>({
    {ClientPendantStyle::woven, "woven"},
    {ClientPendantStyle::brass, "brass"},
    {ClientPendantStyle::greenGlass, "greenGlass"},
    {ClientPendantStyle::opalGlobe, "opalGlobe"},
});

struct StyleInfo {
    std::string_view label;
    std::string_view litPicture;
    std::string_view unlitPicture;
    Size size;
    double cordWidth;
    double cordShare;
};

const StyleInfo& info(ClientPendantStyle style) {
    static constexpr StyleInfo kStyles[] = {
        {"Natural Weave", "ClientWovenPendant", "ClientWovenPendantOff", {210, 210}, 2.0, 0.07},
        {"Aged Brass", "ClientBrassPendantOn", "ClientBrassPendant", {270, 135}, 3.5, 0.21},
        {"Olive Glass", "ClientOliveGlassPendantOn", "ClientOliveGlassPendant", {220, 220}, 3.5, 0.07},
        {"Opal Globe", "ClientOpalGlobePendantOn", "ClientOpalGlobePendant", {220, 330}, 2.0, 0.07},
    };
    // Indexed by the enum's value, so the rows must stay in the enum's declaration order, and a
    // new style needs its row here.
    return kStyles[static_cast<int>(style)];
}

constexpr double kFixtureDrop = 210;
constexpr double kFixtureHangShare = 0.12;
constexpr double kHighestFixtureTop = 48;

}  // namespace

std::string_view rawValue(ClientPendantStyle style) {
    return kStyleNames.toRaw(style);
}

std::optional<ClientPendantStyle> pendantStyleNamed(std::string_view rawValue) {
    return kStyleNames.fromRaw(rawValue);
}

std::string_view label(ClientPendantStyle style) {
    return info(style).label;
}

std::string_view assetName(ClientPendantStyle style, bool isOn) {
    return isOn ? info(style).litPicture : info(style).unlitPicture;
}

Size fixtureSize(ClientPendantStyle style) {
    return info(style).size;
}

double cordWidth(ClientPendantStyle style) {
    return info(style).cordWidth;
}

double cordShare(ClientPendantStyle style) {
    return info(style).cordShare;
}

std::vector<ui_kit::Rgba> cordColors(ClientPendantStyle style) {
    switch (style) {
        case ClientPendantStyle::woven:
            return {{0.12, 0.105, 0.085, 1}, {0.23, 0.21, 0.18, 1}};
        case ClientPendantStyle::brass:
        case ClientPendantStyle::greenGlass:
            return {{0.25, 0.16, 0.05, 1}, {0.76, 0.57, 0.25, 1}, {0.39, 0.26, 0.09, 1}};
        case ClientPendantStyle::opalGlobe:
            return {{0.47, 0.42, 0.32, 1}, {0.84, 0.79, 0.65, 1}, {0.61, 0.55, 0.43, 1}};
    }
    return {};
}

Rect fixtureFrame(ClientPendantStyle style, const ClientListRoomLayout& layout) {
    const Size size = fixtureSize(style);
    // For a view and a scene both 980 high this is 0 + 117.6 + 210 = 327.6.
    const double bottom =
        layout.size.height - layout.sceneSize.height + kFixtureHangShare * layout.sceneSize.height + kFixtureDrop;
    // The limit wins over the hanging height: with a bottom of 327.6 the opal globe, 330 tall,
    // would start at -2.4, so it starts at 48 and its bottom moves down to 378.
    const double top = std::max(bottom - size.height, kHighestFixtureTop);
    return {layout.lampCenterX() - size.width / 2, top, size.width, size.height};
}

double cordBottom(ClientPendantStyle style, const ClientListRoomLayout& layout) {
    // For a woven shade with its top at 117.6 this is 117.6 + 0.07 * 210 = 132.3.
    return fixtureFrame(style, layout).y + cordShare(style) * fixtureSize(style).height;
}

}  // namespace rizi::room
