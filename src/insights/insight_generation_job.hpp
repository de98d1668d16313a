#pragma once

// The coordinator's private records shared by its source files: one generation job.

#include <memory>
#include <string>
#include <vector>

#include "completion/session_analysis_request.hpp"
#include "insights/insight_generation_coordinator.hpp"

namespace rizi::insights {

struct InsightGenerationCoordinator::Job {
    Uuid id;
    std::shared_ptr<model::TranscriptionSession> session;
    model::ModelContext* context = nullptr;
    completion::SessionAnalysisRequest request;
    std::string hash;
    model::AnalysisSourceStamp source;
    std::vector<model::SessionInsightCard> cards;  // exactly one: the card to generate, as it was queued
    std::shared_ptr<completion::SessionAnalysisServicing> bundle;
    std::shared_ptr<completion::InsightCardServicing> individual;
};

// "<session>:<card>:<run>", upper-case UUID texts: a card of one run is given one job at a time.
[[nodiscard]] inline std::string schedulingKey(const Uuid& sessionID, const model::SessionInsightCard& card) {
    return sessionID.toString() + ":" + card.id.toString() + ":" + card.runID.toString();
}

}  // namespace rizi::insights
