/*
 * Converts session insight cards to and from stored JSON, and carries an older session analysis
 * into the built-in cards and back. decodeInsightEnvelope tries the bytes as an envelope first and
 * as a bare analysis second; that second path builds placeholder cards and runs applyAnalysis over
 * them. applyAnalysis itself relies on legacyAnalysis, which reads the cards back as an analysis,
 * to tell which cards already show the incoming part. The field tables further down serve both
 * encoding and decoding, so a key changed there changes both directions at once.
 */
#include "model/insight_envelope.hpp"

#include <algorithm>

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/json_fields.hpp"

namespace rizi::model {
namespace {

using model::SessionActionItem;
using model::SessionAnalysis;
using model::SessionAnalysisResponse;
using model::SessionDueDate;

// The state codec writes and reads these words, so changing one would stop cards stored with the
// old word from decoding.
constexpr auto kJobStates = enumTable<InsightJobState>({
    {InsightJobState::queued, "queued"},
    {InsightJobState::generating, "generating"},
    {InsightJobState::ready, "ready"},
    {InsightJobState::stale, "stale"},
    {InsightJobState::failed, "failed"},
});

// The view borrows the bytes, so the vector must stay alive and unchanged while it is in use.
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
            // Key points stay apart from the text, so that legacyAnalysis can return them
            // unchanged; plainText is where the two are joined.
            content.legacyKeyPoints = analysis.summary.keyPoints;
            break;
        case InsightBuiltin::dueDates: {
            std::vector<InsightItem> items;
            items.reserve(analysis.dueDates.size());
            for (const SessionDueDate& due : analysis.dueDates) {
                // Filled by position in the member order of InsightItem. Several neighbours have
                // the same type, so two swapped values would still compile.
                items.push_back(InsightItem{due.id, due.title, due.details, due.sourceSegmentId, due.dueAt,
                                            due.spokenDate, due.isCompleted});
            }
            content.items = std::move(items);
            break;
        }
        case InsightBuiltin::actionItems: {
            // Null when the card has no content yet or holds content without items; every action
            // item then starts without details.
            const std::vector<InsightItem>* previous = existing && existing->items ? &*existing->items : nullptr;
            std::vector<InsightItem> items;
            items.reserve(analysis.actionItems.size());
            for (const SessionActionItem& action : analysis.actionItems) {
                std::optional<std::string> details;
                // An analysis action item carries no details of its own, so the card is their one
                // source. The match is by id alone: a retitled item keeps its details, while one
                // that arrives under a new id starts with none.
                if (previous != nullptr) {
                    const auto same = std::find_if(previous->begin(), previous->end(),
                                                   [&](const InsightItem& item) { return item.id == action.id; });
                    if (same != previous->end()) {
                        details = same->details;
                    }
                }
                // The two empty values are dueAt and spokenDate, which action items do not have.
                items.push_back(InsightItem{action.id, action.title, std::move(details), action.sourceSegmentId,
                                            std::nullopt, std::nullopt, action.isCompleted});
            }
            content.items = std::move(items);
            break;
        }
    }
    return content;
}

// Compares just the part of the analysis that a card of this kind shows, so a changed summary does
// not disturb the due dates card.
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

// With several cards of one kind the first in envelope order decides, even if it has no content.
// The pointer goes into envelope.cards and is valid only until that vector changes.
const SessionInsightCard* firstCardOfKind(const SessionInsightEnvelope& envelope, InsightBuiltin kind) {
    for (const auto& card : envelope.cards) {
        if (card.snapshot.builtinKind == kind) {
            return &card;
        }
    }
    return nullptr;
}

// Folds three cases into null: no card, no content, or content without items. Callers can pass the
// result of firstCardOfKind straight in and test once.
const std::vector<InsightItem>* itemsOf(const SessionInsightCard* card) {
    if (card == nullptr || !card->content || !card->content->items) {
        return nullptr;
    }
    return &*card->content->items;
}

}  // namespace

std::string_view jsonString(InsightJobState state) {
    return kJobStates.toRaw(state);
}

std::optional<InsightJobState> insightJobStateFromJson(std::string_view text) {
    return kJobStates.fromRaw(text);
}

// The first form present wins: rich text, then text, then items. Key points count only beside a
// text: "A" with points "b" and "c" gives "A", "• b" and "• c", parted by blank lines. Content
// with nothing set gives an empty string.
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
        // The line break goes before every item but the first, so the result has no trailing
        // break.
        if (i > 0) {
            lines += '\n';
        }
        lines += "\u2022 ";
        lines += item.title;
        // A due date that is present but empty hides the spoken date.
        const std::optional<std::string>& date = item.dueAt ? item.dueAt : item.spokenDate;
        // An item "Call home" with no dueAt and the spoken date "Friday" becomes "• Call home —
        // Friday"; with no date, or an empty one, the line ends after the title.
        if (date && !date->empty()) {
            lines += " \u2014 ";
            lines += *date;
        }
    }
    return lines;
}

