/*
 * Builds a complete workspace in a temporary folder and drives it from the calling thread. The
 * constructor makes the vault, the storage and the library before the workspace that points to
 * them, and the destructor takes them down from the workspace inwards. Work moves between the
 * manual executor and the store's worker, and settle() lets both catch up. ScriptedAccount
 * supplies the sign-in: each change of user passes through set(), which tells its listeners.
 */
#include "common/headless_workspace.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "model/model_clock.hpp"

namespace rizi::tools {

Task<Result<void, std::string>> ScriptedAccount::signOut() {
    set(std::nullopt);
    co_return Result<void, std::string>{};
}

Task<Result<void, std::string>> ScriptedAccount::eraseAccount() {
    set(std::nullopt);
    co_return Result<void, std::string>{};
}

Task<Result<std::string, std::string>> ScriptedAccount::validAccessToken() {
    if (!userID) co_return fail(std::string(app::kNotAuthenticatedText));
    co_return std::string("token");
}

// The id is stored before the signal goes out, so a listener that asks for the user gets the new
// one. It also fires when the id is unchanged.
void ScriptedAccount::set(std::optional<std::string> id) {
    userID = std::move(id);
    changedSignal.emit();
}

namespace {

std::filesystem::path temporaryFolder() {
    char folderTemplate[] = "/tmp/rizi-headless-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "Could not create a temporary folder");
    }
    return folderTemplate;
}

}  // namespace

HeadlessWorkspace::HeadlessWorkspace() : folder(temporaryFolder()) {
    clock.drive(main);
    model::setModelClock(&clock);
    const store::UserDirectories directories(folder / "support", folder / "documents");
    vault = std::make_unique<vault::VaultController>(vault::VaultController::Dependencies{
        .keychain = keychain, .directories = directories, .clock = &clock, .worker = &main});
    recovery = std::make_unique<store::VaultClosingRecovery>(std::nullopt, folder / "support");
    store::AccountWorkspaceDependencies dependencies{directories};
    dependencies.defaults = &defaults;
    dependencies.recovery = recovery.get();
    dependencies.templates = &templates;
    dependencies.main = &main;
    // The keychain pointer is captured by value, so the callback shares ownership of it.
    dependencies.removeKeychainItems = [keychain = keychain](const std::string& id) -> Result<void, std::string> {
        (void)vault::VaultController::removeAccountItems(id, *keychain);
        return {};
    };
    storage = std::make_unique<store::AccountWorkspaceController>(std::move(dependencies));
    library = std::make_unique<clients::FolderLibrary>(clients::FolderLibrary::Dependencies{
        .covers = &store::FolderCoverImageStore::shared(), .preferences = &preferences, .factPrompt = {}});
    workspace = std::make_unique<app::Workspace>(app::WorkspaceServices{
        .auth = &account,
        .vault = vault.get(),
        .storage = storage.get(),
        .keychain = keychain.get(),
        .transport = &transport,
        .transcription = &transcription,
        .audio = &audio,
        .sessionNaming = &naming,
        .factAnalysis = &factAnalysis,
        .insights = &insights,
        .imports = &imports,
        .backup = &backup,
        .updates = &updates,
        .library = library.get(),
        .persistence = &persistence,
        .clock = &clock,
        .main = &main,
        .preferences = &preferences,
        .settings = &settings,
    });
    // This has to wait until the workspace exists, because the check reads its recording road,
    // while the workspace itself needed the library first.
    library->setSessionInUse(app::sessionsInUseBy(workspace->recordingRoad()));
}

HeadlessWorkspace::~HeadlessWorkspace() {
    // The workspace goes first because it points to the other parts. The empty sync waits for the
    // worker to finish earlier jobs before the folder is removed.
    workspace.reset();
    storage->close(true);
    store::AccountWorkspaceController::openWorker().sync([] {});
    main.runUntilIdle();
    model::setModelClock(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void HeadlessWorkspace::settle() {
    main.runUntilIdle();
    store::AccountWorkspaceController::openWorker().sync([] {});
    // The condition is never true, so this runs the executor for the full 50 milliseconds and
    // picks up work that other threads post late.
    main.runUntil([] { return false; }, std::chrono::milliseconds(50));
    main.runUntilIdle();
}

void HeadlessWorkspace::run(Task<void> task) {
    auto handle = spawn(main, std::move(task));
    main.runUntil([&] { return handle.isDone(); });
}

bool HeadlessWorkspace::signInAndOpen(const std::string& accountID) {
    account.set(accountID);
    settle();
    run(vault->createNotebook());
    auto opened = spawn(main, workspace->completeUnlock());
    main.runUntil([&] { return opened.isDone(); });
    settle();
    // The value is read only if the task produced one.
    return opened.hasValue() && opened.value();
}

}  // namespace rizi::tools
