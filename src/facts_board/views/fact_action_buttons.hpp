#pragma once

// The buttons that decide on suggested facts: the two small round buttons that rise over a
// suggestion's chip (reject on the left, accept on the right), and the two wide buttons under
// the chips that settle every suggestion at once ("Reject all", "Accept all"). The tints of the
// kinds of change live here too, so chips and buttons share them.

#include <QAbstractButton>
#include <QPainterPath>

#include <memory>

#include "model/client_fact_review.hpp"
#include "ui_kit/animation.hpp"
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

// A round decision button. Raised, it springs up from its bottom edge (the accept button 45 ms
// after the reject one) and fades in; lowered, it shrinks and fades out and is then hidden (it
// takes no clicks meanwhile). A press shrinks it. Under Reduce
// Motion it only fades and keeps its size. Without an animation clock it shows and hides at once.
class FactDecisionButton final : public QAbstractButton {
public:
    FactDecisionButton(model::ClientFactSuggestion::Kind kind, bool accept, QWidget* parent,
                       ui_kit::AnimationClock* animations = nullptr);
    ~FactDecisionButton() override;
    void setColorScheme(ui_kit::ColorScheme scheme);
    void setRaised(bool raised);
    [[nodiscard]] bool isRaised() const { return raised_; }
    // The scale and opacity drawn now (a press included).
    [[nodiscard]] double shownScale() const;
    [[nodiscard]] double shownOpacity() const;
    [[nodiscard]] QSize sizeHint() const override { return {FactActionStyle::kRoundSize, FactActionStyle::kRoundSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void follow();
    void updateFeedback();

    model::ClientFactSuggestion::Kind kind_;
    bool accept_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    ui_kit::AnimationClock* animations_;
    bool raised_ = false;
    std::unique_ptr<ui_kit::AnimatedValue> rise_;      // 0.45 lowered, 1 raised
    std::unique_ptr<ui_kit::AnimatedValue> opacity_;   // 0 lowered, 1 raised
    std::unique_ptr<ui_kit::AnimatedValue> feedback_;  // 0.82 pressed
    ui_kit::AnimationClock::FrameRequest delayedRise_;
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
