#pragma once

// The small turning ring that says work is under way: a faint track with a short arc going round
// once a second, in the secondary ink of the scheme. It turns only while busy, shown in the
// active window and motion is not reduced, so an idle screen costs nothing.

#include <QWidget>

#include "ui_kit/animation.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::ui_kit {

class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    // A ring `side` points square drawn with a `line` point wide pen; hidden until busy, keeping
    // its place in a layout while hidden.
    ProgressSpinner(AnimationClock& clock, int side, double line, QWidget* parent = nullptr);

    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return busy_; }
    void setColorScheme(ColorScheme scheme);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTimeline();

    int side_;
    double line_;
    bool busy_ = false;
    ColorScheme scheme_ = ColorScheme::light;
    FrameTimeline timeline_;
};

}  // namespace rizi::ui_kit
