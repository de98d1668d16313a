#pragma once

// A workspace over the real vault and encrypted store, with the keyring in memory (or, when a
// test asks, the session's real keyring), on the fake clock, with scripted sign-in and stand-ins
// for the rest.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/workspace.hpp"
#include "base/background.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "completion/analysis_work_limiter.hpp"
#include "fact_analysis/fact_analysis_servicing.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/data_store.hpp"
#include "model/model_clock.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"
#include "settings/insight_template_store.hpp"
#include "store/closing_recovery.hpp"
#include "store/user_defaults.hpp"
#include "support/temp_dir.hpp"
#include "tile_board/stored_session_boards.hpp"
#include "vault/memory_keychain.hpp"
#include "vault/vault_keychain.hpp"

namespace rizi::app::testing {

using Phase = vault::VaultController::Phase;

// The services of the session road as a test scripts them: each call is written to `calls`.
class ScriptedServices final {
public:
    explicit ScriptedServices(Clock& clock) : clock_(clock) {}
    // Each service below holds a reference to the script that contains it. A copy's services would
    // still read and write the original, so copying is ruled out.
    ScriptedServices(const ScriptedServices&) = delete;
    ScriptedServices& operator=(const ScriptedServices&) = delete;

    std::vector<std::string> calls;
    std::vector<model::TranscriptItem> lines;
    bool pendingCards = false;
    bool finalizingSpeakers = false;
    Result<double, std::string> speakersAnswer = 0.0;
    // How long finishTranscription stays unfinished on the clock. The default is zero; a longer
    // time lets a test look at the workspace while the recording is still finishing.
    Duration captureFinishTime{};
    Duration upNextTime{};
    Result<bool, std::string> upNextAnswer = false;
    Result<vault::NotebookRemoteStatus, std::string> statusAnswer = vault::NotebookRemoteStatus{};
    Duration statusTime{};
    // Counts fetchStatus calls, which are not written to the shared list.
    int statusRequests = 0;
    SoftwareUpdateServicing::SafetyCheck safety;
    SoftwareUpdateServicing::AsyncSave asyncSave;
    // The start road's answers.
    bool microphoneGranted = true;
    Result<void, transcription::SpeechRecognitionError> modelAnswer =
        Result<void, transcription::SpeechRecognitionError>{};
    transcription::LocalTranscriptionStatus transcriptionStatus{transcription::LocalTranscriptionStatus::Kind::ready,
                                                                {}};
    std::optional<audio::CaptureError> captureStartFailure;
    audio::ChunkStreamPtr startedStream;  // the last capture started
    // Set on each attempt to start, even one that then fails with captureStartFailure, so a value
    // here does not prove that a capture is running.
    std::optional<ContinuousInstant> captureStartedAt;
    std::string therapistName;  // as the transcription was given it
    // Set: the transcription refuses to open a run, with this status (published to nobody).
    std::optional<transcription::LocalTranscriptionStatus> transcriptionRefusal;
    std::shared_ptr<model::TranscriptionSession> liveFactSession;
    BackupSetupFlags backupFlags{true, true, false};
    bool backupDue = false;
    // Empty until setNeedsSetup is called, which lets a test tell "never told" from "told false".
    std::optional<bool> backupNeedsSetup;
    bool backupShowsSetup = false;
    bool updateInteracting = false;
    bool updateInstalling = false;
    bool updateReminder = false;
    std::function<std::shared_ptr<model::Folder>(const Uuid&)> findFolder;

