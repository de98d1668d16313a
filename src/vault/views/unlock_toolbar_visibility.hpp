#pragma once

// Hides the main window's toolbar items while the notebook is locked or changing state, and
// brings back exactly the items it hid. An item is an action in one of the window's toolbars;
// separators and plain spacer widgets are never hidden, and items someone else hid are left as
// they are. Toolbars added to the window and actions added to its toolbars while items are
// hidden are hidden as they arrive.

#include <QObject>
#include <QPointer>

#include <vector>

class QAction;
class QToolBar;
class QWidget;

namespace rizi::vault {

class UnlockToolbarVisibility final : public QObject {
public:
    UnlockToolbarVisibility() = default;
    // Stops watching; it does not bring back what it hid (the owner sets no window first).
    ~UnlockToolbarVisibility() override;

    // Attaches to `window` (or to none): the items hidden in the window it held come back
    // first. Applies at once.
    void setWindow(QWidget* window);
    [[nodiscard]] QWidget* window() const { return window_; }

    // The owner sets this, then calls apply().
    bool hidesItems = true;
    // Hides the eligible items when `hidesItems`, otherwise restores.
    void apply();
    // Shows every item this object hid, in the order it hid them, and forgets them.
    void restoreHiddenItems();

    [[nodiscard]] const std::vector<QPointer<QAction>>& hiddenItems() const { return hiddenItems_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] std::vector<QToolBar*> toolbars() const;
    void watchToolbars();
    void hideIfEligible(QAction* item);

    QPointer<QWidget> window_;
    std::vector<QPointer<QToolBar>> watched_;
    std::vector<QPointer<QAction>> hiddenItems_;
};

}  // namespace rizi::vault
