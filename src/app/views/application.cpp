#include "app/views/application.hpp"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QToolBar>

#include <array>
#include <utility>

#include "account/views/furnished_sign_in.hpp"
#include "app/views/application_menus.hpp"
#include "app/views/background_recording_panel.hpp"
#include "app/views/backup_screen_link.hpp"
#include "app/views/first_frame.hpp"
#include "app/views/import_presenter.hpp"
#include "app/views/library_view.hpp"
#include "app/views/library_view_parts.hpp"
#include "app/views/main_window.hpp"
#include "app/views/practice_settings_page.hpp"
#include "app/views/quit_flow.hpp"
#include "app/views/recording_controls.hpp"
#include "app/views/recording_controls_placement.hpp"
#include "app/views/root_view.hpp"
#include "app/views/service_graph.hpp"
#include "app/views/settings_screen.hpp"
#include "app/views/tray_item.hpp"
#include "backup/views/notebook_backup_bar.hpp"
#include "backup/views/notebook_backup_settings.hpp"
#include "base/startup_moments.hpp"
#include "fact_analysis/fact_prompt.hpp"
#include "facts_board/views/facts_component_editor.hpp"
#include "platform/build_configuration.hpp"
#include "room/views/weather_window_settings.hpp"
#include "settings/software_updates.hpp"
#include "settings/views/software_update_views.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/interface_sounds.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/window_presentation_observer.hpp"
#include "ui_kit/views/window_toolbar_presentation.hpp"
#include "vault/views/vault_view.hpp"
#if RIZI_DEVELOPMENT_SERVICES
#include "app/views/development_state.hpp"
#endif

