/*
 * Shows a card whose widgets are made once in the constructor and afterwards only shown, hidden,
 * enabled or given new words by display. It does not decide what a state shows: display copies the
 * card, the busy flag and the error it is given, and clicks leave as signals for the owner to act
 * on. The icon is painted by paintEvent in the room that the layout's first spacer holds open. The
 * height depends on the width, so the size methods ask the layout.
 */
#include "vault/views/vault_standard_card.hpp"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"
#include "vault/vault_texts.hpp"
#include "vault/views/vault_controls.hpp"
#include "vault/views/vault_glyphs.hpp"

namespace rizi::vault {
namespace {

using Icon = VaultScreenModel::StandardCard::Icon;

// Whatever is not lockShield becomes the plain lock, so an icon added to the enum later would show
// the lock until it is handled here.
VaultGlyph glyphOf(Icon icon) {
    return icon == Icon::lockShield ? VaultGlyph::lockShield : VaultGlyph::lock;
}

// The icon row is as high as the taller of the two icons, so a change of phase does not move
// the text.
QSizeF iconRow() {
    const QSizeF shield = vaultGlyphSize(VaultGlyph::lockShield, VaultCardStyle::iconPointSize);
    const QSizeF lock = vaultGlyphSize(VaultGlyph::lock, VaultCardStyle::iconPointSize);
    // Width and height are compared separately, so the room may match neither icon: 30 by 36 and
    // 26 by 38 would give 30 by 38.
    return {std::max(shield.width(), lock.width()), std::max(shield.height(), lock.height())};
}

}  // namespace

VaultStandardCardContent::VaultStandardCardContent(ui_kit::AnimationClock& clock, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vaultStandardCard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(static_cast<int>(VaultCardStyle::spacing));
    const QSizeF icon = iconRow();
    // The icon is painted by this widget; the layout keeps its place.
    rows->addSpacerItem(new QSpacerItem(static_cast<int>(std::ceil(icon.width())),
                                        static_cast<int>(std::ceil(icon.height())), QSizePolicy::Fixed,
                                        QSizePolicy::Fixed));
    rows->addSpacing(static_cast<int>(VaultCardStyle::spacing));  // a layout adds no spacing after a spacer

    auto* header = new QVBoxLayout();
    // Kept as a member because display has to invalidate this nested layout when the words change.
    header_ = header;
    header->setSpacing(static_cast<int>(VaultCardStyle::titleSpacing));
    title_ = makeVaultLabel(QString(), VaultCardStyle::titleSize, QFont::DemiBold, this);
    title_->setObjectName(QStringLiteral("vaultTitle"));
    message_ = makeVaultLabel(QString(), VaultCardStyle::bodySize, QFont::Normal, this);
    message_->setObjectName(QStringLiteral("vaultMessage"));
    header->addWidget(title_);
    header->addWidget(message_);
    rows->addLayout(header);

    primary_ = new VaultProminentButton(clock, QString(), this);
    primary_->setObjectName(QStringLiteral("vaultPrimaryButton"));
    rows->addWidget(primary_, 0, Qt::AlignHCenter);

    // The row goes away in the setup phase; inside it the indicator keeps its place.
    progressRow_ = new QWidget(this);
    auto* progressLayout = new QHBoxLayout(progressRow_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progress_ = new VaultProgressIndicator(clock, progressRow_);
    progressLayout->addWidget(progress_, 0, Qt::AlignHCenter);
    rows->addWidget(progressRow_);

    error_ = makeVaultErrorLine(this);
    rows->addWidget(error_);

    recover_ = new VaultTextButton(toQString(texts::kRecoverButton), VaultCardStyle::bodySize,
                                   VaultTextButton::Tone::primary, this);
    recover_->setObjectName(QStringLiteral("vaultRecoverButton"));
    rows->addWidget(recover_, 0, Qt::AlignHCenter);
    signOut_ = new VaultTextButton(toQString(texts::kSignOut), VaultCardStyle::captionSize,
                                   VaultTextButton::Tone::secondary, this);
    signOut_->setObjectName(QStringLiteral("vaultSignOutButton"));
    rows->addWidget(signOut_, 0, Qt::AlignHCenter);
    // The stretch takes the height left over, so the rows stay together at the top instead of
    // spreading out.
    rows->addStretch(1);

    ui_kit::setDefaultButton(*this, primary_);
    connect(primary_, &QAbstractButton::clicked, this, &VaultStandardCardContent::primaryRequested);
    connect(recover_, &QAbstractButton::clicked, this, &VaultStandardCardContent::recoverRequested);
    connect(signOut_, &QAbstractButton::clicked, this, &VaultStandardCardContent::signOutRequested);
    applyColors();
}

// Sets each part anew, so nothing of the previous card stays in sight. The one thing left alone is
// the main button's words when the card has no primaryTitle: the button is hidden then, and its
// old words go unseen.
void VaultStandardCardContent::display(const VaultScreenModel::StandardCard& card, bool busy,
                                       const std::optional<QString>& error) {
    if (icon_ != card.icon) {
        icon_ = card.icon;
        update();
    }
    title_->setText(toQString(card.title));
    message_->setText(toQString(card.message));
    // A nested layout keeps its measured height until told: the words may now wrap differently.
    header_->invalidate();
    primary_->setVisible(card.primaryTitle.has_value());
    // The comparison spares the button a new layout when a render brings the same words, as when
    // only busy changed. New words may need another width, which updateGeometry tells the layout.
    if (card.primaryTitle && primary_->text() != toQString(*card.primaryTitle)) {
        primary_->setText(toQString(*card.primaryTitle));
        primary_->updateGeometry();
    }
    primary_->setEnabled(card.primaryEnabled);
    // The card decides whether the row takes room at all; busy only sets the state of the
    // indicator within it.
    progressRow_->setVisible(card.showsProgress);
    progress_->setBusy(busy);
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
    recover_->setVisible(card.showsRecoverButton);
    // This button is never hidden here, only switched off, so the rows do not move when signing
    // out is not possible.
    signOut_->setEnabled(card.signOutEnabled);
}

void VaultStandardCardContent::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    applyColors();
    update();
}

void VaultStandardCardContent::setReduceTransparency(bool reduce) {
    primary_->setReduceTransparency(reduce);
}

void VaultStandardCardContent::applyColors() {
    setVaultTextColor(*title_, ui_kit::primaryForeground(scheme_));
    setVaultTextColor(*message_, ui_kit::secondaryForeground(scheme_));
    setVaultTextColor(*error_, vaultRed(scheme_));
    primary_->setColorScheme(scheme_);
    progress_->setColorScheme(scheme_);
    recover_->setColorScheme(scheme_);
    signOut_->setColorScheme(scheme_);
}

// The layout answers for the rows as they stand, so the result can change after display and an
// earlier one must not be kept.
int VaultStandardCardContent::heightForWidth(int width) const {
    return layout()->heightForWidth(width);
}

// Offers the card's fixed content width with the height the rows need at just that width, so
// wrapped text is counted in.
QSize VaultStandardCardContent::sizeHint() const {
    const int width = static_cast<int>(VaultCardStyle::contentWidth);
    return {width, heightForWidth(width)};
}

// The layout has no margins, so the icon row starts at the top edge and its middle is half its
// height down: in a widget 300 wide with a row 40 high the glyph is centred on (150, 20).
void VaultStandardCardContent::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Tinted with the desktop's accent colour, as the kit's other glyphs are.
    paintVaultGlyph(painter, glyphOf(icon_), QPointF(width() / 2.0, iconRow().height() / 2),
                    VaultCardStyle::iconPointSize, palette().color(QPalette::Active, QPalette::Highlight));
}

}  // namespace rizi::vault
