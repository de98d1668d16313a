/*
 * Turns a card from a shared document into one for the importing session, and reads and writes the
 * card as JSON. The import fills a temporary template from the card's own fields, has a
 * placeholder card made from it, then lays the document's content, state and bookkeeping over that
 * placeholder. Encoding and decoding share one field table, so key names and which keys may be
 * absent stay the same in both directions.
 */
#include "model/shared_insight_card.hpp"

#include "base/json_fields.hpp"
#include "base/unicode.hpp"

namespace rizi::model {

model::SessionInsightCard SharedInsightCard::sessionInsightCard(const std::map<std::string, std::string>& segmentMap,
                                                                std::string_view transcriptHash) const {
    model::InsightTemplate from;
    from.id = Uuid::random();
    from.builtinKind = builtin;
    from.title = title;
    from.prompt.clear();
    from.format = format;
    from.color = color;
    from.runsByDefault = false;

    auto card = model::SessionInsightCard::placeholder(from);
    // The template exists only inside this function, so an id left here would lead to no stored
    // template.
    card.templateID.reset();

    model::InsightContent imported = content;
    if (imported.items) {
        for (auto& item : *imported.items) {
            item.id = Uuid::random();
            if (!item.sourceSegmentId) continue;
            // The map's keys are lower case: a document's "AB-1" is found only as "ab-1", and
            // without the folding its item would lose its source.
            const auto mapped = segmentMap.find(unicode::lowercased(*item.sourceSegmentId));
            if (mapped == segmentMap.end()) {
                item.sourceSegmentId.reset();
            } else {
                item.sourceSegmentId = mapped->second;
            }
        }
    }
    card.content = std::move(imported);
    card.state = isStale ? model::InsightJobState::stale : model::InsightJobState::ready;
    card.generatedAt = generatedAt;
    card.model = model;
    card.transcriptHash = std::string(transcriptHash);
    card.hasUserEdits = true;
    return card;
}

}  // namespace rizi::model

namespace rizi::json {

using model::SharedInsightCard;

namespace {

constexpr auto kSharedCardFields = fields<SharedInsightCard>(
    required("id", &SharedInsightCard::id), optional("builtin", &SharedInsightCard::builtin),
    required("title", &SharedInsightCard::title), required("color", &SharedInsightCard::color),
    required("format", &SharedInsightCard::format), required("content", &SharedInsightCard::content),
    optional("generatedAt", &SharedInsightCard::generatedAt), optional("model", &SharedInsightCard::model),
    required("isStale", &SharedInsightCard::isStale));

}  // namespace

Json Codec<SharedInsightCard>::encode(const SharedInsightCard& value) {
    return kSharedCardFields.encode(value);
}

SharedInsightCard Codec<SharedInsightCard>::decode(const Json& node, DecodeContext& context) {
    return kSharedCardFields.decode(node, context);
}

}  // namespace rizi::json
