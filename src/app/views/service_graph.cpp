/*
 * Builds the program's services into one heap-held graph and wires them to each other with raw
 * pointers, references and callbacks. Each build step fills empty slots of the graph and reads
 * slots filled by earlier steps, so a step moved up would hand out null pointers or dereference
 * them. Where a service needs something made later, such as the backup needing the workspace, it
 * gets a callback that looks into the graph when called. Such callbacks may run only once the
 * whole graph stands. The graph owns nearly everything passed around here; shared pointers are
 * used where a service keeps its own hold on a part.
 */
#include "app/views/service_graph.hpp"

#include <QGuiApplication>

#include <cstdlib>

#include "app/views/practice_settings_page.hpp"
#include "base/background.hpp"
#include "base/log.hpp"
#include "card_library/card_library.hpp"
#include "completion/analysis_work_limiter.hpp"
#include "fact_analysis/fact_prompt.hpp"
#include "platform/analytics.hpp"
#include "platform/app_info.hpp"
#include "platform/build_configuration.hpp"
#include "platform/product_analytics_client.hpp"
#include "settings/insight_template_store.hpp"
#include "sharing/share_link_service.hpp"
#include "store/closing_recovery.hpp"
#include "transcription/pocketsphinx_recognizer.hpp"
#include "ui_kit/interface_sounds.hpp"
#include "ui_kit/views/application_activity.hpp"
#include "vault/clinical_transport.hpp"
#include "vault/security_key_passkeys.hpp"

