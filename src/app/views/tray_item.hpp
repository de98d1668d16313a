#pragma once

// The system tray item ("Open Rizi Divirur", "Quit Rizi Divirur") with the program's own mark,
// shown only where the desktop has a tray: without one the program works from its window alone.

#include <QIcon>
#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace rizi::app {

// The program's mark, a paw print: the tray's icon and the window's.
[[nodiscard]] QIcon programIcon();

class TrayItem final : public QObject {
    Q_OBJECT
public:
    explicit TrayItem(QObject* parent = nullptr);
    ~TrayItem() override;

    [[nodiscard]] QMenu& menu() const { return *menu_; }

Q_SIGNALS:
    void openRequested();
    void quitRequested();

private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace rizi::app
