/*
 * Turns the state of the lock screen's model into geometry, visibility and motion. A model change
 * runs render, which fills one of the two cards, lets the follow methods compare the model with
 * what was last shown and start animations, and places the card. The animations report to
 * applyMotion, which reads their values and asks for repaints. When the unlock reveal begins, a
 * picture replaces the card's widget, and paintEvent draws it growing while the backdrop opens.
 * Clicks go the other way, from the cards' signals to calls on the model.
 */
#include "vault/views/vault_view.hpp"

#include <QDialog>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/warm_palette.hpp"
#include "vault/closing_doors.hpp"
#include "vault/vault_texts.hpp"
#include "vault/views/vault_controls.hpp"
#include "vault/views/vault_glyphs.hpp"
#include "vault/views/vault_standard_card.hpp"

namespace rizi::vault {
namespace {

using Timing = UnlockConfirmationTiming;

// A spring can run past its target, so a value such as 1.04 has to become 1 before it serves as an
// opacity.
double clamped(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// The ring along the card's edge and the check in its middle; `presence` fades both in and grows
// the check from 0.65 (with reduced motion it only fades).
void paintConfirmation(QPainter& painter, const QRectF& card, ui_kit::ColorScheme scheme, double presence,
                       double ringOpacity, double checkOpacity) {
    const QColor blue = ui_kit::toQColor(vaultBlue(scheme));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double ring = clamped(presence) * ringOpacity;
    if (ring > 0.0) {
        // Stroked inside the edge: the line's centre runs half its width within the card.
        const double inset = VaultCardStyle::checkmarkRingWidth / 2;
        painter.setOpacity(ring);
        painter.setPen(QPen(blue, VaultCardStyle::checkmarkRingWidth));
        painter.setBrush(Qt::NoBrush);
        // The radius shrinks by the same inset as the edge, which keeps the line parallel to the
        // card's corner: a ring 4 wide on a radius of 20 runs 2 inside with a radius of 18.
        painter.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), VaultCardStyle::cornerRadius - inset,
                                VaultCardStyle::cornerRadius - inset);
    }
    // Restored before the check is painted, so the ring's opacity and pen do not carry over to it.
    painter.restore();
    // The presence is left unclamped here, so a spring past its target swells the check for a
    // moment: from an entry scale of 0.65, a presence of 0.5 gives 0.825 and one of 1.1 gives
    // 1.035.
    const double scale = ui_kit::reduceMotion() ? 1.0
                                                : VaultCardStyle::checkmarkEntryScale +
                                                      (1.0 - VaultCardStyle::checkmarkEntryScale) * presence;
    paintVaultGlyph(painter, VaultGlyph::checkmarkCircle, card.center(), VaultCardStyle::checkmarkPointSize, blue,
                    scale, clamped(presence) * checkOpacity);
}

}  // namespace

// The card's surface under both cards, and the picture of the content while it fades out
// beneath the check (the content itself is gone by then: not announced, not clickable).
class VaultView::CardFrame final : public QWidget {
public:
    CardFrame(const VaultView& view, ui_kit::AnimationClock& clock, QWidget* parent)
        : QWidget(parent), surface(clock, ui_kit::repaintOnFrame(*this)), view_(view) {
        setObjectName(QStringLiteral("vaultCard"));
    }
    VaultCardSurface surface;
    // A copy of the view's scheme, written directly by VaultView::setColorScheme, which then asks
    // for the repaint.
    ui_kit::ColorScheme scheme = ui_kit::ColorScheme::light;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        surface.paint(painter, QRectF(rect()), scheme);
        const double fading = clamped(view_.contentOpacity_.value());
        if (!view_.fadingContent_.isNull() && fading > 0.0) {
            painter.setOpacity(fading);
            // Drawn where the content stands, so the words do not shift when the picture takes
            // over from the widgets.
            painter.drawPixmap(view_.content_->geometry().topLeft(), view_.fadingContent_);
        }
    }

private:
    const VaultView& view_;
};