InsightRichText richTextFromMarkdown(const InsightContent& content) {
    // Rich text is returned as it is, not parsed again, so asterisks the clinician typed stay
    // asterisks and existing runs keep their positions.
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
    // The content stays unset, which lets applyAnalysis and receiveGeneratedContent fill the card
    // without taking it for an edited one.
    card.state = InsightJobState::queued;
    card.hasUserEdits = false;
    card.runID = Uuid::random();
    card.generationSource = "default";
    return card;
}

std::string SessionInsightCard::makeExecutionHash(const SessionInsightCard& card, std::string_view transcriptHash) {
    crypto::Sha256Hasher hasher;
    hasher.update(transcriptHash);
    // The separator keeps the field boundaries in the hash. Without it, transcript hash "ab" with
    // prompt "c" and "a" with prompt "bc" would give the same digest.
    hasher.update("\x1F");
    hasher.update(card.snapshot.prompt);
    hasher.update("\x1F");
    hasher.update(jsonString(card.snapshot.format));
    const auto digest = hasher.finalize();
    return encoding::hexEncode(digest);
}

void SessionInsightCard::receiveGeneratedContent(InsightContent generated) {
    // Both conditions are needed: a card marked as edited but without content has nothing to
    // preserve, so the new content simply goes in. hasUserEdits is left as it was on either path,
    // so an edited card goes on collecting later generations.
    if (!hasUserEdits || !content) {
        content = std::move(generated);
        return;
    }
    // Both sides become rich text first, so items and key points survive the merge only as bullet
    // lines in the text. With "A" edited and "B" generated, the result is "A", the separator, then
    // "B".
    auto joined = InsightRichText::appending(richTextFromMarkdown(*content), kNewGenerationSeparator,
                                             richTextFromMarkdown(generated));
    InsightContent merged;
    // text repeats the rich text's string, because legacyAnalysis reads text and never looks at
    // richText. It is copied before joined is moved from on the next line.
    merged.text = joined.text;
    merged.richText = std::move(joined);
    content = std::move(merged);
}

void SessionInsightCard::applyUserEdit(const InsightRichText& edited) {
    // Built completely before content is assigned, so edited may refer to this card's own rich
    // text.
    InsightContent replaced;
    replaced.text = edited.text;
    replaced.richText = edited;
    content = std::move(replaced);
    hasUserEdits = true;
    if (state == InsightJobState::ready || state == InsightJobState::stale || state == InsightJobState::failed) {
        state = InsightJobState::ready;
    }
    error = std::nullopt;
}

std::optional<SessionAnalysisResponse> SessionInsightEnvelope::legacyAnalysis(const SessionInsightEnvelope& envelope) {
    // The first built-in card with content, of whichever kind, supplies the date, model and
    // transcript hash for the whole response. The three parts below are then gathered kind by
    // kind, and a kind without content leaves its part empty.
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
            // SessionDueDate has its own member order, with the spoken date and due date ahead of
            // the details. A missing spoken date becomes an empty string here, so the comparison
            // in applyAnalysis does not tell missing from empty.
            response.analysis.dueDates.push_back(SessionDueDate{item.id, item.title, item.spokenDate.value_or(""),
                                                                item.dueAt, item.details, item.sourceSegmentId,
                                                                item.isCompleted});
        }
    }
    if (const auto* items = itemsOf(firstCardOfKind(envelope, InsightBuiltin::actionItems))) {
        // Item details have no place in an analysis and are dropped, so details written by the
        // clinician do not make the action items look different to samePart.
        for (const auto& item : *items) {
            response.analysis.actionItems.push_back(
                SessionActionItem{item.id, item.title, item.sourceSegmentId, item.isCompleted});
        }
    }
    return response;
}

