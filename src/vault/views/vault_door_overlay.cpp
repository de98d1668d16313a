/*
 * Animates and paints the doors over a window, and decides when that cover exists. The overlay
 * keeps the latest flags and, while they are active, either passes them to the present view or
 * puts up a new one on the anchor's window. The view turns flag changes into four animated values;
 * each repaint derives a frame from them, draws the two halves of a cached face and then the lock
 * on top. A new view starts at rest, so the doors are seen closing only if an update with `closed`
 * unset came before the one that sets it.
 */
#include "vault/views/vault_door_overlay.hpp"

#include <QEvent>
#include <QPainter>

#include "ui_kit/views/widget_frames.hpp"
#include "vault/vault_card_style.hpp"
#include "vault/views/vault_card.hpp"
#include "vault/views/vault_door_art.hpp"

namespace rizi::vault {

// The four values start at the resting state of `doors`, so nothing moves until setDoors is given
// a change. Each asks this widget for a repaint as it advances.
VaultDoorHostingView::VaultDoorHostingView(ui_kit::AnimationClock& clock, QWidget& window,
                                           const VaultClosingDoors& doors, ui_kit::ColorScheme scheme,
                                           std::function<QPointF()> cardCenter)
    : ui_kit::WindowCoverView(window),
      doors_(doors),
      scheme_(scheme),
      cardCenter_(std::move(cardCenter)),
      closed_(clock, ClosingDoorsProgress::resting(doors).closed, ui_kit::repaintOnFrame(*this)),
      fading_(clock, ClosingDoorsProgress::resting(doors).fading, ui_kit::repaintOnFrame(*this)),
      lockOpacity_(clock, ClosingDoorsProgress::resting(doors).lockOpacity, ui_kit::repaintOnFrame(*this)),
      lockScale_(clock, ClosingDoorsProgress::resting(doors).lockScale, ui_kit::repaintOnFrame(*this)) {
    setObjectName(QStringLiteral("vaultDoors"));
    // One element for assistive technology; the card inside says nothing of its own.
    setAccessibleName(QStringLiteral("Locking notebook"));
}

void VaultDoorHostingView::setDoors(const VaultClosingDoors& doors, ui_kit::ColorScheme scheme) {
    const auto target = ClosingDoorsProgress::resting(doors);
    // The comparisons need the previous flags, so `doors_` may be replaced only after them.
    // Repeating the same flags starts no animation and leaves a running one alone.
    if (doors.closed != doors_.closed) closed_.animate(target.closed, ClosingDoorsMotion::closing(doors.reduceMotion));
    if (doors.fading != doors_.fading) fading_.animate(target.fading, ClosingDoorsMotion::fading());
    if (doors.showsLock != doors_.showsLock)
        lockOpacity_.animate(target.lockOpacity, ClosingDoorsMotion::lockAppearing());
    // Compared by target instead of by a flag, so an animation starts only when the resting scale
    // itself differs from where the lock is already heading.
    if (target.lockScale != lockScale_.target()) {
        lockScale_.animate(target.lockScale, ClosingDoorsMotion::lockGrowing(doors.reduceMotion));
    }
    doors_ = doors;  // the opening is cut at once
    scheme_ = scheme;
    // A new scheme or opening starts no animation, so the repaint has to be requested here.
    update();
}

ClosingDoorsProgress VaultDoorHostingView::progress() const {
    // Filled by position: the order must match the members of ClosingDoorsProgress.
    return {closed_.value(), fading_.value(), lockOpacity_.value(), lockScale_.value()};
}

ClosingDoorsFrame VaultDoorHostingView::frame() const {
    return closingDoorsFrame(progress(), doors_.reduceMotion, doors_.revealsCard);
}

VaultDoorLayout VaultDoorHostingView::layout() const {
    const QSizeF card = measuredCardSize();
    // Asked anew for each layout, so a moved anchor needs only a repaint. Without a callback the
    // card sits in the middle of the view.
    const QPointF center = cardCenter_ ? cardCenter_() : QRectF(rect()).center();
    return VaultDoorLayout::make(width(), height(), card.width(), card.height(), center.x(), center.y());
}

const QImage& VaultDoorHostingView::face(const VaultDoorLayout& layout, bool revealsCard) {
    // Holds what the pictures depend on. While the doors merely slide or fade the key stays equal
    // and no face is painted again; a resize, another pixel ratio, a moved card or a new scheme
    // drops both pictures.
    const FaceKey key{QSizeF(size()), devicePixelRatioF(), layout.card, scheme_};
    if (!(key == faceKey_)) {
        faceKey_ = key;
        closedFace_ = QImage();
        openedFace_ = QImage();
    }
    QImage& face = revealsCard ? openedFace_ : closedFace_;
    // Each picture is made when first needed, so the one with the opening costs nothing until the
    // card is revealed.
    if (face.isNull()) face = renderDoorFace(layout, key.size, key.devicePixelRatio, scheme_, revealsCard);
    return face;
}

void VaultDoorHostingView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto doorLayout = layout();
    const auto current = frame();
    // Doors that are fully faded or fully slid out would leave no visible mark, so neither the
    // face nor its cache is touched.
    if (current.doorsOpacity > 0 && current.doorOffset < 1) {
        const QImage& picture = face(doorLayout, current.revealsCard);
        const double ratio = picture.devicePixelRatio();
        // An offset of 1 moves each door by half the window, just out of sight: at a width of 800,
        // an offset of 0.5 shifts the left door 200 points to the left and the right one as far to
        // the right.
        const double shift = current.doorOffset * width() * 0.5;
        painter.setOpacity(current.doorsOpacity);
        // Each door shows its half of the face and slides out with it.
        for (const auto& [half, direction] :
             {std::pair(doorLayout.leftHalf, -1.0), std::pair(doorLayout.rightHalf, 1.0)}) {
            const QRectF source = toQRectF(half);
            // The source rectangle of drawImage counts the picture's device pixels, whereas the
            // halves are in points.
            const QRectF pixels(source.x() * ratio, source.y() * ratio, source.width() * ratio,
                                source.height() * ratio);
            painter.drawImage(source.translated(direction * shift, 0), picture, pixels);
        }
        // The lock has an opacity of its own and must not fade with the doors.
        painter.setOpacity(1);
    }
    paintLock(painter, doorLayout, current);
}

