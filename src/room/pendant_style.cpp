#include "room/pendant_style.hpp"

#include <algorithm>

namespace rizi::room {
namespace {

struct StyleInfo {
    std::string_view rawValue;
    std::string_view label;
    std::string_view litPicture;
    std::string_view unlitPicture;
    Size size;
    double cordWidth;
    double cordShare;
};

const StyleInfo& info(MacClientPendantStyle style) {
    static constexpr StyleInfo kStyles[] = {
        {"woven", "Natural Weave", "ClientWovenPendant", "ClientWovenPendantOff", {210, 210}, 2.0, 0.07},
        {"brass", "Aged Brass", "ClientBrassPendantOn", "ClientBrassPendant", {270, 135}, 3.5, 0.21},
        {"greenGlass", "Olive Glass", "ClientOliveGlassPendantOn", "ClientOliveGlassPendant", {220, 220}, 3.5, 0.07},
        {"opalGlobe", "Opal Globe", "ClientOpalGlobePendantOn", "ClientOpalGlobePendant", {220, 330}, 2.0, 0.07},
    };
    return kStyles[static_cast<int>(style)];
}

constexpr double kFixtureDrop = 210;
constexpr double kFixtureHangShare = 0.12;
constexpr double kHighestFixtureTop = 48;

}  // namespace

std::string_view rawValue(MacClientPendantStyle style) {
    return info(style).rawValue;
}

std::optional<MacClientPendantStyle> pendantStyleNamed(std::string_view rawValue) {
    for (const auto style : kAllPendantStyles) {
        if (info(style).rawValue == rawValue) return style;
    }
    return std::nullopt;
}

std::string_view label(MacClientPendantStyle style) {
    return info(style).label;
}

std::string_view assetName(MacClientPendantStyle style, bool isOn) {
    return isOn ? info(style).litPicture : info(style).unlitPicture;
}

Size fixtureSize(MacClientPendantStyle style) {
    return info(style).size;
}

double cordWidth(MacClientPendantStyle style) {
    return info(style).cordWidth;
}

double cordShare(MacClientPendantStyle style) {
    return info(style).cordShare;
}

std::vector<ui_kit::Rgba> cordColors(MacClientPendantStyle style) {
    switch (style) {
        case MacClientPendantStyle::woven:
            return {{0.12, 0.105, 0.085, 1}, {0.23, 0.21, 0.18, 1}};
        case MacClientPendantStyle::brass:
        case MacClientPendantStyle::greenGlass:
            return {{0.25, 0.16, 0.05, 1}, {0.76, 0.57, 0.25, 1}, {0.39, 0.26, 0.09, 1}};
        case MacClientPendantStyle::opalGlobe:
            return {{0.47, 0.42, 0.32, 1}, {0.84, 0.79, 0.65, 1}, {0.61, 0.55, 0.43, 1}};
    }
    return {};
}

Rect fixtureFrame(MacClientPendantStyle style, const MacClientListRoomLayout& layout) {
    const Size size = fixtureSize(style);
    const double bottom =
        layout.size.height - layout.sceneSize.height + kFixtureHangShare * layout.sceneSize.height + kFixtureDrop;
    const double top = std::max(bottom - size.height, kHighestFixtureTop);
    return {layout.lampCenterX() - size.width / 2, top, size.width, size.height};
}

double cordBottom(MacClientPendantStyle style, const MacClientListRoomLayout& layout) {
    return fixtureFrame(style, layout).y + cordShare(style) * fixtureSize(style).height;
}

}  // namespace rizi::room
