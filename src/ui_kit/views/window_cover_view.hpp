#pragma once

// A frameless child of a top-level window that lies over the window's whole content (menu bar
// and toolbars included) and, while it is shown, keeps every click, key, shortcut and scroll
// of that window from the widgets beneath: the closing doors and the unlock reveal are drawn
// on one. Events for the window's own widgets are swallowed at the application, so even an
// event sent straight to a button beneath does nothing. Other windows (an alert, a dialog)
// keep working. The cover's own input goes to its event(), which swallows it too; a cover
// that follows the pointer (a drag carried over the whole window) overrides it.

#include <QPointer>
#include <QWidget>

namespace rizi::ui_kit {

class WindowCoverView : public QWidget {
public:
    // A child of `window` (which owns it), laid over all of it and raised above its other
    // children; it follows the window's size and stays on top of children added later.
    explicit WindowCoverView(QWidget& window);
    ~WindowCoverView() override;

    [[nodiscard]] QWidget* coveredWindow() const { return window_; }

    // Takes `cover` away at once, without a fade, and deletes it once the event loop has it
    // back: this runs while the window hides its children one by one (it is closing), and a
    // child deleted then pulls the list out from under that walk. `cover` is null afterwards.
    template <class Cover>
    static void dismiss(QPointer<Cover>& cover) {
        if (Cover* view = cover.data()) {
            cover.clear();
            view->hide();
            view->deleteLater();
        }
    }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startSwallowing();
    void stopSwallowing();
    [[nodiscard]] bool isInCoveredWindow(QObject* receiver) const;

    QPointer<QWidget> window_;
    bool swallowing_ = false;
};

}  // namespace rizi::ui_kit
