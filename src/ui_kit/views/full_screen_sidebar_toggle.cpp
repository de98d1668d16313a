/*
 * Draws and places the sidebar button of the full-screen row. The setters for the row's state
 * store a value and call relayout(), which turns the measurements from layout() into whole-pixel
 * geometry; the colour scheme goes straight to the button. The button keeps no copy of the layout
 * but asks for it through a callback when it paints or reports its focus outline, so both follow
 * the owner's current state. The glyph comes from one painting function that the icon uses too.
 */
#include "ui_kit/views/full_screen_sidebar_toggle.hpp"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

#include "ui_kit/views/focus_ring.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::ui_kit {
namespace {

// Our own sidebar glyph, sized for the 17-point symbol: a rounded panel with a column on its
// leading side.
constexpr double kGlyphWidthPerPoint = 1.15;
// Width, height and corner scale with the symbol: 17 points give 19.55 by 14.96 with corners of
// 3.4.
constexpr double kGlyphHeightPerPoint = 0.88;
constexpr double kGlyphCornerPerPoint = 0.2;
// In the painter's units, not per point, so the line keeps its thickness at each symbol size.
constexpr double kGlyphStroke = 1.5;
constexpr double kGlyphColumnShare = 0.34;

class SidebarToggleButton final : public QAbstractButton, public FocusOutlined {
public:
    using LayoutSource = std::function<FullScreenSidebarToggleLayout()>;
    // The callback is only stored here. It reads members of the owner that do not exist yet while
    // this constructor runs, so it must not be called from it.
    SidebarToggleButton(QWidget* parent, LayoutSource layout) : QAbstractButton(parent), layout_(std::move(layout)) {}

    void setColorScheme(ColorScheme scheme) {
        scheme_ = scheme;
        update();
    }

    [[nodiscard]] std::optional<FocusOutline> focusOutline() const override {
        const auto layout = layout_();
        const QRectF area = drawnShape(layout);
        // Half the height makes the ring a capsule like the glass; without glass there is no drawn
        // edge to match, so the ring's default corner is used.
        return FocusOutline{area, layout.glass ? area.height() / 2 : FocusRingMetrics{}.cornerRadius};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        const auto layout = layout_();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = drawnShape(layout);
        if (layout.glass) {
            const double radius = shape.height() / 2;
            painter.setPen(QPen(toQColor(glassEdge(scheme_)), 1));
            painter.setBrush(toQColor(glassFill(scheme_, isDown())));
            // Pulled in by half the one-unit line, so the edge is not cut off at the button's
            // border. The radius shrinks alike: a height of 36 becomes 35, with a radius of 17.5
            // instead of 18.
            painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        }
        const QColor ink =
            toQColor(layout.primaryForeground ? primaryForeground(scheme_) : secondaryForeground(scheme_));
        paintSidebarGlyph(painter, shape.center(), FullScreenSidebarToggleLayout::symbolPointSize, ink);
    }

private:
    // The drawn shape keeps its exact size inside the whole-pixel button.
    [[nodiscard]] QRectF drawnShape(const FullScreenSidebarToggleLayout& layout) const {
        // Rounding the button up leaves a remainder, shared by both sides: a shape 27.5 wide in 28
        // pixels starts at 0.25.
        return {QPointF((width() - layout.buttonWidth) / 2, (height() - layout.buttonHeight) / 2),
                QSizeF(layout.buttonWidth, layout.buttonHeight)};
    }

    LayoutSource layout_;
    ColorScheme scheme_ = ColorScheme::light;
};

}  // namespace

void paintSidebarGlyph(QPainter& painter, QPointF center, double pointSize, const QColor& ink) {
    const QSizeF glyphSize(pointSize * kGlyphWidthPerPoint, pointSize * kGlyphHeightPerPoint);
    QRectF glyph(QPointF(0, 0), glyphSize);
    glyph.moveCenter(center);
    // Pen, brush and render hint change below; the caller gets its own back from restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, kGlyphStroke));
    painter.setBrush(Qt::NoBrush);
    const double corner = pointSize * kGlyphCornerPerPoint;
    painter.drawRoundedRect(glyph, corner, corner);
    // Measured from the left edge whatever the layout direction: about 6.65 in for a glyph 19.55
    // wide.
    const double columnX = glyph.left() + glyph.width() * kGlyphColumnShare;
    painter.drawLine(QPointF(columnX, glyph.top()), QPointF(columnX, glyph.bottom()));
    painter.restore();
}

