#include "model/session_analysis_records.hpp"

namespace rizi::completion {

std::string_view rawValue(SessionAnalysisState state) {
    switch (state) {
        case SessionAnalysisState::notGenerated:
            return "notGenerated";
        case SessionAnalysisState::generating:
            return "generating";
        case SessionAnalysisState::ready:
            return "ready";
        case SessionAnalysisState::stale:
            return "stale";
        case SessionAnalysisState::failed:
            return "failed";
    }
    RIZI_EXPECTS(false);
    return {};
}

std::optional<SessionAnalysisState> sessionAnalysisStateFromRaw(std::string_view raw) {
    for (auto state : kSessionAnalysisStates) {
        if (rawValue(state) == raw) {
            return state;
        }
    }
    return std::nullopt;
}

}  // namespace rizi::completion

namespace rizi::json {

using namespace completion;

namespace {

// Answers of the analysis service may leave the identifier out.
Uuid idOrNew(ObjectReader& reader) {
    auto id = reader.optional<Uuid>("id");
    return id ? *id : Uuid::random();
}

}  // namespace

Json Codec<SessionDueDate>::encode(const SessionDueDate& value) {
    return ObjectWriter()
        .write("id", value.id)
        .write("title", value.title)
        .write("spokenDate", value.spokenDate)
        .writeIfPresent("dueAt", value.dueAt)
        .writeIfPresent("details", value.details)
        .writeIfPresent("sourceSegmentId", value.sourceSegmentId)
        .write("isCompleted", value.isCompleted)
        .finish();
}

SessionDueDate Codec<SessionDueDate>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    SessionDueDate value;
    value.id = idOrNew(reader);
    value.title = reader.required<std::string>("title");
    value.spokenDate = reader.required<std::string>("spokenDate");
    value.dueAt = reader.optional<std::string>("dueAt");
    value.details = reader.optional<std::string>("details");
    value.sourceSegmentId = reader.optional<std::string>("sourceSegmentId");
    value.isCompleted = reader.optional<bool>("isCompleted").value_or(false);
    return value;
}

Json Codec<SessionActionItem>::encode(const SessionActionItem& value) {
    return ObjectWriter()
        .write("id", value.id)
        .write("title", value.title)
        .writeIfPresent("sourceSegmentId", value.sourceSegmentId)
        .write("isCompleted", value.isCompleted)
        .finish();
}

SessionActionItem Codec<SessionActionItem>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    SessionActionItem value;
    value.id = idOrNew(reader);
    value.title = reader.required<std::string>("title");
    value.sourceSegmentId = reader.optional<std::string>("sourceSegmentId");
    value.isCompleted = reader.optional<bool>("isCompleted").value_or(false);
    return value;
}

Json Codec<SessionAnalysisSummary>::encode(const SessionAnalysisSummary& value) {
    return ObjectWriter().write("overview", value.overview).write("keyPoints", value.keyPoints).finish();
}

SessionAnalysisSummary Codec<SessionAnalysisSummary>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    SessionAnalysisSummary value;
    value.overview = reader.required<std::string>("overview");
    value.keyPoints = reader.required<std::vector<std::string>>("keyPoints");
    return value;
}

Json Codec<SessionAnalysis>::encode(const SessionAnalysis& value) {
    return ObjectWriter()
        .write("summary", value.summary)
        .write("dueDates", value.dueDates)
        .write("actionItems", value.actionItems)
        .finish();
}

SessionAnalysis Codec<SessionAnalysis>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    SessionAnalysis value;
    value.summary = reader.required<SessionAnalysisSummary>("summary");
    value.dueDates = reader.required<std::vector<SessionDueDate>>("dueDates");
    value.actionItems = reader.required<std::vector<SessionActionItem>>("actionItems");
    return value;
}

Json Codec<SessionAnalysisResponse>::encode(const SessionAnalysisResponse& value) {
    return ObjectWriter()
        .write("schemaVersion", value.schemaVersion)
        .write("generatedAt", value.generatedAt)
        .write("model", value.model)
        .write("transcriptHash", value.transcriptHash)
        .write("analysis", value.analysis)
        .finish();
}

SessionAnalysisResponse Codec<SessionAnalysisResponse>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    SessionAnalysisResponse value;
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.generatedAt = reader.required<std::string>("generatedAt");
    value.model = reader.required<std::string>("model");
    value.transcriptHash = reader.required<std::string>("transcriptHash");
    value.analysis = reader.required<SessionAnalysis>("analysis");
    return value;
}

}  // namespace rizi::json
