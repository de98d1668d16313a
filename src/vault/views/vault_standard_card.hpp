#pragma once

// The lock screen's card for every state but a key waiting on this computer: a notebook to set
// up, a key to restore with a passkey, an unlocked vault whose notebook did not open, nobody
// bound. Icon, title and message, the main button, the progress indicator, the error line,
// "Recover Notebook" and "Sign Out", 24 points apart; what each says comes from the screen's
// state (`VaultScreenModel::StandardCard`).

#include <QWidget>

#include <optional>

#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "vault/vault_screen_model.hpp"

class QLabel;
class QLayout;

namespace rizi::vault {

class VaultProgressIndicator;
class VaultProminentButton;
class VaultTextButton;

class VaultStandardCardContent final : public QWidget {
    Q_OBJECT
public:
    explicit VaultStandardCardContent(ui_kit::AnimationClock& clock, QWidget* parent = nullptr);

    void display(const VaultScreenModel::StandardCard& card, bool busy, const std::optional<QString>& error);
    void setColorScheme(ui_kit::ColorScheme scheme);
    void setReduceTransparency(bool reduce);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void primaryRequested();
    void recoverRequested();
    void signOutRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();

    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    VaultScreenModel::StandardCard::Icon icon_ = VaultScreenModel::StandardCard::Icon::lock;
    QLayout* header_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    VaultProminentButton* primary_ = nullptr;
    QWidget* progressRow_ = nullptr;
    VaultProgressIndicator* progress_ = nullptr;
    QLabel* error_ = nullptr;
    VaultTextButton* recover_ = nullptr;
    VaultTextButton* signOut_ = nullptr;
};

}  // namespace rizi::vault
