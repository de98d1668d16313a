/*
 * Builds a fixed-width, window-modal dialog with a title, a message and one close button; the
 * constructor does all the work, and a click on the button ends the dialog as rejected, which
 * whoever listens to its finished signal hears.
 */
#include "vault/views/vault_recovery_sheet.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"
#include "vault/vault_card_style.hpp"
#include "vault/vault_texts.hpp"
#include "vault/views/vault_controls.hpp"

namespace rizi::vault {

VaultRecoveryUnavailableSheet::VaultRecoveryUnavailableSheet(ui_kit::ColorScheme scheme, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("vaultRecoverySheet"));
    setWindowTitle(toQString(texts::kRecoverButton));
    setWindowModality(Qt::WindowModal);  // a sheet of the window, not of the whole program
    ui_kit::applyWarmAppearance(*this, scheme);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(static_cast<int>(VaultCardStyle::titleSpacing * 2));
    auto* title = makeVaultLabel(toQString(texts::kRecoverButton), VaultCardStyle::titleSize, QFont::DemiBold, this);
    setVaultTextColor(*title, ui_kit::primaryForeground(scheme));
    auto* message =
        makeVaultLabel(toQString(texts::kRecoveryUnavailable), VaultCardStyle::bodySize, QFont::Normal, this);
    message->setObjectName(QStringLiteral("vaultRecoveryMessage"));
    setVaultTextColor(*message, ui_kit::secondaryForeground(scheme));
    layout->addWidget(title);
    layout->addWidget(message);
    auto* close = new QPushButton(toQString(texts::kClose), this);
    // Return presses the button, and Escape already rejects a QDialog, so both keys end the sheet
    // with the same result.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
    // Only the width is fixed; the height stays with the layout and follows the texts.
    setFixedWidth(static_cast<int>(VaultCardStyle::width));
}

}  // namespace rizi::vault
