#pragma once

// Gives a finished session that the clinician has not named a short title from the language
// model. The answer is written only if nothing that matters changed while it was asked for: the
// clinician did not name the session, its transcript is the same, and the account and notebook
// are the ones the run started under. Naming never reports anything: a failed run leaves the
// session with its display title.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "completion/completion_types.hpp"
#include "completion/session_naming_servicing.hpp"
#include "model/model_context.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"

namespace rizi::completion {

class SessionNamingCoordinator final : public SessionNamingServicing {
public:
    // `defaults` holds the account's session-name prompt (may be absent: the default prompt).
    SessionNamingCoordinator(Executor& main, Clock& clock, model::PreferencesStore* defaults);
    ~SessionNamingCoordinator();
    SessionNamingCoordinator(const SessionNamingCoordinator&) = delete;
    SessionNamingCoordinator& operator=(const SessionNamingCoordinator&) = delete;

    // For the notebook just opened: forgets every earlier run and configuration first.
    void configure(std::shared_ptr<InsightCardServicing> service, std::string accountID, model::ModelContext& context);
    // Starts naming the session when it should be named; the running task when one exists for
    // it; nothing otherwise.
    std::optional<TaskHandle<void>> nameIfNeeded(const std::shared_ptr<model::TranscriptionSession>& session);
    // The workspace's request: `nameIfNeeded`, its task left to run.
    void requestTitle(const std::shared_ptr<model::TranscriptionSession>& session) override {
        (void)nameIfNeeded(session);
    }
    // Stops all naming and forgets the configuration (the signed-in account changed).
    void cancelAll() override;

    [[nodiscard]] bool hasRunningTasks() const override { return !tasks_.empty(); }
    [[nodiscard]] bool isConfigured() const { return service_ != nullptr; }
    [[nodiscard]] bool shouldName(const model::TranscriptionSession& session) const;

    // The model's answer as a title of at most four words: fence, quotes, Markdown emphasis and
    // closing punctuation removed; nothing when no letter or digit is left or it is too long.
    [[nodiscard]] static std::optional<std::string> cleanTitle(const std::optional<std::string>& answer);

private:
    struct Run;
    Task<void> run(std::shared_ptr<Run> run);
    void finish(const Uuid& generation, const Uuid& sessionID);
    [[nodiscard]] bool isCurrentContext(const model::TranscriptionSession& session) const;

    Executor* main_;
    Clock* clock_;
    model::PreferencesStore* defaults_;
    std::shared_ptr<InsightCardServicing> service_;
    model::ModelContext* context_ = nullptr;
    std::weak_ptr<const void> contextToken_;  // tells a later context at the same address apart
    std::optional<std::string> accountID_;
    Uuid generation_ = Uuid::random();
    std::map<Uuid, TaskHandle<void>> tasks_;
    Lifetime lifetime_;
};

}  // namespace rizi::completion
