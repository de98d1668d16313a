#pragma once

// Language-model services that answer at once with fixed sample content, for tests that need a
// service but not its answers. The program never uses them: card generation takes no work until
// it is configured with the remote services, so no sample text can reach a clinician's record.

#include <string>
#include <utility>
#include <vector>

#include "completion/completion_types.hpp"
#include "completion/session_analysis_service.hpp"

namespace rizi::completion {

class MockInsightCardService final : public InsightCardServicing {
public:
    // Ignores the session and does not check the template: a text card gets "Example one",
    // an empty line and "• Example two"; a checklist of either kind gets the items "Example one"
    // and "Example two". The result names the model "mock-session-insights-v1", the type
    // "custom_insight_card", a new upper-case request identifier, no output and no usage.
    [[nodiscard]] Task<CompletionOutcome<std::pair<model::InsightContent, CompletionAPIResult>>> generateInsight(
        model::InsightTemplate insightTemplate, SessionAnalysisRequest /*session*/,
        InsightJobBinding /*binding*/) override {
        model::InsightContent content;
        if (insightTemplate.format == model::InsightFormat::text) {
            content.text = "Example one\n\n\u2022 Example two";
        } else {
            content.items = std::vector<model::InsightItem>{item("Example one"), item("Example two")};
        }
        CompletionAPIResult result;
        result.requestID = Uuid::random().toString();
        result.model = "mock-session-insights-v1";
        result.completionType = "custom_insight_card";
        co_return std::pair{std::move(content), std::move(result)};
    }

private:
    static model::InsightItem item(std::string title) {
        return model::InsightItem{Uuid::random(), std::move(title), std::nullopt, std::nullopt,
                                  std::nullopt,   std::nullopt,     false};
    }
};

class MockSessionAnalysisService final : public SessionAnalysisServicing {
public:
    [[nodiscard]] Task<CompletionOutcome<model::SessionAnalysisResponse>> analyze(
        SessionAnalysisRequest request) override {
        co_return sample(request);
    }

    // A fixed analysis stamped with the request's hash; its items point at the first row.
    [[nodiscard]] static model::SessionAnalysisResponse sample(const SessionAnalysisRequest& request) {
        std::optional<std::string> source;
        if (!request.transcript.empty()) source = request.transcript.front().segmentId;
        model::SessionAnalysis analysis;
        analysis.summary.overview =
            "This sample summary highlights the main ideas from the session and keeps the insights area populated "
            "while analysis is being wired up.";
        analysis.summary.keyPoints = {"Key concepts from the session are summarized here.",
                                      "Important deadlines appear in the Due Dates card.",
                                      "Suggested follow-ups appear in Action Items."};
        for (const auto& [title, spoken] :
             {std::pair{"Sample assignment", "Friday at 5:00 PM"}, std::pair{"Sample quiz", "Next Tuesday"}}) {
            analysis.dueDates.push_back(model::SessionDueDate{.id = Uuid::random(),
                                                              .title = title,
                                                              .spokenDate = spoken,
                                                              .dueAt = std::nullopt,
                                                              .details = "Placeholder deadline",
                                                              .sourceSegmentId = source,
                                                              .isCompleted = false});
        }
        for (const char* title : {"Review the session notes", "Complete the practice questions"}) {
            analysis.actionItems.push_back(model::SessionActionItem{
                .id = Uuid::random(), .title = title, .sourceSegmentId = source, .isCompleted = false});
        }
        return model::SessionAnalysisResponse{
            .schemaVersion = 1,
            .generatedAt = "2026-01-01T12:00:00Z",
            .model = "mock-session-insights-v1",
            .transcriptHash = SessionAnalysisRequest::transcriptHash(request.transcript),
            .analysis = std::move(analysis),
        };
    }
};

}  // namespace rizi::completion
