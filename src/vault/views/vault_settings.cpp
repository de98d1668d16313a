/*
 * Shows a column of texts, a busy indicator, a lock button and an error line. The constructor
 * builds the widgets, subscribes to the controller's changed signal, then colours and renders
 * once, so the panel is right before the first change arrives. Each change then runs render, which
 * reads busy and error afresh, while a new colour scheme runs applyColors. The shield beside the
 * heading is no widget: the panel paints it.
 */
#include "vault/views/vault_settings.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui_kit/views/document_action_style.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"
#include "vault/vault_card_style.hpp"
#include "vault/vault_texts.hpp"
#include "vault/views/vault_controls.hpp"
#include "vault/views/vault_glyphs.hpp"

namespace rizi::vault {
namespace {

constexpr double kSpacing = 14;
constexpr double kHeadingGlyphSize = 16;
constexpr double kHeadingGlyphGap = 6;

// Overrides the alignment of the shared vault label, so the panel's texts start at the left and
// top edge.
QLabel* leadingLabel(std::string_view words, double size, QWidget* parent) {
    QLabel* label = makeVaultLabel(toQString(words), size, QFont::Normal, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

VaultSettings::VaultSettings(VaultController& vault, std::function<void()> lock, ui_kit::AnimationClock& clock,
                             QWidget* parent)
    : QWidget(parent), vault_(vault), lock_(std::move(lock)) {
    setObjectName(QStringLiteral("vaultSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(kSpacing));

    heading_ = leadingLabel(texts::kSettingsHeading, VaultCardStyle::bodySize, this);
    // The shield is painted in the room the margin leaves before the words.
    heading_->setContentsMargins(static_cast<int>(kHeadingGlyphSize + kHeadingGlyphGap), 0, 0, 0);
    // The glyph is 16 high, so the row may not become lower than that, even when a line of text
    // is.
    heading_->setMinimumHeight(static_cast<int>(kHeadingGlyphSize));
    heading_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    protection_ = leadingLabel(texts::kSettingsProtection, VaultCardStyle::captionSize, this);
    recovery_ = leadingLabel(texts::kSettingsRecovery, VaultCardStyle::captionSize, this);
    progress_ = new VaultProgressIndicator(clock, this);
    QSizePolicy gone = progress_->sizePolicy();
    gone.setRetainSizeWhenHidden(false);  // here it stands between the texts and the button only while busy
    progress_->setSizePolicy(gone);
    lockNow_ = new ui_kit::DocumentActionButton(clock, toQString(texts::kLockNow), false, this);
    lockNow_->setObjectName(QStringLiteral("vaultLockNowButton"));
    error_ = leadingLabel(std::string_view(), VaultCardStyle::captionSize, this);
    error_->setObjectName(QStringLiteral("vaultSettingsError"));

    layout->addWidget(heading_);
    layout->addWidget(protection_);
    layout->addWidget(recovery_);
    layout->addWidget(progress_, 0, Qt::AlignLeft);
    layout->addWidget(lockNow_, 0, Qt::AlignLeft);
    layout->addWidget(error_);

    connect(lockNow_, &QAbstractButton::clicked, this, [this] {
        // Calling an empty function would throw, so a panel given no lock action ignores the
        // click.
        if (lock_) lock_();
    });
    vaultWatch_ = vault_.changed.connect([this] { render(); });
    applyColors();
    render();
}

VaultSettings::~VaultSettings() {
    // The handler captures this panel and the controller is only referred to, so a change sent
    // after the panel is gone must no longer reach it.
    vaultWatch_.disconnect();
}

void VaultSettings::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    applyColors();
    update();
}

void VaultSettings::applyColors() {
    setVaultTextColor(*heading_, ui_kit::primaryForeground(scheme_));
    setVaultTextColor(*protection_, ui_kit::secondaryForeground(scheme_));
    setVaultTextColor(*recovery_, ui_kit::secondaryForeground(scheme_));
    setVaultTextColor(*error_, vaultRed(scheme_));
    progress_->setColorScheme(scheme_);
    lockNow_->setColorScheme(scheme_);
}

void VaultSettings::render() {
    progress_->setBusy(vault_.busy());
    // Without an error the text becomes empty as well as hidden, so no old message is left in the
    // label.
    error_->setText(QString::fromStdString(vault_.error().value_or(std::string())));
    error_->setVisible(vault_.error().has_value());
    // A row that went away must give its room back to whatever holds the panel too.
    updateGeometry();
}

void VaultSettings::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect heading = heading_->geometry();
    // The glyph is 16 wide, so its centre lies 8 from the heading's left edge. QRect gives a whole
    // pixel as centre, and the half reaches that pixel's middle: a heading 17 high at 0 gives 8 +
    // 0.5 = 8.5. Children are drawn over their parent, so the shield lies beneath the label, whose
    // margin keeps the words off it.
    paintVaultGlyph(painter, VaultGlyph::lockShield,
                    QPointF(heading.left() + kHeadingGlyphSize / 2, heading.center().y() + 0.5), kHeadingGlyphSize,
                    palette().color(QPalette::Active, QPalette::Highlight));
}

}  // namespace rizi::vault
