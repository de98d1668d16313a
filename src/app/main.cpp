#include <QApplication>

#include "account/authentication_service.hpp"
#include "account/views/sign_in_panel.hpp"
#include "app/app_info.hpp"
#include "app/product_analytics_client.hpp"
#include "app/development_services.hpp"
#include "app/views/main_window.hpp"
#include "app/views/qt_main_executor.hpp"
#include "app/views/single_instance.hpp"
#include "base/clock.hpp"
#include "base/log.hpp"
#include "store/user_defaults.hpp"
#include "vault/vault_preferences.hpp"

namespace {

// Addresses given on the command line that are meant for the program (the sign-in redirect).
QStringList openedAddresses(int argc, char** argv) {
    QStringList addresses;
    for (int index = 1; index < argc; ++index) {
        const QString argument = QString::fromLocal8Bit(argv[index]);
        if (argument.startsWith(QStringLiteral("com.varnel.zudovadudod:"))) addresses << argument;
    }
    return addresses;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rizi Divirur"));
    QApplication::setApplicationVersion(QString::fromStdString(rizi::app::AppInfo::version()));
    QApplication::setDesktopFileName(QStringLiteral("rizi-divirur"));
    QApplication::setQuitOnLastWindowClosed(true);

    // A second start only hands its addresses to the running program.
    const QStringList addresses = openedAddresses(argc, argv);
    if (rizi::app::SingleInstance::forward(addresses)) return 0;
    rizi::app::SingleInstance instance;
    if (!instance.listen()) {
        rizi::log::write(rizi::log::Level::warning, "App", "No single-instance socket", {});
    }

    rizi::app::QtMainExecutor mainExecutor;
    rizi::SystemClock clock;
    auto& preferences = rizi::vault::VaultPreferences::shared();
    preferences.setMainExecutor(&mainExecutor);
    if (auto development = rizi::app::developmentClientOptions()) rizi::http::setProcessClientOptions(*development);

    rizi::log::write(rizi::log::Level::info, "App", "Starting",
                     {rizi::log::field("version", rizi::app::AppInfo::version()),
                      rizi::log::field("build", rizi::app::AppInfo::build())});

    auto transport = std::make_shared<rizi::http::Client>(rizi::http::processClientOptions());
    rizi::app::Analytics::shared().setClient(
        rizi::app::makeAnalyticsClient(rizi::app::mainInfoDictionary(), transport, clock, mainExecutor));
    rizi::account::XdgSignInPresenter presenter;
    auto cognito = std::make_shared<rizi::account::CognitoSignInService>(
        [] { return rizi::account::CognitoConfiguration::standard(); }, transport, clock, mainExecutor, presenter);
    rizi::store::InMemoryUserDefaults defaults;  // the federated store never reads or writes them
    rizi::account::AuthenticationService::Dependencies dependencies;
    dependencies.store =
        std::make_shared<rizi::account::KeychainSessionStore>(rizi::account::KeychainSessionStore::federated(defaults));
    dependencies.cognito = cognito;
    dependencies.transport = transport;
    dependencies.clock = &clock;
    dependencies.main = &mainExecutor;
    dependencies.region = rizi::account::buildRegion();
    if (auto configuration = rizi::account::CognitoConfiguration::standard()) dependencies.issuer = configuration->issuer;
    dependencies.gatewayOrigin = rizi::account::accountGatewayOrigin();
    dependencies.appVersion = rizi::app::AppInfo::version();
    dependencies.anonKey = std::string(rizi::app::AppEnvironment::backendAnonKey());
    rizi::account::AuthenticationService authentication(std::move(dependencies));

    const auto handleAddress = [&cognito](const QString& address) {
        if (!cognito->handleRedirect(address.toStdString())) {
            rizi::log::write(rizi::log::Level::info, "App", "Ignored an opened address", {});
        }
    };
    QObject::connect(&instance, &rizi::app::SingleInstance::addressOpened, &application, handleAddress);

    rizi::app::MainWindow window;
    QObject::connect(&instance, &rizi::app::SingleInstance::activated, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.setCentralWidget(new rizi::account::SignInPanel(authentication, *cognito, mainExecutor));
    window.placeOnScreen();
    window.show();
    authentication.start();
    for (const auto& address : addresses) handleAddress(address);

    const int status = QApplication::exec();
    // Preferences changed in the last moments are written before the process goes.
    (void)preferences.flushBeforeExit();
    return status;
}
