#pragma once

// A workspace for the session views' tests over a real notebook in memory (the real schema and
// model context): clients and sessions are real records, renaming goes through the session
// manager and saves, the start phases and the recording are plain fields a test sets before it
// calls `changed()`, and the preparation refresh waits on the fake clock and then answers what
// the test chose, even when its caller was cancelled meanwhile (as a remote call would).

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "base/work_limiter.hpp"
#include "model/folder.hpp"
#include "model/in_memory_store.hpp"
#include "model/model_clock.hpp"
#include "model/model_context.hpp"
#include "model/preferences_store.hpp"
#include "model/session_manager.hpp"
#include "model/transcription_session.hpp"
#include "model/up_next_record.hpp"
#include "sessions/sessions_workspace.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::sessions_testing {

// Every part the views are handed is this one object.
class FakeSessionsWorkspace final : public sessions::SessionsWorkspace,
                                    public clients::NotebookSessions,
                                    public clients::LibrarySelection,
                                    public clients::RecordingProgress,
                                    public sessions::SessionActions,
                                    public insights::CardRequests {
public:
    // `main` runs the views' tasks; `decoder` the decoding of stored cards, which a test runs by
    // hand. The records' "now" is `clock` while the workspace lives.
    FakeSessionsWorkspace(FakeClock& clock, ManualExecutor& main, ManualExecutor& decoder)
        : clock_(clock), main_(main), decoder_(decoder) {
        model::setModelClock(&clock_);
    }
    ~FakeSessionsWorkspace() override { model::setModelClock(nullptr); }

    // --- Records ---------------------------------------------------------------------------

    std::shared_ptr<model::Folder> newClient(const std::string& name) {
        auto folder = std::make_shared<model::Folder>();
        folder->setId(Uuid::random());
        folder->setOwnerUserID(std::string(kAccount));
        folder->setName(name);
        context_->insert(folder);
        return folder;
    }

    // A finished session of `client` (none: without a client), listed, created `ageSeconds` ago.
    std::shared_ptr<model::TranscriptionSession> newSession(const std::shared_ptr<model::Folder>& client,
                                                            double ageSeconds = 0.0) {
        auto session = std::make_shared<model::TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID(std::string(kAccount));
        session->setCreatedDate(clock_.now().addingSeconds(-ageSeconds));
        session->setIsActive(false);
        session->setTranscriptionProcessingStateRawValue("completed");
        session->setTranscriptRetentionStartedAt(clock_.now());  // as when its recording ended
        context_->insert(session);
        if (client) {
            auto membership = std::make_shared<model::FolderMembership>();
            membership->setId(Uuid::random());
            membership->setFolder(client);
            membership->setSession(session);
        }
        sessions.push_back(session);
        return session;
    }

    // Fires sessionsChanged, as the workspace does after any change it publishes.
    void changed() { sessionsChanged_.emit(); }

    // --- What the views read -----------------------------------------------------------------

    Signal<>& sessionsChanged() override { return sessionsChanged_; }
    clients::NotebookSessions& notebookSessions() override { return *this; }
    clients::LibrarySelection& selection() override { return *this; }
    clients::RecordingProgress& recordingProgress() override { return *this; }
    sessions::SessionActions& sessionActions() override { return *this; }
    insights::CardRequests& cards() override { return *this; }
    facts_board::FactsAnalysis* factsAnalysis() override { return nullptr; }

    const std::vector<std::shared_ptr<model::TranscriptionSession>>& allSessions() const override { return sessions; }
    const std::optional<Uuid>& selectedSessionID() const override { return selected; }
    void setSelectedSessionID(std::optional<Uuid> id) override {
        selectionWrites.push_back(id);
        if (selected == id) return;
        selected = id;
        changed();
    }
    bool isSessionsSection() const override { return sessionsSection; }
    bool isClientsSection() const override { return !sessionsSection; }
    const std::optional<Uuid>& selectedClassID() const override { return selectedClass; }
    void setSelectedClassID(std::optional<Uuid> id) override { selectedClass = id; }
    void returnFromClientRecord() override {}
    const std::shared_ptr<model::TranscriptionSession>& recording() const override { return recordingSession; }
    bool isFinishingRecording() const override { return finishingRecording; }
    std::int64_t recordingNavigationRequest() const override { return navigationRequest; }
    model::ModelContext* mainContext() const override { return notebookOpen ? context_.get() : nullptr; }
    model::PreferencesStore* preferences() const override { return notebookOpen ? preferencesStore : nullptr; }
    Executor& decodingExecutor() override { return decoder_; }
    WorkLimiter& decodingLimiter() override { return limiter_; }
    bool hidesClientNames() const override { return hideNames; }

    void reloadSessions() override {
        ++reloads;
        changed();
    }
    void playInterfaceSound(ui_kit::InterfaceSounds::Effect effect) override { sounds.push_back(effect); }
    void openClientRecord(const Uuid& clientID, const Uuid& sessionID) override {
        openedRecords.emplace_back(clientID, sessionID);
    }
    void renameSession(const std::shared_ptr<model::TranscriptionSession>& session, std::string_view name) override {
        if (!notebookOpen) return;
        model::SessionManager manager(*context_, preferences_, std::nullopt);
        manager.renameSession(session, name);
        reloadSessions();
    }
    bool canDeleteSession(const model::TranscriptionSession& session) const override {
        return !session.isActive() && !(recordingSession && recordingSession->id() == session.id());
    }
    void requestSessionDeletion(const std::shared_ptr<model::TranscriptionSession>& session) override {
        deletedSessions.push_back(session->id());
    }

    void generateUpNextCards(const std::shared_ptr<model::Folder>& client, const Uuid& recordID,
                             const std::shared_ptr<model::TranscriptionSession>& session,
                             model::ModelContext& /*context*/) override {
        upNextRetries.push_back({client->id(), recordID, session->id()});
    }

    void generateBoardCard(const model::InsightTemplate& insightTemplate,
                           const std::shared_ptr<model::TranscriptionSession>& /*session*/,
                           model::ModelContext& /*context*/, bool force) override {
        boardCards.push_back({insightTemplate.title, force});
    }

    void refreshBoardCard(const model::InsightTemplate& insightTemplate,
                          const std::shared_ptr<model::TranscriptionSession>& /*session*/,
                          model::ModelContext& /*context*/) override {
        boardCardRefreshes.push_back(insightTemplate.title);
    }

    Task<Result<bool, std::string>> refreshUpNext(std::shared_ptr<model::Folder> client,
                                                  model::ModelContext& /*context*/) override {
        refreshedClients.push_back(client->id());
        // The answer comes in its own time, whatever becomes of the caller meanwhile.
        auto gate = spawn(main_, waitFor(clock_, refreshDelay));
        co_await uncancellable(gate.waitRegardless());
        if (refreshFailure) throw std::runtime_error(*refreshFailure);
        if (refreshOutcome && *refreshOutcome && prepareOnRefresh)
            client->prepareUpNextRecord(client->latestCompletedSession());
        co_return refreshOutcome;
    }

    void prepareTranscript(const std::shared_ptr<model::TranscriptionSession>& session,
                           model::ModelContext& /*context*/) override {
        preparedTranscriptRequests.push_back(session->id());
    }

    bool isStartingRecording() const override { return starting; }
    const clients::SessionStartState& startState() const override {
        startState_ = {pending, traceFinishingAt, finishingStart};
        return startState_;
    }
    void startSession(const Uuid& clientID) override {
        startRequests.push_back(clientID);
        if (!acceptsStart || starting) return;
        starting = true;
        changed();
    }

    // --- What a test sets and reads ----------------------------------------------------------
    std::vector<Uuid> preparedTranscriptRequests;

    static constexpr std::string_view kAccount = "account-1";

    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions;
    std::optional<Uuid> selected;
    std::optional<Uuid> selectedClass;
    std::optional<Uuid> pending;
    bool sessionsSection = true;
    std::shared_ptr<model::TranscriptionSession> recordingSession;
    bool finishingRecording = false;
    int navigationRequest = 0;
    bool notebookOpen = true;
    // Set, the finished sessions' pages show their tile boards over these preferences.
    model::PreferencesStore* preferencesStore = nullptr;
    bool hideNames = false;

    Duration refreshDelay = seconds(1.0);
    Result<bool, std::string> refreshOutcome = true;
    std::optional<std::string> refreshFailure;  // thrown instead of answering
    bool prepareOnRefresh = true;               // a true answer stores the client's record first

    bool acceptsStart = true;
    bool starting = false;
    bool finishingStart = false;
    std::optional<Date> traceFinishingAt;

    std::vector<std::optional<Uuid>> selectionWrites;
    std::vector<ui_kit::InterfaceSounds::Effect> sounds;
    std::vector<std::pair<Uuid, Uuid>> openedRecords;
    std::vector<Uuid> deletedSessions;
    std::vector<Uuid> refreshedClients;
    struct UpNextRetry {
        Uuid client;
        Uuid record;
        Uuid session;
        bool operator==(const UpNextRetry&) const = default;
    };
    std::vector<UpNextRetry> upNextRetries;
    std::vector<std::pair<std::string, bool>> boardCards;  // title, forced
    std::vector<std::string> boardCardRefreshes;           // titles, in the order asked
    std::vector<Uuid> startRequests;
    int reloads = 0;

    [[nodiscard]] model::ModelContext& context() const { return *context_; }

private:
    static Task<void> waitFor(Clock& clock, Duration delay) { co_await clock.sleep(delay); }

    FakeClock& clock_;
    ManualExecutor& main_;
    ManualExecutor& decoder_;
    WorkLimiter limiter_{2};
    Signal<> sessionsChanged_;
    mutable clients::SessionStartState startState_;
    model::InMemoryPreferencesStore preferences_;
    std::shared_ptr<model::InMemoryDataStore> store_ =
        std::make_shared<model::InMemoryDataStore>(model::appSchemaV1(), "Notebook-1");
    std::shared_ptr<model::ModelContainer> container_ =
        std::make_shared<model::ModelContainer>(model::appSchemaV1(), store_);
    std::unique_ptr<model::ModelContext> context_ = std::make_unique<model::ModelContext>(container_);
};

// What the session views' tests share: the main executor, driven by the fake clock; a separate
// executor for the decoding of stored cards; the animation clock; and the workspace double.
struct SessionsViewRig {
    SessionsViewRig() { clock.drive(main); }
    // Lets every posted step and decode run.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            main.runUntilIdle();
            decoder.runUntilIdle();
        }
        main.runUntilIdle();
    }

    ManualExecutor main;
    ManualExecutor decoder;
    FakeClock clock{Date::fromReferenceSeconds(800'000'000)};
    ui_kit::AnimationClock animations{clock, main};
    FakeSessionsWorkspace workspace{clock, main, decoder};
};

}  // namespace rizi::sessions_testing
