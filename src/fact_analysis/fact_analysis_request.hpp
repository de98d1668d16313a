#pragma once

// What a fact analysis sends and what it accepts back. The request carries the client's prompt,
// one session's transcript, today's date, the accepted and pending facts and the emoji
// catalogue; the answer proposes additions, updates and removals. An answer is checked against
// fixed limits and taken whole or not at all: one broken rule rejects it (`decodingFailed`).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "base/json.hpp"
#include "base/uuid.hpp"
#include "completion/completion_types.hpp"
#include "completion/session_analysis_request.hpp"
#include "fact_analysis/fact_emoji_catalog.hpp"
#include "model/client_fact.hpp"
#include "model/client_fact_review.hpp"

namespace rizi::fact_analysis {

inline constexpr std::size_t kFactTextScalarLimit = 180;
inline constexpr std::size_t kFactReasonScalarLimit = 240;
inline constexpr std::size_t kFactAdditionsAndUpdatesLimit = 8;
inline constexpr std::size_t kFactRemovalsLimit = 30;
inline constexpr std::size_t kFactAnswerByteLimit = 32'768;

// Which part of the session a request covers.
struct ClientFactAnalysisWindow {
    bool isFinal = true;
    double throughSeconds = 0;
    std::vector<std::string> newSegmentIDs;
    std::optional<std::string> requestedAt;
    std::optional<std::vector<std::string>> recentSegmentIDs;
    friend bool operator==(const ClientFactAnalysisWindow&, const ClientFactAnalysisWindow&) = default;
};

struct ClientFactAnalysisRequest {
    std::string prompt;
    completion::SessionAnalysisRequest session;
    std::string currentDate;  // "yyyy-MM-dd" in the session's zone
    std::vector<model::ClientFact> facts;
    std::vector<model::ClientFact> pending;
    std::vector<FactEmojiCatalogEntry> emojiCatalog;
    std::optional<ClientFactAnalysisWindow> window;
    std::optional<std::string> emojiSelection;  // never set by this program
    bool supportsUpdates = true;
};

// The model's answer.
struct ClientFactAnalysisOutput {
    struct Addition {
        std::string text;
        std::string emojiID;
        std::string reason;
        std::string sourceSegmentID;
        friend bool operator==(const Addition&, const Addition&) = default;
    };
    struct Update {
        Uuid factID;
        std::string text;
        std::string emojiID;
        std::string reason;
        std::string sourceSegmentID;
        friend bool operator==(const Update&, const Update&) = default;
    };
    struct Removal {
        Uuid factID;
        std::string reason;
        std::optional<std::string> sourceSegmentID;
        std::optional<std::string> expiredOn;  // "yyyy-MM-dd": an upcoming event that has passed
        friend bool operator==(const Removal&, const Removal&) = default;
    };

    std::optional<std::int64_t> billedCostMicros;
    std::optional<std::vector<Update>> updates;  // absent reads as none
    std::vector<Addition> additions;
    std::vector<Removal> removals;
    friend bool operator==(const ClientFactAnalysisOutput&, const ClientFactAnalysisOutput&) = default;

    // The output text of a completion: at most 32,768 bytes, decoded strictly; `decodingFailed`
    // otherwise.
    [[nodiscard]] static completion::CompletionOutcome<ClientFactAnalysisOutput> decode(std::string_view output);
    // The answer's suggestions for `request`, additions first, then removals, then updates; any
    // broken limit or rule is `decodingFailed` and nothing is returned. Pure; any thread.
    [[nodiscard]] completion::CompletionOutcome<std::vector<model::ClientFactSuggestion>> validated(
        const ClientFactAnalysisRequest& request) const;
    // Exactly "yyyy-MM-dd" naming a real Gregorian day.
    [[nodiscard]] static bool isValidExpiry(std::string_view text);
};

// `now` as "yyyy-MM-dd" in the zone named `timeZone`, or in the computer's zone when the name is
// unknown.
[[nodiscard]] std::string factAnalysisCurrentDate(Date now, std::string_view timeZone);

// The request object as it travels under "facts"; keys in the fields' order.
[[nodiscard]] json::Json encodeFactAnalysisRequest(const ClientFactAnalysisRequest& request);

}  // namespace rizi::fact_analysis

namespace rizi::json {

template <>
struct Codec<fact_analysis::ClientFactAnalysisOutput> {
    static Json encode(const fact_analysis::ClientFactAnalysisOutput& output);
    static fact_analysis::ClientFactAnalysisOutput decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