namespace rizi::app {

struct Application::Parts {
    std::unique_ptr<ServiceGraph> services;
    ui_kit::ColorScheme scheme = ui_kit::ColorScheme::light;
    // The sign-in room's pictures, painted off the main thread and kept for the session; it
    // outlives the window whose screens show them.
    std::unique_ptr<account::SignInRoomPictures> roomPictures = std::make_unique<account::SignInRoomPictures>();
    // What the recording capsules read and call; made before the window, gone after it.
    std::unique_ptr<WorkspaceRecordingControls> recordingControls;
    std::unique_ptr<MainWindow> window;
    QPointer<FloatingRecordingControls> floatingRecordingControls;
    std::unique_ptr<BackgroundRecordingPanel> recordingPanel;
    RootView* rootView = nullptr;
    ImportPresenter* importPresenter = nullptr;  // the window owns it
    std::unique_ptr<WorkspaceBackupScreens> backupScreens;
    // The microphones the settings offer; asked of the sound server off the main thread.
    std::unique_ptr<audio::AudioInputDiscovery> audioInputs;
    std::array<QPointer<account::SignInBackdrop>, 2> signInRoom;  // its wall and its floor
    QPointer<account::LoginMascot> signInMascot;
    QToolBar* toolbar = nullptr;
    ui_kit::WindowPresentationObserver* presentationObserver = nullptr;
    ui_kit::WindowToolbarPresentation* toolbarPresentation = nullptr;
    std::unique_ptr<ApplicationMenus> menus;
    std::unique_ptr<TrayItem> tray;
    std::unique_ptr<QuitFlow> quitFlow;
    std::optional<std::filesystem::path> relaunch;  // an installed update, started once the program ends
    // A screen's own state changed (a sheet opened), which the workspace does not publish.
    Signal<> screenChanged;
    std::unique_ptr<QObject> development;  // development builds: what end-to-end runs read
    bool started = false;                  // the stored session has been read
    QStringList pendingAddresses;          // opened before that
    std::vector<Connection> connections;
};

Application::Application(QObject* parent) : QObject(parent), parts_(std::make_unique<Parts>()) {
    auto& p = *parts_;
    p.services = buildServiceGraph();
    // Focus rings, Return on buttons and Tab into the toolbar, in every window.
    ui_kit::KeyboardNavigation::install();
    buildWindow();
    buildMenus();
    buildTray();
    buildQuitFlow();
    // The reminder of a new build, over the main window (it ends with the window).
    new settings::SoftwareUpdateReminder(*p.services->updates, *p.window);
    p.connections.push_back(p.services->workspace->changed.connect([this] { updateCommands(); }));
    p.connections.push_back(p.services->updates->changed.connect([this] { updateCommands(); }));
#if RIZI_DEVELOPMENT_SERVICES
    p.development = followForDevelopment(
        {*p.services->workspace, *p.services->rootState, *p.services->vault, *p.window, *p.quitFlow, p.screenChanged});
#endif
    updateCommands();
}

Application::~Application() {
    auto& p = *parts_;
    p.development.reset();
    p.quitFlow.reset();
    p.connections.clear();
    p.window->removeEventFilter(this);
    p.tray.reset();
    p.recordingPanel.reset();
    p.window.reset();  // its views go before the state they draw
    p.recordingControls.reset();
}

std::optional<std::filesystem::path> Application::relaunchProgram() const {
    return parts_->relaunch;
}

Workspace& Application::workspace() {
    return *parts_->services->workspace;
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parts_->window.get() && event->type() == QEvent::Close) {
        QMetaObject::invokeMethod(
            this, [this] { requestQuit(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void Application::start(const QStringList& openedAddresses) {
    auto& p = *parts_;
    p.window->placeOnScreen();
    p.window->show();
    p.pendingAddresses = openedAddresses;
    // The window first shows in the wall's colour; the keyring is read once that frame is on the
    // screen. Until its answer the sign-in screen shows none of its controls.
    afterFirstFrame(*p.window, [this](bool painted) {
        if (painted) startup::reportMoment("firstFrame");
        auto& parts = *parts_;
        parts.services->authentication->start();
        parts.services->workspace->quitGuard().configureSoftwareUpdates();
        parts.started = true;
        for (const auto& address : std::exchange(parts.pendingAddresses, {})) openAddress(address);
    });
}

void Application::openAddress(const QString& address) {
    // An address that comes before the stored session was read waits for it.
    if (!parts_->started) {
        parts_->pendingAddresses << address;
        return;
    }
    workspace().openURL(address.toStdString());
}

void Application::showMainWindow() {
    bringForward(*parts_->window);
}

void Application::requestQuit() {
    parts_->quitFlow->requestQuit();
}

void Application::endForSystem() {
    parts_->quitFlow->endForSystem();
}

void Application::willTerminate() {
    parts_->services->vault->lock();
}

void Application::buildWindow() {
    auto& p = *parts_;
    auto& services = *p.services;
    // No dock on Linux: the program's own mark is the window's and the tray's icon.
    QApplication::setWindowIcon(programIcon());
    p.recordingControls =
        std::make_unique<WorkspaceRecordingControls>(*services.workspace, *services.audioCapture, services.main);
    p.window = std::make_unique<MainWindow>();
    p.toolbar = p.window->addToolBar(QStringLiteral("Toolbar"));
    p.toolbar->setObjectName(QStringLiteral("mainToolbar"));
    p.toolbar->setMovable(false);
    // The toolbar cannot be switched off: "Back to locked notebook" lives there.
    p.toolbar->toggleViewAction()->setVisible(false);
    RootView::Screens screens;
    screens.signIn = [this](QWidget* host) -> QWidget* {
        auto& parts = *parts_;
        auto& graph = *parts.services;
        auto* screen = new account::LoginView(*graph.authentication, graph.main, graph.animations, host);
        screen->setColorScheme(parts.scheme);
        screen->setCancelBrowserSignIn([cognito = graph.cognito] { cognito->cancelSignIn(); });
        // The room: the wall behind everything, the floor with its furniture under the column
        // (which keeps above them, and shrinks them or scrolls when the window is too low), and
        // the emblem at the top of the column.
        const auto room = account::furnishSignInRoom(*screen, *parts.roomPictures, graph.animations, parts.scheme);
        parts.signInRoom = {room.wall, room.floor};
        reportRoomPicture(*room.wall, *room.floor);
        parts.signInMascot = room.mascot;
        connect(screen, &account::LoginView::shownStateChanged, this, [this] { parts_->screenChanged.emit(); });
        return screen;
    };
    screens.vault = [this](QWidget* host) -> QWidget* {
        auto& parts = *parts_;
        auto& graph = *parts.services;
        auto* screen =
            new vault::VaultView(*graph.workspace, *graph.vault, *graph.rootState, graph.animations, graph.main, host);
        screen->setColorScheme(parts.scheme);
        // The reveal of the opened notebook is drawn over the whole window by the root view.
        screen->setUnlockRevealHandler([this](const std::optional<vault::UnlockRevealState>& reveal) {
            parts_->rootView->setUnlockReveal(reveal);
        });
        // "Recover Notebook" brings the notebook back from its backup with the recovery words.
        screen->setRecoverySheetFactory([this](QWidget* owner) -> QDialog* {
            auto& built = *parts_->services;
            return makeRestoreView(*built.backup, built.main, built.animations, parts_->scheme, owner);
        });
        return screen;
    };
    screens.library = [this](QWidget* host) -> QWidget* {
        auto& parts = *parts_;
        auto& graph = *parts.services;
        auto* library = new LibraryView(*graph.workspace, graph.preferences, graph.animations, host);
        library->setSoundPlayer([this](std::string_view effect) {
            if (auto known = ui_kit::InterfaceSounds::effectFromRawValue(effect)) {
                workspace().playInterfaceSound(*known);
            }
        });
        library->setColorScheme(parts.scheme);
        installSessionsPage(*library, *graph.libraryScreens, graph.animations);
        installClientsPage(*library, *graph.libraryScreens, *graph.libraryScreens, graph.animations);
        installSettingsPage(
            *library, [this](bool standalone, QWidget* parent) { return makeSettingsScreen(standalone, parent); });
        // The backup's corner strip, which also presents the recovery words setup over the library.
        if (!parts.backupScreens) {
            parts.backupScreens = std::make_unique<WorkspaceBackupScreens>(*graph.workspace, *graph.vault,
                                                                           *graph.authentication, graph.main);
        }
        auto* backupBar = new backup::NotebookBackupBar(
            onboardingParts(*graph.backup, *parts.backupScreens, graph.preferences, graph.main, graph.animations,
                            *graph.authentication, graph.clock),
            *library);
        backupBar->setColorScheme(parts.scheme);
        connect(library, &LibraryView::colorSchemeChanged, backupBar, &backup::NotebookBackupBar::setColorScheme);
        // The recording capsule lies over the library's whole content.
        parts.floatingRecordingControls =
            installFloatingRecordingControls(*library, *parts.recordingControls, graph.animations);
        parts.floatingRecordingControls->setColorScheme(parts.scheme);
        if (parts.presentationObserver != nullptr)
            library->setWindowPresentation(parts.presentationObserver->current());
        // The sidebar button sits in the window's toolbar; it goes with the library.
        parts.toolbar->insertAction(parts.toolbar->actions().value(0), &library->sidebarToggleAction());
        return library;
    };
    screens.lockedSettings = [this](QWidget* host) -> QWidget* {
        auto* screen = makeSettingsScreen(true, host);
        screen->setColorScheme(parts_->scheme);
        return screen;
    };
    p.rootView = new RootView(*services.workspace, *services.rootState, std::move(screens), *p.toolbar,
                              services.animations, p.window.get());
    p.window->setCentralWidget(p.rootView);
    p.importPresenter = new ImportPresenter(ImportPresenter::Parts{.workspace = services.workspace.get(),
                                                                   .rootState = services.rootState.get(),
                                                                   .vault = services.vault.get(),
                                                                   .storage = services.storage.get(),
                                                                   .coordinator = &services.imports,
                                                                   .main = &services.main},
                                            *p.window);
    p.recordingPanel =
        std::make_unique<BackgroundRecordingPanel>(*p.recordingControls, *p.window, &services.animations);
    // The window's presentation (full screen, toolbar height) is measured on the root view and
    // handed to the toolbar and the library.
    p.presentationObserver = new ui_kit::WindowPresentationObserver(*p.rootView);
    p.toolbarPresentation = new ui_kit::WindowToolbarPresentation(*p.toolbar);
    connect(p.presentationObserver, &ui_kit::WindowPresentationObserver::changed, this,
            [this](const ui_kit::WindowPresentation& presentation) {
                auto& parts = *parts_;
                parts.toolbarPresentation->setPresentation(presentation);
                if (auto* library = qobject_cast<LibraryView*>(parts.rootView->libraryLayer())) {
                    library->setWindowPresentation(presentation);
                }
            });
    // The desktop's preferences: animations off means reduced motion; its dark or light
    // preference is the "system" appearance.
    const auto followDesktop = [this] {
        if (auto reduce = parts_->services->desktopPreferences->reduceMotion()) ui_kit::setReduceMotion(*reduce);
        applyAppearance();
    };
    connect(services.desktopPreferences.get(), &DesktopPreferences::changed, this, followDesktop);
    followDesktop();
    p.connections.push_back(services.settings.changed.connect([this] { applyAppearance(); }));
}

namespace {

Task<bool> storeDefaultFactPrompt(std::string prompt, std::optional<std::string> owner,
                                  model::PreferencesStore& store) {
    co_return fact_analysis::saveDefaultFactPrompt(prompt, owner, store);
}

// The account's default facts prompt in the sheet the facts card uses for a client's own; every
// client without a prompt of its own follows it.
void editDefaultFactPrompt(QWidget& host, ui_kit::AnimationClock& animations, model::PreferencesStore& preferences,
                           const std::optional<std::string>& owner, ui_kit::ColorScheme scheme) {
    auto validate = [](std::string_view text) -> std::optional<std::string> {
        if (auto problem = fact_analysis::validateFactPrompt(text)) return std::string(*problem);
        return std::nullopt;
    };
    auto save = [&preferences, owner](std::string text) {
        return storeDefaultFactPrompt(std::move(text), owner, preferences);
    };
    auto editor = std::make_shared<QPointer<facts_board::FactsComponentEditor>>();
    *editor =
        new facts_board::FactsComponentEditor(host, animations, fact_analysis::defaultFactPrompt(owner, preferences),
                                              true, std::move(validate), std::move(save), [editor] {
                                                  // It may be closing from inside one of its own clicks.
                                                  if (*editor) (*editor)->deleteLater();
                                              });
    (*editor)->setColorScheme(scheme);
    (*editor)->present();
}

}  // namespace

SettingsScreen* Application::makeSettingsScreen(bool standalone, QWidget* host) {
    auto& parts = *parts_;
    auto& graph = *parts.services;
    if (!parts.audioInputs) {
        parts.audioInputs = std::make_unique<audio::AudioInputDiscovery>(graph.clock, graph.soundServerQuestions);
    }
    SettingsScreen::Parts screen;
    screen.workspace = graph.workspace.get();
    screen.vault = graph.vault.get();
    screen.settings = &graph.settings;
    screen.preferences = &graph.preferences;
    screen.animations = &graph.animations;
    screen.main = &graph.main;
    screen.updates = graph.updates.get();
    screen.standalone = standalone;
    screen.signedInEmail = [&graph] {
        const auto& user = graph.authentication->currentUser();
        return user ? user->email : std::string();
    };
    screen.audioInputs = [&parts] { return parts.audioInputs->inputs(); };
    screen.stopAllSounds = [] { ui_kit::InterfaceSounds::shared().stopAll(); };
    screen.makeBackupSettings = [&graph](QWidget* parent) -> QWidget* {
        return new backup::NotebookBackupSettings(
            *graph.backup, [&graph] { return graph.clock.now(); }, parent);
    };
    screen.makePracticeLegalSettings = [&graph](QWidget* parent) {
        return makePracticeLegalSettings(graph.main, graph.animations, graph.preferences, *graph.authentication, false,
                                         {}, parent);
    };
    screen.makeSoftwareUpdateSettings = [&graph](QWidget* parent) {
        return settings::makeSoftwareUpdateSettings(*graph.updates, parent);
    };
    screen.checkForUpdates = [&graph] { graph.updates->checkForUpdates(); };
    screen.makeWeatherSettings = [&graph](QWidget* parent) -> QWidget* {
        return new room::WeatherWindowSettings(*graph.weather, graph.weatherService->provider(), parent);
    };
    screen.editFactsPrompt = [&parts, &graph](QWidget& sheetHost, const std::optional<std::string>& owner) {
        editDefaultFactPrompt(sheetHost, graph.animations, graph.preferences, owner, parts.scheme);
    };
    return new SettingsScreen(std::move(screen), host);
}

void Application::reportRoomPicture(account::SignInBackdrop& wall, account::SignInBackdrop& floor) {
    if (!startup::reportsMoments()) return;
    // The room is finished once both its layers have shown their pictures, and on the screen
    // once that frame has been handed over, which a queued call follows.
    auto shown = std::make_shared<std::array<bool, 2>>();
    for (const std::size_t index : {0u, 1u}) {
        auto* layer = index == 0 ? &wall : &floor;
        connect(layer, &account::SignInBackdrop::pictureShown, this, [this, shown, index] {
            if ((*shown)[index]) return;
            (*shown)[index] = true;
            if (!(*shown)[1 - index]) return;
            QMetaObject::invokeMethod(
                this, [] { startup::reportMoment("roomPicture"); }, Qt::QueuedConnection);
        });
    }
}

void Application::applyAppearance() {
    auto& parts = *parts_;
    auto& services = *parts.services;
    // The desktop's own palette as it was, not the one the program set from the last scheme.
    ui_kit::ColorScheme scheme =
        services.desktopPreferences->colorScheme().value_or(ui_kit::colorSchemeOf(ui_kit::desktopPalette()));
    if (services.settings.appearance() == settings::AppAppearance::light) scheme = ui_kit::ColorScheme::light;
    if (services.settings.appearance() == settings::AppAppearance::dark) scheme = ui_kit::ColorScheme::dark;
    parts.scheme = scheme;
    applyWindowColorScheme(*parts.window, *parts.rootView, scheme);
    if (parts.floatingRecordingControls) parts.floatingRecordingControls->setColorScheme(scheme);
    if (parts.recordingPanel) parts.recordingPanel->setColorScheme(scheme);
    parts.toolbarPresentation->setColorScheme(scheme);
    services.passwordPrompt.setColorScheme(scheme);
    if (qobject_cast<account::LoginView*>(parts.rootView->currentScreen()) != nullptr) {
        for (const auto& layer : parts.signInRoom)
            if (layer) layer->setColorScheme(scheme);
        if (parts.signInMascot) parts.signInMascot->setColorScheme(scheme);
    }
}

void Application::buildMenus() {
    auto& p = *parts_;
    p.menus =
        std::make_unique<ApplicationMenus>(*p.window, *p.services->workspace, *p.services->vault, *p.services->updates);
    connect(p.menus.get(), &ApplicationMenus::windowWanted, this, &Application::showMainWindow);
    connect(p.menus.get(), &ApplicationMenus::quitRequested, this, &Application::requestQuit);
}

void Application::buildTray() {
    auto& p = *parts_;
    p.tray = std::make_unique<TrayItem>();
    connect(p.tray.get(), &TrayItem::openRequested, this, [this] {
        // Only once the root view has appeared and stored its way to bring the window forward.
        if (parts_->rootView->isVisible() || parts_->window->isHidden()) showMainWindow();
    });
    connect(p.tray.get(), &TrayItem::quitRequested, this, &Application::requestQuit);
}

void Application::buildQuitFlow() {
    auto& p = *parts_;
    p.quitFlow = std::make_unique<QuitFlow>(*p.services->workspace, p.services->main, *p.window);
    connect(p.quitFlow.get(), &QuitFlow::windowWanted, this, &Application::showMainWindow);
    // Nothing more can be saved: a shutdown waiting for us goes on.
    connect(p.quitFlow.get(), &QuitFlow::refused, p.services->shutdownWatcher.get(), &LogindDelayWatcher::handled);
    // An installed update restarts the program through the ordinary quit, which saves first; a
    // refused quit (its save failed) pauses the update and nothing restarts.
    p.services->relaunch = [this](const std::filesystem::path& program) {
        parts_->relaunch = program;
        requestQuit();
    };
    connect(p.quitFlow.get(), &QuitFlow::refused, this, [this] { parts_->relaunch.reset(); });
    connect(p.quitFlow.get(), &QuitFlow::ended, this, [this] {
        willTerminate();
        QCoreApplication::quit();
    });
    connect(p.services->shutdownWatcher.get(), &LogindDelayWatcher::began, this, &Application::endForSystem);
    // Closing the window is a request to quit; a refused quit leaves the program running
    // without a window, which the tray opens again.
    QApplication::setQuitOnLastWindowClosed(false);
    p.window->installEventFilter(this);
}

void Application::updateCommands() {
    auto& p = *parts_;
    p.menus->update();
    // While an update installs and the program is about to restart, the window's content takes
    // no input; a check or a download goes on beside the clinician's work.
    p.rootView->setEnabled(!p.services->updates->isInstalling());
}

}  // namespace rizi::app
