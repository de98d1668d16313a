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

namespace rizi::model {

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

}  // namespace rizi::model

namespace rizi::json {

// Any text but the three raw values fails the read.
template <>
struct Codec<model::ClientFactSuggestion::Kind> {
    static Json encode(model::ClientFactSuggestion::Kind kind);
    static model::ClientFactSuggestion::Kind decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::ClientFactSuggestion> {
    static Json encode(const model::ClientFactSuggestion& suggestion);
    static model::ClientFactSuggestion decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::ClientFactRun> {
    static Json encode(const model::ClientFactRun& run);
    static model::ClientFactRun decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::ClientFactReview> {
    static Json encode(const model::ClientFactReview& review);
    static model::ClientFactReview decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