void SessionInsightEnvelope::applyAnalysis(const SessionAnalysisResponse& response, SessionInsightEnvelope& envelope) {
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
        // The test for content matters when the incoming part is empty. A due dates card without
        // content reads back as an empty list, which equals an analysis with no due dates; without
        // the test that card would be skipped and never become ready.
        if (shown && card.content && samePart(kind, response.analysis, shown->analysis)) {
            continue;
        }
        InsightContent fresh = contentFor(kind, response.analysis, card.content);
        // Only edited rich text is kept ahead of the new content. Other content is replaced, even
        // on a card marked as edited, except for the action item details that contentFor has
        // already carried over.
        if (card.content && card.hasUserEdits && card.content->richText) {
            card.receiveGeneratedContent(std::move(fresh));
        } else {
            // Must run before fresh is moved into the card. Replacing different content marks the
            // card as edited, so a later receiveGeneratedContent appends to it instead of
            // replacing it. A card filled for the first time has no content here and keeps its
            // flag.
            if (card.content && *card.content != fresh) {
                card.hasUserEdits = true;
            }
            card.content = std::move(fresh);
        }
        // Only cards that took new content get here; skipped ones keep their earlier state, date
        // and hashes. The execution hash is computed from the card's current snapshot, not from a
        // pending template.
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
    // An envelope of another version is not accepted here; its JSON falls through and is tried as
    // a bare analysis instead.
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
        // Replaces the random id from placeholder with the template's own. The run id stays
        // random, so two decodes of the same old analysis do not compare equal as whole envelopes.
        card.id = from.id;
        converted.cards.push_back(std::move(card));
    }
    // None of the new cards has content, so legacyAnalysis returns nothing and no card is skipped.
    // All of them end up ready with hasUserEdits still false.
    SessionInsightEnvelope::applyAnalysis(*response, converted);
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
    // The decoded envelope has no place for other keys, so they must be looked for in the raw
    // node. With {"version":2,"cards":[],"note":1} the version and cards can match and the answer
    // is still false. get_ref requires an object, so this has to follow the successful decode.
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

}  // namespace rizi::model

namespace rizi::json {

using model::InsightContent;
using model::InsightItem;
using model::InsightJobState;
using model::SessionInsightCard;
using model::SessionInsightEnvelope;

namespace {

// In these tables the plain members are required and the std::optional members are optional; a new
// member should follow the same split.
constexpr auto kItemFields = fields<InsightItem>(
    required("id", &InsightItem::id), required("title", &InsightItem::title),
    optional("details", &InsightItem::details), optional("sourceSegmentId", &InsightItem::sourceSegmentId),
    optional("dueAt", &InsightItem::dueAt), optional("spokenDate", &InsightItem::spokenDate),
    required("isCompleted", &InsightItem::isCompleted));

constexpr auto kContentFields = fields<InsightContent>(
    optional("text", &InsightContent::text), optional("items", &InsightContent::items),
    optional("legacyKeyPoints", &InsightContent::legacyKeyPoints), optional("richText", &InsightContent::richText));

// A member missing from this table would not be stored and would come back with its default.
// storedEnvelopeMatches would then report a difference for any card holding another value there.
constexpr auto kCardFields = fields<SessionInsightCard>(
    required("id", &SessionInsightCard::id), optional("templateID", &SessionInsightCard::templateID),
    required("snapshot", &SessionInsightCard::snapshot), optional("content", &SessionInsightCard::content),
    optional("pendingTemplate", &SessionInsightCard::pendingTemplate), required("state", &SessionInsightCard::state),
    optional("error", &SessionInsightCard::error), optional("transcriptHash", &SessionInsightCard::transcriptHash),
    optional("executionHash", &SessionInsightCard::executionHash),
    optional("generatedAt", &SessionInsightCard::generatedAt), optional("model", &SessionInsightCard::model),
    required("hasUserEdits", &SessionInsightCard::hasUserEdits), required("runID", &SessionInsightCard::runID),
    optional("generationSource", &SessionInsightCard::generationSource));

// storedEnvelopeMatches names these same two keys. If a third were written from here without being
// added there, it would answer false for every document that contains it.
constexpr auto kEnvelopeFields = fields<SessionInsightEnvelope>(required("version", &SessionInsightEnvelope::version),
                                                                required("cards", &SessionInsightEnvelope::cards));

}  // namespace

InsightJobState Codec<InsightJobState>::decode(const Json& node, DecodeContext& context) {
    return decodeEnum(model::kJobStates, node, context, "unknown card state");
}

Json Codec<InsightItem>::encode(const InsightItem& value) {
    return kItemFields.encode(value);
}

InsightItem Codec<InsightItem>::decode(const Json& node, DecodeContext& context) {
    return kItemFields.decode(node, context);
}

Json Codec<InsightContent>::encode(const InsightContent& value) {
    return kContentFields.encode(value);
}

InsightContent Codec<InsightContent>::decode(const Json& node, DecodeContext& context) {
    return kContentFields.decode(node, context);
}

Json Codec<SessionInsightCard>::encode(const SessionInsightCard& value) {
    return kCardFields.encode(value);
}

SessionInsightCard Codec<SessionInsightCard>::decode(const Json& node, DecodeContext& context) {
    return kCardFields.decode(node, context);
}

Json Codec<SessionInsightEnvelope>::encode(const SessionInsightEnvelope& value) {
    return kEnvelopeFields.encode(value);
}

SessionInsightEnvelope Codec<SessionInsightEnvelope>::decode(const Json& node, DecodeContext& context) {
    return kEnvelopeFields.decode(node, context);
}

}  // namespace rizi::json
