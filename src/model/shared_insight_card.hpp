#pragma once

// An insight card as it travels inside a shared session document: what the card shows, without
// its template prompt, job state or run bookkeeping. Documents arrive from outside; the notebook
// reads them and turns each card into a card of the importing session.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/uuid.hpp"
#include "model/insight_envelope.hpp"
#include "model/insight_template.hpp"

namespace rizi::model {

struct SharedInsightCard {
    Uuid id;  // in the sharing session
    std::optional<model::InsightBuiltin> builtin;
    std::string title;
    model::InsightColor color = model::InsightColor::purple;
    model::InsightFormat format = model::InsightFormat::text;
    model::InsightContent content;
    std::optional<std::string> generatedAt;
    std::optional<std::string> model;
    bool isStale = false;

    // A new card of the importing session. `segmentMap` goes from the lower-case identifier of
    // a transcript segment in the document to the identifier of the segment made for it;
    // `transcriptHash` is the hash of the new session's analysis request, or empty text when it
    // has none. The card belongs to no template of the account (only its snapshot remains),
    // counts as edited, and is stale or ready as the document says; items get new identifiers,
    // and a source segment the map does not know is dropped from its item.
    [[nodiscard]] model::SessionInsightCard sessionInsightCard(const std::map<std::string, std::string>& segmentMap,
                                                               std::string_view transcriptHash) const;

    friend bool operator==(const SharedInsightCard&, const SharedInsightCard&) = default;
};

}  // namespace rizi::model

namespace rizi::json {

// Keys are the field names; "builtin", "generatedAt" and "model" are left out when absent. A
// required key that is missing or of the wrong type fails the whole card.
template <>
struct Codec<model::SharedInsightCard> {
    static Json encode(const model::SharedInsightCard& value);
    static model::SharedInsightCard decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