    // Each service reads the script above.
    struct Audio final : audio::AudioCapturing {
        // The services are built while the script itself is still under construction, and clock_
        // is set after them. Their constructors may therefore only store the reference and must
        // not read the clock through it.
        explicit Audio(ScriptedServices& script) : script(script) {}
        Task<void> finishRecording() override {
            script.calls.push_back("audio.finish");
            co_return;
        }
        Task<bool> requestMicrophonePermissionIfNeeded() override {
            script.calls.push_back("audio.permission");
            co_return script.microphoneGranted;
        }
        // The call and its time are noted before the failure is looked at. A scripted failure
        // returns early and leaves both the recording flag and the last started stream as they
        // were.
        Task<Result<audio::ChunkStreamPtr, audio::CaptureError>> startRecording() override {
            script.calls.push_back("audio.start");
            script.captureStartedAt = script.clock_.continuousNow();
            if (script.captureStartFailure) co_return fail(*script.captureStartFailure);
            recording = true;
            script.startedStream = audio::ChunkStream::create(4);
            co_return script.startedStream;
        }
        // Only the flag is cleared. The script keeps startedStream, so a test can still reach the
        // stream after the capture has stopped.
        void stopRecording() override {
            script.calls.push_back("audio.stop");
            recording = false;
        }
        bool isRecording() const override { return recording; }
        void setInputMuted(bool) override {}
        void setRecordingPaused(bool) override {}
        audio::RecordingCaptureState captureState() const override { return state; }
        bool isInputMuted() const override { return false; }
        bool isRecordingPaused() const override { return false; }
        std::int64_t droppedInferenceChunks() const override { return 0; }
        audio::InputLevels inputLevels() const override { return levels; }
        audio::InputLevels levels;
        // The capture's health changes as the recording service would publish it.
        void publish(audio::RecordingCaptureState next) {
            // The state is stored before the signal goes out, so a listener that reads
            // captureState() in its handler gets the new value.
            state = next;
            changed.emit();
        }
        ScriptedServices& script;
        audio::RecordingCaptureState state = audio::RecordingCaptureState::idle;
        bool recording = false;
    } audio{*this};
    struct Transcription final : transcription::TranscriptionServicing {
        explicit Transcription(ScriptedServices& script) : script(script) {}
        const transcription::LocalTranscriptionStatus& status() const override { return script.transcriptionStatus; }
        // The call is noted before the wait, so the list shows "transcription.finish" while the
        // task is still sleeping.
        Task<void> finishTranscription() override {
            script.calls.push_back("transcription.finish");
            co_await script.clock_.sleep(script.captureFinishTime);
        }
        void setTherapistName(std::string name) override { script.therapistName = std::move(name); }
        Task<Result<void, transcription::SpeechRecognitionError>> prepareModel() override {
            script.calls.push_back("transcription.prepare");
            co_return script.modelAnswer;
        }
        // Succeeds unless a refusal is scripted. A refusal is copied into the status and stays
        // there, so a test that later clears transcriptionRefusal must also set
        // transcriptionStatus back if it wants a ready status.
        bool startTranscription(audio::ChunkStreamPtr stream, std::shared_ptr<model::TranscriptionSession>,
                                std::optional<Date>) override {
            // Compares the stream's identity with the one the last capture started. A different
            // stream is written with a question mark, so a wrong hand-over fails the comparison of
            // calls instead of passing unseen.
            script.calls.push_back(stream == script.startedStream ? "transcription.start" : "transcription.start?");
            if (!script.transcriptionRefusal) return true;
            script.transcriptionStatus = *script.transcriptionRefusal;
            return false;
        }
        void stopTranscription() override {}
        void flushPublication() override {}
        const std::vector<model::TranscriptItem>& transcripts() const override { return script.lines; }
        void clearTranscripts() override { script.lines.clear(); }
        bool isFinalizingSpeakers() const override { return script.finalizingSpeakers; }
        Task<Result<double, std::string>> identifySpeakers(std::shared_ptr<model::TranscriptionSession>,
                                                           bool) override {
            script.calls.push_back("speakers");
            co_return script.speakersAnswer;
        }
        ScriptedServices& script;
    } transcription{*this};
    struct Naming final : completion::SessionNamingServicing {
        explicit Naming(ScriptedServices& script) : script(script) {}
        void cancelAll() override {}
        bool hasRunningTasks() const override { return false; }
        void requestTitle(const std::shared_ptr<model::TranscriptionSession>&) override {
            script.calls.push_back("title");
        }
        ScriptedServices& script;
    } sessionNaming{*this};
    // Counted apart from `calls`: every opening configures it, which the road's sequences ignore.
    std::vector<std::string> languageModelAccounts;
    struct LanguageModel final : LanguageModelServicing {
        explicit LanguageModel(ScriptedServices& script) : script(script) {}
        void configure(const std::string& accountID, TokenProvider, model::ModelContext&) override {
            script.languageModelAccounts.push_back(accountID);
        }
        ScriptedServices& script;
    } languageModel{*this};
    struct Facts final : fact_analysis::FactAnalysisServicing {
        explicit Facts(ScriptedServices& script) : script(script) {}
        void reset() override {}
        [[nodiscard]] bool hasWork() const override { return false; }
        // Leaves liveFactSession set, so after the end a test can still read which session was
        // made live last.
        void endLiveSession() override { script.calls.push_back("facts.endLive"); }
        void setLiveSession(std::shared_ptr<model::TranscriptionSession> session) override {
            script.calls.push_back("facts.live");
            script.liveFactSession = std::move(session);
        }
        void schedule(const std::shared_ptr<model::Folder>&, const Uuid&) override {
            script.calls.push_back("facts.schedule");
        }
        ScriptedServices& script;
    } factAnalysis{*this};
    struct Insights final : insights::InsightGenerationServicing {
        explicit Insights(ScriptedServices& script) : script(script) {}
        // Clearing the flag makes hasPendingWork() false at once, as if the scripted cards had
        // been dropped.
        void cancelAll() override { script.pendingCards = false; }
        bool hasPendingWork() const override { return script.pendingCards; }
        // Answers after `upNextTime` on the test's clock.
        Task<Result<bool, std::string>> refreshUpNext(std::shared_ptr<model::Folder>, model::ModelContext&) override {
            // The delay is read when the wait begins but the answer only after it, so a test may
            // change upNextAnswer while the request is pending.
            script.calls.push_back("upNext");
            co_await script.clock_.sleep(script.upNextTime);
            co_return script.upNextAnswer;
        }
        void generateUpNextCards(const std::shared_ptr<model::Folder>&, const Uuid&,
                                 const std::shared_ptr<model::TranscriptionSession>&, model::ModelContext&) override {}
        void generateBoardCard(const model::InsightTemplate&, const std::shared_ptr<model::TranscriptionSession>&,
                               model::ModelContext&, bool) override {}
        void refreshBoardCard(const model::InsightTemplate&, const std::shared_ptr<model::TranscriptionSession>&,
                              model::ModelContext&) override {}
        void prepareTranscript(const std::shared_ptr<model::TranscriptionSession>&, model::ModelContext&) override {}
        void queueBoardCards(const std::shared_ptr<model::TranscriptionSession>&, model::ModelContext&) override {
            script.calls.push_back("boardCards");
        }
        ScriptedServices& script;
    } insights{*this};
    struct Backup final : NotebookBackupServicing {
        explicit Backup(ScriptedServices& script) : script(script) {}
        void requestBackup() override { script.calls.push_back("backup"); }
        BackupSetupFlags setupFlags() const override { return script.backupFlags; }
        bool requiresSetupBeforeSession() const override { return script.backupDue; }
        void reset() override {}
        void refreshLocalState() override {}
        bool isBusy() const override { return false; }
        Task<void> stopAndWait() override { co_return; }
        void setNeedsSetup(bool needs) override { script.backupNeedsSetup = needs; }
        void setShowsSetup(bool shows) override { script.backupShowsSetup = shows; }
        // Answers `statusAnswer` after `statusTime` on the test's clock.
        Task<Result<vault::NotebookRemoteStatus, std::string>> fetchStatus() override {
            // Counted before the wait, so a request in flight is already included. The answer is
            // read after the wait and can still be changed until then.
            ++script.statusRequests;
            co_await script.clock_.sleep(script.statusTime);
            co_return script.statusAnswer;
        }
        ScriptedServices& script;
    } backup{*this};
    struct Library final : clients::FolderLibraryServicing {
        explicit Library(ScriptedServices& script) : script(script) {}
        void attach(model::ModelContext&, std::optional<std::string>, std::optional<std::filesystem::path>) override {}
        void detach() override {}
        void reload() override { script.calls.push_back("library.reload"); }
        std::shared_ptr<model::Folder> folder(const Uuid& id) override {
            return script.findFolder ? script.findFolder(id) : nullptr;
        }
        ScriptedServices& script;
    } library{*this};
    struct Updates final : SoftwareUpdateServicing {
        explicit Updates(ScriptedServices& script) : script(script) {}
        void refreshAfterUnlock() override {}
        void configure(SafetyCheck check, AsyncSave save) override {
            // The first check is kept, including one a test put there beforehand, while each call
            // replaces the save. After two calls the script holds the first check and the second
            // save.
            if (!script.safety) script.safety = std::move(check);
            script.asyncSave = std::move(save);
        }
        bool isInteracting() const override { return script.updateInteracting; }
        bool isInstalling() const override { return script.updateInstalling; }
        bool showsReminder() const override { return script.updateReminder; }
        void pauseForSaveFailure(const std::string& failure) override {
            script.calls.push_back("updates.paused: " + failure);
        }
        ScriptedServices& script;
    } updates{*this};
    // Takes every address it is handed, as the coordinator does, and notes it.
    struct Imports final : SessionImportServicing {
        explicit Imports(ScriptedServices& script) : script(script) {}
        std::optional<std::string> handleIncomingURL(const std::string& address) override {
            script.calls.push_back("imports: " + address);
            return std::nullopt;
        }
        std::optional<std::string> keepLinkUntilOpen(const std::string& address) override {
            script.calls.push_back("imports.kept: " + address);
            return std::nullopt;
        }
        void cancelPendingImport() override {}
        void suspendUntilOpen() override {}
        void resumeAfterSignIn() override { script.calls.push_back("imports.resumed"); }
        bool isResolvingShare() const override { return false; }
        bool hasPendingImport() const override { return false; }
        std::set<std::filesystem::path> stagedFiles() const override { return {}; }
        ScriptedServices& script;
    } imports{*this};

private:
    Clock& clock_;
};

// The account's whole state is userID: a value means signed in. The tasks here never wait, so a
// sign-out takes effect and is announced before its task has returned its result.
class ScriptedAccount final : public SignedInAccount {
public:
    std::optional<std::string> currentUserID() const override { return userID; }
    bool isAuthenticated() const override { return userID.has_value(); }
    Signal<>& changed() override { return changedSignal; }
    // The id is stored before the signal, so listeners already see the new account. The signal
    // goes out even when the same id signs in again.
    void signIn(std::string id) {
        userID = std::move(id);
        changedSignal.emit();
    }
    void signOutNow() {
        userID.reset();
        changedSignal.emit();
    }
    Task<Result<void, std::string>> signOut() override {
        ++signOuts;
        signOutNow();
        co_return Result<void, std::string>{};
    }
    // The attempt is counted whether or not it succeeds. With eraseFailure set the account stays
    // signed in and no change is announced.
    Task<Result<void, std::string>> eraseAccount() override {
        ++erasures;
        if (eraseFailure) co_return fail(*eraseFailure);
        signOutNow();
        co_return Result<void, std::string>{};
    }
    Task<Result<std::string, std::string>> validAccessToken() override {
        // Runs before the id is checked, so a hook can sign the person out in the middle of a
        // request and make this same request fail. For "account-1" the token is
        // "token-of-account-1".
        if (onTokenRequest) onTokenRequest();
        if (!userID) co_return fail(std::string("You are not authenticated. Please log in."));
        co_return "token-of-" + *userID;
    }
    std::function<void()> onTokenRequest;
    int signOuts = 0;
    int erasures = 0;
    std::optional<std::string> eraseFailure;
    std::optional<std::string> userID;
    Signal<> changedSignal;
};

// Does not pair begins with ends: two begins and one end leave it inactive, with begun at 2. The
// last reason stays readable after the end.
class AwakeHolder final : public SessionSleepPreventing {
public:
    void begin(const std::string& why) override {
        ++begun;
        reason = why;
        active = true;
    }
    void end() override { active = false; }
    bool isActive() const override { return active; }
    bool active = false;
    int begun = 0;
    std::string reason;
};

// The person is always there and always confirms.
class ConfirmingPresence final : public vault::UserPresence {
public:
    Task<vault::PresenceResult> confirm(vault::PresenceReason) override { co_return vault::PresenceResult::confirmed; }
};

// A workspace over the real vault and encrypted store, with the keyring in memory (or the real
// one), on the fake clock.
class WorkspaceRig {
public:
    // Insights, presence and realKeyring are read only in here, so setting them later has no
    // effect on the workspace already built.
    void startRig() {
        // The model clock is shared by the whole program and is given this rig's clock by address.
        // stopRig must take it back before the rig is destroyed, and two rigs cannot run at once
        // in one process.
        model::setModelClock(&clock);
        clock.drive(main);
        // The real keyring falls back to confirmingPresence when the test set no presence, as it
        // takes a reference. The one in memory takes the pointer as it is, null included.
        if (realKeyring) {
            // A service of the rig's own, so runs side by side never meet in the keyring.
            keychain = std::make_shared<vault::VaultKeychain>(
                presence != nullptr ? *presence : confirmingPresence,
                "com.varnel.zudovadudod.vault.v1.test-" + Uuid::random().toString());
        } else {
            keychain = std::make_shared<vault::MemoryKeychain>(presence);
        }
        vault = std::make_unique<vault::VaultController>(vault::VaultController::Dependencies{
            .keychain = keychain,
            .directories = store::UserDirectories(folder / "support", folder / "documents"),
            .clock = &clock});
        // These must be the same two folders as the vault's above, so that both work on one
        // account's files. They lie in the rig's temporary folder, away from the person's own
        // data.
        store::AccountWorkspaceDependencies dependencies{
            store::UserDirectories(folder / "support", folder / "documents")};
        dependencies.defaults = &defaults;
        dependencies.recovery = &recovery;
        dependencies.templates = &templates;
        dependencies.main = &main;
        // Looks up the keychain through the rig when it is called, and turns the vault's error
        // into the plain text that the storage expects.
        dependencies.removeKeychainItems = [this](const std::string& id) -> Result<void, std::string> {
            auto removed = vault::VaultController::removeAccountItems(id, *keychain);
            if (!removed) return fail(removed.error().description());
            return {};
        };
        storage = std::make_unique<store::AccountWorkspaceController>(std::move(dependencies));
        // services() reads the raw pointers out of keychain, vault and storage, so these must be
        // made first; any made later would reach the workspace as null.
        workspace = std::make_unique<Workspace>(services());
        // Asks for the main context on each call, because a closed notebook has none and a new
        // opening has a new one. No open notebook, a failed fetch and an unknown id all give null.
        standIns.findFolder = [this](const Uuid& id) -> std::shared_ptr<model::Folder> {
            auto* context = storage->mainContext();
            if (context == nullptr) return nullptr;
            model::FetchDescriptor<model::Folder> byID;
            byID.predicate = model::Predicate<model::Folder>::matching(
                [id](const model::Folder& folder) { return folder.id() == id; });
            auto found = context->fetch(byID);
            return found && !found->empty() ? found->front() : nullptr;
        };
        main.runUntilIdle();
    }
    // The workspace's services: the rig's own, and the stand-ins for every service not built yet.
    WorkspaceServices services() {
        // None of these pointers carries ownership. Everything they point to has to stay alive
        // until the workspace is gone, which is why stopRig resets the workspace first.
        return {
            .auth = &account,
            .vault = vault.get(),
            .storage = storage.get(),
            .keychain = keychain.get(),
            .transport = &transport,
            .transcription = &standIns.transcription,
            .audio = &standIns.audio,
            .sessionNaming = &standIns.sessionNaming,
            .languageModel = &standIns.languageModel,
            .factAnalysis = &standIns.factAnalysis,
            .insights = insights != nullptr ? insights : &standIns.insights,
            .imports = &standIns.imports,
            .backup = &standIns.backup,
            .updates = &standIns.updates,
            .library = &standIns.library,
            .persistence = &persistence,
            .clock = &clock,
            .main = &main,
            .preferences = &preferences,
            .sleepPrevention = &awake,
            .settings = &settings,
        };
    }
    void stopRig() {
        // No keychain means startRig never got that far, so storage may be null and there is
        // nothing to take down.
        if (!keychain) return;
        // A transcript save still waiting for the store's writer finishes first.
        if (workspace) main.runUntil([&] { return !workspace->recordingRoad().isSavingTranscript(); });
        // The workspace holds a plain pointer to the storage, so it goes before the storage is
        // closed. After the save above is done, nothing of it needs the store any more.
        workspace.reset();
        storage->close(true);
        // An opening cancelled mid-way still finishes its file work; let it unwind.
        store::AccountWorkspaceController::openWorker().sync([] {});
        // Must follow the wait for the worker: what the worker's last job handed back to the main
        // executor is run here, while the rig's objects still exist.
        main.runUntilIdle();
        // Removes the keys of the two account names the tests use, which matters with the real
        // keyring, since its entries outlive the process. A test with another id has to remove its
        // own. Failures are ignored on purpose of the cast.
        for (const char* id : {"account-1", "account-2"})
            (void)vault::VaultController::removeAccountItems(id, *keychain);
        model::setModelClock(nullptr);
    }
    // Checks only that the task ended, not how; a test that cares about the outcome must look at
    // the state the task leaves behind.
    void run(Task<void> task) {
        auto handle = spawn(main, std::move(task));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    }
    // The value is read only if the task ended with one, so a task that ended without a value
    // counts as a failed unlock.
    bool completeUnlock() {
        auto handle = spawn(main, workspace->notebook().completeUnlock());
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.hasValue() && handle.value();
    }
    // Signs in, makes the notebook key and waits until the notebook is open.
    void signInAndOpen(const std::string& id = "account-1") {
        // Works for an account without a notebook, since the phase after signing in must be setup.
        // The assertions leave only this helper and not the calling test, which goes on after a
        // failure here.
        account.signIn(id);
        main.runUntilIdle();
        ASSERT_EQ(vault->phase(), Phase::setup);
        run(vault->createNotebook());
        ASSERT_EQ(vault->phase(), Phase::unlocked) << vault->error().value_or("");
        ASSERT_TRUE(completeUnlock()) << workspace->error().value_or("");
    }
    bool isOpen() const { return storage->modelContainer() != nullptr; }
    bool isOpening() const { return workspace->notebook().phase() == NotebookPhase::opening; }
    bool isLocking() const { return workspace->notebook().phase() == NotebookPhase::locking; }
    bool isFinishing() const { return workspace->recordingRoad().state().phase == RecordingPhase::finishing; }
    // A session of account-1 in the notebook open now (a new opening has a new context).
    std::shared_ptr<model::TranscriptionSession> addSession(bool active) {
        // Needs an open notebook, as the main context is used without a check. The session is
        // inserted but not saved; a test that needs it on disk saves the context itself.
        auto session = std::make_shared<model::TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID("account-1");
        session->setIsActive(active);
        storage->mainContext()->insert(session);
        return session;
    }

