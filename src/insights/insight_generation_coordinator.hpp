#pragma once

// The one coordinator of insight card generation for the open notebook. The workspace, the
// session views and the tile board ask it for cards (`InsightGenerationServicing`, which it
// implements); it prepares a session's analysis source
// once per transcript state, queues one job per card (at most two run, first come first served),
// sends each job to the card service, writes the answer into the session's envelope and saves.
// Everything runs on the main executor; work carries the epoch it started under, and `cancelAll`
// (lock, account change) starts a new epoch so that no late answer reaches a card.
//
// Until `configure` is called the coordinator accepts no work: there is no account, no model
// context and no service to answer with.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "base/result.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "base/work_limiter.hpp"
#include "completion/completion_types.hpp"
#include "completion/session_analysis_request_builder.hpp"
#include "insights/insight_generation_servicing.hpp"
#include "insights/session_board_tiles.hpp"
#include "model/analysis_source_stamp.hpp"
#include "model/insight_envelope.hpp"
#include "model/session_insight_kind.hpp"

namespace rizi::model {
class Folder;
class ModelContext;
class PreferencesStore;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::completion {
class SessionAnalysisServicing;
}

namespace rizi::settings {
class InsightTemplateStore;
}

namespace rizi::platform {
class Analytics;
}

namespace rizi::insights {

// How many completion requests of the coordinator may be in flight at once, over session card
// jobs and next-session preparation cards together; also how many jobs run at once.
inline constexpr std::size_t kInsightRequestSlots = 2;

// The tile identifier of a card template on a session board: "clinicalNote", "summary" or
// "actionItems" for the three session kinds' default templates, else the template's UUID text.
[[nodiscard]] std::string insightTileID(const model::InsightTemplate& insightTemplate);

class InsightGenerationCoordinator final : public InsightGenerationServicing {
public:
    // An action of a session's chain: runs on the main executor with the prepared source.
    using Action = std::function<Task<void>(completion::PreparedSessionAnalysis)>;

    struct Dependencies {
        completion::AnalysisPreparationEnvironment preparation;  // its `main` is the coordinator's
        model::PreferencesStore* defaults = nullptr;             // the account's own prompts of the session kinds
        settings::InsightTemplateStore* templates = nullptr;
        platform::Analytics* analytics = nullptr;
        SessionBoardTiles* boards = nullptr;  // none: a stop queues no board's cards
    };

    explicit InsightGenerationCoordinator(Dependencies dependencies);
    ~InsightGenerationCoordinator();
    InsightGenerationCoordinator(const InsightGenerationCoordinator&) = delete;
    InsightGenerationCoordinator& operator=(const InsightGenerationCoordinator&) = delete;

    // The notebook of `accountID` opened in `context`: every earlier piece of work is cancelled
    // first; from now on requests for sessions of this context are taken.
    void configure(std::string accountID, model::ModelContext& context,
                   std::shared_ptr<completion::SessionAnalysisServicing> bundleService,
                   std::shared_ptr<completion::InsightCardServicing> cardService);
    // The notebook locked or the account changed: a new epoch, every task cancelled, every
    // collection emptied, and no work is taken until the next `configure`.
    void cancelAll() override;
    // Whether jobs, actions or preparation runs are queued or running (updates wait for them).
    [[nodiscard]] bool hasPendingWork() const override;
    [[nodiscard]] bool isAcceptingWork() const { return isAcceptingWork_; }