// The unlock's confirmation over the card: it takes no clicks and is announced while shown.
class VaultView::Confirmation final : public QWidget {
public:
    explicit Confirmation(const VaultView& view, QWidget* parent) : QWidget(parent), view_(view) {
        setObjectName(QStringLiteral("vaultUnlockConfirmation"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(toQString(texts::kNotebookUnlocked));
        // An explicit hide keeps it from appearing together with its parent; applyMotion decides
        // when it shows.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Here only the presence fades the ring and the check. During the reveal this widget is
        // hidden and paintRevealingCard calls the same function with fades of their own.
        paintConfirmation(painter, QRectF(rect()), view_.scheme_, view_.checkmark_.value(), 1.0, 1.0);
    }

private:
    const VaultView& view_;
};

// The animations' callbacks use widgets that only the body creates, so none of the animations may
// be set or started in the initializer list.
VaultView::VaultView(VaultScreenWorkspace& workspace, VaultController& vault, VaultScreenHandOver& root,
                     ui_kit::AnimationClock& clock, Executor& main, QWidget* parent)
    : QWidget(parent),
      model_(workspace, vault, root, clock.clock(), main),
      contentOpacity_(clock, 0.0, [this] { applyMotion(); }),
      entry_(clock, 1.0, [this] { applyMotion(); }),
      checkmark_(clock, 0.0, [this] { applyMotion(); }),
      symbolFade_(clock, 1.0, [this] { applyMotion(); }),
      reveal_(clock, 0.0, [this] { applyMotion(); }),
      cardFade_(clock, 1.0, [this] { applyMotion(); }) {
    setObjectName(QStringLiteral("vaultScreen"));
    frame_ = new CardFrame(*this, clock, this);
    // Both cards share this one holder, so they can be hidden, disabled and faded together. The
    // confirmation is a child of the screen instead, and stays visible when the holder is hidden.
    content_ = new QWidget(frame_);
    native_ = new VaultNativeCardContent(clock, content_);
    standard_ = new VaultStandardCardContent(clock, content_);
    confirmation_ = new Confirmation(*this, this);

    connect(native_, &VaultNativeCardContent::unlockRequested, this, [this] { model_.unlock(); });
    connect(native_, &VaultNativeCardContent::signOutRequested, this, [this] { model_.signOut(); });
    connect(standard_, &VaultStandardCardContent::primaryRequested, this, [this] { model_.primaryAction(); });
    connect(standard_, &VaultStandardCardContent::recoverRequested, this, [this] { model_.showRecovery(); });
    connect(standard_, &VaultStandardCardContent::signOutRequested, this, [this] { model_.signOut(); });
    // Subscribed only now because render touches all the widgets above; the call after it shows
    // the state the model already has.
    modelWatch_ = model_.changed.connect([this] { render(); });
    render();
}

VaultView::~VaultView() {
    // The model is a member and outlives this body, so a change it sent while being destroyed
    // could otherwise run render on a half-destroyed screen.
    modelWatch_.disconnect();
}

// The model, the frame and both cards hold the scheme themselves, so each is told. The hidden card
// is included, and a later switch between the cards needs no recolouring.
void VaultView::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    model_.setColorScheme(scheme);
    frame_->scheme = scheme;
    native_->setColorScheme(scheme);
    standard_->setColorScheme(scheme);
    update();
    frame_->update();
}

void VaultView::setReduceTransparency(bool reduce) {
    frame_->surface.setReduceTransparency(reduce);
    native_->setReduceTransparency(reduce);
    standard_->setReduceTransparency(reduce);
    frame_->update();
}

void VaultView::setUnlockRevealHandler(VaultScreenModel::RevealHandler handler) {
    model_.setRevealHandler(std::move(handler));
}

// In the screen's coordinates. During the reveal the frame is hidden but keeps its geometry, so
// this still gives the card before it grew.
QRect VaultView::cardGeometry() const {
    return frame_->geometry();
}

void VaultView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window that is only minimised or covered keeps the screen's work going.
    if (!event->spontaneous()) model_.appeared();
}

void VaultView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Filtered by the same rule as showEvent, so minimising the window does not count as leaving
    // the screen.
    if (!event->spontaneous()) model_.disappeared();
}

void VaultView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCard();
}