namespace rizi::app {
namespace {

// Without a configuration the issuer is an empty string rather than an error, so the graph is
// still built when sign-in isn't configured.
std::string cognitoIssuer() {
    auto configuration = account::CognitoConfiguration::standard();
    return configuration ? configuration->issuer : std::string();
}

// Needs the transport to be set already: both services take a copy of the shared pointer, and a
// copy made while it is null stays null.
void buildAccount(ServiceGraph& graph) {
    // The configuration goes in as a function, which the service can call when it needs it, while
    // the issuer below is read once, as the graph is built.
    graph.cognito =
        std::make_shared<account::CognitoSignInService>([] { return account::CognitoConfiguration::standard(); },
                                                        graph.transport, graph.clock, graph.main, graph.presenter);
    // The sign-in service is shared between the graph and the authentication, so it lives until
    // both have let go. The clock and the main executor are plain pointers into the graph and have
    // to outlive the authentication; they do, being declared before it.
    graph.authentication =
        std::make_unique<account::AuthenticationService>(account::AuthenticationService::Dependencies{
            .store = std::make_shared<account::KeychainSessionStore>(
                account::KeychainSessionStore::federated(graph.federatedDefaults)),
            .cognito = graph.cognito,
            .transport = graph.transport,
            .clock = &graph.clock,
            .main = &graph.main,
            .issuer = cognitoIssuer(),
            .gatewayOrigin = account::accountGatewayOrigin(),
            .region = account::buildRegion(),
            .appVersion = platform::AppInfo::version(),
            .anonKey = std::string(platform::AppEnvironment::backendAnonKey()),
        });
    // Made last because it wraps the authentication by dereferencing it. This wrapper, not the
    // authentication itself, is what the workspace and the share links are given.
    graph.signedIn = std::make_unique<AuthenticationAccount>(*graph.authentication);
}

// Goes from the inside out: the password prompt serves the presence check, the presence check
// serves the keychain, and the keychain serves both the vault and the removal of an account's
// items further down.
void buildVault(ServiceGraph& graph) {
    graph.presence = std::make_unique<vault::PamUserPresence>(graph.passwordPrompt);
    graph.keychain = std::make_shared<vault::VaultKeychain>(*graph.presence);
    graph.vault = std::make_unique<vault::VaultController>(vault::VaultController::Dependencies{
        .keychain = graph.keychain,
        .directories = graph.directories,
        .clock = &graph.clock,
        .passkeys = std::make_shared<vault::SecurityKeyPasskeys>(platform::AppInfo::notebookPasskeyDomain(),
                                                                 graph.passkeyPrompt, vault::connectedSecurityKey(),
                                                                 backgroundExecutor()),
    });
    // The storage knows nothing of the vault or the card library: what it needs from them when an
    // account's preferences open or an account is removed comes in as the two callbacks at the
    // end.
    graph.storage = std::make_unique<store::AccountWorkspaceController>(store::AccountWorkspaceDependencies{
        .directories = graph.directories,
        .defaults = &graph.plainDefaults,
        .recovery = &store::VaultClosingRecovery::shared(graph.directories.applicationSupport()),
        .preferences = &graph.notebookPreferences,
        .templates = &settings::InsightTemplateStore::shared(),
        .main = &graph.main,
        .preferencesOpened =
            [&preferences = graph.preferences](const std::string& accountID) {
                // The preferences are the process-wide shared object, held by reference, so the
                // callback works on the same store that the graph's other services use.
                card_library::pruneDefaultLayout(accountID, preferences);
            },
        .removeKeychainItems = [keychain = graph.keychain](const std::string& id) -> Result<void, std::string> {
            // Works on the keychain alone, without the graph's vault controller. The callback
            // holds its own share of the keychain, and a failure is reduced to its description
            // because the storage expects a plain string as the error.
            auto removed = vault::VaultController::removeAccountItems(id, *keychain);
            if (!removed) return fail(removed.error().description());
            return {};
        },
    });
}

// The preferred input is asked for through a callback instead of being copied, so a microphone
// chosen in the settings later is seen the next time the service asks.
void buildAudio(ServiceGraph& graph) {
    graph.audioCapture = std::make_unique<audio::AudioCaptureService>(audio::AudioCaptureService::Dependencies{
        .clock = &graph.clock,
        .main = &graph.main,
        .worker = &graph.soundServerQuestions,
        .coordinator = &graph.audioSessions,
        .preferredInput = [&settings = graph.settings] { return settings.preferredAudioInputUID(); },
    });
}

// Speech is recognised and speakers told apart on this computer: pocketsphinx with the system's
// US-English model, and the speaker separation library with the program's own model folder.
void buildTranscription(ServiceGraph& graph) {
    // The graph keeps the diarizer and the transcription borrows it by raw pointer. It therefore
    // has to be made first and, by its place in the graph, is destroyed after the transcription.
    graph.diarizer = std::make_unique<transcription::TessaphonDiarizer>(transcription::bundledDiarizationModels());
    // Each call of the factory makes a new recogniser that belongs to the caller, so no recogniser
    // is shared through the graph.
    graph.transcription = std::make_unique<transcription::LocalTranscriptionService>(
        transcription::LocalTranscriptionService::Dependencies{
            .clock = &graph.clock,
            .main = &graph.main,
            .worker = &backgroundExecutor(),
            .diarizer = graph.diarizer.get(),
            .recognizerFactory = [] { return std::make_unique<transcription::PocketsphinxRecognizer>(); },
        });
}

// The maker's language-model service, reached through the notebook's transport: a client is made
// for each notebook that opens; job handles live in the plain preferences, which the graph owns.
void buildLanguageModel(ServiceGraph& graph) {
    // Naming, cards and facts come before the link that ties them together, since the link takes
    // raw pointers to all three and to the transcription. The session boards likewise come before
    // the card coordinator that borrows them.
    graph.naming = std::make_unique<completion::SessionNamingCoordinator>(graph.main, graph.clock, &graph.preferences);
    graph.sessionBoards = std::make_unique<tile_board::StoredSessionBoards>(graph.preferences);
    graph.insightCoordinator =
        std::make_unique<insights::InsightGenerationCoordinator>(insights::InsightGenerationCoordinator::Dependencies{
            .preparation = completion::AnalysisPreparationEnvironment::standard(graph.main, graph.clock),
            .defaults = &graph.preferences,
            .templates = &settings::InsightTemplateStore::shared(),
            .analytics = &platform::Analytics::shared(),
            .boards = graph.sessionBoards.get(),
        });
    graph.factAnalysis = std::make_unique<fact_analysis::ClientFactAnalysisCoordinator>(
        fact_analysis::ClientFactAnalysisCoordinator::Dependencies{
            .preparation = completion::AnalysisPreparationEnvironment::standard(graph.main, graph.clock),
            .preferences = &graph.preferences,
            .catalog = {},
        });
    // The link borrows the coordinators with `get()`, which reads the pointer at this moment.
    // Replacing one of them in the graph afterwards would leave the link with the old address.
    graph.languageModel = std::make_unique<LanguageModelLink>(LanguageModelLink::Dependencies{
        .clock = &graph.clock,
        .transport = &vault::ClinicalTransport::shared(),
        .jobs = std::make_shared<completion::InsightJobHandles>(graph.plainDefaults, graph.clock),
        .baseURL = platform::build::kAccountGatewayOrigin,
        .naming = graph.naming.get(),
        .transcription = graph.transcription.get(),
        .insights = graph.insightCoordinator.get(),
        .facts = graph.factAnalysis.get(),
    });
}

// The maker's backup service below the account gateway, with the signed-in account's token. The
// workspace, made after it, hands over the token and settles the notebook's writes.
void buildBackup(ServiceGraph& graph) {
    // Vault callbacks capture the vault's pointer, which exists by now. Those that need the
    // workspace or the storage's current state capture the graph instead and look inside on each
    // call. The workspace slot is still null here, so nothing may call them before buildWorkspace
    // has run.
    graph.backup = std::make_unique<backup::NotebookBackupCoordinator>(backup::NotebookBackupCoordinator::Dependencies{
        .service = {.baseURL = account::accountGatewayOrigin(), .clientOptions = http::processClientOptions()},
        .boundAccount = [vault = graph.vault.get()] { return vault->accountID(); },
        .tokens =
            [&graph](std::string account) {
                // The vault names the account as its folder does (a UUID in upper case), the sign-in
                // as the identity provider does; the token is asked for in the sign-in's spelling.
                const auto signedIn = graph.workspace->currentAccountID();
                // For example, the vault asks for "AB12…" while the sign-in knows the account as
                // "ab12…": validating the signed-in name gives "AB12…", the two match, and the
                // token is asked for as "ab12…". With nobody signed in, or with another account
                // signed in, the name goes on unchanged and the checked provider decides.
                if (signedIn && store::AccountStoragePaths::validatedAccountID(*signedIn) == account)
                    account = *signedIn;
                // The first call makes a token provider bound to this account and the trailing
                // `()` runs it at once, so the account check belongs to this one request.
                return graph.workspace->account().accountCheckedTokenProvider(std::move(account))();
            },
        .keychain = *graph.keychain,
        .clock = graph.clock,
        .settleLocalWrites = [&graph]() -> Task<backup::BackupResult<void>> {
            // The captured graph reference lives in the lambda object, not in the coroutine's
            // frame, so the stored callback must outlive any task it has started. A failed flush
            // is passed on as a refusal carrying the flush's own error, which tells the backup
            // that the local writes aren't settled.
            auto flushed = co_await graph.workspace->quitGuard().flushPendingSaves(false);
            if (!flushed) {
                co_return fail(backup::ServiceRefusal{backup::ServiceRefusal::Kind::passedOn, flushed.error()});
            }
            co_return backup::BackupResult<void>();
        },
        .preferences = [&graph]() -> const model::PreferencesStore* {
            // The preferences object exists all the time, but it is offered only while the storage
            // has a model container; otherwise the backup gets null and must cope with having no
            // preferences.
            return graph.storage->modelContainer() ? &graph.preferences : nullptr;
        },
        .legalResources = practiceLegalResource,
        .signedInAccount = [&graph] { return graph.workspace->currentAccountID(); },
        .access = [vault = graph.vault.get()] { return vault->access(); },
        .accountFolder = [&directories =
                              graph.directories](const std::string& account) -> std::optional<std::filesystem::path> {
            // An account name that yields no valid storage paths gives no folder, rather than a
            // path built from unchecked text.
            auto paths = store::AccountStoragePaths::make(account, directories);
            if (!paths) return std::nullopt;
            return paths->rootDirectory;
        },
        .createdThisSession = [vault = graph.vault.get()] { return vault->createdThisSession(); },
        .setupCompleted = [vault = graph.vault.get()] { vault->setCreatedThisSession(false); },
        .installRecoveredKey = [vault = graph.vault.get()](std::vector<std::uint8_t> key, std::string account)
            -> Task<Result<void, std::optional<std::string>>> {
            // The key and the account are moved into the vault's task, so neither may be used here
            // after this line.
            auto installing = vault->installRecoveredKey(std::move(key), std::move(account));
            auto installed = co_await std::move(installing);
            if (installed) co_return Result<void, std::optional<std::string>>();
            auto failure = std::move(installed).error();
            // The error is itself optional: an abandoned restore fails with no text, so the caller
            // can tell it from a real failure, which carries a description to show.
            if (failure.kind == vault::VaultController::RestoreFailure::Kind::abandoned) co_return fail(std::nullopt);
            co_return fail(std::optional(std::move(failure.description)));
        },
        .reconcileAccount = [&graph] { graph.workspace->reconcileAccount(); },
        .main = &graph.main,
        // The library's backup strip presents the recovery words setup; a new notebook's sheet
        // holds the clinician until the words are saved.
        .setupCanBeShown = true,
    });
}

// The provider of the build's configuration, asked through the program's https transport; the
// desktop's positioning gives the coarse position, and the window's activity stands for the
// program being in front.
void buildWeather(ServiceGraph& graph) {
    // The location and the weather client are made first because the window weather takes both by
    // reference.
    graph.weatherLocation =
        std::make_unique<room::DesktopLocationService>(room::DesktopLocationService::desktopSource());
    graph.weatherService = std::make_unique<room::WeatherServiceClient>(
        graph.transport, room::WeatherProvider{.endpoint = platform::build::kWeatherEndpoint,
                                               .attribution = platform::build::kWeatherProviderName,
                                               .attributionURL = platform::build::kWeatherAttributionUrl});
    graph.weather = std::make_unique<room::WindowWeather>(room::WindowWeather::Services{
        .clock = graph.clock,
        .main = graph.main,
        .defaults = graph.plainDefaults,
        .location = *graph.weatherLocation,
        .weather = *graph.weatherService,
        .calendar = LocalCalendar::current(),
        .applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
    });
    // The location and the weather refer to each other, so this second half of the link can be
    // tied only once the weather exists.
    graph.weatherLocation->setWeather(graph.weather.get());
}

// Updates come from the build's feed into the user-owned install tree the program runs from; a
// build without a feed, or a program started from elsewhere, says so instead.
void buildUpdates(ServiceGraph& graph) {
    // The feed entry counts only if it is present and holds text. A missing entry, or one of
    // another type, becomes an empty address instead of throwing from `std::get`.
    const auto& info = platform::mainInfoDictionary();
    const auto feed = info.find(platform::kUpdateFeedKey);
    std::error_code unresolved;
    // Resolves the kernel's link to the running executable into a real path, from which the
    // install tree is located. The overload with an error code doesn't throw; if it fails, the
    // path is empty and no install tree is passed.
    const auto program = std::filesystem::canonical("/proc/self/exe", unresolved);
    graph.updates = std::make_unique<settings::SoftwareUpdates>(settings::SoftwareUpdatesDependencies{
        .defaults = &graph.plainDefaults,
        .main = &graph.main,
        .clock = &graph.clock,
        .http = graph.transport,
        .feedAddress = feed != info.end() && std::holds_alternative<std::string>(feed->second)
                           ? std::get<std::string>(feed->second)
                           : std::string(),
        .publicKey = platform::build::kUpdatePublicKey,
        .runningBuild = platform::AppInfo::build(),
        .installTree = unresolved ? std::nullopt : settings::InstallTree::locate(program),
        .isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
        .relaunch =
            [&graph](const std::filesystem::path& installed) {
                // Read when an update has been installed, not while the graph is built, so the
                // application may set the handler at any time before then. While it is unset, the
                // call does nothing.
                if (graph.relaunch) graph.relaunch(installed);
            },
    });
}

// Everything before this is gathered here: the services go in as raw pointers, so each slot must
// be filled by now and the graph must keep the services for as long as the workspace lives.
void buildWorkspace(ServiceGraph& graph) {
    graph.sleepPrevention = std::make_unique<SessionSleepPrevention>();
    graph.folderLibrary = std::make_unique<clients::FolderLibrary>(clients::FolderLibrary::Dependencies{
        .covers = &store::FolderCoverImageStore::shared(),
        .preferences = &graph.preferences,
        .factPrompt =
            [&preferences = graph.preferences](const std::optional<std::string>& owner) {
                // The default prompt is worked out from the owner and the preferences on each
                // call, so it follows what the preferences hold then. This callback always returns
                // a value.
                return std::optional(fact_analysis::defaultFactPrompt(owner, preferences));
            },
    });
    graph.workspace = std::make_unique<Workspace>(WorkspaceServices{
        .auth = graph.signedIn.get(),
        .vault = graph.vault.get(),
        .storage = graph.storage.get(),
        .keychain = graph.keychain.get(),
        .transport = &vault::ClinicalTransport::shared(),
        .transcription = graph.transcription.get(),
        .audio = graph.audioCapture.get(),
        .sessionNaming = graph.naming.get(),
        .languageModel = graph.languageModel.get(),
        .factAnalysis = graph.factAnalysis.get(),
        .insights = graph.insightCoordinator.get(),
        .imports = &graph.imports,
        .backup = graph.backup.get(),
        .updates = graph.updates.get(),
        .library = graph.folderLibrary.get(),
        .persistence = &model::PersistenceNotices::shared(),
        .clock = &graph.clock,
        .main = &graph.main,
        .preferences = &graph.preferences,
        .sleepPrevention = graph.sleepPrevention.get(),
        .hostedSignIn = graph.cognito.get(),
        .settings = &graph.settings,
        .sounds = &ui_kit::InterfaceSounds::shared(),
        .preferenceFailures = &graph.preferences,
    });
    // The folder library and the fact analysis are made before the workspace, which takes them,
    // yet both need its recording road. These two setters close the circle and have to come after
    // the workspace.
    graph.folderLibrary->setSessionInUse(sessionsInUseBy(graph.workspace->recordingRoad()));
    graph.factAnalysis->setLiveTranscriptPreparation(
        [road = &graph.workspace->recordingRoad()](std::shared_ptr<model::TranscriptionSession> session) {
            return road->prepareLiveTranscript(std::move(session));
        });
    // The root state and the library screens dereference the workspace, so they come last here.
    // The weather passed to the screens must also exist already, which is why buildWeather runs
    // earlier.
    graph.rootState =
        std::make_unique<RootState>(*graph.workspace, *graph.vault, *graph.storage, graph.clock, graph.main);
    graph.libraryScreens =
        std::make_unique<LibraryScreens>(*graph.workspace, LibraryScreens::Parts{
                                                               .cards = graph.insightCoordinator.get(),
                                                               .folderLibrary = graph.folderLibrary.get(),
                                                               .preferences = &graph.preferences,
                                                               .decoding = &backgroundExecutor(),
                                                               .decodingLimiter = &completion::analysisWorkLimiter(),
                                                               .facts = graph.factAnalysis.get(),
                                                               .weather = graph.weather.get(),
                                                               .roomChoices = &graph.roomChoices,
                                                               .windowFrames = &graph.windowFrames,
                                                           });
}

// Needs the application object, because it connects to `qApp`, and a finished workspace, because
// the bridge passes desktop events to it.
void buildDesktopHooks(ServiceGraph& graph) {
    graph.sleepWatcher = std::make_unique<LogindDelayWatcher>(LogindDelayWatcher::Event::sleep);
    // A shutdown waits (within logind's bound) while the work is saved and the program ends.
    graph.shutdownWatcher = std::make_unique<LogindDelayWatcher>(LogindDelayWatcher::Event::shutdown);
    graph.screenWatcher = std::make_unique<ScreenLockWatcher>();
    // The bridge takes the sleep and screen watchers by reference, so both are made first and are
    // declared before it in the graph, which destroys them after it. The shutdown watcher isn't
    // handed to it.
    graph.desktopEvents =
        std::make_unique<DesktopEventsBridge>(*graph.workspace, *graph.sleepWatcher, *graph.screenWatcher);
    graph.desktopPreferences = std::make_unique<DesktopPreferences>();
    // The bridge is the connection's context object: when it is destroyed, Qt drops the
    // connection. It goes before the workspace, so the raw workspace pointer in the handler can't
    // be used after the workspace is gone.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, graph.desktopEvents.get(),
                     [workspace = graph.workspace.get()](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) workspace->notebook().didBecomeActive();
                     });
    ui_kit::followApplicationActivity(ui_kit::InterfaceSounds::shared());
}

}  // namespace

