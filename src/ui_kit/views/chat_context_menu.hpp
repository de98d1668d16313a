#pragma once

// A see-through layer over a chat row that gives the row a "Rename" / "Delete" menu on a
// secondary click (a right click, or a left click with Control held) and lets every other click,
// the hover and the scrolling reach the row and whatever lies in it.
//
// Qt picks the widget under the pointer before any event is seen, so the layer itself takes no
// mouse events; while it is on screen it watches the application's mouse events and claims the
// secondary ones that land on it, that is those whose receiver lies beneath it (the row, a
// child of the row stacked under the layer, or an ancestor) at a point the layer covers.

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace rizi::ui_kit::ChatContextMenu {

class MenuView final : public QWidget {
    Q_OBJECT
public:
    // Lies over `parent` (the row), following its size.
    explicit MenuView(QWidget* parent);
    ~MenuView() override;

    // Each item is offered only while its action is set; with neither set no menu opens.
    void setRenameAction(std::function<void()> action);
    void setDeleteAction(std::function<void()> action);

    // The menu opened last, while it exists (it deletes itself once closed).
    [[nodiscard]] QMenu* menu() const { return menu_; }

public Q_SLOTS:
    void renameChat();
    void deleteChat();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] bool liesOver(const QWidget& receiver, const QPoint& globalPosition) const;
    void openMenu(const QPoint& globalPosition);

    std::function<void()> renameAction_;
    std::function<void()> deleteAction_;
    QPointer<QMenu> menu_;
};

}  // namespace rizi::ui_kit::ChatContextMenu