QIcon sidebarGlyphIcon(ColorScheme scheme) {
    QIcon icon;
    // Each size is painted on its own rather than scaled from one picture, so the stroke stays 1.5
    // pixels in each pixmap.
    for (const int side : {16, 22, 24, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintSidebarGlyph(painter, QPointF(side / 2.0, side / 2.0), side * 0.8, toQColor(primaryForeground(scheme)));
        // Painting has to be finished before the icon takes the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// button_ is declared before the state that layout() reads, so the callback is made while that
// state is still uninitialised. The first reading comes from relayout() in the body, when all
// members are set.
FullScreenSidebarToggle::FullScreenSidebarToggle(QWidget* parent)
    : QWidget(parent), button_(new SidebarToggleButton(this, [this] { return layout(); })) {
    button_->setObjectName(QStringLiteral("sidebarToggleButton"));
    connect(button_, &QAbstractButton::clicked, this, &FullScreenSidebarToggle::toggle);
    relayout();
}

FullScreenSidebarToggleLayout FullScreenSidebarToggle::layout() const {
    return fullScreenSidebarToggleLayout(isCollapsed_, sharesClientHeader_, presentation_);
}

void FullScreenSidebarToggle::setCollapsed(bool isCollapsed) {
    isCollapsed_ = isCollapsed;
    relayout();
}

void FullScreenSidebarToggle::setSharesClientHeader(bool sharesClientHeader) {
    sharesClientHeader_ = sharesClientHeader;
    relayout();
}

void FullScreenSidebarToggle::setWindowPresentation(const WindowPresentation& presentation) {
    presentation_ = presentation;
    relayout();
}

void FullScreenSidebarToggle::setColorScheme(ColorScheme scheme) {
    // The cast holds because the constructor makes a SidebarToggleButton and nothing assigns
    // button_ again.
    static_cast<SidebarToggleButton*>(button_)->setColorScheme(scheme);
}

void FullScreenSidebarToggle::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A button at the trailing edge is placed from the width, so it has to move with each resize.
    // The height set there does not depend on the current size, so this does not keep triggering
    // itself.
    relayout();
}

void FullScreenSidebarToggle::relayout() {
    const auto layout = this->layout();
    // Built from pointer and length, so the label needs no terminating zero.
    const QString label = QString::fromUtf8(layout.label.data(), static_cast<qsizetype>(layout.label.size()));
    button_->setToolTip(label);
    button_->setAccessibleName(label);

    // Rounded up so that a fractional row is not cut short.
    setFixedHeight(static_cast<int>(std::ceil(layout.topPadding + layout.rowHeight)));
    const int buttonWidth = static_cast<int>(std::ceil(layout.buttonWidth));
    const int buttonHeight = static_cast<int>(std::ceil(layout.buttonHeight));
    const int padding = static_cast<int>(FullScreenSidebarToggleLayout::horizontalPadding);
    setMinimumWidth(2 * padding + buttonWidth);
    // In a row 200 wide, padding of 12 and a button of 36 put the trailing position at 200 - 12 -
    // 36 = 152.
    const int x = layout.atTrailingEdge ? width() - padding - buttonWidth : padding;
    // Centred in the row below the padding: 24 above a row of 38 puts a button of 28 at 24 + 5 =
    // 29.
    const int y = static_cast<int>(std::lround(layout.topPadding + (layout.rowHeight - buttonHeight) / 2));
    button_->setGeometry(x, y, buttonWidth, buttonHeight);
    // Glass or ink may change while the geometry stays the same, so the repaint is asked for
    // explicitly.
    button_->update();
}

}  // namespace rizi::ui_kit