// Runs while the graph's members are being initialised, before any build step, because the plain
// preferences need the folder for their file. Without a data folder nothing can be stored, so the
// reason is logged and the process ends.
store::UserDirectories programDirectories() {
    auto directories = store::UserDirectories::standard();
    if (!directories) {
        log::fault("App", "No folder for the program's data",
                   {log::field("reason", directories.error().description())});
        std::abort();
    }
    return std::move(directories).value();
}

// Share links resolve with the hosted backend under the signed-in account's token, only while
// the notebook is unlocked; a large blob's download reports its progress to the import.
void buildShareLinks(ServiceGraph& graph) {
    // The import coordinator holds the share service, and the service's progress callback points
    // back at the coordinator. The raw pointer avoids owning in a circle and is valid because the
    // coordinator is a direct member of the graph.
    auto* imports = &graph.imports;
    graph.imports.setShareService(
        std::make_shared<sharing::DedoShareLinkService>(sharing::DedoShareLinkService::Dependencies{
            .tokenProvider = [signedIn = graph.signedIn.get()] { return signedIn->validAccessToken(); },
            .client = graph.transport.get(),
            .baseURL = std::string(platform::build::kBackendOrigin) + "/functions/v1",
            .anonKey = std::string(platform::AppEnvironment::backendAnonKey()),
            .notebookUnlocked =
                [vault = graph.vault.get()] {
                    // All three must hold: the vault's phase is unlocked, it has an access object,
                    // and that object itself reports being unlocked. The middle test also guards
                    // the dereference after it.
                    return vault->phase() == vault::VaultController::Phase::unlocked && vault->access() &&
                           vault->access()->isUnlocked();
                },
            .progress = [imports](std::uint64_t received,
                                  std::uint64_t total) { imports->reportShareProgress(received, total); }}));
}

