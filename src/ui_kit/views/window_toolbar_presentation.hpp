#pragma once

// Styles the window's toolbar from the window presentation. Outside full screen the toolbar
// shows with no background of its own (the window shows through). In full screen it gets the
// scheme's window colour and stays out of sight until the pointer reaches the top edge of the
// screen, and goes again when the pointer leaves it.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ui_kit/color.hpp"
#include "ui_kit/window_presentation.hpp"

namespace rizi::ui_kit {

// How far down from the top of a full-screen window the pointer reveals the toolbar.
inline constexpr int kToolbarRevealZoneHeight = 2;

class WindowToolbarPresentation final : public QObject {
public:
    // `toolbar` (a QToolBar or any widget at the top of a window) owns this object.
    explicit WindowToolbarPresentation(QWidget& toolbar);

    void setPresentation(const WindowPresentation& presentation);
    void setColorScheme(ColorScheme scheme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void placeRevealZone();

    QWidget& toolbar_;
    QPointer<QWidget> revealZone_;  // a child of the toolbar's window, made on first full screen
    WindowPresentation presentation_;
    ColorScheme scheme_ = ColorScheme::light;
    bool hiddenForFullScreen_ = false;  // shown again on leaving full screen
};

}  // namespace rizi::ui_kit
