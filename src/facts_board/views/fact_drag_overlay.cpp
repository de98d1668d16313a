/*
 * Draws a carried fact and the trash target above a window's content, and takes the window's input
 * meanwhile. carry() stores the carrier and a ready-made picture and puts up an input cover; the
 * cover passes pointer events to the carrier and Escape to the controller. The controller holds
 * the state of the drag, and each change it signals runs follow(), which sets the animations, the
 * visibility and the areas to repaint. The last trash frame and disposal are kept here, so the
 * target can still be drawn while it fades out. Painting hides the overlay once nothing is left to
 * show.
 */
#include "facts_board/views/fact_drag_overlay.hpp"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui_kit/animation.hpp"
#include "ui_kit/views/client_detail_room_values.hpp"
#include "ui_kit/views/continuous_corners.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/views/window_cover_view.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::facts_board {
namespace {

// The first two scale the artwork alone, at rest and while the trash is targeted or has just taken
// a fact. The third is the size the whole target shrinks to when dismissed.
constexpr double kRestingScale = 1.22;
constexpr double kSwollenScale = 1.34;
constexpr double kDismissedScale = 0.12;
// The basket's points and the letter slots are all coordinates in this 72 by 64 box.
constexpr double kArtWidth = 72;
constexpr double kArtHeight = 64;
constexpr double kShadowRadius = 6;
constexpr QPointF kShadowOffset(0, 4);

struct Slot {
    double x, y, degrees;
};
// Where the letters of a thrown-away fact lie inside the bin, in the artwork's box.
constexpr std::array<Slot, 8> kLetterSlots{{{25, 13, -22},
                                            {31, 11, 12},
                                            {26, 23, 16},
                                            {35, 22, -18},
                                            {44, 24, 20},
                                            {29, 32, -12},
                                            {38, 33, 14},
                                            {43, 39, -24}}};

QRectF toQt(const Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

// Rotates about the middle of the text's own box, so the angle does not shift where the text lies.
void drawRotatedText(QPainter& painter, const QString& text, const QFont& font, QPointF center, QSizeF box,
                     double degrees) {
    painter.save();
    painter.translate(center);
    painter.rotate(degrees);
    painter.setFont(font);
    painter.drawText(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), Qt::AlignCenter, text);
    painter.restore();
}

}  // namespace

// Splits by grapheme, so an accented letter or a joined emoji stays whole, and stops when the
// slots are full: "Has two dogs" gives H, a, s, t, w, o, d, o.
QStringList trashLetters(const QString& text) {
    QString compact;
    for (const QChar c : text) {
        if (!c.isSpace()) compact.append(c);
    }
    QStringList letters;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, compact);
    qsizetype start = 0;
    while (letters.size() < static_cast<qsizetype>(kLetterSlots.size())) {
        const qsizetype end = graphemes.toNextBoundary();
        // The finder returns -1 past the end, which also ends the loop at once for empty text.
        if (end <= start) break;
        letters.append(compact.mid(start, end - start));
        start = end;
    }
    return letters;
}

// Takes the window's input while a fact is carried: the pointer goes to the carrying board,
// Escape cancels, everything else is swallowed.
class FactDragOverlay::Cover final : public ui_kit::WindowCoverView {
public:
    Cover(QWidget& window, FactDragOverlay& overlay) : WindowCoverView(window), overlay_(overlay) {
        setObjectName(QStringLiteral("factDragCover"));
        ui_kit::makeDecoration(*this);
        setFocusPolicy(Qt::StrongFocus);  // Escape reaches it
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseMove:
                if (overlay_.carrier_) overlay_.carrier_->moved(static_cast<QMouseEvent*>(event)->position().toPoint());
                return true;
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && overlay_.carrier_) {
                    // A copy, because ending the drag can lead to stopCarrying(), which destroys
                    // the carrier while its function is still running.
                    auto released = overlay_.carrier_->released;
                    released(static_cast<QMouseEvent*>(event)->position().toPoint());
                }
                return true;
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) overlay_.controller_.cancel();
                return true;
            default:
                return WindowCoverView::event(event);
        }
    }

private:
    FactDragOverlay& overlay_;
};

