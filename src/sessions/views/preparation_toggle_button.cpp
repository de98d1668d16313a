/*
 * Paints a capsule whose label is a left arrow box, a title and a right arrow box, and animates it
 * between two states. The setters change the stored state at once, and title() and sizeHint()
 * follow immediately; three animated values then carry the picture there, each asking for a
 * repaint as it moves. A setter must read the old title before it changes anything, because
 * titleWillChange() compares that title with the new one and fades between them.
 */
#include "sessions/views/preparation_toggle_button.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/system_font.hpp"

namespace rizi::sessions {

namespace {

using ToggleStyle = PreparationToggleStyle;

const QString& toggleBackTitle() {
    static const QString title = QStringLiteral("Back to Session");
    return title;
}

ui_kit::Animation toggleMotion() {
    return ui_kit::reduceMotion()
               ? ui_kit::Animation::none()
               : ui_kit::Animation::spring(ToggleStyle::kSpringResponse, ToggleStyle::kSpringDamping);
}

// An arrow 14 points wide pointing right (or left), centred on `centre`.
QPainterPath toggleArrow(QPointF centre, bool right) {
    // For a right arrow the shaft runs from -7 to +7 about the centre and the head's arms start at
    // +2, 5 points above and below. A direction of -1 mirrors all of this, putting the arms at -2.
    const double half = ToggleStyle::kArrowWidth / 2.0;
    const double direction = right ? 1.0 : -1.0;
    QPainterPath path;
    path.moveTo(centre.x() - direction * half, centre.y());
    path.lineTo(centre.x() + direction * half, centre.y());
    path.moveTo(centre.x() + direction * (half - 5.0), centre.y() - 5.0);
    path.lineTo(centre.x() + direction * half, centre.y());
    path.lineTo(centre.x() + direction * (half - 5.0), centre.y() + 5.0);
    return ui_kit::roundStroke(path, 1.8);
}

}  // namespace

// titleBox_ starts from title(), which reads showsPreparation_ and forwardTitle_, so both must
// stay declared before it in the class. titleFade_ starts at 1, so the first title appears without
// a fade.
PreparationToggleButton::PreparationToggleButton(ui_kit::AnimationClock& animations, bool showsPreparation,
                                                 const QString& forwardTitle, QWidget* parent)
    : QAbstractButton(parent),
      animations_(animations),
      showsPreparation_(showsPreparation),
      forwardTitle_(forwardTitle),
      backArrow_(animations, showsPreparation ? 1.0 : 0.0, [this] { update(); }),
      titleFade_(animations, 1.0, [this] { update(); }),
      titleBox_(animations, titleWidth(title()), [this] { update(); }) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title());
}

double PreparationToggleButton::titleWidth(const QString& title) {
    const QFontMetricsF metrics(ui_kit::systemFont(ToggleStyle::kTitleFontSize, QFont::Medium));
    // Rounding up, such as 92.3 to 93, keeps the box from being narrower than its text.
    return std::ceil(metrics.horizontalAdvance(title));
}

QString PreparationToggleButton::title() const {
    return showsPreparation_ ? toggleBackTitle() : forwardTitle_;
}

void PreparationToggleButton::setShowsPreparation(bool showsPreparation) {
    if (showsPreparation == showsPreparation_) return;
    const QString before = title();
    showsPreparation_ = showsPreparation;
    // The arrows move even if both titles happen to read the same; in that case titleWillChange()
    // does nothing.
    backArrow_.animate(showsPreparation ? 1.0 : 0.0, toggleMotion());
    titleWillChange(before);
}

// While the preparation shows, title() does not depend on the forward title. The new one is then
// just stored, without a fade, and appears at the next switch back to the session.
void PreparationToggleButton::setForwardTitle(const QString& title) {
    if (title == forwardTitle_) return;
    const QString before = this->title();
    forwardTitle_ = title;
    titleWillChange(before);
}

