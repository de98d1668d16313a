#pragma once

// The answer of a session analysis (summary, due dates, action items) and the analysis state
// a session is in. Older notebooks stored the answer itself in a session's analysis data.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/uuid.hpp"

namespace rizi::model {

enum class SessionAnalysisState { notGenerated, generating, ready, stale, failed };

inline constexpr std::array kSessionAnalysisStates = {SessionAnalysisState::notGenerated,
                                                      SessionAnalysisState::generating, SessionAnalysisState::ready,
                                                      SessionAnalysisState::stale, SessionAnalysisState::failed};

// The raw value is the case name.
[[nodiscard]] std::string_view rawValue(SessionAnalysisState state);
// Nothing for a text that names no state; the reader decides what that means.
[[nodiscard]] std::optional<SessionAnalysisState> sessionAnalysisStateFromRaw(std::string_view raw);

// When read, a missing "id" gets a new random identifier and a missing "isCompleted" is false;
// both are always written, so a record keeps the identifier it was given once stored.
struct SessionDueDate {
    Uuid id;
    std::string title;
    std::string spokenDate;
    std::optional<std::string> dueAt;
    std::optional<std::string> details;
    std::optional<std::string> sourceSegmentId;
    bool isCompleted = false;

    friend bool operator==(const SessionDueDate&, const SessionDueDate&) = default;
};

struct SessionActionItem {
    Uuid id;
    std::string title;
    std::optional<std::string> sourceSegmentId;
    bool isCompleted = false;

    friend bool operator==(const SessionActionItem&, const SessionActionItem&) = default;
};

struct SessionAnalysisSummary {
    std::string overview;
    std::vector<std::string> keyPoints;

    friend bool operator==(const SessionAnalysisSummary&, const SessionAnalysisSummary&) = default;
};

struct SessionAnalysis {
    SessionAnalysisSummary summary;
    std::vector<SessionDueDate> dueDates;
    std::vector<SessionActionItem> actionItems;

    friend bool operator==(const SessionAnalysis&, const SessionAnalysis&) = default;
};

struct SessionAnalysisResponse {
    std::int64_t schemaVersion = 1;
    std::string generatedAt;  // ISO 8601 text, kept as the service wrote it
    std::string model;
    std::string transcriptHash;
    SessionAnalysis analysis;

    friend bool operator==(const SessionAnalysisResponse&, const SessionAnalysisResponse&) = default;
};

}  // namespace rizi::model

namespace rizi::json {

template <>
struct Codec<model::SessionDueDate> {
    static Json encode(const model::SessionDueDate& value);
    static model::SessionDueDate decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::SessionActionItem> {
    static Json encode(const model::SessionActionItem& value);
    static model::SessionActionItem decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::SessionAnalysisSummary> {
    static Json encode(const model::SessionAnalysisSummary& value);
    static model::SessionAnalysisSummary decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::SessionAnalysis> {
    static Json encode(const model::SessionAnalysis& value);
    static model::SessionAnalysis decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::SessionAnalysisResponse> {
    static Json encode(const model::SessionAnalysisResponse& value);
    static model::SessionAnalysisResponse decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
