#pragma once

// The one coordinator of client fact analysis. It decides which sessions of a client need
// analysing (the end of a recording, the opening of a notebook, the opening of the facts board,
// "Find facts" during a recording), queues one unit of work per session without duplicates, and
// runs the queue one item at a time: the run prepares the transcript, records a started run,
// asks the service, checks the answer, the transcript and the facts again, merges the
// suggestions into the client's facts document and saves. Nothing reaches the accepted facts;
// the clinician decides on the suggestions.
//
// Everything runs on the main executor. Each task captures `generation` when it starts and
// writes nothing once a reset has replaced it or the task was cancelled. Until `configure`, and
// after `reset`, the coordinator accepts nothing.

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
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "completion/session_analysis_request_builder.hpp"
#include "fact_analysis/client_fact_analysis_service.hpp"
#include "fact_analysis/fact_analysis_servicing.hpp"
#include "facts_board/facts_analysis.hpp"
#include "model/analysis_source_stamp.hpp"
#include "model/client_fact_review.hpp"

namespace rizi::model {
class Folder;
class ModelContext;
class PreferencesStore;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::fact_analysis {

// The failures a run or a "Find facts" request records as its session's run error.
inline constexpr std::string_view kCatalogMissing = "The emoji catalog could not be loaded.";
inline constexpr std::string_view kTranscriptChanged = "The transcript changed. Retry facts analysis.";
inline constexpr std::string_view kFactsChanged = "Facts changed during analysis. Retry when your edits are finished.";
inline constexpr std::string_view kSuggestionsNotSaved = "Suggestions could not be saved. Please retry.";
inline constexpr std::string_view kWaitingForTranscript = "Waiting for transcript text. Try Find facts again.";
inline constexpr std::string_view kTranscriptNotPrepared = "Couldn\u2019t prepare the transcript: ";
// Published as the persistence error when the client's stored facts cannot be read: they are
// kept as they are and nothing is written over them.
inline constexpr std::string_view kUnreadableFacts =
    "This client\u2019s facts could not be read, so they are kept as they are and not changed.";
inline constexpr std::string_view kFactsNotEncoded = "The facts could not be written. The facts saved before are kept.";
// The version of the analysis that writes run records.
inline constexpr std::int64_t kFactAnalysisVersion = 4;

class ClientFactAnalysisCoordinator final : public FactAnalysisServicing, public facts_board::FactsAnalysis {
public:
    struct Work {
        std::shared_ptr<model::Folder> client;
        std::shared_ptr<model::TranscriptionSession> session;
        std::optional<completion::SessionAnalysisRequest> source;  // present: live work
        std::optional<double> throughSeconds;
        std::optional<std::string> requestedAt;
        bool force = false;       // no shortcuts for sessions already analysed
        bool navigation = false;  // asked for by opening the client's facts board
    };
    struct ScheduleOptions {
        bool retry = false;
        bool force = false;
        bool navigation = false;
    };
    // Brings the recording's live transcript up to date and returns how far it reaches, in
    // seconds; a sentence when it cannot; CancelledError when the session no longer records.
    using LiveTranscriptPreparation =
        std::function<Task<Result<double, std::string>>(std::shared_ptr<model::TranscriptionSession>)>;
    // event name, seconds, suggestion ids
    using Trace = std::function<void(std::string_view, double, const std::vector<Uuid>&)>;

    struct Dependencies {
        completion::AnalysisPreparationEnvironment preparation;       // its `main` is the coordinator's
        model::PreferencesStore* preferences = nullptr;               // the account's default prompt
        std::function<std::vector<FactEmojiCatalogEntry>()> catalog;  // empty: the program's catalogue
    };

    explicit ClientFactAnalysisCoordinator(Dependencies dependencies);
    ~ClientFactAnalysisCoordinator() override;
    ClientFactAnalysisCoordinator(const ClientFactAnalysisCoordinator&) = delete;
    ClientFactAnalysisCoordinator& operator=(const ClientFactAnalysisCoordinator&) = delete;

    // A notebook of `accountID` opened in `context`: a reset, then work is taken.
    void configure(std::shared_ptr<ClientFactAnalysisServicing> service, const std::string& accountID,
                   model::ModelContext& context);
    // What opening a notebook resumes for each client: runs that were started and never ended,
    // and the newest finished session when its old run needs repeating.
    void resumeAfterOpening(const std::vector<std::shared_ptr<model::Folder>>& clients);
    void reset() override;
    [[nodiscard]] bool hasWork() const override;
    void endLiveSession() override;
    void setLiveSession(std::shared_ptr<model::TranscriptionSession> session) override;
    // The workspace's final pass after a recording. A session whose speakers are still being
    // told apart is not analysable yet; it is scheduled again once that ends.
    void schedule(const std::shared_ptr<model::Folder>& client, const Uuid& sessionID) override;
    // Without a session id: the newest finished session, and every session whose run did not
    // finish or covered only a live window.
    void schedule(const std::shared_ptr<model::Folder>& client, std::optional<Uuid> sessionID, ScheduleOptions options);
    // "Find facts" during the client's recording: after a short settling delay, the live
    // transcript so far is analysed.
    void findFacts(const std::shared_ptr<model::Folder>& client) override;
    // The facts board of the client went away: the work its opening asked for is given up.
    void cancelNavigationWork(const Uuid& clientID) override;
    // The emoji the service chooses for a typed fact; CancelledError when the coordinator is not
    // configured for the client or was reset meanwhile.
    [[nodiscard]] Task<completion::CompletionOutcome<std::string>> selectEmoji(std::string text,
                                                                               std::shared_ptr<model::Folder> client);
    // Stores the review into the client, stamps it and saves; publishes the failure's sentence
    // as the persistence error (only while no reset happened meanwhile). True when saved.
    [[nodiscard]] Task<bool> persistReview(model::ClientFactReview review, std::shared_ptr<model::Folder> client,
                                           model::ModelContext& context);