// Each window has one overlay, found among its direct children and owned by it. The clock passed
// in matters only for the call that creates it.
FactDragOverlay& FactDragOverlay::of(QWidget& window, ui_kit::AnimationClock& animations) {
    for (auto* child : window.children()) {
        if (auto* overlay = dynamic_cast<FactDragOverlay*>(child)) return *overlay;
    }
    return *new FactDragOverlay(window, animations);
}

// impact_ starts at the end of its time, where a finished jolt also leaves it, so nothing jolts
// before the first landing.
FactDragOverlay::FactDragOverlay(QWidget& window, ui_kit::AnimationClock& animations)
    : QWidget(&window),
      animations_(animations),
      controller_(animations.executor(), animations.clock()),
      trashOpacity_(std::make_unique<ui_kit::AnimatedValue>(animations, 0, ui_kit::repaintOnFrame(*this))),
      swell_(std::make_unique<ui_kit::AnimatedValue>(animations, kRestingScale, ui_kit::repaintOnFrame(*this))),
      dismiss_(std::make_unique<ui_kit::AnimatedValue>(animations, 0, ui_kit::repaintOnFrame(*this))),
      impact_(
          std::make_unique<ui_kit::AnimatedValue>(animations, kTrashImpactDuration, ui_kit::repaintOnFrame(*this))) {
    setObjectName(QStringLiteral("factDragOverlay"));
    ui_kit::makeDecoration(*this);
    // The trash target looks as it does in the client's room, wherever the drag happens.
    ui_kit::setHasClientDetailPlant(*this, true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window.rect());
    hide();
    // The overlay must hear of the window's resizes and new children, since no layout places it.
    window.installEventFilter(this);
    changed_ = controller_.changed().connect([this] { follow(); });
    // Leaving the application abandons the drag: the pointer is no longer the clinician's.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) controller_.cancel();
    });
}

FactDragOverlay::~FactDragOverlay() {
    // Disconnected first, so that nothing below can run follow() on an overlay being destroyed.
    // The cover holds a reference to the overlay and must not outlive it.
    changed_.disconnect();
    ui_kit::WindowCoverView::dismiss(cover_);
}

QWidget* FactDragOverlay::cover() const {
    return cover_.data();
}

