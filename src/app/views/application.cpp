#include "app/views/application.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <chrono>

#include "account/authentication_service.hpp"
#include "account/views/login_mascot.hpp"
#include "account/views/login_view.hpp"
#include "account/views/sign_in_backdrop.hpp"
#include "account/views/xdg_sign_in_presenter.hpp"
#include "app/root_state.hpp"
#include "app/signed_in_account.hpp"
#include "app/views/desktop_events_bridge.hpp"
#include "app/views/desktop_preferences.hpp"
#include "app/views/library_view.hpp"
#include "app/views/library_view_parts.hpp"
#include "app/views/main_window.hpp"
#include "app/views/qt_main_executor.hpp"
#include "app/views/root_view.hpp"
#include "app/views/system_events.hpp"
#include "base/background.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/notification_center.hpp"
#include "platform/analytics.hpp"
#include "platform/app_info.hpp"
#include "platform/development_services.hpp"
#include "platform/product_analytics_client.hpp"
#include "settings/insight_template_store.hpp"
#include "settings/settings_manager.hpp"
#include "store/account_storage_paths.hpp"
#include "store/account_workspace_controller.hpp"
#include "store/closing_recovery.hpp"
#include "store/user_defaults.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/interface_sounds.hpp"
#include "ui_kit/views/application_activity.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/window_presentation_observer.hpp"
#include "ui_kit/views/window_toolbar_presentation.hpp"
#include "vault/pam_user_presence.hpp"
#include "vault/security_key_passkeys.hpp"
#include "vault/vault_controller.hpp"
#include "vault/vault_keychain.hpp"
#include "vault/vault_notebook_preferences.hpp"
#include "vault/vault_preferences.hpp"
#include "vault/views/passkey_prompt.hpp"
#include "vault/views/vault_view.hpp"
#include "vault/views/password_dialog.hpp"

