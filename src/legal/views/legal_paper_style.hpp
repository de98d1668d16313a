#pragma once

// The measures and colours of the practice's documents set on paper: the page of a whole
// document and the card that shows one lying in a folder on a desk. Points (device-independent
// pixels), angles in degrees, times in seconds. The paper itself has one look in both colour
// schemes; only the card's desk and bar follow the scheme.

#include "ui_kit/color.hpp"

namespace rizi::legal {

struct LegalPaperStyle {
    // The paper.
    static constexpr ui_kit::Rgba kInk{0.19, 0.22, 0.20, 1};
    static constexpr ui_kit::Rgba kStockTopLeading{1.00, 0.99, 0.96, 1};
    static constexpr ui_kit::Rgba kStockBottomTrailing{0.96, 0.95, 0.91, 1};
    static constexpr ui_kit::Rgba kBackSheet{0.88, 0.87, 0.82, 1};
    static constexpr ui_kit::Rgba kDeskLight{0.86, 0.87, 0.84, 1};
    static constexpr ui_kit::Rgba kDeskDark{0.14, 0.16, 0.15, 1};
    // The desk's soft gradient: its colour lightened at the top and darkened at the bottom by
    // this share, so its middle is the colour itself.
    static constexpr double kDeskShading = 0.05;
    static constexpr double kLetterheadOpacity = 0.55;

    // The page.
    static constexpr double kPagePadding = 42;
    static constexpr double kPageMaxWidth = 700;
    static constexpr double kPageSpacing = 24;  // letterhead, rule, paragraphs
    static constexpr double kPageCornerRadius = 6;
    static constexpr double kPageBorderOpacity = 0.85;  // white, 1 point inside the edge
    static constexpr double kPageShadowOpacity = 0.14;
    static constexpr double kPageShadowRadius = 14;
    static constexpr double kPageShadowDrop = 7;
    static constexpr double kPageLetterheadFontSize = 10;  // medium
    static constexpr double kPageLetterheadTracking = 2.5;
    static constexpr double kPageLeafSize = 13;  // light
    static constexpr double kPageRuleHeight = 1;
    static constexpr double kPageRuleOpacity = 0.16;
    static constexpr double kParagraphSpacing = 20;
    static constexpr double kBodyFontSize = 13;
    static constexpr double kBodyLineSpacing = 5;
    static constexpr double kTitleFontSize = 30;  // serif, regular
    static constexpr double kTitleSpacing = 10;
    static constexpr double kTitleDetailOpacity = 0.65;
    static constexpr double kHeadingFontSize = 14;  // semibold
    static constexpr double kHeadingSpacing = 7;

    // The card.
    static constexpr double kCardHeight = 220;
    static constexpr double kCardCornerRadius = 16;
    static constexpr double kCardBorderOpacity = 0.08;  // the primary colour, inside the edge
    static constexpr double kBackSheetInset = 58;       // narrower than the card
    static constexpr double kBackSheetHeight = 210;
    static constexpr double kBackSheetAngle = 1.5;  // clockwise, about its centre
    static constexpr double kBackSheetShiftX = 3;
    static constexpr double kBackSheetShiftY = 28;
    static constexpr double kSheetCornerRadius = 5;
    static constexpr double kFrontSheetInset = 54;
    static constexpr double kFrontSheetHeight = 232;
    static constexpr double kFrontSheetAngle = 1.5;  // counter-clockwise, about its bottom edge's middle
    static constexpr double kFrontSheetDrop = 24;
    static constexpr double kFrontSheetHoverDrop = 15;
    static constexpr double kFrontSheetPadding = 23;
    static constexpr double kFrontSheetSpacing = 12;
    static constexpr double kFrontSheetBorderOpacity = 0.75;
    static constexpr double kFrontSheetShadowOpacity = 0.22;
    static constexpr double kFrontSheetShadowRadius = 7;
    static constexpr double kFrontSheetHoverShadowRadius = 12;
    static constexpr double kFrontSheetShadowDrop = 5;
    static constexpr double kSheetLetterheadFontSize = 7;  // medium
    static constexpr double kSheetLetterheadTracking = 2.2;
    static constexpr double kSheetRuleHeight = 0.5;
    static constexpr double kSheetRuleOpacity = 0.14;
    static constexpr double kSheetTitleFontSize = 22;  // serif, regular
    static constexpr double kExcerptFontSize = 9;
    static constexpr double kExcerptLineSpacing = 3;
    static constexpr double kBarHeight = 43;
    static constexpr double kBarHairlineHeight = 1;
    static constexpr double kBarHairlineOpacityLight = 0.55;  // white
    static constexpr double kBarHairlineOpacityDark = 0.12;
    static constexpr double kBarPadding = 18;
    static constexpr double kBarFontSize = 12;  // medium
    static constexpr double kArrowSize = 11;    // semibold
    static constexpr double kArrowHoverShift = 2;
    static constexpr ui_kit::Rgba kBarInkLight{0, 0, 0, 0.65};
    static constexpr ui_kit::Rgba kBarInkDark{1, 1, 1, 0.85};
    static constexpr double kBarShadowOpacity = 0.13;
    static constexpr double kBarShadowRadius = 8;
    static constexpr double kBarShadowRise = 4;

    // Motion.
    static constexpr double kHoverResponse = 0.36;
    static constexpr double kHoverDamping = 0.8;
    static constexpr double kPressedScale = 0.985;
    static constexpr double kPressSeconds = 0.16;  // ease-out

    [[nodiscard]] static constexpr ui_kit::Rgba desk(ui_kit::ColorScheme scheme) {
        return scheme == ui_kit::ColorScheme::dark ? kDeskDark : kDeskLight;
    }
    [[nodiscard]] static constexpr ui_kit::Rgba barInk(ui_kit::ColorScheme scheme) {
        return scheme == ui_kit::ColorScheme::dark ? kBarInkDark : kBarInkLight;
    }
    [[nodiscard]] static constexpr double barHairlineOpacity(ui_kit::ColorScheme scheme) {
        return scheme == ui_kit::ColorScheme::dark ? kBarHairlineOpacityDark : kBarHairlineOpacityLight;
    }
};

}  // namespace rizi::legal
