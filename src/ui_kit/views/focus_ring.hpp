#pragma once

// The ring around the control that has the keyboard. One ring per window follows the focus (see
// keyboard_navigation.*); it lies over the control's parent, or the nearest ancestor with room
// for it, so it may reach outside the control's own rectangle, and anything that covers the
// control covers the ring too. It takes no clicks, never the focus, and is not announced.
//
// A control says how the ring hugs it by implementing `FocusOutlined` (the kit's painted buttons
// give their own shape). Other buttons, fields, lists and text views get a rounded rectangle
// around their whole area; plain containers that take the focus (a sheet's backdrop, a cover)
// get none.

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

#include "ui_kit/button_styles.hpp"

namespace rizi::ui_kit {

// A control's edge in its own coordinates: a rounded rectangle (a capsule when the radius is half
// its height).
struct FocusOutline {
    QRectF rect;
    double cornerRadius = 0;
};

class FocusOutlined {
public:
    // None: the control shows its focus itself (or is no control), so no ring is drawn.
    [[nodiscard]] virtual std::optional<FocusOutline> focusOutline() const = 0;

protected:
    ~FocusOutlined() = default;
};

// The outline the ring follows for `widget`, or none.
[[nodiscard]] std::optional<FocusOutline> focusOutlineOf(const QWidget& widget);

class FocusRing final : public QWidget {
    Q_OBJECT
public:
    // Hidden over `window` until it follows a control.
    explicit FocusRing(QWidget& window, FocusRingMetrics metrics = {});

    // Draws the ring around `target` from now on, following it as it moves; null hides it.
    void follow(QWidget* target);
    [[nodiscard]] QWidget* target() const { return target_; }
    [[nodiscard]] bool isShown() const { return isVisible(); }
    [[nodiscard]] QColor color() const { return color_; }
    // Where the ring's middle runs, in the target's coordinates.
    [[nodiscard]] std::optional<QRectF> ringRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    // The colours drawn now where the ring's line runs, with the ring itself left out.
    [[nodiscard]] std::vector<Rgba> backdropUnderLine(QWidget& frameParent, const QRect& placed);
    void watch(QWidget* frameParent);
    void unwatch();

    FocusRingMetrics metrics_;
    QPointer<QWidget> target_;
    std::vector<QPointer<QWidget>> watched_;  // the target and its ancestors below the ring's parent
    std::optional<FocusOutline> outline_;
    QColor color_;
    bool placing_ = false;  // a placement is queued
};

}  // namespace rizi::ui_kit
