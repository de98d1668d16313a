#include "model/insight_envelope.hpp"

#include <algorithm>

#include "base/crypto.hpp"
#include "base/encoding.hpp"

namespace rizi::insights {
namespace {

using completion::SessionActionItem;
using completion::SessionAnalysis;
using completion::SessionAnalysisResponse;
using completion::SessionDueDate;

std::string_view asText(const std::vector<std::uint8_t>& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

std::optional<json::Json> parseStored(const std::vector<std::uint8_t>& data) {
    auto node = json::parse(asText(data));
    if (!node) {
        return std::nullopt;
    }
    return std::move(node).value();
}

// What a built-in card of this kind shows for an analysis. Action items keep the details the
// clinician wrote on the card's existing item of the same id.
InsightContent contentFor(InsightBuiltin kind, const SessionAnalysis& analysis,
                          const std::optional<InsightContent>& existing) {
    InsightContent content;
    switch (kind) {
        case InsightBuiltin::summary:
            content.text = analysis.summary.overview;
            content.legacyKeyPoints = analysis.summary.keyPoints;
            break;
        case InsightBuiltin::dueDates: {
            std::vector<InsightItem> items;
            items.reserve(analysis.dueDates.size());
            for (const SessionDueDate& due : analysis.dueDates) {
                items.push_back(InsightItem{due.id, due.title, due.details, due.sourceSegmentId, due.dueAt,
                                            due.spokenDate, due.isCompleted});
            }
            content.items = std::move(items);
            break;
        }
        case InsightBuiltin::actionItems: {
            const std::vector<InsightItem>* previous = existing && existing->items ? &*existing->items : nullptr;
            std::vector<InsightItem> items;
            items.reserve(analysis.actionItems.size());
            for (const SessionActionItem& action : analysis.actionItems) {
                std::optional<std::string> details;
                if (previous != nullptr) {
                    const auto same = std::find_if(previous->begin(), previous->end(),
                                                   [&](const InsightItem& item) { return item.id == action.id; });
                    if (same != previous->end()) {
                        details = same->details;
                    }
                }
                items.push_back(InsightItem{action.id, action.title, std::move(details), action.sourceSegmentId,
                                            std::nullopt, std::nullopt, action.isCompleted});
            }
            content.items = std::move(items);
            break;
        }
    }
    return content;
}

bool samePart(InsightBuiltin kind, const SessionAnalysis& a, const SessionAnalysis& b) {
    switch (kind) {
        case InsightBuiltin::summary:
            return a.summary == b.summary;
        case InsightBuiltin::dueDates:
            return a.dueDates == b.dueDates;
        case InsightBuiltin::actionItems:
            return a.actionItems == b.actionItems;
    }
    return false;
}

const SessionInsightCard* firstCardOfKind(const SessionInsightEnvelope& envelope, InsightBuiltin kind) {
    for (const auto& card : envelope.cards) {
        if (card.snapshot.builtinKind == kind) {
            return &card;
        }
    }
    return nullptr;
}

const std::vector<InsightItem>* itemsOf(const SessionInsightCard* card) {
    if (card == nullptr || !card->content || !card->content->items) {
        return nullptr;
    }
    return &*card->content->items;
}

}  // namespace

std::string_view jsonString(InsightJobState state) {
    switch (state) {
        case InsightJobState::queued:
            return "queued";
        case InsightJobState::generating:
            return "generating";
        case InsightJobState::ready:
            return "ready";
        case InsightJobState::stale:
            return "stale";
        case InsightJobState::failed:
            return "failed";
    }
    RIZI_EXPECTS(false);
    return {};
}

std::optional<InsightJobState> insightJobStateFromJson(std::string_view text) {
    for (auto state : kInsightJobStates) {
        if (jsonString(state) == text) {
            return state;
        }
    }
    return std::nullopt;
}

std::string InsightContent::plainText() const {
    if (richText) {
        return richText->text;
    }
    if (text) {
        std::string joined = *text;
        for (const auto& point : legacyKeyPoints.value_or(std::vector<std::string>{})) {
            joined += "\n\n\u2022 ";
            joined += point;
        }
        return joined;
    }
    std::string lines;
    if (!items) {
        return lines;
    }
    for (std::size_t i = 0; i < items->size(); ++i) {
        const InsightItem& item = (*items)[i];
        if (i > 0) {
            lines += '\n';
        }
        lines += "\u2022 ";
        lines += item.title;
        // A due date that is present but empty hides the spoken date.
        const std::optional<std::string>& date = item.dueAt ? item.dueAt : item.spokenDate;
        if (date && !date->empty()) {
            lines += " \u2014 ";
            lines += *date;
        }
    }
    return lines;
}

InsightRichText richTextFromMarkdown(const InsightContent& content) {
    if (content.richText) {
        return *content.richText;
    }
    return InsightRichText::fromMarkdownText(content.plainText());
}

SessionInsightCard SessionInsightCard::placeholder(const InsightTemplate& from) {
    SessionInsightCard card;
    card.id = Uuid::random();
    card.templateID = from.id;
    card.snapshot = from;
    card.state = InsightJobState::queued;
    card.hasUserEdits = false;
    card.runID = Uuid::random();
    card.generationSource = "default";
    return card;
}

std::string SessionInsightCard::makeExecutionHash(const SessionInsightCard& card, std::string_view transcriptHash) {
    crypto::Sha256Hasher hasher;
    hasher.update(transcriptHash);
    hasher.update("\x1F");
    hasher.update(card.snapshot.prompt);
    hasher.update("\x1F");
    hasher.update(jsonString(card.snapshot.format));
    const auto digest = hasher.finalize();
    return encoding::hexEncode(digest);
}

void SessionInsightCard::receiveGeneratedContent(InsightContent generated) {
    if (!hasUserEdits || !content) {
        content = std::move(generated);
        return;
    }
    auto joined = InsightRichText::appending(richTextFromMarkdown(*content), kNewGenerationSeparator,
                                             richTextFromMarkdown(generated));
    InsightContent merged;
    merged.text = joined.text;
    merged.richText = std::move(joined);
    content = std::move(merged);
}

std::optional<SessionAnalysisResponse> SessionInsightEnvelope::legacyAnalysis(const SessionInsightEnvelope& envelope) {
    const auto source = std::find_if(envelope.cards.begin(), envelope.cards.end(), [](const SessionInsightCard& card) {
        return card.snapshot.builtinKind.has_value() && card.content.has_value();
    });
    if (source == envelope.cards.end()) {
        return std::nullopt;
    }
    SessionAnalysisResponse response;
    response.schemaVersion = 1;
    response.generatedAt = source->generatedAt.value_or("");
    response.model = source->model.value_or("");
    response.transcriptHash = source->transcriptHash.value_or("");

    if (const auto* summary = firstCardOfKind(envelope, InsightBuiltin::summary); summary && summary->content) {
        response.analysis.summary.overview = summary->content->text.value_or("");
        response.analysis.summary.keyPoints = summary->content->legacyKeyPoints.value_or(std::vector<std::string>{});
    }
    if (const auto* items = itemsOf(firstCardOfKind(envelope, InsightBuiltin::dueDates))) {
        for (const auto& item : *items) {
            response.analysis.dueDates.push_back(SessionDueDate{item.id, item.title, item.spokenDate.value_or(""),
                                                                item.dueAt, item.details, item.sourceSegmentId,
                                                                item.isCompleted});
        }
    }
    if (const auto* items = itemsOf(firstCardOfKind(envelope, InsightBuiltin::actionItems))) {
        for (const auto& item : *items) {
            response.analysis.actionItems.push_back(
                SessionActionItem{item.id, item.title, item.sourceSegmentId, item.isCompleted});
        }
    }
    return response;
}

void SessionInsightEnvelope::mergeAnalysis(const SessionAnalysisResponse& response, SessionInsightEnvelope& envelope) {
    if (envelope.cards.empty()) {
        return;
    }
    // Taken once, before any card changes: what the cards showed when the analysis arrived.
    const auto shown = legacyAnalysis(envelope);
    for (auto& card : envelope.cards) {
        if (!card.snapshot.builtinKind) {
            continue;
        }
        const InsightBuiltin kind = *card.snapshot.builtinKind;
        if (shown && card.content && samePart(kind, response.analysis, shown->analysis)) {
            continue;
        }
        InsightContent fresh = contentFor(kind, response.analysis, card.content);
        if (card.content && card.hasUserEdits && card.content->richText) {
            card.receiveGeneratedContent(std::move(fresh));
        } else {
            if (card.content && *card.content != fresh) {
                card.hasUserEdits = true;
            }
            card.content = std::move(fresh);
        }
        card.state = InsightJobState::ready;
        card.error.reset();
        card.generatedAt = response.generatedAt;
        card.transcriptHash = response.transcriptHash;
        card.model = response.model;
        card.executionHash = SessionInsightCard::makeExecutionHash(card, response.transcriptHash);
    }
}

std::optional<SessionInsightEnvelope> decodeInsightEnvelope(const std::vector<std::uint8_t>& analysisData) {
    const auto node = parseStored(analysisData);
    if (!node) {
        return std::nullopt;
    }
    if (auto envelope = json::decode<SessionInsightEnvelope>(*node);
        envelope && envelope->version == kInsightEnvelopeVersion) {
        return std::move(envelope).value();
    }
    auto response = json::decode<SessionAnalysisResponse>(*node);
    if (!response) {
        return std::nullopt;
    }
    SessionInsightEnvelope converted;
    for (InsightBuiltin kind : kInsightBuiltins) {
        const auto from = InsightTemplate::builtin(kind);
        auto card = SessionInsightCard::placeholder(from);
        card.id = from.id;
        converted.cards.push_back(std::move(card));
    }
    SessionInsightEnvelope::mergeAnalysis(*response, converted);
    return converted;
}

std::optional<SessionInsightEnvelope> decodeStoredEnvelopeOnly(const std::vector<std::uint8_t>& analysisData) {
    const auto node = parseStored(analysisData);
    if (!node) {
        return std::nullopt;
    }
    auto envelope = json::decode<SessionInsightEnvelope>(*node);
    if (!envelope) {
        return std::nullopt;
    }
    return std::move(envelope).value();
}

bool storedEnvelopeMatches(const std::vector<std::uint8_t>& analysisData, std::int64_t version,
                           const std::vector<SessionInsightCard>& cards) {
    const auto node = parseStored(analysisData);
    if (!node) {
        return false;
    }
    const auto stored = json::decode<SessionInsightEnvelope>(*node);
    if (!stored || stored->version != version || stored->cards != cards) {
        return false;
    }
    const auto& object = node->get_ref<const json::Json::object_t&>();
    return std::all_of(object.begin(), object.end(),
                       [](const auto& entry) { return entry.first == "version" || entry.first == "cards"; });
}

Result<std::vector<std::uint8_t>, json::JsonError> encodeInsightEnvelope(const SessionInsightEnvelope& envelope) {
    auto text = json::encodeText(envelope);
    if (!text) {
        return fail(std::move(text).error());
    }
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

}  // namespace rizi::insights

namespace rizi::json {

using insights::InsightContent;
using insights::InsightItem;
using insights::InsightJobState;
using insights::InsightRichText;
using insights::InsightTemplate;
using insights::SessionInsightCard;
using insights::SessionInsightEnvelope;

InsightJobState Codec<InsightJobState>::decode(const Json& node, DecodeContext& context) {
    const auto state = insights::insightJobStateFromJson(Codec<std::string>::decode(node, context));
    if (!state) {
        context.fail("unknown card state");
    }
    return *state;
}

Json Codec<InsightItem>::encode(const InsightItem& value) {
    return ObjectWriter()
        .write("id", value.id)
        .write("title", value.title)
        .writeIfPresent("details", value.details)
        .writeIfPresent("sourceSegmentId", value.sourceSegmentId)
        .writeIfPresent("dueAt", value.dueAt)
        .writeIfPresent("spokenDate", value.spokenDate)
        .write("isCompleted", value.isCompleted)
        .finish();
}

InsightItem Codec<InsightItem>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    InsightItem value;
    value.id = reader.required<Uuid>("id");
    value.title = reader.required<std::string>("title");
    value.details = reader.optional<std::string>("details");
    value.sourceSegmentId = reader.optional<std::string>("sourceSegmentId");
    value.dueAt = reader.optional<std::string>("dueAt");
    value.spokenDate = reader.optional<std::string>("spokenDate");
    value.isCompleted = reader.required<bool>("isCompleted");
    return value;
}

Json Codec<InsightContent>::encode(const InsightContent& value) {
    return ObjectWriter()
        .writeIfPresent("text", value.text)
        .writeIfPresent("items", value.items)
        .writeIfPresent("legacyKeyPoints", value.legacyKeyPoints)
        .writeIfPresent("richText", value.richText)
        .finish();
}

InsightContent Codec<InsightContent>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    InsightContent value;
    value.text = reader.optional<std::string>("text");
    value.items = reader.optional<std::vector<InsightItem>>("items");
    value.legacyKeyPoints = reader.optional<std::vector<std::string>>("legacyKeyPoints");
    value.richText = reader.optional<InsightRichText>("richText");
    return value;
}

Json Codec<SessionInsightCard>::encode(const SessionInsightCard& value) {
    return ObjectWriter()
        .write("id", value.id)
        .writeIfPresent("templateID", value.templateID)
        .write("snapshot", value.snapshot)
        .writeIfPresent("content", value.content)
        .writeIfPresent("pendingTemplate", value.pendingTemplate)
        .write("state", value.state)
        .writeIfPresent("error", value.error)
        .writeIfPresent("transcriptHash", value.transcriptHash)
        .writeIfPresent("executionHash", value.executionHash)
        .writeIfPresent("generatedAt", value.generatedAt)
        .writeIfPresent("model", value.model)
        .write("hasUserEdits", value.hasUserEdits)
        .write("runID", value.runID)
        .writeIfPresent("generationSource", value.generationSource)
        .finish();
}

SessionInsightCard Codec<SessionInsightCard>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    SessionInsightCard value;
    value.id = reader.required<Uuid>("id");
    value.templateID = reader.optional<Uuid>("templateID");
    value.snapshot = reader.required<InsightTemplate>("snapshot");
    value.content = reader.optional<InsightContent>("content");
    value.pendingTemplate = reader.optional<InsightTemplate>("pendingTemplate");
    value.state = reader.required<InsightJobState>("state");
    value.error = reader.optional<std::string>("error");
    value.transcriptHash = reader.optional<std::string>("transcriptHash");
    value.executionHash = reader.optional<std::string>("executionHash");
    value.generatedAt = reader.optional<std::string>("generatedAt");
    value.model = reader.optional<std::string>("model");
    value.hasUserEdits = reader.required<bool>("hasUserEdits");
    value.runID = reader.required<Uuid>("runID");
    value.generationSource = reader.optional<std::string>("generationSource");
    return value;
}

Json Codec<SessionInsightEnvelope>::encode(const SessionInsightEnvelope& value) {
    return ObjectWriter().write("version", value.version).write("cards", value.cards).finish();
}

SessionInsightEnvelope Codec<SessionInsightEnvelope>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    SessionInsightEnvelope value;
    value.version = reader.required<std::int64_t>("version");
    value.cards = reader.required<std::vector<SessionInsightCard>>("cards");
    return value;
}

}  // namespace rizi::json