void VaultDoorHostingView::paintLock(QPainter& painter, const VaultDoorLayout& layout,
                                     const ClosingDoorsFrame& frame) const {
    if (frame.lockOpacity <= 0) return;
    // As the card lays its lock out: at the top of its content, or in the content's middle.
    const QSizeF lock = VaultLockIcon::size();
    const double contentTop = layout.card.y + VaultCardStyle::margin;
    const double contentHeight = layout.card.height - 2 * VaultCardStyle::margin;
    // With a card at y 100 and 300 high, a margin of 20 and a lock 40 high, the centre lies at 140
    // for a centring of 0 and at 250, the card's middle, for 1.
    const double centerY =
        contentTop + lock.height() * 0.5 + (contentHeight - lock.height()) * 0.5 * frame.lockCentering;
    painter.setRenderHint(QPainter::Antialiasing);
    VaultLockIcon::paint(painter, QPointF(layout.card.midX(), centerY), scheme_, frame.lockScale, frame.lockOpacity);
}

VaultDoorWindowOverlay::VaultDoorWindowOverlay(ui_kit::AnimationClock& clock, QWidget& anchor)
    : QObject(&anchor), clock_(clock), anchor_(anchor) {
    anchor_.installEventFilter(this);
}

VaultDoorWindowOverlay::~VaultDoorWindowOverlay() {
    // The view is put on the window, not parented to this object, so it has to be dismissed
    // explicitly.
    removeHostingView();
}

void VaultDoorWindowOverlay::update(const Flags& flags, ui_kit::ColorScheme scheme) {
    // Kept because apply also runs without new flags, when the anchor changes its parent.
    flags_ = flags;
    scheme_ = scheme;
    apply();
}

void VaultDoorWindowOverlay::removeHostingView() {
    ui_kit::WindowCoverView::dismiss(hostingView_);
}

void VaultDoorWindowOverlay::apply() {
    QWidget* window = anchor_.window();
    if (!flags_.active || window == nullptr) {
        removeHostingView();
        return;
    }
    const VaultClosingDoors doors{flags_.closed, flags_.fading, ui_kit::reduceMotion(), flags_.revealsCard,
                                  flags_.showsLock};
    // Only a view on the same window can animate to the new flags. After a change of window the
    // old one is dismissed and its successor starts at rest.
    if (hostingView_ && hostingView_->coveredWindow() == window) {
        hostingView_->setDoors(doors, scheme_);
        return;
    }
    removeHostingView();
    QWidget* anchor = &anchor_;
    // The callback holds plain pointers, so it may be called only while both widgets live and
    // `window` is still an ancestor of the anchor, as mapTo requires.
    hostingView_ = new VaultDoorHostingView(clock_, *window, doors, scheme_, [anchor, window] {
        return anchor->mapTo(window, QRectF(anchor->rect()).center());
    });
    hostingView_->show();
}

bool VaultDoorWindowOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &anchor_) {
        switch (event->type()) {
            // Sent once the new parent is in place, so window() already names the new window.
            case QEvent::ParentChange:
                apply();  // the anchor moved to another window
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (hostingView_) hostingView_->update();  // the card follows the anchor
                break;
            default:
                break;
        }
    }
    // The events are only observed; the base class lets them continue to the anchor.
    return QObject::eventFilter(watched, event);
}

}  // namespace rizi::vault
