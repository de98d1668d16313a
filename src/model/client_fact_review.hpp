#pragma once

// A client's facts document: accepted facts, suggestions waiting for review, the decisions
// already taken, one record per analysed session and the client's analysis prompt. Kept as
// JSON in the client folder. Every writer reads the document, applies one of the operations
// below to a copy and writes the whole document back; the operations are pure value work.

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

    // kind|fact id (empty for an addition)|normalised text|session id|transcript hash. Once
    // recorded in `decisions`, the same suggestion is never offered again.
    [[nodiscard]] std::string decisionKey() const;
    // The key from before the clinician edited the suggestion, else the computed one.
    [[nodiscard]] std::string effectiveKey() const;

    friend bool operator==(const ClientFactSuggestion&, const ClientFactSuggestion&) = default;
};

// The one comparison of fact texts: folded without case and accents, whitespace runs made one
// space, punctuation trimmed from both ends ("Mom died, 2020." is "mom died, 2020").
[[nodiscard]] std::string normalizedFactText(std::string_view text);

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
    // As decode, but nothing for data that is present and is neither form: such a document
    // may be a newer program's and must not be written over.
    [[nodiscard]] static std::optional<ClientFactReview> read(const std::optional<std::vector<std::uint8_t>>& data);
    [[nodiscard]] Result<std::vector<std::uint8_t>, json::JsonError> encode() const;

    // An old completed run that left no trace (no pending suggestion, no decision of the
    // session) and predates the current analysis is analysed again.
    [[nodiscard]] bool needsRerun(const Uuid& sessionID, const ClientFactRun& run) const;
    // Merges one session's validated suggestions (in answer order). Without live reviews the
    // answer replaces the session's earlier unedited suggestions; with them, a suggestion decided
    // under an earlier live transcript is not offered again. Duplicates are dropped, then pruned.
    void mergeSuggestions(const std::vector<ClientFactSuggestion>& incoming, const Uuid& sessionID,
                          bool includesLiveReviews);
    [[nodiscard]] bool isSuggestionObsolete(const ClientFactSuggestion& suggestion) const;
    void pruneSuggestions();
    // True when a saved fact or a pending addition has the edited fact's id.
    bool updateFact(const model::ClientFact& edited);
    // Accepts or rejects one pending suggestion; an unknown id changes nothing.
    void resolveSuggestion(const Uuid& suggestionID, bool accept);
    void resolveAll(bool accept);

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
