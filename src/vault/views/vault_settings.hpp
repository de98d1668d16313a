#pragma once

// The notebook-protection panel of the settings screen: how the notebook is protected, the
// progress and error of the vault controller, and "Lock Now", which runs the lock action the
// settings screen hands in (the workspace's lock of the notebook). It calls nothing else.

#include <QWidget>

#include <functional>

#include "base/signal.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "vault/vault_controller.hpp"

class QLabel;

namespace rizi::ui_kit {
class DocumentActionButton;
}

namespace rizi::vault {

class VaultProgressIndicator;

class VaultSettings final : public QWidget {
    Q_OBJECT
public:
    VaultSettings(VaultController& vault, std::function<void()> lock, ui_kit::AnimationClock& clock,
                  QWidget* parent = nullptr);
    ~VaultSettings() override;

    void setColorScheme(ui_kit::ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void applyColors();

    VaultController& vault_;
    std::function<void()> lock_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    QLabel* heading_ = nullptr;
    QLabel* protection_ = nullptr;
    QLabel* recovery_ = nullptr;
    VaultProgressIndicator* progress_ = nullptr;
    ui_kit::DocumentActionButton* lockNow_ = nullptr;
    QLabel* error_ = nullptr;
    Connection vaultWatch_;
};

}  // namespace rizi::vault
