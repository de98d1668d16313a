#pragma once

// The notebook's lock screen: shown while an account is signed in and its notebook is not open
// (and, after an unlock it made itself, until its reveal has ended). One card stands in the
// middle of a backdrop of the window colour: the native card when the key waits on this
// computer, the standard card otherwise (set up, restore with a passkey, open again). What it
// shows and does is `VaultScreenModel`'s; this widget draws it and animates the confirmation
// (the check on the card) and the reveal (the card fading and growing past the window while a
// card-shaped hole opens in the backdrop onto whatever the window draws beneath the screen).
//
// The root view builds it through its vault screen factory; see `setUnlockRevealHandler` for
// the window's reveal cover and `setRecoverySheetFactory` for the backup's restore sheet.

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "base/executor.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "vault/vault_controller.hpp"
#include "vault/vault_screen_host.hpp"
#include "vault/vault_screen_model.hpp"
#include "vault/views/vault_card.hpp"

namespace rizi::vault {

class VaultStandardCardContent;

class VaultView final : public QWidget {
    Q_OBJECT
public:
    // Makes the sheet "Recover Notebook" opens, over `parent`; the screen opens it window-modal
    // and takes it down (deleting it) when it finishes.
    using RecoverySheetFactory = std::function<QDialog*(QWidget* parent)>;

    VaultView(VaultScreenWorkspace& workspace, VaultController& vault, VaultScreenHandOver& root,
              ui_kit::AnimationClock& clock, Executor& main, QWidget* parent = nullptr);
    ~VaultView() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    void setReduceTransparency(bool reduce);
    // The window's reveal cover follows the hand-over: called with the state once the notebook
    // is open after this screen's unlock, again when the hole starts growing (`revealing`), and
    // with none when the reveal has ended or stopped (also when the screen goes away).
    void setUnlockRevealHandler(VaultScreenModel::RevealHandler handler);
    // Without one, "Recover Notebook" opens nothing.
    void setRecoverySheetFactory(RecoverySheetFactory factory) { recoverySheetFactory_ = std::move(factory); }

    [[nodiscard]] VaultScreenModel& model() { return model_; }
    // Where the card stands now, in this widget's coordinates.
    [[nodiscard]] QRect cardGeometry() const;
    [[nodiscard]] QDialog* recoverySheet() const { return recoverySheet_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class CardFrame;
    class Confirmation;

    void render();
    void layoutCard();
    void applyMotion();
    void followConfirmation();
    void followReveal();
    void followRecoverySheet();
    [[nodiscard]] double revealScale() const;
    void paintBackdrop(QPainter& painter, double progress) const;
    void paintRevealingCard(QPainter& painter, double progress) const;

    VaultScreenModel model_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    RecoverySheetFactory recoverySheetFactory_;
    QPointer<QDialog> recoverySheet_;

    CardFrame* frame_ = nullptr;
    QWidget* content_ = nullptr;  // holds both cards
    VaultNativeCardContent* native_ = nullptr;
    VaultStandardCardContent* standard_ = nullptr;
    Confirmation* confirmation_ = nullptr;
    QPixmap fadingContent_;  // the content as it stood when the check came, fading out
    QPixmap revealPicture_;  // the card as it stood when the reveal began

    bool shownCheckmark_ = false;
    bool shownRevealing_ = false;
    std::optional<bool> shownEntry_;        // the content was last shown (none before the first render)
    ui_kit::AnimatedValue contentOpacity_;  // of the fading content's picture
    ui_kit::AnimatedValue entry_;           // the content's opacity as it comes in
    ui_kit::AnimatedValue checkmark_;       // 0 absent, 1 present (opacity, and scale from 0.65)
    ui_kit::AnimatedValue symbolFade_;      // the check fades as the reveal starts
    ui_kit::AnimatedValue reveal_;          // 0 card-sized, 1 grown past the window
    ui_kit::AnimatedValue cardFade_;        // the card's opacity during the reveal
    Connection modelWatch_;
};

}  // namespace rizi::vault