    // A client with sessions in the open notebook; `finished` sessions are one minute apart.
    struct ClientWithSessions {
        std::shared_ptr<model::Folder> client;
        std::vector<std::shared_ptr<model::TranscriptionSession>> sessions;
    };
    static void link(const std::shared_ptr<model::Folder>& client,
                     const std::shared_ptr<model::TranscriptionSession>& session) {
        // Joins the two through the membership's own setters and saves nothing. addClient calls
        // this once the client and the session are both in the context.
        auto membership = std::make_shared<model::FolderMembership>();
        membership->setId(Uuid::random());
        membership->setFolder(client);
        membership->setSession(session);
    }
    // With 0 the client has no sessions. The sessions come back oldest first, and like the client
    // they are left unsaved.
    ClientWithSessions addClient(int finished) {
        auto& context = *storage->mainContext();
        ClientWithSessions made{std::make_shared<model::Folder>(), {}};
        made.client->setId(Uuid::random());
        made.client->setOwnerUserID("account-1");
        made.client->setName("Client");
        context.insert(made.client);
        for (int index = 0; index < finished; ++index) {
            auto session = addSession(false);
            // For three sessions the seconds are 800000000, 800000060 and 800000120. Fixed,
            // distinct dates keep any sorting by date the same on every run.
            session->setCreatedDate(Date::fromReferenceSeconds(800'000'000 + 60.0 * index));
            link(made.client, session);
            made.sessions.push_back(session);
        }
        return made;
    }