// Only watches: the window's events go on to it as usual. The controller gets the new size as
// well, because it works in the overlay's coordinates. A child added later would otherwise lie
// above a visible overlay.
bool FactDragOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            controller_.setSurfaceSize(width(), height());
        } else if (event->type() == QEvent::ChildAdded && isVisible()) {
            ui_kit::keepOnTop(*this);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A second call during a drag replaces the carrier and the picture but keeps the cover, and with
// it the mouse grab and the remembered focus.
void FactDragOverlay::carry(Carrier carrier, const QImage& chip, ui_kit::ColorScheme scheme) {
    carrier_ = std::move(carrier);
    scheme_ = scheme;
    // The shadow is drawn once here; each move only places the picture.
    const double margin = ui_kit::blurMargin(kShadowRadius, kShadowOffset);
    // Sizes are in logical pixels. With a margin of 10, a 100 by 40 chip gets a 120 by 60 layer;
    // the margin is kept as an offset and subtracted when drawing, so the chip itself lands on its
    // frame.
    const QSizeF chipSize = chip.deviceIndependentSize();
    preview_ = ui_kit::transparentLayer(chipSize + QSizeF(2 * margin, 2 * margin), chip.devicePixelRatio());
    {
        QPainter painter(&preview_);
        ui_kit::drawLayerWithShadow(painter, chip, QPointF(margin, margin), QColor(0, 0, 0, 60), kShadowRadius,
                                    kShadowOffset);
    }
    previewShadowOffset_ = QPointF(margin, margin);
    if (!cover_) {
        // Read before the cover appears, since the cover can take the focus. The QPointer below
        // allows for that widget being deleted during the drag.
        auto* focused = QApplication::focusWidget();
        cover_ = new Cover(*parentWidget(), *this);
        cover_->show();
        cover_->grabMouse();
        // The keyboard goes back where it was once the drag is over.
        QObject::connect(cover_, &QObject::destroyed, this, [focused = QPointer<QWidget>(focused)] {
            if (focused && focused->isVisible()) focused->setFocus(Qt::OtherFocusReason);
        });
    }
    follow();
}

void FactDragOverlay::stopCarrying() {
    carrier_.reset();
    // The grab is given up before the cover goes, so the window gets its mouse events back.
    if (cover_) cover_->releaseMouse();
    ui_kit::WindowCoverView::dismiss(cover_);
}

// Brings the view in line with the controller and may run any number of times for one state. Input
// is released first, as soon as no item is carried, even though the trash may go on animating.
void FactDragOverlay::follow() {
    const bool reduce = ui_kit::reduceMotion();
    if (!controller_.item()) stopCarrying();
    controller_.setSurfaceSize(width(), height());
    const bool trashShown = controller_.showsTrash();
    // Remembered because the target is still painted during its fade, after the controller has
    // stopped showing it.
    if (trashShown) lastTrash_ = controller_.trash();
    trashOpacity_->animate(trashShown ? 1 : 0, ui_kit::Animation::easeOut(0.18));
    const auto& disposal = controller_.disposal();
    // Likewise the letters stay in the basket while it fades; picking up another fact empties it.
    if (disposal) lastDisposal_ = disposal;
    if (controller_.item()) lastDisposal_.reset();
    const bool swollen = !reduce && (controller_.isTargeted() || disposal.has_value());
    swell_->animate(swollen ? kSwollenScale : kRestingScale,
                    reduce ? ui_kit::Animation::none() : ui_kit::Animation::easeInOut(0.16));
    // Shrinks over 0.22 s but returns to 0 at once, so the next drag finds the target at full
    // size.
    dismiss_->animate(controller_.isDismissing() ? 1 : 0,
                      controller_.isDismissing() ? ui_kit::Animation::easeInOut(0.22) : ui_kit::Animation::none());
    const std::optional<Uuid> landed = disposal ? std::optional(disposal->id) : std::nullopt;
    // Comparing ids plays the jolt once for each landing, however often follow() runs while the
    // same disposal lasts.
    if (landed != landedID_) {
        landedID_ = landed;
        if (landed && !reduce) {
            impact_->set(0);
            // Linear over its own length, so the value is simply the seconds since the landing,
            // the form in which trashImpact takes it.
            impact_->animate(kTrashImpactDuration, ui_kit::Animation::linear(kTrashImpactDuration));
        } else {
            impact_->set(kTrashImpactDuration);
        }
    }
    // The running fade counts as active, so the overlay stays up for it. Hiding is left to
    // paintEvent.
    const bool active = controller_.item() || trashShown || trashOpacity_->isAnimating();
    if (active && !isVisible()) {
        setGeometry(parentWidget()->rect());
        show();
    }
    if (isVisible()) ui_kit::keepOnTop(*this);
    // Only what moved is drawn again: the old and the new place of the chip, and the trash.
    update(paintedPreview_);
    update(previewArea());
    update(trashArea());
}

// Empty when nothing is carried. Rounding outwards and adding a pixel on each side takes in the
// smoothed edges, which would otherwise leave traces behind a moving chip.
QRect FactDragOverlay::previewArea() const {
    if (!controller_.item() || preview_.isNull()) return {};
    const Rect frame = controller_.item()->previewFrame();
    return QRectF(QPointF(frame.x, frame.y) - previewShadowOffset_, preview_.deviceIndependentSize())
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

QRect FactDragOverlay::trashArea() const {
    const Rect& frame = lastTrash_;
    // A target 100 wide gains 100 * 0.34 = 34 on every side.
    const double grown = frame.width * (kSwollenScale - 1);  // the swelling artwork stays inside
    return toQt(frame).adjusted(-grown, -grown, grown, grown).toAlignedRect();
}

void FactDragOverlay::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The trash is painted first, so the carried chip passes over it.
    if (trashOpacity_->value() > 0.001) paintTrash(painter, lastTrash_);
    // Kept so that follow() can clear the place last drawn after the chip has moved.
    paintedPreview_ = previewArea();
    if (controller_.item() && !preview_.isNull()) {
        const Rect frame = controller_.item()->previewFrame();
        painter.drawImage(QPointF(frame.x, frame.y) - previewShadowOffset_, preview_);
    }
    if (!controller_.item() && !controller_.showsTrash() && !trashOpacity_->isAnimating()) {
        // Nothing left to draw: the overlay leaves the window's painting alone.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!controller_.item() && !controller_.showsTrash() && !trashOpacity_->isAnimating()) hide();
            },
            Qt::QueuedConnection);
    }
}

