#pragma once

// The back end of fact analysis: the language-model service asked for a client's facts and for
// the emoji of a typed fact. `RemoteClientFactAnalysisService` is the one implementation, over the
// notebook's completion client; tests hand in their own.

#include <string>
#include <vector>

#include "base/task.hpp"
#include "completion/completion_api_client.hpp"
#include "fact_analysis/fact_analysis_request.hpp"

namespace rizi::fact_analysis {

class ClientFactAnalysisServicing {
public:
    virtual ~ClientFactAnalysisServicing() = default;
    // The checked answer; a broken limit is `decodingFailed`, other failures pass through.
    [[nodiscard]] virtual Task<completion::CompletionOutcome<ClientFactAnalysisOutput>> analyze(
        ClientFactAnalysisRequest request) = 0;
    // The glyph of the catalogue entry the service chose for a fact text.
    [[nodiscard]] virtual Task<completion::CompletionOutcome<std::string>> selectEmoji(
        std::string text, std::vector<FactEmojiCatalogEntry> catalog) = 0;
};

class RemoteClientFactAnalysisService final : public ClientFactAnalysisServicing {
public:
    explicit RemoteClientFactAnalysisService(completion::CompletionAPIClient client) : client_(std::move(client)) {}

    [[nodiscard]] Task<completion::CompletionOutcome<ClientFactAnalysisOutput>> analyze(
        ClientFactAnalysisRequest request) override;
    [[nodiscard]] Task<completion::CompletionOutcome<std::string>> selectEmoji(
        std::string text, std::vector<FactEmojiCatalogEntry> catalog) override;

private:
    completion::CompletionAPIClient client_;
};

}  // namespace rizi::fact_analysis
