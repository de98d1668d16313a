#pragma once

// Composes the notebook's language-model client when a notebook opens and hands it to the
// services that ask the model: the naming of finished sessions, the speaker decision of the
// transcription, the insight card generation and the client fact analysis (which then resumes
// the fact runs the notebook left unfinished). Each opening makes a new client for the account
// that opened it; a client of an earlier account gets no token any more (its provider checks the
// account).

#include <memory>
#include <optional>
#include <string>

#include "app/workspace_services.hpp"
#include "base/clock.hpp"
#include "completion/completion_api_client.hpp"
#include "completion/session_naming_coordinator.hpp"
#include "fact_analysis/client_fact_analysis_coordinator.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "transcription/local_transcription_service.hpp"
#include "vault/clinical_transport.hpp"

namespace rizi::app {

class LanguageModelLink final : public LanguageModelServicing {
public:
    struct Dependencies {
        Clock* clock = nullptr;
        vault::ClinicalTransport* transport = nullptr;
        std::shared_ptr<completion::InsightJobHandles> jobs;
        std::string baseURL;  // the maker's API gateway origin
        completion::SessionNamingCoordinator* naming = nullptr;
        transcription::LocalTranscriptionService* transcription = nullptr;  // none: no speaker decision
        insights::InsightGenerationCoordinator* insights = nullptr;         // none: no card generation
        fact_analysis::ClientFactAnalysisCoordinator* facts = nullptr;      // none: no fact analysis
    };
    explicit LanguageModelLink(Dependencies dependencies);

    void configure(const std::string& accountID, TokenProvider tokens, model::ModelContext& context) override;
    // The client of the open notebook, none before the first opening.
    [[nodiscard]] const std::optional<completion::CompletionAPIClient>& client() const { return client_; }

private:
    Dependencies dependencies_;
    std::optional<completion::CompletionAPIClient> client_;
};

}  // namespace rizi::app