// Runs at each model change and may be repeated freely: the follow methods start a motion only
// when the state differs from the one last shown.
void VaultView::render() {
    const bool native = model_.showsNativeCard();
    native_->setVisible(native);
    standard_->setVisible(!native);
    std::optional<QString> error;
    if (model_.error()) error = QString::fromStdString(*model_.error());
    if (native) {
        // Of these values only the lock's opacity follows the model; the others are put back to
        // rest at each render.
        native_->setLockCentered(false);
        native_->setLockOpacity(model_.hidesEntryLock() ? 0.0 : 1.0);
        native_->setLockScale(1.0);
        native_->setDetailsOpacity(1.0);
        native_->setBusy(model_.busy());
        native_->setError(error);
    } else {
        standard_->display(model_.standardCard(), model_.busy(), error);
    }
    content_->setEnabled(model_.contentEnabled());
    frame_->surface.setIntegratedWithSteel(model_.integratedWithSteel());
    // The cards have their new words by now, because this may take a picture of them. It also
    // settles whether the content is visible before followReveal takes its picture of the whole
    // frame.
    followConfirmation();
    followReveal();
    layoutCard();
    applyMotion();
    followRecoverySheet();
}

void VaultView::followConfirmation() {
    const bool shows = model_.showsUnlockCheckmark();
    // The content comes in with the doors' artwork fading, unless the check leaving brings it.
    auto entering = ui_kit::Animation::easeInOut(std::chrono::duration<double>(kClosingTimings.artworkFade).count());
    if (shows != shownCheckmark_) {
        shownCheckmark_ = shows;
        // The check comes in (or leaves) and the card's content fades out (or in) in one motion.
        const auto motion = ui_kit::reduceMotion()
                                ? ui_kit::Animation::easeOut(Timing::reducedCheckmarkSeconds)
                                : ui_kit::Animation::spring(Timing::checkmarkResponse, Timing::checkmarkDamping);
        if (shows) {
            // The picture has to be taken before the end of this method hides the content. If the
            // content was not visible there is nothing to fade, and the frame skips a null
            // picture.
            fadingContent_ = content_->isVisible() ? content_->grab() : QPixmap();
            // Starts the fade from full, wherever an earlier one had stopped. The check gets no
            // such reset, so when it is reversed midway it goes on from where it is.
            contentOpacity_.set(1.0);
            contentOpacity_.animate(0.0, motion);
            checkmark_.animate(1.0, motion);
        } else {
            checkmark_.animate(0.0, motion);
            contentOpacity_.set(0.0);
            fadingContent_ = QPixmap();
            // The live content returns in the same motion as the check leaves, in place of the
            // doors' fade time.
            entering = motion;
        }
    }
    // Transparent content is neither seen nor announced; the surface stays.
    const bool entryShown = !shows && model_.entryOpacity() > 0.0;
    if (shownEntry_ != entryShown) {
        // The remembered value is empty until the first pass, so a screen that begins with its
        // content visible shows it at once and only a later return fades in. Going away is
        // immediate too; when the check causes it, the fading picture stands in for the content.
        if (entryShown && shownEntry_.has_value()) {
            entry_.set(0.0);
            entry_.animate(1.0, entering);
        } else {
            entry_.set(entryShown ? 1.0 : 0.0);
        }
        shownEntry_ = entryShown;
    }
    content_->setVisible(entryShown);
}

// Acts only when the model's answer changes, so renders during the reveal neither restart the
// motion nor take a new picture.
void VaultView::followReveal() {
    const bool revealing = model_.revealingNotebook();
    if (revealing == shownRevealing_) return;
    shownRevealing_ = revealing;
    if (!revealing) {
        // The end of a reveal puts the values back to rest and shows the frame again, so the
        // screen can be used for another unlock.
        reveal_.set(0.0);
        cardFade_.set(1.0);
        symbolFade_.set(1.0);
        frame_->show();
        revealPicture_ = QPixmap();
        return;
    }
    // From here the screen paints the card itself, so it can grow past the window.
    revealPicture_ = frame_->grab();
    // Hidden only after the picture is taken. The frame keeps its geometry, which
    // paintRevealingCard still reads.
    frame_->hide();
    const bool reduce = ui_kit::reduceMotion();
    // Three motions run side by side, each with its own duration: the growth with its hole, the
    // fade of the card and the fade of the check. With reduced motion the first only drives
    // fading, as revealScale stays at 1.
    reveal_.animate(1.0, reduce ? ui_kit::Animation::easeOut(UnlockRevealTiming::reducedSeconds)
                                : ui_kit::Animation::timing(
                                      ui_kit::CubicBezier(UnlockRevealTiming::curveX1, UnlockRevealTiming::curveY1,
                                                          UnlockRevealTiming::curveX2, UnlockRevealTiming::curveY2),
                                      UnlockRevealTiming::seconds));
    cardFade_.animate(0.0,
                      ui_kit::Animation::easeInOut(reduce ? Timing::reducedCardFadeSeconds : Timing::cardFadeSeconds));
    symbolFade_.animate(0.0, ui_kit::Animation::easeOut(Timing::checkFadeSeconds));
}

