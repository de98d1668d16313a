/*
 * Builds and paints the lock card and fixes its size. A throwaway content is laid out once to get
 * that size, which lockRect() later uses to find the card's middle. The content widget paints the
 * lock itself and leaves the rest to child widgets in a vertical layout; its setters store a value
 * and then repaint, animate or pass it to the children. The surface is separate and only paints:
 * it blends an opaque plate and a glass layer by one animated share.
 */
#include "vault/views/vault_card.hpp"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/warm_palette.hpp"
#include "vault/vault_texts.hpp"
#include "vault/views/vault_controls.hpp"
#include "vault/views/vault_glyphs.hpp"

namespace rizi::vault {
namespace {

// The height is the content's own at the fixed content width plus both margins: with margins of 72
// together, a content 300 high would make a card 372 high. The hidden error line counts, since it
// keeps its room. Nothing called here may reach measuredCardSize(), as lockRect() does, because
// its static is still being initialised at this point.
QSizeF measure() {
    // A content of its own, on a clock that never runs: nothing of it moves or is shown.
    ManualExecutor executor;
    FakeClock clock;
    ui_kit::AnimationClock animation(clock, executor);
    VaultNativeCardContent content(animation);
    const int contentWidth = static_cast<int>(VaultCardStyle::contentWidth);
    return {VaultCardStyle::width, content.heightForWidth(contentWidth) + 2 * VaultCardStyle::margin};
}

}  // namespace

QSizeF measuredCardSize() {
    // Function-local statics are initialised once, even when first read from two threads.
    static const QSizeF size = measure();
    return size;
}

// ---- Lock icon -----------------------------------------------------------------------------------

QSizeF VaultLockIcon::size() {
    return vaultGlyphSize(VaultGlyph::lock, VaultCardStyle::iconPointSize);
}

void VaultLockIcon::paint(QPainter& painter, QPointF center, ui_kit::ColorScheme scheme, double scale, double opacity) {
    paintVaultGlyph(painter, VaultGlyph::lock, center, VaultCardStyle::iconPointSize,
                    ui_kit::toQColor(vaultBlue(scheme)), scale, opacity);
}

// ---- Native card content -----------------------------------------------------------------------------

VaultNativeCardContent::VaultNativeCardContent(ui_kit::AnimationClock& clock, QWidget* parent)
    : QWidget(parent), lockScale_(clock, 1.0, ui_kit::repaintOnFrame(*this)) {
    setObjectName(QStringLiteral("vaultNativeCard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* layout = new QVBoxLayout(this);
    // lockRect() relies on these zero margins and on the lock's spacer coming first when it puts
    // the lock's centre at half its height from the top.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QSizeF lock = VaultLockIcon::size();
    // The lock is painted by this widget; the layout only keeps its place.
    layout->addSpacerItem(new QSpacerItem(static_cast<int>(std::ceil(lock.width())),
                                          static_cast<int>(std::ceil(lock.height())), QSizePolicy::Fixed,
                                          QSizePolicy::Fixed));
    layout->addSpacing(static_cast<int>(VaultCardStyle::spacing));

    details_ = new QWidget(this);
    QSizePolicy detailsPolicy = details_->sizePolicy();
    // setVaultOpacity hides the details at opacity 0; without this the layout would give up their
    // room and the content would shrink to the lock.
    detailsPolicy.setRetainSizeWhenHidden(true);
    detailsPolicy.setHeightForWidth(true);
    details_->setSizePolicy(detailsPolicy);
    auto* rows = new QVBoxLayout(details_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(static_cast<int>(VaultCardStyle::spacing));

    auto* titleBlock = new QVBoxLayout();
    titleBlock->setSpacing(static_cast<int>(VaultCardStyle::titleSpacing));
    title_ = makeVaultLabel(toQString(texts::kUnlockTitle), VaultCardStyle::titleSize, QFont::DemiBold, details_);
    message_ = makeVaultLabel(toQString(texts::kUnlockMessage), VaultCardStyle::bodySize, QFont::Normal, details_);
    titleBlock->addWidget(title_);
    titleBlock->addWidget(message_);
    rows->addLayout(titleBlock);

    unlock_ = new VaultProminentButton(clock, toQString(texts::kUnlockButton), details_);
    unlock_->setObjectName(QStringLiteral("vaultUnlockButton"));
    rows->addWidget(unlock_, 0, Qt::AlignHCenter);
    progress_ = new VaultProgressIndicator(clock, details_);
    rows->addWidget(progress_, 0, Qt::AlignHCenter);
    error_ = makeVaultErrorLine(details_);
    rows->addWidget(error_);
    signOut_ = new VaultTextButton(toQString(texts::kSignOut), VaultCardStyle::captionSize,
                                   VaultTextButton::Tone::secondary, details_);
    signOut_->setObjectName(QStringLiteral("vaultSignOutButton"));
    rows->addWidget(signOut_, 0, Qt::AlignHCenter);
    layout->addWidget(details_);
    layout->addStretch(1);

    ui_kit::setDefaultButton(*this, unlock_);
    connect(unlock_, &QAbstractButton::clicked, this, &VaultNativeCardContent::unlockRequested);
    connect(signOut_, &QAbstractButton::clicked, this, &VaultNativeCardContent::signOutRequested);
    // Has to come after the labels and controls above are created, since it dereferences them.
    applyColors();
}

VaultNativeCardContent::~VaultNativeCardContent() = default;

void VaultNativeCardContent::setLockCentered(bool centered) {
    if (lockCentered_ == centered) return;
    lockCentered_ = centered;
    update();
}

void VaultNativeCardContent::setLockOpacity(double opacity) {
    if (lockOpacity_ == opacity) return;
    lockOpacity_ = opacity;
    update();
}

void VaultNativeCardContent::setLockScale(double scale) {
    // Compares with the spring's target, not its present value, so repeating the same scale while
    // the spring is still moving does not start it again.
    if (lockScale_.target() == scale) return;
    if (ui_kit::reduceMotion()) {
        lockScale_.set(scale);
    } else {
        lockScale_.animate(
            scale, ui_kit::Animation::spring(VaultCardStyle::lockScaleResponse, VaultCardStyle::lockScaleDamping));
    }
    update();
}

void VaultNativeCardContent::setDetailsOpacity(double opacity) {
    if (detailsOpacity_ == opacity) return;
    detailsOpacity_ = opacity;
    setVaultOpacity(*details_, opacity);
}

void VaultNativeCardContent::setBusy(bool busy) {
    busy_ = busy;
    unlock_->setEnabled(!busy);
    signOut_->setEnabled(!busy);
    progress_->setBusy(busy);
}

void VaultNativeCardContent::setError(const std::optional<QString>& error) {
    // isVisibleTo(this) does not depend on the card itself being on screen, as isVisible() would.
    // It is also false while the details are hidden at opacity 0, so a repeated error then just
    // sets the same values again.
    const bool changed = error_->isVisibleTo(this) != error.has_value() || error_->text() != error.value_or(QString());
    if (!changed) return;
    // Clearing the error also empties the text: the hidden line keeps its size, and a long message
    // left in it would go on holding several lines of height.
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
    details_->updateGeometry();
    updateGeometry();
}

void VaultNativeCardContent::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    applyColors();
    update();
}

void VaultNativeCardContent::setReduceTransparency(bool reduce) {
    unlock_->setReduceTransparency(reduce);
}

void VaultNativeCardContent::applyColors() {
    setVaultTextColor(*title_, ui_kit::primaryForeground(scheme_));
    setVaultTextColor(*message_, ui_kit::secondaryForeground(scheme_));
    setVaultTextColor(*error_, vaultRed(scheme_));
    unlock_->setColorScheme(scheme_);
    signOut_->setColorScheme(scheme_);
    progress_->setColorScheme(scheme_);
}

int VaultNativeCardContent::heightForWidth(int width) const {
    return layout()->heightForWidth(width);
}

QSize VaultNativeCardContent::sizeHint() const {
    const int width = static_cast<int>(VaultCardStyle::contentWidth);
    return {width, heightForWidth(width)};
}

QRectF VaultNativeCardContent::lockRect() const {
    const bool reduce = ui_kit::reduceMotion();
    const QSizeF lock = VaultLockIcon::size();
    const double scale = reduce ? 1.0 : lockScale_.value();
    double centerY = lock.height() / 2;
    if (lockCentered_ && !reduce) {
        // The middle of the card's content area, wherever the details happen to be.
        const double contentHeight = measuredCardSize().height() - 2 * VaultCardStyle::margin;
        // Half the free height is added to the top position: for a lock 50 high in a content area
        // of 350, that is 25 + 300 * 0.5 = 175, the middle.
        centerY += (contentHeight - lock.height()) * 0.5;
    }
    const QSizeF drawn = lock * scale;
    return {width() / 2.0 - drawn.width() / 2, centerY - drawn.height() / 2, drawn.width(), drawn.height()};
}

void VaultNativeCardContent::paintEvent(QPaintEvent* /*event*/) {
    if (lockOpacity_ <= 0.0) return;
    QPainter painter(this);
    const QRectF lock = lockRect();
    // The scale is taken back from lockRect(), so the drawing matches what that method reports: a
    // rectangle 60 wide for a lock that is 40 wide unscaled gives 1.5.
    const double scale = lock.width() / VaultLockIcon::size().width();
    VaultLockIcon::paint(painter, lock.center(), scheme_, scale, lockOpacity_);
}

// ---- Card surface ---------------------------------------------------------------------------------------

QPainterPath vaultCardShape(const QRectF& bounds) {
    QPainterPath shape;
    shape.addRoundedRect(bounds, VaultCardStyle::cornerRadius, VaultCardStyle::cornerRadius);
    return shape;
}

VaultCardSurface::VaultCardSurface(ui_kit::AnimationClock& clock, std::function<void()> onFrame)
    : plate_(clock, 0.0, std::move(onFrame)) {}

void VaultCardSurface::setIntegratedWithSteel(bool integrated) {
    if (integrated_ == integrated) return;
    // integrated_ is empty until the first call, so even a first false gets past the check above
    // and is set without a fade.
    const bool first = !integrated_.has_value();
    integrated_ = integrated;
    if (first) {
        plate_.set(integrated ? 1.0 : 0.0);
    } else {
        plate_.animate(integrated ? 1.0 : 0.0, ui_kit::Animation::easeInOut(VaultCardStyle::steelCrossFadeSeconds));
    }
}

void VaultCardSurface::paint(QPainter& painter, const QRectF& bounds, ui_kit::ColorScheme scheme) const {
    // Clamped so that both weights, plate and 1 - plate, stay between 0 and 1.
    const double plate = std::clamp(plate_.value(), 0.0, 1.0);
    const QPainterPath shape = vaultCardShape(bounds);
    const QColor window = ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // setOpacity replaces the painter's opacity instead of multiplying it, so the caller's value
    // is read first and worked into both layers. At 0.8 with a plate share of 0.25, the plate is
    // drawn at 0.2 and the glass at 0.6.
    const double opacity = painter.opacity();
    if (plate > 0.0) {
        painter.setOpacity(opacity * plate);
        painter.fillPath(shape, window);
    }
    if (plate < 1.0) {
        painter.setOpacity(opacity * (1.0 - plate));
        if (reduceTransparency_) {
            painter.fillPath(shape, window);
        } else {
            painter.fillPath(shape, ui_kit::toQColor(ui_kit::glassFill(scheme)));
            // The glass's faint edge, inside the outline.
            QPen edge(ui_kit::toQColor(ui_kit::glassEdge(scheme)), 1.0);
            painter.setPen(edge);
            painter.setBrush(Qt::NoBrush);
            // A pen 1 wide is centred on its path, so the half-point inset keeps the stroke within
            // the bounds: for a card 440 wide the path runs from 0.5 to 439.5 and the line covers
            // 0 to 440.
            painter.drawPath(vaultCardShape(bounds.adjusted(0.5, 0.5, -0.5, -0.5)));
        }
    }
    painter.restore();
}

}  // namespace rizi::vault
