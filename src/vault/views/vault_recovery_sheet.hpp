#pragma once

// The "Recover Notebook" sheet of a program without a backup service: recovering a notebook
// means bringing it back from its backup with the recovery words, and this version has no
// backup to bring it from, so the sheet says so plainly and changes nothing. The backup's own
// restore sheet takes its place through `VaultView::setRecoverySheetFactory`.

#include <QDialog>

#include "ui_kit/color.hpp"

namespace rizi::vault {

class VaultRecoveryUnavailableSheet final : public QDialog {
    Q_OBJECT
public:
    explicit VaultRecoveryUnavailableSheet(ui_kit::ColorScheme scheme, QWidget* parent = nullptr);
};

}  // namespace rizi::vault
