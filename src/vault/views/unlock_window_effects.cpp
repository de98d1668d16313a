/*
 * Drives the toolbar hiding and the reveal cover from one pair of inputs. update() stores them and
 * apply() acts on them; when the anchor gets a new parent, the toolbar watch moves to its present
 * window and the stored inputs are applied again.
 */
#include "vault/views/unlock_window_effects.hpp"

#include <QEvent>
#include <QWidget>

namespace rizi::vault {

UnlockWindowEffects::UnlockWindowEffects(ui_kit::AnimationClock& clock, QWidget& anchor)
    : QObject(&anchor), anchor_(anchor), cover_(clock) {
    anchor_.installEventFilter(this);
    toolbar_.setWindow(anchor_.window());
}

UnlockWindowEffects::~UnlockWindowEffects() {
    cover_.remove();
    toolbar_.setWindow(nullptr);
}

void UnlockWindowEffects::update(bool hidesToolbarItems, const std::optional<UnlockRevealState>& reveal) {
    hidesToolbarItems_ = hidesToolbarItems;
    reveal_ = reveal;
    apply();
}

void UnlockWindowEffects::apply() {
    if (reveal_) {
        cover_.install(anchor_, *reveal_);
        // The items come back only once a cover exists to lie over them; if install() left none,
        // they stay hidden.
        toolbar_.hidesItems = cover_.hostingView() == nullptr;
        toolbar_.apply();
        return;
    }
    toolbar_.hidesItems = hidesToolbarItems_;
    toolbar_.apply();
    cover_.remove();
}

bool UnlockWindowEffects::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &anchor_ && event->type() == QEvent::ParentChange) {
        toolbar_.setWindow(anchor_.window());
        apply();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace rizi::vault