    // The card of a template that is not one of the three session kinds (a library card); with
    // `force` a stale or failed card is queued again.
    void generateCard(const model::InsightTemplate& insightTemplate,
                      const std::shared_ptr<model::TranscriptionSession>& session, model::ModelContext& context,
                      bool force);
    // The board placed a template on the session.
    void requestCard(const model::InsightTemplate& insightTemplate,
                     const std::shared_ptr<model::TranscriptionSession>& session, model::ModelContext& context);
    // The card of a session kind; `replacement` is the template to use instead of the kind's own.
    void generateBuiltinCard(model::SessionInsightKind kind,
                             const std::shared_ptr<model::TranscriptionSession>& session, model::ModelContext& context,
                             const std::optional<model::InsightTemplate>& replacement = std::nullopt,
                             bool force = false);
    // The session kinds named among a board's tile identifiers, in that order.
    void ensureBuiltinCards(const std::shared_ptr<model::TranscriptionSession>& session, model::ModelContext& context,
                            const std::vector<std::string>& tileIDs);
    // The board's request: a session kind's card through `generateBuiltinCard` (`insightTemplate`
    // replacing the kind's own when forced), a library card through `generateCard` when forced,
    // else `requestCard`.
    void generateBoardCard(const model::InsightTemplate& insightTemplate,
                           const std::shared_ptr<model::TranscriptionSession>& session, model::ModelContext& context,
                           bool force) override;
    // A session kind's card through `generateBuiltinCard`, a library card through `generateCard`,
    // neither forced.
    void refreshBoardCard(const model::InsightTemplate& insightTemplate,
                          const std::shared_ptr<model::TranscriptionSession>& session,
                          model::ModelContext& context) override;
    // The board's tiles come from `Dependencies::boards`.
    void queueBoardCards(const std::shared_ptr<model::TranscriptionSession>& session,
                         model::ModelContext& context) override;
    // An action that only verifies the source (`prepareOnlyAction`) appended to the session's chain.
    void prepareTranscript(const std::shared_ptr<model::TranscriptionSession>& session,
                           model::ModelContext& context) override;
    // Queues one card again, with `replacement` as its template from now on when given.
    void retryCard(const Uuid& cardID, const std::shared_ptr<model::TranscriptionSession>& session,
                   model::ModelContext& context, const std::optional<model::InsightTemplate>& replacement);
    // A ready card without a pending template whose hashes match the source that the session's
    // last action verified, the session being unchanged since.
    [[nodiscard]] bool isCardCurrent(const std::optional<model::SessionInsightCard>& card,
                                     const model::TranscriptionSession& session) const;
    [[nodiscard]] bool canAccept(const model::TranscriptionSession& session, const model::ModelContext& context) const;
    // Drops the session's pending actions and preparations (after a card edit was saved).
    void cancelPendingActions(model::TranscriptionSession& session);

    // Appends an action to the session's chain: it runs after the session's previous action,
    // with the session's prepared source, unless the session changed (a rename aside) meanwhile.
    void appendAction(const std::shared_ptr<model::TranscriptionSession>& session, model::ModelContext& context,
                      Action action);
    // An action that does nothing: appending it only verifies the session's source.
    [[nodiscard]] static Action prepareOnlyAction();

    // Brings the client's next-session preparation up to date: true when a preparation exists
    // or was started. Fails with the sentence of a preparation or save failure; a cancelled
    // caller throws CancelledError.
    [[nodiscard]] Task<Result<bool, std::string>> refreshUpNext(std::shared_ptr<model::Folder> folder,
                                                                model::ModelContext& context) override;
    // Starts generating the unanswered cards of the client's current preparation record.
    void generateUpNextCards(const std::shared_ptr<model::Folder>& folder, const Uuid& recordID,
                             const std::shared_ptr<model::TranscriptionSession>& session,
                             model::ModelContext& context) override;

    // For tests and the developer tool: what is queued and running now.
    [[nodiscard]] std::size_t queuedJobCount() const { return queue_.size(); }
    [[nodiscard]] std::size_t runningJobCount() const { return running_.size(); }
    [[nodiscard]] bool isVerified(const Uuid& sessionID) const { return verifiedSources_.contains(sessionID); }

private:
    struct Job;
    struct PendingAction;
    struct UpNextRun;
    struct Preparation {
        Uuid token;
        model::AnalysisSourceStamp source;
        TaskHandle<std::optional<completion::PreparedSessionAnalysis>> task;
    };
    struct ChainEntry {
        Uuid id;
        TaskHandle<void> task;
    };
    struct LastPrepared {
        Uuid id;
        model::AnalysisSourceStamp source;
        completion::PreparedSessionAnalysis value;
    };
    struct VerifiedSource {
        model::AnalysisSourceStamp source;
        std::string hash;
    };
    enum class WriteKind { generating, results, failure };
    // One card answer: what goes into the card with `id`.
    struct GeneratedResult {
        model::InsightContent content;
        std::string model;
        std::string generatedAt;
    };
    struct CardWrite {
        WriteKind kind = WriteKind::generating;
        std::map<Uuid, GeneratedResult> results;
        std::string requestHash;
        std::optional<std::string> currentHash;
        std::string error;
    };
    using CardAnswer = completion::CompletionOutcome<std::pair<model::InsightContent, completion::CompletionAPIResult>>;

