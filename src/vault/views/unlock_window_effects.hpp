#pragma once

// What the main window does around the vault: hides its toolbar items while the notebook is
// locked or changing state, and keeps the unlock reveal's cover over it while the vault screen
// hands over a reveal state. The root view owns one per window and updates it whenever its
// inputs change; it follows its anchor to another window.
//
// While a reveal state is present the cover is up, and the toolbar items come back under it
// (so the growing hole uncovers them); otherwise the items follow `hidesToolbarItems` and the
// cover is taken away.

#include <QObject>

#include <optional>

#include "ui_kit/animation.hpp"
#include "vault/unlock_reveal.hpp"
#include "vault/views/unlock_reveal_cover.hpp"
#include "vault/views/unlock_toolbar_visibility.hpp"

namespace rizi::vault {

class UnlockWindowEffects final : public QObject {
public:
    // Lives as long as `anchor` (its parent), the view the unlock card is centred on.
    UnlockWindowEffects(ui_kit::AnimationClock& clock, QWidget& anchor);
    // Takes the cover away and brings back the items it hid.
    ~UnlockWindowEffects() override;

    void update(bool hidesToolbarItems, const std::optional<UnlockRevealState>& reveal);

    [[nodiscard]] const UnlockToolbarVisibility& toolbarVisibility() const { return toolbar_; }
    [[nodiscard]] const UnlockRevealWindowCover& cover() const { return cover_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QWidget& anchor_;
    UnlockToolbarVisibility toolbar_;
    UnlockRevealWindowCover cover_;
    bool hidesToolbarItems_ = true;
    std::optional<UnlockRevealState> reveal_;
};

}  // namespace rizi::vault