void PreparationToggleButton::titleWillChange(const QString& before) {
    const QString now = title();
    if (now == before) return;
    previousTitle_ = before;
    setAccessibleName(now);
    const auto motion = toggleMotion();
    // A change in the middle of a fade starts over: the title that was coming in becomes the
    // previous one at full strength, and the one before it is dropped. titleBox_ is not reset, so
    // the capsule's width does not jump.
    titleFade_.set(0.0);
    titleFade_.animate(1.0, motion);
    titleBox_.animate(titleWidth(now), motion);
    // The size hint depends on the new title alone, so the layout takes the final size now while
    // the painted capsule is still moving toward it.
    updateGeometry();
    update();
}

QSize PreparationToggleButton::sizeHint() const {
    return style_.size(labelWidth()).toSize();
}

void PreparationToggleButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const double back = backArrow_.value();
    const double box = titleBox_.value();
    // The capsule follows the label as it moves, held to the trailing edge where the pager puts it.
    const QSizeF size = style_.size(box + ToggleStyle::kArrowBox);
    // In a widget 150 wide, a capsule of 130 starts at 20. After a change to a shorter title the
    // capsule is wider than the widget for a while; its left edge is then negative and the
    // overhang is cut off at the widget's edge.
    const QRectF bounds = style_.bounds(QRectF(width() - size.width(), 0.0, size.width(), height()));
    const bool moves = !ui_kit::reduceMotion();
    style_.paint(painter, bounds, palette().color(QPalette::Active, QPalette::Highlight), isDown(),
                 [&](QPainter& p, const QRectF& area) {
                     // The two boxes share one arrow's width: at 0.25 they are 5.5 and 16.5,
                     // together 22. The title therefore slides sideways as they trade width, while
                     // the capsule's own width depends only on titleBox_.
                     const double leftBox = ToggleStyle::kArrowBox * back;
                     const double rightBox = ToggleStyle::kArrowBox * (1.0 - back);
                     const double y = area.center().y();
                     const QColor ink = p.pen().color();
                     p.setFont(ui_kit::systemFont(ToggleStyle::kTitleFontSize, QFont::Medium));  // as measured
                     // Each arrow sits at its box's outer edge, clipped to the box while it opens or closes.
                     if (leftBox > 0.0) {
                         p.save();
                         p.setClipRect(QRectF(area.left(), area.top(), leftBox, area.height()));
                         // The shift shrinks as the box opens: 10 points at 0, 7.5 at 0.25 and
                         // none at 1. With motion reduced it stays 0.
                         const double shift = moves ? ToggleStyle::kArrowHiddenShift * (1.0 - back) : 0.0;
                         p.fillPath(toggleArrow({area.left() + ToggleStyle::kArrowWidth / 2.0 + shift, y}, false), ink);
                         p.restore();
                     }
                     const QRectF titleArea(area.left() + leftBox, area.top(), box, area.height());
                     const double fade = titleFade_.value();
                     // Both titles are centred in the same moving box, at 0.3 the old one with
                     // opacity 0.7 and the new one with 0.3. Either may be wider than the box at
                     // that moment, hence TextDontClip. previousTitle_ is kept after the fade, and
                     // this test stops it being drawn.
                     if (fade < 1.0 && !previousTitle_.isEmpty()) {
                         p.setOpacity(1.0 - fade);
                         p.drawText(titleArea, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, previousTitle_);
                     }
                     p.setOpacity(fade);
                     p.drawText(titleArea, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, title());
                     // Without this the right arrow would be drawn with the title's fade.
                     p.setOpacity(1.0);
                     if (rightBox > 0.0) {
                         p.save();
                         // QRectF::right() is the exact edge, x plus width, so the right box
                         // starts where the title's box ends. The arrow's shift is subtracted
                         // here, as its title lies to the left.
                         const double right = titleArea.right() + rightBox;
                         p.setClipRect(QRectF(titleArea.right(), area.top(), rightBox, area.height()));
                         const double shift = moves ? ToggleStyle::kArrowHiddenShift * back : 0.0;
                         p.fillPath(toggleArrow({right - ToggleStyle::kArrowWidth / 2.0 - shift, y}, true), ink);
                         p.restore();
                     }
                 });
}

}  // namespace rizi::sessions
