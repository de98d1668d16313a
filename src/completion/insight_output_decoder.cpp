/*
 * Reads a model's answer in two passes: the JSON is decoded into loose wire structs, then checked
 * against the card's format and moved into the card's content. The Codec specialisations connect
 * those structs to their field tables, so each shape is declared in one place. Unreadable JSON, a
 * wrong shape and a refused item all end as the same decodingFailed error, and no partial content
 * is returned.
 */
#include "completion/insight_output_decoder.hpp"

#include <optional>
#include <vector>

#include "base/date.hpp"
#include "base/json_fields.hpp"
#include "base/unicode.hpp"

namespace rizi::completion::output_wire {

// The shape the model is asked to answer in; read only.
struct WireItem {
    std::string title;
    std::optional<std::string> sourceSegmentId;
    std::optional<std::string> dueAt;
    std::optional<std::string> spokenDate;
};

// Both members are optional because the wire shape does not know the card's format; decode decides
// which one must be present and which must be absent.
struct WireContent {
    std::optional<std::string> text;
    std::optional<std::vector<WireItem>> items;
};

constexpr auto kWireItemFields = json::fields<WireItem>(
    json::required("title", &WireItem::title), json::optional("sourceSegmentId", &WireItem::sourceSegmentId),
    json::optional("dueAt", &WireItem::dueAt), json::optional("spokenDate", &WireItem::spokenDate));

constexpr auto kWireContentFields =
    json::fields<WireContent>(json::optional("text", &WireContent::text), json::optional("items", &WireContent::items));

}  // namespace rizi::completion::output_wire

namespace rizi::json {

// The specialisations have to stand before decodeText is used further down, since that use
// instantiates the codec.
template <>
struct Codec<completion::output_wire::WireItem> {
    static completion::output_wire::WireItem decode(const Json& node, DecodeContext& context) {
        return completion::output_wire::kWireItemFields.decode(node, context);
    }
};

template <>
struct Codec<completion::output_wire::WireContent> {
    static completion::output_wire::WireContent decode(const Json& node, DecodeContext& context) {
        return completion::output_wire::kWireContentFields.decode(node, context);
    }
};

}  // namespace rizi::json

namespace rizi::completion {
namespace {

CompletionServiceError outputDecodingFailed() {
    return CompletionServiceError::of(CompletionErrorKind::decodingFailed);
}

bool isBlankOutputText(std::string_view text) {
    return unicode::trimmingWhitespaceAndNewlines(text).empty();
}

// Internet date-time text with a zone ("Z" or "+hh:mm"), with or without a fraction of a second.
bool isOutputDueDateTime(std::string_view text) {
    // "YYYY-MM-DDTHH:MM:SS" is 19 characters; a fraction, when there is one, follows it.
    constexpr std::size_t kSecondsEnd = 19;
    if (text.size() > kSecondsEnd && text[kSecondsEnd] == '.') {
        std::size_t end = kSecondsEnd + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        // A point without a digit after it is refused here; cutting it out would turn malformed
        // text into an acceptable date.
        if (end == kSecondsEnd + 1) return false;
        // For "2026-03-04T15:30:00.25Z" the digits end at index 22, so the parser is given
        // "2026-03-04T15:30:00Z".
        std::string whole(text.substr(0, kSecondsEnd));
        whole.append(text.substr(end));
        return parseISO8601(whole).has_value();
    }
    return parseISO8601(text).has_value();
}

bool outputItemFits(const output_wire::WireItem& item, model::InsightFormat format,
                    const std::set<std::string>& segmentIDs) {
    const bool dated = format == model::InsightFormat::datedChecklist;
    if (isBlankOutputText(item.title)) return false;
    if (item.sourceSegmentId && !segmentIDs.contains(*item.sourceSegmentId)) return false;
    // A dueAt settles the answer by itself, so spokenDate is looked at only when dueAt is absent.
    // In a format other than datedChecklist either of them refuses the item.
    if (item.dueAt) return dated && isOutputDueDateTime(*item.dueAt);
    if (item.spokenDate) return dated;
    return true;
}

}  // namespace

CompletionOutcome<model::InsightContent> InsightOutputDecoder::decode(std::string_view output,
                                                                      model::InsightFormat format,
                                                                      const std::set<std::string>& segmentIDs) {
    auto wire = json::decodeText<output_wire::WireContent>(output);
    if (!wire) return fail(outputDecodingFailed());

    model::InsightContent content;
    if (format == model::InsightFormat::text) {
        // An "items" array refuses a text card even when it is empty, because the optional is then
        // still set.
        if (!wire->text || isBlankOutputText(*wire->text) || wire->items) return fail(outputDecodingFailed());
        content.text = std::move(wire->text);
        return content;
    }

    // 30 items pass and 31 fail; an empty array passes and gives a checklist without items.
    if (wire->text || !wire->items || wire->items->size() > kMaxInsightOutputItems) {
        return fail(outputDecodingFailed());
    }
    std::vector<model::InsightItem> items;
    items.reserve(wire->items->size());
    for (auto& item : *wire->items) {
        // One unfit item fails the whole answer. The check must come before the moves below, which
        // empty the item's strings.
        if (!outputItemFits(item, format, segmentIDs)) return fail(outputDecodingFailed());
        items.push_back(model::InsightItem{Uuid::random(), std::move(item.title), std::nullopt,
                                           std::move(item.sourceSegmentId), std::move(item.dueAt),
                                           std::move(item.spokenDate), false});
    }
    content.items = std::move(items);
    return content;
}

}  // namespace rizi::completion