void VaultView::followRecoverySheet() {
    if (model_.showsRecovery() && !recoverySheet_) {
        if (!recoverySheetFactory_) {
            // With no factory there is no sheet that could close later, so the model is told at
            // once; otherwise it would go on waiting for the end of the recovery.
            model_.recoveryClosed();
            return;
        }
        QDialog* sheet = recoverySheetFactory_(this);
        recoverySheet_ = sheet;
        // The sheet deletes itself once closed, so the factory must return a new, non-null dialog
        // from the heap at each call.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        // The signal comes whether the dialog is accepted or rejected. It also comes when the
        // branch below closes the sheet, so the model can be told of an end it asked for itself.
        connect(sheet, &QDialog::finished, this, [this] { model_.recoveryClosed(); });
        // Unlike exec, open returns at once, so this render finishes and later model changes still
        // arrive.
        sheet->open();
    } else if (!model_.showsRecovery() && recoverySheet_) {
        recoverySheet_->close();
    }
}

void VaultView::layoutCard() {
    QWidget* content = model_.showsNativeCard() ? static_cast<QWidget*>(native_) : standard_;
    const int contentWidth = static_cast<int>(VaultCardStyle::contentWidth);
    // The height for the width covers the content alone, so the margin is added for top and
    // bottom: a content of 300 with a margin of 32 wants 364.
    const double natural = content->heightForWidth(contentWidth) + 2 * VaultCardStyle::margin;
    // The model may prescribe a height, and the natural one counts only when it does not.
    const double height = model_.fixedCardHeight(measuredCardSize().height()).value_or(natural);
    const QSize card(static_cast<int>(VaultCardStyle::width), static_cast<int>(std::ceil(height)));
    // The error line keeps one line's room; a longer error grows the card downwards, so its top
    // and its buttons stay where they were, unless that would take it past the bottom.
    const auto* error = content->findChild<QLabel*>(QStringLiteral("vaultError"));
    // Asked relative to the content, because the screen itself may not be shown yet and the error
    // must count all the same.
    const int overflow = error != nullptr && error->isVisibleTo(content)
                             ? std::max(0, error->heightForWidth(contentWidth) - error->minimumHeight())
                             : 0;
    const int centred = (this->height() - card.height()) / 2;
    // In a screen 800 high, a card of 380 has its top at 210. An error 20 over its room makes the
    // card 400: centred would be 200, and half the overflow brings the top back to 210.
    int top = centred + overflow / 2;
    // In a screen 410 high, that card of 400 would start at 15 and end at 415, so it moves up to
    // 10. A card of 500 does not fit at all: centred is -45, the other value -90, and the larger
    // keeps it centred.
    if (top + card.height() > this->height()) top = std::max(centred, this->height() - card.height());
    const QRect place(QPoint((width() - card.width()) / 2, top), card);
    frame_->setGeometry(place);
    // The ring is drawn along this widget's own edge, so it needs exactly the card's rectangle.
    confirmation_->setGeometry(place);
    const int margin = static_cast<int>(VaultCardStyle::margin);
    content_->setGeometry(frame_->rect().adjusted(margin, margin, -margin, -margin));
    native_->setGeometry(content_->rect());
    standard_->setGeometry(content_->rect());
    // Laid out now, not a turn later, so a picture taken of the card (or a frame drawn before
    // the event loop runs again) shows the words it was just given.
    content->layout()->activate();
    // The painting of the reveal reads this size back for its scale and its hole, so it must match
    // the geometry just set.
    model_.setCardSize({static_cast<double>(card.width()), static_cast<double>(card.height())});
}

void VaultView::applyMotion() {
    // The content's widgets are drawn through an opacity layer only while they come in.
    const double entry = clamped(entry_.value());
    auto* layer = qobject_cast<QGraphicsOpacityEffect*>(content_->graphicsEffect());
    if (entry < 1.0) {
        if (layer == nullptr) {
            layer = new QGraphicsOpacityEffect(content_);
            content_->setGraphicsEffect(layer);
        }
        layer->setOpacity(entry);
    } else if (layer != nullptr) {
        // The widget owns its effect, and setting null deletes it, so at full opacity the content
        // is painted directly again.
        content_->setGraphicsEffect(nullptr);
    }
    frame_->update();
    // Stays visible after the model has dropped the check until its fade-out reaches zero. During
    // the reveal the screen paints the check itself, and both together would show it twice.
    confirmation_->setVisible(!shownRevealing_ && (shownCheckmark_ || checkmark_.value() > 0.0));
    confirmation_->raise();
    confirmation_->update();
    update();
}