void FactDragOverlay::paintTrash(QPainter& painter, const Rect& frame) {
    const bool reduce = ui_kit::reduceMotion();
    const double dismissed = dismiss_->value();
    // Halfway through the dismissal the scale is 1 - 0.88 * 0.5 = 0.56, and the opacity is halved
    // too. Under Reduce Motion the target only fades.
    const double outerScale = reduce ? 1 : 1 - (1 - kDismissedScale) * dismissed;
    painter.save();
    painter.setOpacity(trashOpacity_->value() * (1 - dismissed));
    const QPointF center = toQt(frame).center();
    painter.translate(center);
    painter.scale(outerScale, outerScale);
    // The origin now lies at the target's centre, so the surface runs half its size each way and
    // scales in place.
    const QRectF square(-frame.width / 2, -frame.height / 2, frame.width, frame.height);
    ui_kit::paintContentSurface(painter, square, FactDragMetrics::kTrashCornerRadius, scheme_,
                                {.hasPlant = ui_kit::hasClientDetailPlant(*this),
                                 .reduceTransparency = ui_kit::roomReducesTransparency(*this)});

    // The artwork: scaled by the swell, then squashed about its bottom and dropped by the jolt.
    const TrashImpact jolt = reduce ? TrashImpact{} : trashImpact(impact_->value());
    const double swell = swell_->value();
    // The transforms reach the artwork in reverse order: its bottom middle (36, 64) moves to the
    // origin, is squashed there so the foot stays put, goes down by 32 plus the jolt's offset, and
    // is then swollen. At rest the foot lies 32 * 1.22, about 39, below the centre.
    painter.scale(swell, swell);
    painter.translate(0, jolt.offset + kArtHeight / 2);
    painter.scale(1, jolt.scaleY);
    painter.translate(-kArtWidth / 2, -kArtHeight);

    const bool dark = scheme_ == ui_kit::ColorScheme::dark;
    const QColor metal = dark ? QColor(150, 156, 164) : QColor(118, 124, 132);
    const QColor inside = dark ? QColor(70, 74, 80, 230) : QColor(214, 218, 224, 235);
    // The basket: an open top wider than its foot.
    QPainterPath basket;
    basket.moveTo(17, 12);
    basket.lineTo(55, 12);
    basket.lineTo(50, 58);
    basket.quadTo(50, 60, 48, 60);
    basket.lineTo(24, 60);
    basket.quadTo(22, 60, 22, 58);
    basket.closeSubpath();
    painter.fillPath(basket, inside);

    // What fell in lies behind the basket's front.
    if (lastDisposal_) {
        const QColor ink = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
        painter.setPen(QColor(ink.red(), ink.green(), ink.blue(), 191));
        QFont letterFont = ui_kit::systemFont(9, QFont::Medium);
        const QStringList letters = trashLetters(QString::fromStdString(lastDisposal_->fact.text));
        for (qsizetype index = 0; index < letters.size(); ++index) {
            // trashLetters returns no more letters than there are slots, so the index stays in
            // range.
            const Slot& slot = kLetterSlots[static_cast<std::size_t>(index)];
            drawRotatedText(painter, letters[index], letterFont, QPointF(slot.x, slot.y), QSizeF(12, 14), slot.degrees);
        }
        painter.setPen(ink);
        drawRotatedText(painter, QString::fromStdString(lastDisposal_->fact.emoji), ui_kit::systemFont(17),
                        QPointF(41, 13), QSizeF(20, 20), -12);
    }

    // The front: the rim, the wires and the foot band, open enough to see through.
    QPen wire(metal, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(wire);
    painter.setBrush(Qt::NoBrush);
    for (int rib = 1; rib < 6; ++rib) {
        // Five ribs at sixths of the width, closer at the foot than at the rim: the middle one, t
        // = 0.5, runs straight down from (36, 14) to (36, 58).
        const double t = rib / 6.0;
        painter.drawLine(QPointF(17 + 38 * t, 14), QPointF(22 + 28 * t, 58));
    }
    painter.drawLine(QPointF(19.5, 36), QPointF(52.5, 36));
    // The outline and the rim use a thicker pen than the wires.
    wire.setWidthF(2.4);
    painter.setPen(wire);
    painter.drawPath(basket);
    painter.drawRoundedRect(QRectF(14, 9, 44, 5), 2.5, 2.5);
    painter.restore();
}

}  // namespace rizi::facts_board
