/*
 * Draws the program's icon from an SVG kept in the source, and builds a tray item whose menu
 * entries are passed on as openRequested() and quitRequested(). The menu exists even where the
 * desktop has no tray; only the icon is left out then.
 */
#include "app/views/tray_item.hpp"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

namespace rizi::app {
namespace {

constexpr char kProgramIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
<g fill="#5b4636"><ellipse cx="16" cy="26" rx="6" ry="8"/><ellipse cx="27" cy="15" rx="6" ry="8"/>
<ellipse cx="39" cy="15" rx="6" ry="8"/><ellipse cx="49" cy="26" rx="6" ry="8"/>
<path d="M32 30c-9 0-17 10-17 18 0 6 5 8 9 7 3-1 5-2 8-2s5 1 8 2c4 1 9-1 9-7 0-8-8-18-17-18z"/></g></svg>)";

}  // namespace

QIcon programIcon() {
    QSvgRenderer renderer{QByteArray(kProgramIconSvg)};
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // A new pixmap's contents are undefined, and the mark does not cover the whole square.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // Painting must end before the icon takes the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

TrayItem::TrayItem(QObject* parent) : QObject(parent), menu_(std::make_unique<QMenu>()) {
    connect(menu_->addAction(QStringLiteral("Open Rizi Divirur")), &QAction::triggered, this, &TrayItem::openRequested);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("Quit Rizi Divirur")), &QAction::triggered, this, &TrayItem::quitRequested);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    icon_ = std::make_unique<QSystemTrayIcon>(programIcon());
    icon_->setToolTip(QStringLiteral("Rizi Divirur"));
    // The tray icon does not take ownership of the menu.
    icon_->setContextMenu(menu_.get());
    icon_->show();
}

TrayItem::~TrayItem() = default;  // the icon goes before the menu it shows

}  // namespace rizi::app
