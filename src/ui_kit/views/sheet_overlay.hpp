#pragma once

// A sheet inside a window: a child widget laid over its host (a screen or the window) that
// dims what is beneath, takes every click and key meant for it, and shows one panel centred at
// its own size (smaller when the host is). Keyboard focus stays inside the sheet while it is up
// and goes back to the control that had it once the sheet closes. It is no window of its own,
// so the panel's controls are found in the main window like any other; assistive technologies
// read it as a dialog named after its panel. Escape and a click on the dimmed backdrop outside
// the panel are announced, not acted on: the owner decides whether the sheet may close, and the
// click never reaches what lies beneath. Return or Enter that reaches the sheet itself goes to the
// panel, whose default button (ui_kit::setDefaultButton) takes it.

#include <QPointer>
#include <QSize>
#include <QWidget>

#include "ui_kit/color.hpp"

namespace rizi::ui_kit {

struct SheetStyle {
    static constexpr int kMinimumMargin = 12;  // between a shrunk panel and the host's edges
    static constexpr double kLightScrimOpacity = 0.18;
    static constexpr double kDarkScrimOpacity = 0.36;
    static constexpr double kPanelCornerRadius = 12.0;
};

class SheetOverlay final : public QWidget {
    Q_OBJECT
public:
    // Hidden until presented; follows `host`'s size.
    explicit SheetOverlay(QWidget& host);
    ~SheetOverlay() override;

    // The panel becomes the overlay's child and keeps `size` while the host has room for it; the
    // sheet takes the panel's accessible name.
    void setPanel(QWidget* panel, QSize size);
    [[nodiscard]] QWidget* panel() const { return panel_; }
    // The corners of the card under the panel: a panel with rounder corners of its own gives
    // their radius, so no corner of the card shows beside them.
    void setPanelCornerRadius(double radius);
    void setColorScheme(ColorScheme scheme);

    // Shows the sheet above everything else in the host and moves the focus into the panel
    // (to `focus` when given).
    void present(QWidget* focus = nullptr);
    void dismiss();
    [[nodiscard]] bool isPresented() const { return isVisible(); }

Q_SIGNALS:
    void escapePressed();
    void backdropClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();

    QWidget& host_;
    // An owner may delete its panel while the sheet stays (dismissed, or waiting for the next one).
    QPointer<QWidget> panel_;
    QSize panelSize_;
    double panelCornerRadius_ = SheetStyle::kPanelCornerRadius;
    QPointer<QWidget> returnFocus_;  // what had the keyboard before the sheet came
    ColorScheme scheme_ = ColorScheme::light;
};

}  // namespace rizi::ui_kit