    // The order of these members matters: each is built after those it refers to and destroyed
    // before them. The executor and the clock come first because nearly everything below uses
    // them.
    ManualExecutor main;
    FakeClock clock;
    rizi::testing::TempDir folder;
    // Set before startRig to use real card generation instead of the scripted one.
    insights::InsightGenerationServicing* insights = nullptr;
    // Set before startRig to have the notebook key read only with the person's presence.
    vault::UserPresence* presence = nullptr;
    // Set before startRig to keep the notebook's keys in the session's real keyring.
    bool realKeyring = false;
    ConfirmingPresence confirmingPresence;
    std::shared_ptr<vault::VaultKeychainStoring> keychain;
    std::unique_ptr<vault::VaultController> vault;
    store::InMemoryUserDefaults defaults;
    // Reads folder's path while it is being built, so folder has to stay declared above it.
    store::VaultClosingRecovery recovery{std::nullopt, folder.path() / "support"};
    settings::InsightTemplateStore templates;
    std::unique_ptr<store::AccountWorkspaceController> storage;
    vault::ClinicalTransport transport;
    ScriptedServices standIns{clock};
    model::PersistenceNotices persistence;
    ScriptedAccount account;
    model::InMemoryPreferencesStore preferences;
    AwakeHolder awake;
    // A store apart from defaults above, so what the settings write does not mix with what the
    // storage keeps.
    store::InMemoryUserDefaults plainDefaults;
    settings::SettingsManager settings{plainDefaults};
    // Declared last so that it is destroyed first, even when a test ends without stopRig.
    std::unique_ptr<Workspace> workspace;
};

// A rig with the program's card generation in place of the scripted one: the coordinator over
// the rig's clock, preferences and templates, preparing on the background pool. A test
// configures it with the services that answer.
class CardGenerationRig : public WorkspaceRig {
public:
    void startCardRig() {
        insights = &coordinator;
        startRig();
    }
    // Cancelled work is run to its end while the workspace still exists. The call is also needed
    // because the coordinator belongs to this class and is destroyed before the base's workspace,
    // which would otherwise still point to it.
    void stopCardRig() {
        coordinator.cancelAll();
        main.runUntilIdle();
        stopRig();
    }

    // Declared before the coordinator, which is given its address.
    WorkLimiter preparationLimiter{completion::kAnalysisWorkSlots};
    tile_board::StoredSessionBoards boards{preferences};
    // The executor, clock, preferences and templates are members of the base, so they are built
    // before the coordinator and outlive it. The time zone is fixed to UTC, so the results do not
    // depend on the machine's own zone.
    insights::InsightGenerationCoordinator coordinator{insights::InsightGenerationCoordinator::Dependencies{
        .preparation = {&main, &backgroundExecutor(), &clock, &preparationLimiter, [] { return std::string("UTC"); }},
        .defaults = &preferences,
        .templates = &templates,
        .analytics = nullptr,
        .boards = &boards,
    }};
};

}  // namespace rizi::app::testing
