#pragma once

// The sign-in screen's measures (points, that is device-independent pixels) and colours.

#include <QSize>

#include "ui_kit/color.hpp"

namespace rizi::account {

struct LoginStyle {
    // The column of content, centred in the space above the floor band and the strip where
    // the furniture stands.
    static constexpr int kColumnWidth = 320;
    static constexpr int kColumnPadding = 32;
    static constexpr int kColumnTopExtra = 16;
    static constexpr int kColumnSpacing = 24;
    static constexpr QSize kMascotSize{260, 228};
    static constexpr int kMascotBottomPadding = 6;
    static constexpr int kFloorDepth = 104;
    static constexpr int kFurnitureStrip = 224;
    // In a window too low for the column above the floor, the mascot, the floor band and the
    // furniture's strip shrink together, to no less than this share of their size.
    static constexpr double kSmallestDecorationScale = 0.5;

    // The controls block.
    static constexpr int kControlsSpacing = 20;
    static constexpr int kProviderStackSpacing = 10;
    static constexpr int kCheckingFontSize = 13;  // medium
    static constexpr int kCheckingMinimumHeight = 44;

    // The provider button.
    static constexpr int kProviderHeight = 42;
    static constexpr double kProviderCornerRadius = 8;
    static constexpr int kProviderLabelSpacing = 10;
    static constexpr double kProviderLogoSize = 18;
    static constexpr int kProviderFontSize = 13;  // medium
    static constexpr double kProviderBorderOpacity = 0.18;
    static constexpr double kDisabledOpacity = 0.55;
    static constexpr double kPressedOpacity = 0.75;
    static constexpr double kSpinnerSize = 16;  // the small progress indicator

    // The error label.
    static constexpr int kErrorFontSize = 12;
    static constexpr double kErrorIconSize = 13;
    static constexpr int kErrorIconSpacing = 6;

    // The e-mail section (shown only without the identity provider's sign-in).
    static constexpr int kDividerSpacing = 12;
    static constexpr double kDividerOpacity = 0.12;
    static constexpr int kDividerFontSize = 11;
    static constexpr int kFormSpacing = 14;
    static constexpr int kFieldSpacing = 6;
    static constexpr int kFieldLabelFontSize = 12;  // medium
    static constexpr int kFieldFontSize = 13;
    static constexpr int kFieldPadding = 12;  // left and right
    static constexpr int kFieldHeight = 38;
    static constexpr double kFieldCornerRadius = 8;
    static constexpr double kFieldBorderOpacity = 0.14;
    static constexpr int kSignInTopPadding = 2;
    static constexpr int kSignInHeight = 32;
    static constexpr double kSignInCornerRadius = 6;
    static constexpr int kSignInFontSize = 13;  // semibold
    static constexpr int kSignInLabelSpacing = 8;

    // The footer.
    static constexpr int kFooterSpacing = 16;
    static constexpr double kFooterHairlineOpacity = 0.1;
    static constexpr int kBadgeSpacing = 28;
    static constexpr int kBadgeRowPadding = 2;
    static constexpr int kLinksFontSize = 11;
};

inline constexpr char kEmailPlaceholder[] = "name@example.com";

}  // namespace rizi::account