namespace rizi::app {
namespace {

using Phase = vault::VaultController::Phase;

// The program's own mark for the tray: a paw print.
constexpr char kTrayIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
<g fill="#5b4636"><ellipse cx="16" cy="26" rx="6" ry="8"/><ellipse cx="27" cy="15" rx="6" ry="8"/>
<ellipse cx="39" cy="15" rx="6" ry="8"/><ellipse cx="49" cy="26" rx="6" ry="8"/>
<path d="M32 30c-9 0-17 10-17 18 0 6 5 8 9 7 3-1 5-2 8-2s5 1 8 2c4 1 9-1 9-7 0-8-8-18-17-18z"/></g></svg>)";

QIcon trayIcon() {
    QSvgRenderer renderer{QByteArray(kTrayIconSvg)};
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

class CognitoRedirects final : public RedirectHandling {
public:
    explicit CognitoRedirects(account::CognitoSignInService& service) : service_(service) {}
    bool handleRedirect(const std::string& address) override { return service_.handleRedirect(address); }

private:
    account::CognitoSignInService& service_;
};

store::UserDirectories userDirectories() {
    auto directories = store::UserDirectories::standard();
    if (!directories) {
        log::fault("App", "No folder for the program's data", {log::field("reason", directories.error().description())});
        std::abort();
    }
    return std::move(directories).value();
}

// Runs the quit's saving work, then tells the program whether to end.
Task<void> settleQuit(Task<bool> work, std::function<void(bool)> done) {
    const bool finished = co_await std::move(work);
    done(finished);
}

}  // namespace

struct DedoMacApp::Parts {
    QtMainExecutor main;
    SystemClock clock;
    ui_kit::AnimationClock animations{clock, main};
    ui_kit::ColorScheme scheme = ui_kit::ColorScheme::light;
    store::UserDirectories directories = userDirectories();
    store::FileUserDefaults plainDefaults{directories.applicationSupport() / "preferences.json"};
    settings::SettingsManager settings{plainDefaults};
    vault::VaultPreferences& preferences = vault::VaultPreferences::shared();
    store::VaultNotebookPreferences notebookPreferences{preferences};
    std::shared_ptr<http::Client> transport;
    account::XdgSignInPresenter presenter;
    std::shared_ptr<account::CognitoSignInService> cognito;
    store::InMemoryUserDefaults federatedDefaults;  // the federated session store never reads them
    std::unique_ptr<account::AuthenticationService> authentication;
    std::unique_ptr<AuthenticationAccount> signedIn;
    std::unique_ptr<CognitoRedirects> hostedSignIn;
    vault::QtPasswordPrompt passwordPrompt;
    std::unique_ptr<vault::PamUserPresence> presence;
    std::shared_ptr<vault::VaultKeychain> keychain;
    vault::QtPasskeyPromptSurface passkeyPrompt;
    std::unique_ptr<vault::VaultController> vault;
    std::unique_ptr<store::AccountWorkspaceController> storage;
    NotAvailableYet standIns;
    std::unique_ptr<SessionSleepPrevention> sleepPrevention;
    std::unique_ptr<MacWorkspace> workspace;
    std::unique_ptr<MacRootState> rootState;
    std::unique_ptr<LogindDelayWatcher> sleepWatcher;
    std::unique_ptr<LogindDelayWatcher> shutdownWatcher;
    std::unique_ptr<ScreenLockWatcher> screenWatcher;
    std::unique_ptr<DesktopEventsBridge> desktopEvents;
    std::unique_ptr<DesktopPreferences> desktopPreferences;
    std::unique_ptr<MainWindow> window;
    MacRootView* rootView = nullptr;
    std::array<QPointer<account::MacSignInBackdrop>, 2> signInRoom;  // its wall and its floor
    QPointer<account::MacLoginMascot> signInMascot;
    QToolBar* toolbar = nullptr;
    ui_kit::MacWindowPresentationObserver* presentationObserver = nullptr;
    ui_kit::MacWindowToolbarPresentation* toolbarPresentation = nullptr;
    QAction* checkForUpdates = nullptr;
    QAction* settingsAction = nullptr;
    QAction* importAction = nullptr;
    std::unique_ptr<QSystemTrayIcon> tray;
    std::unique_ptr<QMenu> trayMenu;
    TaskHandle<void> quitTask;
    std::vector<Connection> connections;
    bool showsQuitAlert = false;
    bool stateRewriteScheduled = false;
    std::optional<std::string> stateFile = developmentStateFile();
    std::shared_ptr<model::TranscriptionSession> standInRecording;
};

namespace {

std::string contentName(MacRootState::Content content) {
    switch (content) {
    case MacRootState::Content::lockedSettings:
        return "lockedSettings";
    case MacRootState::Content::library:
        return "library";
    case MacRootState::Content::vault:
        return "vault";
    case MacRootState::Content::signIn:
        break;
    }
    return "signIn";
}

}  // namespace

DedoMacApp::DedoMacApp(QObject* parent) : QObject(parent), parts_(std::make_unique<Parts>()) {
    auto& p = *parts_;
    p.preferences.setMainExecutor(&p.main);

    p.transport = std::make_shared<http::Client>(http::processClientOptions());
    Analytics::shared().setClient(makeAnalyticsClient(mainInfoDictionary(), p.transport, p.clock, p.main));
    p.cognito = std::make_shared<account::CognitoSignInService>(
        [] { return account::CognitoConfiguration::standard(); }, p.transport, p.clock, p.main, p.presenter);
    account::AuthenticationService::Dependencies dependencies;
    dependencies.store = std::make_shared<account::KeychainSessionStore>(
        account::KeychainSessionStore::federated(p.federatedDefaults));
    dependencies.cognito = p.cognito;
    dependencies.transport = p.transport;
    dependencies.clock = &p.clock;
    dependencies.main = &p.main;
    dependencies.region = account::buildRegion();
    if (auto configuration = account::CognitoConfiguration::standard()) dependencies.issuer = configuration->issuer;
    dependencies.gatewayOrigin = account::accountGatewayOrigin();
    dependencies.appVersion = AppInfo::version();
    dependencies.anonKey = std::string(AppEnvironment::backendAnonKey());
    p.authentication = std::make_unique<account::AuthenticationService>(std::move(dependencies));
    p.signedIn = std::make_unique<AuthenticationAccount>(*p.authentication);
    p.hostedSignIn = std::make_unique<CognitoRedirects>(*p.cognito);

    p.presence = std::make_unique<vault::PamUserPresence>(p.passwordPrompt);
    p.keychain = std::make_shared<vault::VaultKeychain>(*p.presence);
    vault::VaultController::Dependencies vaultDependencies{p.keychain, p.directories, &p.clock};
    vaultDependencies.passkeys = std::make_shared<vault::SecurityKeyPasskeys>(
        AppInfo::notebookPasskeyDomain(), p.passkeyPrompt, vault::connectedSecurityKey(), backgroundExecutor());
    p.vault = std::make_unique<vault::VaultController>(std::move(vaultDependencies));

    store::AccountWorkspaceDependencies storageDependencies{p.directories};
    storageDependencies.defaults = &p.plainDefaults;
    storageDependencies.recovery = &store::VaultClosingRecovery::shared(p.directories.applicationSupport());
    storageDependencies.preferences = &p.notebookPreferences;
    storageDependencies.templates = &settings::InsightTemplateStore::shared();
    storageDependencies.main = &p.main;
    storageDependencies.removeKeychainItems = [keychain = p.keychain](const std::string& id)
        -> Result<void, std::string> {
        auto removed = vault::VaultController::removeAccountItems(id, *keychain);
        if (!removed) return fail(removed.error().description());
        return {};
    };
    p.storage = std::make_unique<store::AccountWorkspaceController>(std::move(storageDependencies));

    p.sleepPrevention = std::make_unique<SessionSleepPrevention>();
    MacWorkspace::Services services{p.signedIn.get(), p.vault.get(), p.storage.get(), p.keychain.get(),
                                    &vault::ClinicalTransport::shared(), &p.standIns, &p.standIns, &p.standIns,
                                    &p.standIns, &p.standIns, &p.standIns, &p.standIns,
                                    &p.standIns, &p.standIns, &NotificationCenter::shared(), &p.clock,
                                    &p.main, &p.preferences, p.sleepPrevention.get(), p.hostedSignIn.get(),
                                    nullptr, &p.settings, &ui_kit::MacInterfaceSounds::shared(),
                                    &p.preferences};
    p.workspace = std::make_unique<MacWorkspace>(services);
    p.rootState = std::make_unique<MacRootState>(*p.workspace, *p.vault, *p.storage, p.clock, p.main);

    p.sleepWatcher = std::make_unique<LogindDelayWatcher>(LogindDelayWatcher::Event::sleep);
    // A shutdown waits (within logind's bound) while the work is saved and the program ends.
    p.shutdownWatcher = std::make_unique<LogindDelayWatcher>(LogindDelayWatcher::Event::shutdown);
    connect(p.shutdownWatcher.get(), &LogindDelayWatcher::began, this, [this] { endForSystem(); });
    p.screenWatcher = std::make_unique<ScreenLockWatcher>();
    p.desktopEvents = std::make_unique<DesktopEventsBridge>(*p.workspace, *p.sleepWatcher, *p.screenWatcher);
    p.desktopPreferences = std::make_unique<DesktopPreferences>();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) parts_->workspace->didBecomeActive();
    });
    ui_kit::followApplicationActivity(ui_kit::MacInterfaceSounds::shared());

    // No dock on Linux: the program's own mark is the window's and the tray's icon.
    QApplication::setWindowIcon(trayIcon());
    p.window = std::make_unique<MainWindow>();
    p.toolbar = p.window->addToolBar(QStringLiteral("Toolbar"));
    p.toolbar->setObjectName(QStringLiteral("mainToolbar"));
    p.toolbar->setMovable(false);
    // The toolbar cannot be switched off: "Back to locked notebook" lives there.
    p.toolbar->toggleViewAction()->setVisible(false);
    MacRootView::Screens screens;
    screens.signIn = [this](QWidget* parent) -> QWidget* {
        auto& parts = *parts_;
        auto* screen = new account::MacLoginView(*parts.authentication, parts.main, parts.animations, parent);
        screen->setColorScheme(parts.scheme);
        screen->setCancelBrowserSignIn([cognito = parts.cognito] { cognito->cancelSignIn(); });
        // The room: the wall behind everything, the floor with its furniture under the column
        // (which keeps above them and scrolls when the window is too low), and the emblem at the
        // top of the column.
        using RoomLayer = account::MacSignInBackdrop::Layer;
        auto* wall = new account::MacSignInBackdrop(screen, RoomLayer::wall);
        wall->setColorScheme(parts.scheme);
        screen->setBackdrop(wall);
        auto* floor = new account::MacSignInBackdrop(screen, RoomLayer::floor);
        floor->setColorScheme(parts.scheme);
        screen->setFloor(floor);
        auto* mascot = new account::MacLoginMascot(parts.animations, screen);
        mascot->setColorScheme(parts.scheme);
        mascot->setCheckingAuthentication(screen->isCheckingAuthentication());
        connect(screen, &account::MacLoginView::checkingAuthenticationChanged, mascot,
                &account::MacLoginMascot::setCheckingAuthentication);
        screen->setMascot(mascot);
        parts.signInRoom = {wall, floor};
        parts.signInMascot = mascot;
        // A sheet opening changes nothing in the workspace; the development state follows it too.
        connect(screen, &account::MacLoginView::shownStateChanged, this, [this] { writeDevelopmentState(); });
        return screen;
    };
    screens.vault = [this](QWidget* parent) -> QWidget* {
        auto& parts = *parts_;
        auto* screen = new vault::MacVaultView(*parts.workspace, *parts.vault, *parts.rootState, parts.animations,
                                               parts.main, parent);
        screen->setColorScheme(parts.scheme);
        // The reveal of the opened notebook is drawn over the whole window by the root view.
        screen->setUnlockRevealHandler([this](const std::optional<vault::MacUnlockRevealState>& reveal) {
            parts_->rootView->setUnlockReveal(reveal);
        });
        return screen;
    };
    screens.library = [this](QWidget* parent) -> QWidget* {
        auto& parts = *parts_;
        auto* library = new MacLibraryView(*parts.workspace, parts.preferences, parts.animations, parent);
        library->setSoundPlayer([this](std::string_view effect) {
            if (auto known = ui_kit::MacInterfaceSounds::effectFromRawValue(effect)) {
                parts_->workspace->playInterfaceSound(*known);
            }
        });
        library->setColorScheme(parts.scheme);
        if (parts.presentationObserver != nullptr) library->setWindowPresentation(parts.presentationObserver->current());
        // The sidebar button sits in the window's toolbar; it goes with the library.
        parts.toolbar->insertAction(parts.toolbar->actions().value(0), &library->sidebarToggleAction());
        return library;
    };
    screens.lockedSettings = [this](QWidget* parent) -> QWidget* {
        return new LibraryPlaceholderScreen(QStringLiteral("Settings"), parts_->scheme, parent);
    };
    p.rootView = new MacRootView(*p.workspace, *p.rootState, std::move(screens), *p.toolbar, p.animations, p.window.get());
    p.window->setCentralWidget(p.rootView);
    // The window's presentation (full screen, toolbar height) is measured on the root view and
    // handed to the toolbar and the library.
    p.presentationObserver = new ui_kit::MacWindowPresentationObserver(*p.rootView);
    p.toolbarPresentation = new ui_kit::MacWindowToolbarPresentation(*p.toolbar);
    connect(p.presentationObserver, &ui_kit::MacWindowPresentationObserver::changed, this,
            [this](const ui_kit::MacWindowPresentation& presentation) {
                auto& parts = *parts_;
                parts.toolbarPresentation->setPresentation(presentation);
                if (auto* library = qobject_cast<MacLibraryView*>(parts.rootView->libraryLayer())) {
                    library->setWindowPresentation(presentation);
                }
            });
    const auto applyAppearance = [this] {
        auto& parts = *parts_;
        ui_kit::ColorScheme scheme = parts.desktopPreferences->colorScheme().value_or(
            ui_kit::colorSchemeOf(QApplication::palette()));
        if (parts.settings.appearance() == settings::AppAppearance::light) scheme = ui_kit::ColorScheme::light;
        if (parts.settings.appearance() == settings::AppAppearance::dark) scheme = ui_kit::ColorScheme::dark;
        parts.scheme = scheme;
        ui_kit::applyWarmAppearance(*parts.window, scheme);
        parts.rootView->setColorScheme(scheme);
        parts.toolbarPresentation->setColorScheme(scheme);
        if (auto* library = qobject_cast<MacLibraryView*>(parts.rootView->libraryLayer())) library->setColorScheme(scheme);
        if (auto* screen = qobject_cast<vault::MacVaultView*>(parts.rootView->currentScreen())) screen->setColorScheme(scheme);
        if (auto* signIn = qobject_cast<account::MacLoginView*>(parts.rootView->currentScreen())) {
            signIn->setColorScheme(scheme);
            for (const auto& layer : parts.signInRoom)
                if (layer) layer->setColorScheme(scheme);
            if (parts.signInMascot) parts.signInMascot->setColorScheme(scheme);
        }
    };
    // The desktop's preferences: animations off means reduced motion; its dark or light
    // preference is the "system" appearance.
    const auto followDesktop = [this, applyAppearance] {
        if (auto reduce = parts_->desktopPreferences->reduceMotion()) ui_kit::setReduceMotion(*reduce);
        applyAppearance();
    };
    connect(p.desktopPreferences.get(), &DesktopPreferences::changed, this, followDesktop);
    followDesktop();
    p.connections.push_back(p.settings.changed.connect(applyAppearance));

    // Closing the window is a request to quit; a refused quit leaves the program running
    // without a window, which the tray opens again.
    QApplication::setQuitOnLastWindowClosed(false);
    p.window->installEventFilter(this);
    buildMenus();
    buildTray();
    p.connections.push_back(p.workspace->changed.connect([this] {
        updateCommands();
        if (developmentStandInRecording()) startStandInRecording();
        writeDevelopmentState();
    }));
    p.connections.push_back(p.rootState->changed.connect([this] { writeDevelopmentState(); }));
    updateCommands();
}

