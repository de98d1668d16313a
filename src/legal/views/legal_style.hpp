#pragma once

// The measures and colours of the terms and privacy agreement, the legal links and their
// document sheets, and the compliance badges, in points (device-independent pixels).

#include <QSize>

#include "ui_kit/color.hpp"

namespace rizi::legal {

struct LegalStyle {
    // The agreement's own accent, the tint of its accept button.
    static constexpr ui_kit::Rgba kAgreementAccent{0.12, 0.40, 0.96, 1};

    // The agreement panel.
    static constexpr QSize kPanelSize{700, 720};
    static constexpr int kPanelPadding = 30;
    static constexpr int kPanelSpacing = 22;  // between its rows
    static constexpr double kPanelCornerRadius = 28;
    static constexpr int kHeadingTopSpace = 8;
    static constexpr int kHeadingSpacing = 10;
    static constexpr int kHeadingFontSize = 26;  // semibold
    static constexpr int kIntroFontSize = 13;
    static constexpr int kIntroMaxWidth = 430;
    static constexpr int kBadgeRowInset = 42;
    static constexpr int kBadgeRowSpacing = 26;
    static constexpr int kBadgeGroupSpacing = 28;
    static constexpr double kHairlineOpacity = 0.1;
    static constexpr int kTabSpacing = 12;
    static constexpr QSize kTabSize{152, 36};
    static constexpr int kTabFontSize = 13;  // semibold when selected, medium otherwise
    static constexpr double kSelectedTabTintOpacity = 0.12;
    static constexpr double kDocumentCornerRadius = 20;
    static constexpr int kDocumentPadding = 24;
    static constexpr int kDocumentFontSize = 13;
    static constexpr int kErrorFontSize = 12;  // the callout style

    // A document's text.
    static constexpr int kParagraphSpacing = 16;
    static constexpr int kSectionExtraSpace = 6;
    static constexpr int kBodyLineSpacing = 3;
    static constexpr int kTitleFontSize = 17;        // bold
    static constexpr int kHeadlineFontSize = 13;     // bold, a section heading
    static constexpr int kSubheadlineFontSize = 11;  // bold, a subsection heading

    // The legal links and the sheet a link opens.
    static constexpr int kColumnSpacing = 12;
    static constexpr int kRowSpacing = 8;
    static constexpr QSize kDocumentSheetSize{660, 620};
    static constexpr int kDocumentSheetPadding = 28;
    static constexpr int kDocumentSheetSpacing = 14;
    static constexpr double kDocumentSheetCornerRadius = 16;
};

// Desktop colours of our own for what the look calls the system blue and red.
[[nodiscard]] ui_kit::Rgba systemBlue(ui_kit::ColorScheme scheme);
[[nodiscard]] ui_kit::Rgba systemRed(ui_kit::ColorScheme scheme);

}  // namespace rizi::legal