    // Acceptance and the model context the notebook opened with.
    [[nodiscard]] bool contextMatches(const model::ModelContext* context) const;
    [[nodiscard]] bool passesGuard(const model::TranscriptionSession& session,
                                   const model::ModelContext& context) const;

    // The action chain.
    Task<void> runAction(std::shared_ptr<PendingAction> action);
    void finishAction(const Uuid& epoch, const Uuid& token, const Uuid& sessionID);
    Task<std::optional<completion::PreparedSessionAnalysis>> prepareSource(
        std::shared_ptr<model::TranscriptionSession> session);

    // Card actions and the job queue.
    Task<void> templateCardAction(model::InsightTemplate insightTemplate,
                                  std::shared_ptr<model::TranscriptionSession> session, model::ModelContext* context,
                                  std::optional<model::SessionInsightCard> expected, bool force,
                                  completion::PreparedSessionAnalysis prepared);
    Task<void> builtinCardAction(model::SessionInsightKind kind, std::shared_ptr<model::TranscriptionSession> session,
                                 std::optional<model::SessionInsightCard> expected, model::ModelContext* context,
                                 bool force, std::optional<model::InsightTemplate> replacement,
                                 completion::PreparedSessionAnalysis prepared);
    Task<void> enqueueCards(std::shared_ptr<model::TranscriptionSession> session, model::ModelContext* context,
                            Uuid targetCardID, completion::PreparedSessionAnalysis prepared, bool storedDataChanged);
    void seedEnvelope(model::TranscriptionSession& session, const model::ModelContext& context);
    [[nodiscard]] bool needsJob(const model::SessionInsightCard& card, const Uuid& targetCardID,
                                const model::TranscriptionSession& session) const;
    void addJob(std::shared_ptr<Job> job);
    void startJobs();
    Task<void> jobTask(std::shared_ptr<Job> job, Uuid epoch);

    // Running one job and writing its outcome.
    Task<void> runJob(std::shared_ptr<Job> job, Uuid epoch, LifetimeWatch alive);
    [[nodiscard]] bool jobIsCurrent(const Job& job, const Uuid& epoch, const CancellationToken& token) const;
    Task<bool> writeJobCards(std::shared_ptr<Job> job, CardWrite write);

    // Next-session preparation.
    [[nodiscard]] bool upNextAllowed(const model::Folder& folder, const model::TranscriptionSession& session,
                                     const model::ModelContext& context) const;
    [[nodiscard]] bool upNextIsCurrent(const UpNextRun& run, const CancellationToken& token) const;
    // `prepared`: the source the refresh prepared, taken up instead of preparing it again.
    void startUpNext(const std::shared_ptr<model::Folder>& folder, const Uuid& recordID,
                     const std::shared_ptr<model::TranscriptionSession>& session, model::ModelContext& context,
                     std::optional<completion::PreparedSessionAnalysis> prepared);
    Task<void> runUpNext(std::shared_ptr<UpNextRun> run);
    Task<CardAnswer> requestUpNextCard(std::shared_ptr<completion::InsightCardServicing> service,
                                       model::InsightTemplate insightTemplate,
                                       completion::PreparedSessionAnalysis prepared);
    void finishUpNext(const Uuid& epoch, const Uuid& recordID);

    Dependencies dependencies_;
    std::optional<std::string> accountID_;
    model::ModelContext* accountContext_ = nullptr;
    std::weak_ptr<const void> accountContextToken_;  // tells a later context at the same address apart
    bool isAcceptingWork_ = false;
    Uuid epoch_ = Uuid::random();
    std::deque<std::shared_ptr<Job>> queue_;
    std::map<Uuid, TaskHandle<void>> running_;
    WorkLimiter requestLimiter_{kInsightRequestSlots};
    std::map<Uuid, TaskHandle<void>> upNextTasks_;
    std::set<std::string> scheduled_;
    std::shared_ptr<completion::SessionAnalysisServicing> bundleService_;
    std::shared_ptr<completion::InsightCardServicing> cardService_;
    std::map<Uuid, Preparation> preparations_;
    std::map<Uuid, ChainEntry> actionTails_;
    std::map<Uuid, ChainEntry> preparationActions_;  // by action token; `id` is the session
    std::optional<LastPrepared> lastPrepared_;
    std::map<Uuid, VerifiedSource> verifiedSources_;
    std::vector<Uuid> verifiedOrder_;
    Lifetime lifetime_;
};

}  // namespace rizi::insights
