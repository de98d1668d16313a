#pragma once

// The look of prominent action buttons in side panels and lists: white medium text on a capsule
// in the selection colour, regular or compact. Like the document style it is a painter helper
// that a painted button calls; SidebarActionButton is the ready-made text button. The look
// depends on nothing but the pressed state (not on hover, nor on whether the button is enabled).

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QRectF>

#include <functional>

#include "ui_kit/button_styles.hpp"
#include "ui_kit/views/focus_ring.hpp"

class QPainter;

namespace rizi::ui_kit {

struct SidebarActionButtonStyle {
    bool compact = false;

    [[nodiscard]] SidebarActionMetrics metrics() const { return SidebarActionMetrics::forSize(compact); }
    [[nodiscard]] QFont font(const QFont& base) const;
    // The button around a label of `labelWidth` points.
    [[nodiscard]] QSizeF size(double labelWidth) const;
    // The capsule in a widget's `area`: its full width, the style's height, centred vertically.
    [[nodiscard]] QRectF bounds(const QRectF& area) const;
    // The capsule filling `bounds` in `selection` (the palette's highlight), at 0.97 of its size
    // about the centre while pressed, with `label` drawn centred in white in the style's font.
    void paint(QPainter& painter, const QRectF& bounds, const QColor& selection, bool pressed,
               const std::function<void(QPainter&, const QRectF& labelArea)>& label) const;
};

// A plus and `text` side by side, centred in `area`, in the painter's pen colour and font: the
// label of the capsules that add something ("New Client", "Add Card").
void paintPlusLabel(QPainter& painter, const QRectF& area, const QString& text);

class SidebarActionButton final : public QAbstractButton, public FocusOutlined {
    Q_OBJECT
public:
    explicit SidebarActionButton(const QString& text, bool compact = false, QWidget* parent = nullptr);

    void setCompact(bool compact);
    [[nodiscard]] bool isCompact() const { return style_.compact; }
    // A plus before the words (paintPlusLabel).
    void setLeadingPlus(bool plus);
    // The label's frame: the capsule is this wide plus its padding, whatever the words need.
    void setLabelWidth(double width);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] std::optional<FocusOutline> focusOutline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarActionButtonStyle style_;
    bool leadingPlus_ = false;
    double labelWidth_ = 0;  // none: the words' own width
};

}  // namespace rizi::ui_kit