// Runs from 1 to the final scale in step with the reveal: with a final scale of 3, half the way
// gives 1 + 2 * 0.5 = 2. The card's picture and the hole in the backdrop both use it.
double VaultView::revealScale() const {
    if (ui_kit::reduceMotion()) return 1.0;
    const CardSize card = model_.cardSize();
    const double end = unlockRevealScale({static_cast<double>(width()), static_cast<double>(height())}, card);
    return 1.0 + (end - 1.0) * reveal_.value();
}

void VaultView::paintBackdrop(QPainter& painter, double progress) const {
    const QColor window = ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme_));
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
    // Each channel moves a share of its way towards white: a window channel of 0.8 with a lift of
    // 0.5 would become 0.9. The gradient then falls to the plain window colour at the bottom.
    gradient.setColorAt(
        0, ui_kit::toQColor({window.redF() + (1 - window.redF()) * VaultCardStyle::backdropTopLift,
                             window.greenF() + (1 - window.greenF()) * VaultCardStyle::backdropTopLift,
                             window.blueF() + (1 - window.blueF()) * VaultCardStyle::backdropTopLift, 1.0}));
    gradient.setColorAt(1, window);
    if (progress <= 0.0) {
        painter.fillRect(rect(), gradient);
        return;
    }
    if (ui_kit::reduceMotion()) {
        // No hole with reduced motion: the whole backdrop fades out instead.
        painter.save();
        painter.setOpacity(1.0 - clamped(progress));
        painter.fillRect(rect(), gradient);
        painter.restore();
        return;
    }
    // The hole is cut in a layer of its own, so it shows what lies beneath the screen rather
    // than erasing what the window drew there.
    const qreal ratio = devicePixelRatioF();
    // The layer is sized in device pixels and told the ratio, so it stays sharp while drawing goes
    // on in the widget's units: 800 by 600 at a ratio of 2 makes an image of 1600 by 1200.
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The braces end this painter before the layer is drawn onto the screen.
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.fillRect(rect(), gradient);
        const CardSize card = model_.cardSize();
        const double scale = revealScale();
        const QSizeF hole(card.width * scale, card.height * scale);
        const QRectF holeRect(QPointF(width() / 2.0 - hole.width() / 2, height() / 2.0 - hole.height() / 2), hole);
        QPainterPath shape;
        shape.addRoundedRect(holeRect, VaultCardStyle::cornerRadius * scale, VaultCardStyle::cornerRadius * scale);
        // This mode takes away as much of the layer as the shape is opaque, so the black itself is
        // never seen: at a progress of 0.4, 60 percent of the backdrop is left in the hole.
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        layerPainter.setOpacity(clamped(progress));
        layerPainter.fillPath(shape, Qt::black);
    }
    painter.drawImage(QPointF(0, 0), layer);
}

void VaultView::paintRevealingCard(QPainter& painter, double progress) const {
    const QRectF card(frame_->geometry());
    const double scale = revealScale();
    painter.save();
    // The moves around the scaling keep the card's centre in place: at a scale of 2, a point 10 to
    // the right of the centre lands 20 to the right of it.
    painter.translate(card.center());
    painter.scale(scale, scale);
    painter.translate(-card.center());
    painter.setOpacity(clamped(cardFade_.value()));
    painter.drawPixmap(card.topLeft(), revealPicture_);
    // The card's fade must not dim the check as well. The ring fades with the reveal's progress,
    // and the check by its own symbolFade_.
    painter.setOpacity(1.0);
    paintConfirmation(painter, card, scheme_, checkmark_.value(), 1.0 - clamped(progress),
                      clamped(symbolFade_.value()));
    painter.restore();
}

void VaultView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Outside a reveal the progress counts as 0, which makes the backdrop solid. It is painted
    // first, so the growing card lies over its hole.
    const double progress = shownRevealing_ ? reveal_.value() : 0.0;
    paintBackdrop(painter, progress);
    if (shownRevealing_) paintRevealingCard(painter, progress);
}

}  // namespace rizi::vault
