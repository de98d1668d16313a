/*
 * Turns analysis states into text and back, and carries the parts of an analysis answer between
 * JSON and their structs. Each struct has one constant field table that names its keys and says
 * which may be absent; the Codec functions only hand over to that table, so reading and writing
 * use the same keys. The records nest: a response holds an analysis, which holds a summary and two
 * lists, and each of these types has its own table and Codec.
 */
#include "model/session_analysis_records.hpp"

#include "base/json_fields.hpp"

namespace rizi::model {
namespace {

// Both directions use these pairs, so a changed text no longer matches values written under the
// old one. A new state needs a row here and an entry in kSessionAnalysisStates.
constexpr auto kStates = enumTable<SessionAnalysisState>({
    {SessionAnalysisState::notGenerated, "notGenerated"},
    {SessionAnalysisState::generating, "generating"},
    {SessionAnalysisState::ready, "ready"},
    {SessionAnalysisState::stale, "stale"},
    {SessionAnalysisState::failed, "failed"},
});

}  // namespace

std::string_view rawValue(SessionAnalysisState state) {
    return kStates.toRaw(state);
}

std::optional<SessionAnalysisState> sessionAnalysisStateFromRaw(std::string_view raw) {
    return kStates.fromRaw(raw);
}

}  // namespace rizi::model

namespace rizi::json {

using model::SessionActionItem;
using model::SessionAnalysis;
using model::SessionAnalysisResponse;
using model::SessionAnalysisSummary;
using model::SessionDueDate;

namespace {

// Answers of the analysis service may leave out the identifier and the completion.
constexpr auto kDueDateFields = fields<SessionDueDate>(
    defaulted("id", &SessionDueDate::id, &Uuid::random), required("title", &SessionDueDate::title),
    required("spokenDate", &SessionDueDate::spokenDate), optional("dueAt", &SessionDueDate::dueAt),
    optional("details", &SessionDueDate::details), optional("sourceSegmentId", &SessionDueDate::sourceSegmentId),
    defaulted("isCompleted", &SessionDueDate::isCompleted, false));

// Uuid::random is passed as a function, not as a value, because a constant table could hold only
// one fixed identifier for every item.
constexpr auto kActionItemFields = fields<SessionActionItem>(
    defaulted("id", &SessionActionItem::id, &Uuid::random), required("title", &SessionActionItem::title),
    optional("sourceSegmentId", &SessionActionItem::sourceSegmentId),
    defaulted("isCompleted", &SessionActionItem::isCompleted, false));

constexpr auto kSummaryFields = fields<SessionAnalysisSummary>(
    required("overview", &SessionAnalysisSummary::overview), required("keyPoints", &SessionAnalysisSummary::keyPoints));

// Both lists are required, so an answer without due dates has to carry the key with an empty list.
constexpr auto kAnalysisFields = fields<SessionAnalysis>(required("summary", &SessionAnalysis::summary),
                                                         required("dueDates", &SessionAnalysis::dueDates),
                                                         required("actionItems", &SessionAnalysis::actionItems));

// The default of 1 for schemaVersion serves only values built in code; JSON has to name the
// version, which is read here without being compared with a supported one.
constexpr auto kResponseFields = fields<SessionAnalysisResponse>(
    required("schemaVersion", &SessionAnalysisResponse::schemaVersion),
    required("generatedAt", &SessionAnalysisResponse::generatedAt), required("model", &SessionAnalysisResponse::model),
    required("transcriptHash", &SessionAnalysisResponse::transcriptHash),
    required("analysis", &SessionAnalysisResponse::analysis));

}  // namespace

Json Codec<SessionDueDate>::encode(const SessionDueDate& value) {
    return kDueDateFields.encode(value);
}

// Reading the same node twice gives unequal records when it has no "id", since the random
// identifier takes part in the comparison.
SessionDueDate Codec<SessionDueDate>::decode(const Json& node, DecodeContext& context) {
    return kDueDateFields.decode(node, context);
}

Json Codec<SessionActionItem>::encode(const SessionActionItem& value) {
    return kActionItemFields.encode(value);
}

SessionActionItem Codec<SessionActionItem>::decode(const Json& node, DecodeContext& context) {
    return kActionItemFields.decode(node, context);
}

Json Codec<SessionAnalysisSummary>::encode(const SessionAnalysisSummary& value) {
    return kSummaryFields.encode(value);
}

SessionAnalysisSummary Codec<SessionAnalysisSummary>::decode(const Json& node, DecodeContext& context) {
    return kSummaryFields.decode(node, context);
}

Json Codec<SessionAnalysis>::encode(const SessionAnalysis& value) {
    return kAnalysisFields.encode(value);
}

SessionAnalysis Codec<SessionAnalysis>::decode(const Json& node, DecodeContext& context) {
    return kAnalysisFields.decode(node, context);
}

Json Codec<SessionAnalysisResponse>::encode(const SessionAnalysisResponse& value) {
    return kResponseFields.encode(value);
}

SessionAnalysisResponse Codec<SessionAnalysisResponse>::decode(const Json& node, DecodeContext& context) {
    return kResponseFields.decode(node, context);
}

}  // namespace rizi::json
