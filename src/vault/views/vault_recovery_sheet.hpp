#pragma once

// The "Recover Notebook" sheet of a program without a backup service: recovering a notebook
// means bringing it back from its backup with the recovery words, and this version has no
// backup to bring it from, so the sheet says so plainly and changes nothing. The backup's own
// restore sheet takes its place through `MacVaultView::setRecoverySheetFactory`.

#include <QDialog>

#include "ui_kit/color.hpp"

namespace rizi::vault {

class MacVaultRecoveryUnavailableSheet final : public QDialog {
    Q_OBJECT
public:
    explicit MacVaultRecoveryUnavailableSheet(ui_kit::ColorScheme scheme, QWidget* parent = nullptr);
};

}  // namespace rizi::vault
