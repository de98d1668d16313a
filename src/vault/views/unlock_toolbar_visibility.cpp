/*
 * Hides the actions of a window's direct toolbars and lists the ones it hid, so that only these
 * are shown again. Attaching installs event filters on the window and its toolbars and applies the
 * current setting at once. Later toolbars and actions arrive through eventFilter and meet the same
 * eligibility test. Both lists hold QPointers, since toolbars and actions may be destroyed in the
 * meantime.
 */
#include "vault/views/unlock_toolbar_visibility.hpp"

#include <QAction>
#include <QActionEvent>
#include <QEvent>
#include <QToolBar>
#include <QWidget>
#include <QWidgetAction>

#include <algorithm>

namespace rizi::vault {
namespace {

// A bare widget put in a toolbar only to take up room, the toolbar's flexible space.
bool isSpacer(const QAction* item) {
    const auto* holder = qobject_cast<const QWidgetAction*>(item);
    const QWidget* widget = holder != nullptr ? holder->defaultWidget() : nullptr;
    // Compares the exact meta-object rather than testing inheritance: a plain QWidget matches,
    // while a QLabel has its own meta-object and counts as a real item that gets hidden.
    return widget != nullptr && widget->metaObject() == &QWidget::staticMetaObject;
}

}  // namespace

UnlockToolbarVisibility::~UnlockToolbarVisibility() {
    if (window_) window_->removeEventFilter(this);
    for (const auto& toolbar : watched_) {
        if (toolbar) toolbar->removeEventFilter(this);
    }
}

void UnlockToolbarVisibility::setWindow(QWidget* window) {
    if (window == window_) return;
    if (window_) window_->removeEventFilter(this);
    for (const auto& toolbar : watched_) {
        if (toolbar) toolbar->removeEventFilter(this);
    }
    // Both lists are emptied before the new window fills them, so no entry of the old window is
    // carried over.
    watched_.clear();
    restoreHiddenItems();
    window_ = window;
    if (window == nullptr) return;
    window->installEventFilter(this);
    watchToolbars();
    apply();
}

std::vector<QToolBar*> UnlockToolbarVisibility::toolbars() const {
    if (!window_) return {};
    const auto found = window_->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

void UnlockToolbarVisibility::watchToolbars() {
    for (QToolBar* toolbar : toolbars()) {
        const bool known = std::any_of(watched_.begin(), watched_.end(),
                                       [toolbar](const QPointer<QToolBar>& seen) { return seen == toolbar; });
        if (known) continue;
        toolbar->installEventFilter(this);
        watched_.emplace_back(toolbar);
    }
}

void UnlockToolbarVisibility::apply() {
    if (!hidesItems) {
        restoreHiddenItems();
        return;
    }
    for (QToolBar* toolbar : toolbars()) {
        for (QAction* item : toolbar->actions()) hideIfEligible(item);
    }
}

void UnlockToolbarVisibility::hideIfEligible(QAction* item) {
    // Already hidden (by us, or by someone else, whose choice stays), or never hidden.
    if (!hidesItems || item == nullptr || !item->isVisible() || item->isSeparator() || isSpacer(item)) return;
    // An action shared by two toolbars is recorded once: after the first has hidden it, it fails
    // the isVisible test at the second.
    hiddenItems_.emplace_back(item);
    item->setVisible(false);
}

void UnlockToolbarVisibility::restoreHiddenItems() {
    // The list is detached first because setVisible emits signals synchronously; a slot that leads
    // back into this object then cannot change the vector being walked.
    auto items = std::move(hiddenItems_);
    hiddenItems_.clear();
    for (const auto& item : items) {
        if (item) item->setVisible(true);
    }
}

bool UnlockToolbarVisibility::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::ChildAdded) {
        // A toolbar is told to its window before it is fully made: look once this turn is over.
        QMetaObject::invokeMethod(
            this,
            [this] {
                watchToolbars();
                apply();
            },
            Qt::QueuedConnection);
    } else if (event->type() == QEvent::ActionAdded) {
        auto* toolbar = qobject_cast<QToolBar*>(watched);
        // A watched toolbar may have moved to another parent since; its new actions are then left
        // alone.
        if (toolbar != nullptr && window_ && toolbar->parentWidget() == window_) {
            hideIfEligible(static_cast<QActionEvent*>(event)->action());
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace rizi::vault