    [[nodiscard]] bool belongsToCurrentAccount(const model::Folder& client) const override;
    [[nodiscard]] bool isLiveAnalysisActive(const model::Folder& client) const override;
    [[nodiscard]] bool isWorkCurrent(const Work& work) const;
    [[nodiscard]] static std::string workKey(const Work& work);

    // Published state; `changed` fires after each change of it.
    [[nodiscard]] const std::optional<std::string>& persistenceError() const override { return persistenceError_; }
    [[nodiscard]] const std::optional<Uuid>& activeClientID() const override { return activeClientID_; }
    [[nodiscard]] const std::shared_ptr<model::TranscriptionSession>& liveSession() const { return liveSession_; }
    [[nodiscard]] Signal<>& changed() override { return changed_; }

    // What the facts board asks: the opening's review (navigation), "Retry" (failed runs
    // again), whether a "Find facts" request would be taken, the emoji of a typed fact as a
    // sentence on failure, and the catalogue for choosing one by hand.
    void reviewOnOpening(const std::shared_ptr<model::Folder>& client) override;
    void retryFailedRuns(const std::shared_ptr<model::Folder>& client) override;
    [[nodiscard]] bool isBusy() const override { return hasWork(); }
    [[nodiscard]] Task<Result<std::string, std::string>> chooseEmoji(std::string text,
                                                                     std::shared_ptr<model::Folder> client) override;
    [[nodiscard]] std::vector<facts_board::EmojiChoice> emojiChoices() const override;
    [[nodiscard]] std::string defaultFactPrompt(const model::Folder& client) const override;
    [[nodiscard]] std::optional<std::string> validateFactPrompt(std::string_view prompt) const override;

    void setLiveTranscriptPreparation(LiveTranscriptPreparation preparation) {
        prepareLiveTranscript_ = std::move(preparation);
    }
    void setTrace(Trace trace) { trace_ = std::move(trace); }
    void setManualSettlementDelay(double seconds) { manualSettlementDelay_ = seconds; }

    // What is queued and running now (for the workspace's checks and tests).
    [[nodiscard]] std::size_t queuedCount() const { return queue_.size(); }
    [[nodiscard]] bool isRunning() const { return task_.isValid(); }
    [[nodiscard]] bool isFindingFacts() const { return manualTask_.isValid(); }

private:
    struct RunState;
    // The generation check: no reset, not cancelled, and the work still applies.
    [[nodiscard]] bool isClientCurrent(const model::Folder& client) const;
    [[nodiscard]] bool sessionBelongsToClient(const model::TranscriptionSession& session,
                                              const model::Folder& client) const;
    void enqueue(Work work);
    void processQueue();
    [[nodiscard]] Task<void> queueTask(Work work, Uuid generation);
    [[nodiscard]] Task<void> manualTask(std::shared_ptr<model::Folder> client,
                                        std::shared_ptr<model::TranscriptionSession> session, std::string requestedAt,
                                        Uuid generation);
    [[nodiscard]] Task<void> recordLiveFailure(std::shared_ptr<model::Folder> client,
                                               const model::TranscriptionSession& session, std::string error);
    [[nodiscard]] std::vector<FactEmojiCatalogEntry> catalogEntries() const;
    [[nodiscard]] std::string promptFor(const model::ClientFactReview& review, const model::Folder& client) const;
    void setActiveClient(std::optional<Uuid> clientID);
    void waitForSpeakers(const std::shared_ptr<model::Folder>& client,
                         const std::shared_ptr<model::TranscriptionSession>& session);
    void publish() { changed_.emit(); }

    // The run of one work item (client_fact_analysis_run.cpp).
    [[nodiscard]] Task<void> run(Work work, Uuid generation);
    [[nodiscard]] Task<void> runSteps(RunState& state);
    [[nodiscard]] Task<void> recordFailure(RunState& state, std::string error);
    [[nodiscard]] Task<bool> isFinalSourceCurrent(RunState& state);
    [[nodiscard]] Task<bool> isLiveSourceCurrent(RunState& state);
    [[nodiscard]] bool passesGenerationCheck(const Work& work, const Uuid& generation) const;
    void releaseNavigationCaches(const Work& work) const;

    Dependencies dependencies_;
    std::optional<std::string> persistenceError_;
    std::optional<Uuid> activeClientID_;
    std::shared_ptr<ClientFactAnalysisServicing> service_;
    std::shared_ptr<model::TranscriptionSession> liveSession_;
    TaskHandle<void> manualTask_;
    double manualSettlementDelay_ = 2.0;
    LiveTranscriptPreparation prepareLiveTranscript_;
    model::ModelContext* context_ = nullptr;
    std::weak_ptr<const void> contextAlive_;
    std::optional<std::string> accountID_;
    Uuid generation_ = Uuid::random();
    TaskHandle<void> task_;
    std::deque<Work> queue_;
    std::optional<Work> runningWork_;
    std::set<std::string> scheduled_;
    std::map<Uuid, model::AnalysisSourceStamp> reviewedStamps_;
    std::map<Uuid, completion::SessionAnalysisRequest> reviewedSources_;
    std::map<Uuid, Connection> speakerWaits_;  // per session id, its record's changes
    Trace trace_;
    Signal<> changed_;
    Lifetime lifetime_;
};

}  // namespace rizi::fact_analysis
