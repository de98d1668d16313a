#pragma once

// The buttons that decide on suggested facts: the two small round buttons that rise over a
// suggestion's chip (reject on the left, accept on the right), and the two wide buttons under
// the chips that settle every suggestion at once ("Reject all", "Accept all"). The tints of the
// kinds of change live here too, so chips and buttons share them.

#include <QAbstractButton>
#include <QPainterPath>

#include "model/client_fact_review.hpp"
#include "ui_kit/color.hpp"

namespace rizi::facts_board {

struct FactActionStyle {
    static constexpr int kRoundSize = 22;
    static constexpr double kGlyphBox = 10;
    static constexpr int kRoundSpacing = 6;
    static constexpr int kTrailingPadding = 5;
    static constexpr int kBulkMinimumHeight = 36;
    static constexpr double kBulkRadius = 9;
    static constexpr int kBulkSpacing = 8;
    static constexpr double kCalloutSize = 12;
    static constexpr double kLightTintOpacity = 0.1;
    static constexpr double kDarkTintOpacity = 0.19;
};

// Green adds, purple updates, red removes.
[[nodiscard]] ui_kit::Rgba factKindTint(model::ClientFactSuggestion::Kind kind, ui_kit::ColorScheme scheme);
// The tint's wash behind a suggestion: stronger in the dark.
[[nodiscard]] double factTintOpacity(ui_kit::ColorScheme scheme);
// "Add", "Update", "Delete" and "Ignore", "Keep original", "Keep".
[[nodiscard]] QString factDecisionTitle(model::ClientFactSuggestion::Kind kind, bool accept);

class FactDecisionButton final : public QAbstractButton {
public:
    FactDecisionButton(model::ClientFactSuggestion::Kind kind, bool accept, QWidget* parent);
    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] QSize sizeHint() const override { return {FactActionStyle::kRoundSize, FactActionStyle::kRoundSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    model::ClientFactSuggestion::Kind kind_;
    bool accept_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    double waveProgress_ = -1;
};

// The sparkle wave at `progress` inside `shape` (clipped to it), in `tint`: a soft glow drawn
// with a gradient and sparks with soft halos; nothing at rest (-1 or 2).
void paintMagicWave(QPainter& painter, const QPainterPath& shape, double progress, const QColor& tint);

class FactBulkButton final : public QAbstractButton {
public:
    FactBulkButton(bool accept, QWidget* parent);
    void setColorScheme(ui_kit::ColorScheme scheme);
    // The board's sweep, shared with the suggestion chips.
    void setWaveProgress(double progress);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool accept_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    double waveProgress_ = -1;
};

}  // namespace rizi::facts_board
