#include <QApplication>

#include "app/app_info.hpp"
#include "app/views/main_window.hpp"
#include "app/views/qt_main_executor.hpp"
#include "base/clock.hpp"
#include "base/log.hpp"
#include "vault/vault_preferences.hpp"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rizi Divirur"));
    QApplication::setApplicationVersion(QString::fromStdString(rizi::app::AppInfo::version()));
    QApplication::setDesktopFileName(QStringLiteral("rizi-divirur"));
    QApplication::setQuitOnLastWindowClosed(true);

    rizi::app::QtMainExecutor mainExecutor;
    rizi::SystemClock clock;
    auto& preferences = rizi::vault::VaultPreferences::shared();
    preferences.setMainExecutor(&mainExecutor);

    rizi::log::write(rizi::log::Level::info, "App", "Starting",
                     {rizi::log::field("version", rizi::app::AppInfo::version()),
                      rizi::log::field("build", rizi::app::AppInfo::build())});

    rizi::app::MainWindow window;
    window.placeOnScreen();
    window.show();
    const int status = QApplication::exec();
    // Preferences changed in the last moments are written before the process goes.
    (void)preferences.flushBeforeExit();
    return status;
}
