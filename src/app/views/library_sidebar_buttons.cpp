/*
 * Draws the sidebar's capsule buttons, each with two faces that fade into one another, and ties
 * two of them to the name privacy preference and to locking the notebook. The base class runs two
 * animations, one for the press and one for the swap of faces, and paintEvent() reads their values
 * on each frame. The derived buttons decide when the state flips through setOn() and keep the
 * accessible texts in step with it. With reduced motion, eased fades replace the springs and
 * nothing changes size.
 */
#include "app/views/library_sidebar_buttons.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::app {

using ButtonStyle = LibrarySidebarButtonStyle;
using ui_kit::Animation;

// Both animated values run from 0 to 1: faceSwap_ is 0 for the off face and 1 for the on face,
// press_ is 0 at rest and 1 held down. Each frame of either one repaints the button.
SidebarCapsuleButton::SidebarCapsuleButton(ui_kit::AnimationClock& clock, Face off, Face on, QWidget* parent)
    : QAbstractButton(parent),
      off_(std::move(off)),
      onFace_(std::move(on)),
      faceSwap_(clock, 0.0, ui_kit::repaintOnFrame(*this)),
      press_(clock, 0.0, ui_kit::repaintOnFrame(*this)) {
    setFont(captionFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Serves both signals, since isDown() already holds the new state when Qt emits them. The
    // motion setting is read at each press, so a change to it applies from the next one.
    const auto followPress = [this] {
        const Animation animation = ui_kit::reduceMotion()
                                        ? Animation::easeOut(ButtonStyle::reducedPressSeconds)
                                        : Animation::spring(ButtonStyle::pressResponse, ButtonStyle::pressDamping);
        press_.animate(isDown() ? 1.0 : 0.0, animation);
        update();
    };
    connect(this, &QAbstractButton::pressed, this, followPress);
    connect(this, &QAbstractButton::released, this, followPress);
}

QFont SidebarCapsuleButton::captionFont() const {
    QFont caption = font();
    // Pixel sizes are whole numbers in Qt, so a fraction in the style's size is cut off.
    caption.setPixelSize(static_cast<int>(ButtonStyle::fontSize));
    caption.setWeight(QFont::Medium);
    return caption;
}

void SidebarCapsuleButton::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

void SidebarCapsuleButton::setOn(bool on, bool animated) {
    // Repeated calls with the same state end here, so they neither restart a running animation nor
    // jump it to its end.
    if (isOn_ == on) return;
    isOn_ = on;
    const double target = on ? 1.0 : 0.0;
    if (!animated) {
        faceSwap_.set(target);
    } else {
        faceSwap_.animate(target, ui_kit::reduceMotion()
                                      ? Animation::easeOut(ButtonStyle::reducedStateSeconds)
                                      : Animation::spring(ButtonStyle::stateResponse, ButtonStyle::stateDamping));
    }
    update();
}

QSize SidebarCapsuleButton::sizeHint() const {
    // Both captions are measured and the wider one counts, so the button keeps its size when the
    // faces swap. Rounding up keeps a fraction of a pixel from eliding the text.
    const QFontMetricsF metrics(font());
    const double caption =
        std::max(metrics.horizontalAdvance(off_.caption), metrics.horizontalAdvance(onFace_.caption));
    const double width = 2 * ButtonStyle::horizontalPadding + ButtonStyle::glyphFrame + ButtonStyle::spacing + caption;
    const double height = 2 * ButtonStyle::verticalPadding + std::max(ButtonStyle::glyphFrame, metrics.height());
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

QSize SidebarCapsuleButton::minimumSizeHint() const {
    // The minimum equals the hint, so a layout that respects it does not squeeze the captions.
    return sizeHint();
}

void SidebarCapsuleButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double depth = press_.value();
    // Pressed: smaller about the centre (never with motion reduced) and fainter.
    const double scale = ui_kit::reduceMotion() ? 1.0 : 1.0 - (1.0 - ButtonStyle::pressedScale) * depth;
    // A spring can carry the depth below 0 or above 1 for a moment, so the opacity is clamped to
    // the valid range.
    painter.setOpacity(std::clamp(1.0 - (1.0 - ButtonStyle::pressedOpacity) * depth, 0.0, 1.0));
    // Moving the centre to the origin and back makes the scale act about the middle instead of the
    // top left corner.
    painter.translate(bounds.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());

    const QColor ink = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
    // Half the height as corner radius turns the rectangle's ends into half circles.
    const double radius = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui_kit::toQColor(ui_kit::primaryForeground(scheme_).withOpacity(ButtonStyle::fillOpacity)));
    painter.drawRoundedRect(bounds, radius, radius);

    // The label, centred: the glyph's frame, the spacing, then the caption's reserved width.
    const QFontMetricsF metrics(font());
    const double captionWidth =
        std::max(metrics.horizontalAdvance(off_.caption), metrics.horizontalAdvance(onFace_.caption));
    const double labelWidth = ButtonStyle::glyphFrame + ButtonStyle::spacing + captionWidth;
    // The label is centred in what the layout gives: 200 across with a label of 120 starts 40 in.
    // The padding is the least it may be, for a button narrower than its hint.
    const double left = bounds.left() + std::max(ButtonStyle::horizontalPadding, (bounds.width() - labelWidth) / 2);
    const QPointF glyphCenter(left + ButtonStyle::glyphFrame / 2, bounds.center().y());
    // The text gets the room up to the right padding, never less than zero, and is elided to this
    // width below.
    const QRectF caption(left + ButtonStyle::glyphFrame + ButtonStyle::spacing, bounds.top(),
                         std::max(0.0, bounds.right() - ButtonStyle::horizontalPadding - left -
                                           ButtonStyle::glyphFrame - ButtonStyle::spacing),
                         bounds.height());

    const double swap = faceSwap_.value();
    const bool fadeOnly = ui_kit::reduceMotion();
    const auto glyphScale = [&](double shown) {
        // Grows from the entering scale at 0 to full size at 1. A negative share, from a spring
        // past its target, counts as 0; a share above 1 passes through, so the overshoot shows in
        // the size.
        return fadeOnly ? 1.0 : ButtonStyle::enteringScale + (1.0 - ButtonStyle::enteringScale) * std::max(0.0, shown);
    };
    // Both glyphs are painted at the same centre with shares that add up to 1: a swap of 0.25
    // gives the off face 0.75 and the on face 0.25. At 1.1 the off face's share is negative and
    // paintLibraryGlyph() draws nothing for it.
    paintLibraryGlyph(painter, off_.glyph, glyphCenter, ButtonStyle::glyphPointSize, ink, glyphScale(1.0 - swap),
                      1.0 - swap);
    paintLibraryGlyph(painter, onFace_.glyph, glyphCenter, ButtonStyle::glyphPointSize, ink, glyphScale(swap), swap);

    painter.setPen(ink);
    // setOpacity() replaces the value rather than multiplying it, so the press fade is saved here
    // and applied to each caption afresh. It is still intact because paintLibraryGlyph() restores
    // the painter.
    const double baseOpacity = painter.opacity();
    for (const auto& [text, shown] : {std::pair(&off_.caption, 1.0 - swap), std::pair(&onFace_.caption, swap)}) {
        if (shown <= 0.0) continue;
        painter.setOpacity(baseOpacity * std::min(shown, 1.0));
        painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(*text, Qt::ElideRight, caption.width()));
    }
}

