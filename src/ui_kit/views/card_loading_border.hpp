#pragma once

// The loading line over a card: an overlay child of the card that follows its size, takes no
// clicks and is hidden from accessibility. The card sets it loading while its work runs, sets
// the finishing date when the work ends (the line completes and fades within 0.38 s) and later
// clears loading, which removes the line at once.

#include <QColor>
#include <QWidget>

#include <optional>

#include "base/signal.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/card_loading_border.hpp"

namespace rizi::ui_kit {

struct CardLoadingBorderStyle {
    double lineWidth = 2.0;
    double miterLimit = 10.0;
    double inset = 1.0;           // the line runs 1 point inside the card's edge
    double shadowOpacity = 0.18;  // black, under the line
    double shadowRadius = 1.0;
    double glowOpacity = 0.35;  // the line's colour, around it
    double glowRadius = 3.0;
};

class CardLoadingBorder final : public QWidget {
    Q_OBJECT
public:
    // Lays itself over `card` (its parent, which owns it). Starts not loading.
    CardLoadingBorder(AnimationClock& clock, QWidget& card);
    ~CardLoadingBorder() override;

    void setLoading(bool isLoading);
    void setColor(const QColor& color);
    void setCornerRadius(double cornerRadius);
    void setCycleDuration(double seconds);
    void setFinishingAt(std::optional<ContinuousInstant> finishingAt);

    [[nodiscard]] bool isLoading() const { return isLoading_; }
    // The line as it is drawn now (nothing while no trace is on screen).
    [[nodiscard]] std::optional<CardLoadingFrame> currentFrame() const;
    // Whether the line is redrawn on frames now (not while paused).
    [[nodiscard]] bool isMoving() const;
    [[nodiscard]] CardPerimeter::Rect outlineRect() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startTrace();
    void stopTrace();
    void updatePause();
    [[nodiscard]] CardLoadingTrace trace() const;

    AnimationClock& clock_;
    CardLoadingBorderStyle style_;
    bool isLoading_ = false;
    QColor color_{Qt::black};
    double cornerRadius_ = 0.0;
    double cycleDuration_ = 3.2;
    std::optional<ContinuousInstant> finishingAt_;
    // Present while the trace is on screen; a new appearance starts a new cycle.
    std::optional<ContinuousInstant> startedAt_;
    std::optional<FrameTimeline> timeline_;
    Connection reduceMotionConnection_;
};

}  // namespace rizi::ui_kit
