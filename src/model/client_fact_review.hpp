#pragma once

// A client's facts document: accepted facts, suggestions waiting for review, the decisions
// already taken, one record per analysed session and the client's analysis prompt. Kept as
// JSON in the client folder; the operations on it (merging answers, pruning, resolving) come
// with the fact analysis itself.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"
#include "model/client_fact.hpp"

namespace rizi::fact_analysis {

struct ClientFactSuggestion {
    enum class Kind { add, remove, update };

    Uuid id;
    Kind kind = Kind::add;
    // add: the proposed fact; remove: the saved fact, whole; update: the saved fact's id with
    // the proposed emoji and text.
    model::ClientFact fact;
    Uuid sessionID;
    std::string transcriptHash;
    std::string reason;
    std::optional<std::string> sourceSegmentID;
    std::optional<std::string> originalDecisionKey;
    std::optional<model::ClientFact> originalFact;

    friend bool operator==(const ClientFactSuggestion&, const ClientFactSuggestion&) = default;
};

// "add", "remove", "update".
[[nodiscard]] std::string_view rawValue(ClientFactSuggestion::Kind kind);
[[nodiscard]] std::optional<ClientFactSuggestion::Kind> suggestionKindFromRaw(std::string_view raw);

struct ClientFactRun {
    std::string transcriptHash;
    std::string prompt;
    bool completed = false;
    std::optional<std::string> error;
    std::optional<std::int64_t> analysisVersion;
    std::optional<bool> isFinal;
    std::optional<bool> includesLiveReviews;
    std::optional<Date> sourceUpdatedAt;
    std::optional<std::string> sourceSpeakerHash;
    std::optional<std::string> sourceSpeakerState;

    friend bool operator==(const ClientFactRun&, const ClientFactRun&) = default;
};

struct ClientFactReview {
    std::int64_t version = 1;
    std::vector<model::ClientFact> facts;
    std::vector<ClientFactSuggestion> suggestions;
    std::set<std::string> decisions;
    std::map<std::string, ClientFactRun> runs;  // keyed by session id, upper-case text
    std::optional<std::string> prompt;

    // Never fails: absent data is the empty review; data that is not a review but a bare
    // array of facts (the older form) is a review of those facts; anything else is empty.
    [[nodiscard]] static ClientFactReview decode(const std::optional<std::vector<std::uint8_t>>& data);
    [[nodiscard]] Result<std::vector<std::uint8_t>, json::JsonError> encode() const;

    friend bool operator==(const ClientFactReview&, const ClientFactReview&) = default;
};

}  // namespace rizi::fact_analysis

namespace rizi::json {

// Any text but the three raw values fails the read.
template <>
struct Codec<fact_analysis::ClientFactSuggestion::Kind> {
    static Json encode(fact_analysis::ClientFactSuggestion::Kind kind);
    static fact_analysis::ClientFactSuggestion::Kind decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<fact_analysis::ClientFactSuggestion> {
    static Json encode(const fact_analysis::ClientFactSuggestion& suggestion);
    static fact_analysis::ClientFactSuggestion decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<fact_analysis::ClientFactRun> {
    static Json encode(const fact_analysis::ClientFactRun& run);
    static fact_analysis::ClientFactRun decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<fact_analysis::ClientFactReview> {
    static Json encode(const fact_analysis::ClientFactReview& review);
    static fact_analysis::ClientFactReview decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