DedoMacApp::~DedoMacApp() {
    auto& p = *parts_;
    p.quitTask.cancel();
    for (auto& connection : p.connections) connection.disconnect();
    p.window->removeEventFilter(this);
    p.tray.reset();
    p.window.reset();  // its views go before the state they draw
    p.rootState.reset();
    p.desktopEvents.reset();
}

MacWorkspace& DedoMacApp::workspace() { return *parts_->workspace; }

bool DedoMacApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parts_->window.get() && event->type() == QEvent::Close) {
        QMetaObject::invokeMethod(this, [this] { requestQuit(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void DedoMacApp::start(const QStringList& openedAddresses) {
    auto& p = *parts_;
    p.window->placeOnScreen();
    p.window->show();
    p.authentication->start();
    p.workspace->configureSoftwareUpdates();
    for (const auto& address : openedAddresses) openAddress(address);
}

void DedoMacApp::openAddress(const QString& address) { parts_->workspace->openURL(address.toStdString()); }

void DedoMacApp::showMainWindow() { bringForward(*parts_->window); }

void DedoMacApp::buildMenus() {
    auto& p = *parts_;
    QMenu* appMenu = p.window->menuBar()->addMenu(QStringLiteral("Rizi Divirur"));
    p.checkForUpdates = appMenu->addAction(QStringLiteral("Check for Updates\u2026"));
    p.settingsAction = appMenu->addAction(QStringLiteral("Settings\u2026"));
    p.settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    appMenu->addSeparator();
    QAction* quit = appMenu->addAction(QStringLiteral("Quit Rizi Divirur"));
    quit->setShortcut(QKeySequence::Quit);
    QMenu* fileMenu = p.window->menuBar()->addMenu(QStringLiteral("File"));
    p.importAction = fileMenu->addAction(QStringLiteral("Import Dedo Session\u2026"));
    p.importAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    for (QAction* action : {p.settingsAction, p.importAction, quit}) action->setShortcutContext(Qt::ApplicationShortcut);

    // The update controller is not part of this version: there is nothing to check yet.
    connect(p.settingsAction, &QAction::triggered, this, [this] { openSettings(); });
    connect(p.importAction, &QAction::triggered, this, [this] { presentImportPanel(); });
    connect(quit, &QAction::triggered, this, [this] { requestQuit(); });
}

void DedoMacApp::buildTray() {
    auto& p = *parts_;
    p.trayMenu = std::make_unique<QMenu>();
    connect(p.trayMenu->addAction(QStringLiteral("Open Rizi Divirur")), &QAction::triggered, this, [this] {
        // Only once the root view has appeared and stored its way to bring the window forward.
        if (parts_->rootView->isVisible() || parts_->window->isHidden()) showMainWindow();
    });
    p.trayMenu->addSeparator();
    connect(p.trayMenu->addAction(QStringLiteral("Quit Rizi Divirur")), &QAction::triggered, this,
            [this] { requestQuit(); });
    // Without a tray (many desktops have none) the program works from its window alone.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    p.tray = std::make_unique<QSystemTrayIcon>(trayIcon());
    p.tray->setToolTip(QStringLiteral("Rizi Divirur"));
    p.tray->setContextMenu(p.trayMenu.get());
    p.tray->show();
}

void DedoMacApp::writeDevelopmentState(bool settleAgain) {
    auto& p = *parts_;
    if (!p.stateFile) return;
    json::Json state = json::Json::object();
    state["content"] = contentName(p.rootState->content());
    state["section"] = p.workspace->section();
    state["phase"] = vault::phaseName(p.vault->phase());
    state["closing"] = p.workspace->isClosingNotebook();
    state["completingUnlock"] = p.rootState->completingUnlock();
    state["recording"] = p.workspace->recording() != nullptr;
    state["quitAlert"] = p.showsQuitAlert;
    state["error"] = p.workspace->error().value_or("");
    // Where each named control of the window is (its centre, in window coordinates), so a run
    // can click it without knowing the layout.
    json::Json controls = json::Json::object();
    for (QWidget* widget : p.window->findChildren<QWidget*>()) {
        QString name = widget->accessibleName();
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button != nullptr && name.isEmpty()) {
            name = button->text().remove(u'&');
        }
        if (name.isEmpty() || !widget->isVisibleTo(p.window.get())) continue;
        const QPoint center = widget->mapTo(p.window.get(), widget->rect().center());
        controls[name.toStdString()] = json::Json::array({center.x(), center.y()});
    }
    state["controls"] = std::move(controls);
    if (auto text = json::dumpCompact(state)) (void)files::atomicReplace(*p.stateFile, *text, 0600);
    // Once more after the layout has settled.
    if (settleAgain && !p.stateRewriteScheduled) {
        p.stateRewriteScheduled = true;
        QTimer::singleShot(300, this, [this] {
            parts_->stateRewriteScheduled = false;
            writeDevelopmentState(false);
        });
    }
}

void DedoMacApp::startStandInRecording() {
    auto& p = *parts_;
    auto* context = p.workspace->modelContext();
    const auto account = p.workspace->currentAccountID();
    if (p.standInRecording || context == nullptr || !account || p.workspace->recording()) return;
    auto session = std::make_shared<model::TranscriptionSession>();
    session->setId(Uuid::random());
    session->setOwnerUserID(*account);
    session->setIsActive(true);
    context->insert(session);
    p.standInRecording = session;
    p.workspace->setRecording(session);
}

void DedoMacApp::updateCommands() {
    auto& p = *parts_;
    p.checkForUpdates->setEnabled(false);
    p.settingsAction->setEnabled(!p.workspace->isDeletingNotebook());
    p.importAction->setEnabled(p.vault->phase() == Phase::unlocked);
    // While the update interface talks to the person or an update installs, the window's
    // content takes no input.
    p.rootView->setEnabled(!p.standIns.isInteracting() && !p.standIns.isInstalling());
}

void DedoMacApp::openSettings() {
    auto& p = *parts_;
    if (p.workspace->isDeletingNotebook()) return;
    if (p.vault->phase() == Phase::unlocked) {
        p.workspace->setSection(std::string(kSettingsSection));
    } else {
        p.workspace->setShowsLockedSettings(true);
    }
    showMainWindow();
}

void DedoMacApp::presentImportPanel() {
    auto& p = *parts_;
    if (p.vault->phase() != Phase::unlocked) return;
    const QString path = QFileDialog::getOpenFileName(p.window.get(), QStringLiteral("Import Dedo Session"),
                                                      QString(), QStringLiteral("Dedo sessions (*.dedo)"));
    // A chosen file takes the same road as one the desktop opened with the program.
    if (!path.isEmpty()) openAddress(QUrl::fromLocalFile(path).toString());
}

void DedoMacApp::requestQuit() {
    auto& p = *parts_;
    // One quit at a time, also while its question is open (the tray's Quit stays reachable).
    if (quitting_ || p.showsQuitAlert) return;
    Task<bool> work;
    switch (p.workspace->quitDecision()) {
    case MacWorkspace::QuitDecision::now:
        finishQuit(true);
        return;
    case MacWorkspace::QuitDecision::cancel:
        if (p.workspace->error()) showMainWindow();  // the reason is shown in the window
        return;
    case MacWorkspace::QuitDecision::askToFinishRecording: {
        showMainWindow();
        QMessageBox alert(QMessageBox::Warning, QStringLiteral("Finish recording before quitting?"),
                          QStringLiteral("Finish recording before quitting?"), QMessageBox::NoButton, p.window.get());
        alert.setObjectName(QStringLiteral("quitAlert"));
        alert.setInformativeText(
            QStringLiteral("Rizi Divirur will save the recording and finish its transcript before closing."));
        QPushButton* finish = alert.addButton(QStringLiteral("Finish and Quit"), QMessageBox::AcceptRole);
        alert.addButton(QStringLiteral("Keep Recording"), QMessageBox::RejectRole);
        p.showsQuitAlert = true;
        writeDevelopmentState();
        alert.exec();
        p.showsQuitAlert = false;
        writeDevelopmentState();
        // The system ending the session meanwhile has finished the recording itself.
        if (quitting_ || alert.clickedButton() != finish) return;
        work = p.workspace->finishRecordingBeforeQuit();
        break;
    }
    case MacWorkspace::QuitDecision::saveFirst:
        work = p.workspace->saveBeforeQuit();
        break;
    }
    runQuitWork(std::move(work));
}

void DedoMacApp::endForSystem() {
    auto& p = *parts_;
    if (quitting_) return;  // the quit under way ends the program
    Task<bool> work;
    switch (p.workspace->quitDecision()) {
    case MacWorkspace::QuitDecision::now:
        finishQuit(true);
        return;
    case MacWorkspace::QuitDecision::cancel:
        // A session starting or being saved, or the local data being deleted: asked again
        // shortly, until the work has ended.
        QTimer::singleShot(std::chrono::milliseconds(500), this, [this] { endForSystem(); });
        return;
    case MacWorkspace::QuitDecision::askToFinishRecording:
        work = p.workspace->finishRecordingBeforeQuit();
        break;
    case MacWorkspace::QuitDecision::saveFirst:
        work = p.workspace->saveBeforeQuit();
        break;
    }
    log::info("App", "Ending for the system: saving first");
    runQuitWork(std::move(work));
}

void DedoMacApp::runQuitWork(Task<bool> work) {
    quitting_ = true;
    parts_->quitTask = spawn(parts_->main, settleQuit(std::move(work), [this](bool finished) { finishQuit(finished); }));
}

void DedoMacApp::finishQuit(bool terminate) {
    quitting_ = false;
    if (!terminate) {
        // Nothing more can be saved: a shutdown waiting for us goes on.
        if (parts_->shutdownWatcher) parts_->shutdownWatcher->handled();
        showMainWindow();  // the failure is in the window's alert
        return;
    }
    willTerminate();
    QCoreApplication::quit();
}

void DedoMacApp::willTerminate() { parts_->vault->lock(); }

}  // namespace rizi::app