// ---- The privacy switch ----------------------------------------------------------------------

ClientNameVisibilityButton::ClientNameVisibilityButton(model::PreferencesStore& preferences,
                                                       ui_kit::AnimationClock& clock, QWidget* parent)
    : SidebarCapsuleButton(clock, {LibraryGlyph::eyeSlash, QStringLiteral("Hide names")},
                           {LibraryGlyph::eye, QStringLiteral("Show names")}, parent),
      preferences_(preferences) {
    setObjectName(QStringLiteral("clientNameVisibilityButton"));
    // The click writes the preference first, and follow() then reads it back, so the face shows
    // what is stored. If the store reports the same write to the observer as well, the second
    // setOn() changes nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        preferences_.setBool(kHideClientNamesKey, !isHidden());
        follow(true);
    });
    // Picks up changes to the preference made elsewhere, so the button does not depend on its own
    // clicks.
    stored_ = preferences_.observeChanges([this] { follow(true); });
    // Not animated, so the button first appears in its stored state instead of swapping faces on
    // arrival.
    follow(false);
}

void ClientNameVisibilityButton::follow(bool animated) {
    // A preference that was never set counts as names visible.
    const bool hidden = preferences_.boolForKey(kHideClientNamesKey).value_or(false);
    setOn(hidden, animated);
    // The name says what a click will do and the description what holds now: with names hidden
    // they read "Show names" and "Names hidden".
    setAccessibleName(hidden ? QStringLiteral("Show names") : QStringLiteral("Hide names"));
    setAccessibleDescription(hidden ? QStringLiteral("Names hidden") : QStringLiteral("Names visible"));
    setToolTip(hidden ? QStringLiteral("Show full client names") : QStringLiteral("Show client names as initials"));
}

// ---- The lock --------------------------------------------------------------------------------

NotebookLockButton::NotebookLockButton(ui_kit::AnimationClock& clock, QWidget* parent)
    : SidebarCapsuleButton(clock, {LibraryGlyph::lockOpen, QStringLiteral("Lock Notebook")},
                           {LibraryGlyph::lock, QStringLiteral("Lock Notebook")}, parent) {
    setObjectName(QStringLiteral("notebookLockButton"));
    setAccessibleName(QStringLiteral("Lock Notebook"));
    setToolTip(QStringLiteral("Lock your notebook"));
    setAccessibleDescription(QStringLiteral("Unlocked"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The button only asks for the lock. Its face changes when setIsLocking() is called, not
        // on the click itself.
        if (!isLocking()) Q_EMIT lock();
    });
}

void NotebookLockButton::setIsLocking(bool locking) {
    // The same call with false brings back the open lock, the clicks and the "Unlocked"
    // description, so one method covers both the start and the end of locking.
    setOn(locking, true);
    // A locking notebook takes no second lock: the button stops taking clicks.
    setEnabled(!locking);
    setAccessibleDescription(locking ? QStringLiteral("Locking") : QStringLiteral("Unlocked"));
}

}  // namespace rizi::app
