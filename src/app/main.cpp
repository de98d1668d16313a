#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QThread>
#include <QUrl>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/views/application.hpp"
#include "app/views/single_instance.hpp"
#include "app/views/termination_signals.hpp"
#include "base/freed_memory.hpp"
#include "base/http_client.hpp"
#include "base/log.hpp"
#include "platform/app_info.hpp"
#include "platform/development_services.hpp"
#include "vault/vault_preferences.hpp"

namespace {

// Addresses given on the command line that are meant for the program: the sign-in redirect,
// share links and session files.
QStringList openedAddresses(int argc, char** argv) {
    QStringList addresses;
    for (int index = 1; index < argc; ++index) {
        const QString argument = QString::fromLocal8Bit(argv[index]);
        if (argument.startsWith(QStringLiteral("com.varnel.zudovadudod:")) ||
            argument.startsWith(QStringLiteral("https:")) || argument.startsWith(QStringLiteral("file:"))) {
            addresses << argument;
        } else if (argument.endsWith(QStringLiteral(".dedo"))) {
            // A path as typed is relative to this start's folder, which the running program
            // does not share: it goes on as a file address.
            addresses << QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()).toString();
        }
    }
    return addresses;
}

}  // namespace

int main(int argc, char** argv) {
    // First, before any thread starts: a locked notebook's text must not stay readable in freed
    // memory.
    rizi::freed_memory::overwriteOnFree(argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rizi Divirur"));
    QApplication::setApplicationVersion(QString::fromStdString(rizi::platform::AppInfo::version()));
    QApplication::setDesktopFileName(QStringLiteral("rizi-divirur"));

    // A second start only hands its addresses to the running program.
    const QStringList addresses = openedAddresses(argc, argv);
    if (rizi::app::SingleInstance::forward(addresses)) return 0;
    // Two programs must never work on one notebook.
    rizi::app::SingleInstance instance;
    switch (instance.claim()) {
        case rizi::app::SingleInstance::Claim::claimed:
            break;
        case rizi::app::SingleInstance::Claim::heldElsewhere:
            // Another start, begun at the same moment, is the program: hand over once it listens.
            for (int attempt = 0; attempt < 100; ++attempt) {
                if (rizi::app::SingleInstance::forward(addresses)) return 0;
                QThread::msleep(100);
            }
            rizi::log::error("App",
                             "Another start of the program holds the notebook but does not answer; this one ends");
            return 1;
        case rizi::app::SingleInstance::Claim::unavailable:
            rizi::log::error(
                "App",
                "No private folder for the lock that keeps the program to one start (neither the session's "
                "runtime folder nor the program's data folder); the program ends");
            return 1;
    }
    if (!instance.listen()) rizi::log::warning("App", "No single-instance socket");
    if (auto development = rizi::platform::developmentClientOptions())
        rizi::http::setProcessClientOptions(*development);

    rizi::log::info("App", "Starting",
                    {rizi::log::field("version", rizi::platform::AppInfo::version()),
                     rizi::log::field("build", rizi::platform::AppInfo::build())});

    int status = 0;
    std::optional<std::filesystem::path> relaunch;
    {
        rizi::app::Application program;
        QObject::connect(&instance, &rizi::app::SingleInstance::addressOpened, &program,
                         [&program](const QString& address) { program.openAddress(address); });
        QObject::connect(&instance, &rizi::app::SingleInstance::activated, &program,
                         [&program] { program.showMainWindow(); });
        // A session ending (logout, shutdown) is a request to quit like any other.
        QObject::connect(&application, &QGuiApplication::commitDataRequest, &program,
                         [&program](QSessionManager&) { program.requestQuit(); });
        // Logout and shutdown end a desktop session with SIGTERM: the work is saved first.
        rizi::app::TerminationSignals terminations;
        QObject::connect(&terminations, &rizi::app::TerminationSignals::received, &program,
                         [&program](int) { program.endForSystem(); });
        program.start(addresses);
        status = QApplication::exec();
        relaunch = program.relaunchProgram();
    }
    // Preferences changed in the last moments are written before the process goes.
    (void)rizi::vault::VaultPreferences::shared().flushBeforeExit();
    if (relaunch && status == 0) {
        // An update was installed and everything saved: the new build takes this process's place.
        rizi::log::info("App", "Restarting into the installed update");
        const std::string path = relaunch->string();
        char* const arguments[] = {const_cast<char*>(path.c_str()), nullptr};
        ::execv(path.c_str(), arguments);
        rizi::log::error("App", "The installed update could not be started");
    }
    return status;
}