// The graph is made on the heap and returned by pointer because many callbacks hold its address.
// Moving the `unique_ptr` leaves the graph where it is, whereas moving the graph itself would
// leave them dangling.
std::unique_ptr<ServiceGraph> buildServiceGraph() {
    auto graph = std::make_unique<ServiceGraph>();
    graph->preferences.setMainExecutor(&graph->main);
    // Set before the analytics client and every build step, since they copy this shared pointer or
    // take its raw address as they run.
    graph->transport = std::make_shared<http::Client>(http::processClientOptions());
    platform::Analytics::shared().setClient(
        platform::makeAnalyticsClient(platform::mainInfoDictionary(), graph->transport, graph->clock, graph->main));
    // The order follows the needs: the vault's keychain before the backup, the transcription
    // before the language model, the account and vault before the share links, and all of them
    // before the workspace. The desktop's hooks come last, so system events reach a workspace that
    // is fully wired.
    buildAccount(*graph);
    buildVault(*graph);
    buildAudio(*graph);
    buildTranscription(*graph);
    buildLanguageModel(*graph);
    buildBackup(*graph);
    buildShareLinks(*graph);
    buildWeather(*graph);
    buildUpdates(*graph);
    buildWorkspace(*graph);
    buildDesktopHooks(*graph);
    return graph;
}

}  // namespace rizi::app
