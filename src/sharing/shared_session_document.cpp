/*
 * Converts the shared session document between JSON and its C++ types. Each type has a constexpr
 * table that pairs JSON keys with members, and a macro turns each table into the encode and decode
 * of that type's Codec, so nested types are read through their own tables. Decoding a whole
 * document runs in two stages: the tables settle keys and types, then a separate pass checks that
 * rich-text runs fit their text, which no table can express. A date parser that also takes
 * fractions of a second stands apart from the tables, whose timestamps take whole seconds.
 */
#include "sharing/shared_session_document.hpp"

#include <cctype>
#include <cstddef>
#include <string>

#include "base/json_fields.hpp"
#include "model/insight_rich_text.hpp"

namespace rizi::sharing {

// Cuts a fraction of a second out of the text and hands the rest to parseISO8601, so the fraction
// is dropped, not rounded. With a time of "10:20:30.987Z" the dot is at index 19 and the digits at
// 20 to 22; the text from index 23, "Z", is joined to the first 19 characters and the seconds stay
// 30.
std::optional<Date> parseDateText(std::string_view text) {
    // "YYYY-MM-DDTHH:MM:SS" is 19 characters; a fraction follows as "." and at least one digit.
    constexpr std::size_t kSecondsEnd = 19;
    // The size is tested first, so a short text is never indexed past its end; it goes whole to
    // parseISO8601 below.
    if (text.size() > kSecondsEnd && text[kSecondsEnd] == '.') {
        std::size_t end = kSecondsEnd + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
        // The scan has not moved, so no digit follows the dot.
        if (end == kSecondsEnd + 1) return std::nullopt;
        std::string whole(text.substr(0, kSecondsEnd));
        // Keeps whatever follows the digits, such as "Z" or an offset. Without it the time would
        // lose its zone.
        whole.append(text.substr(end));
        return parseISO8601(whole);
    }
    return parseISO8601(text);
}

namespace {

using SharedDocument = DedoSessionDocumentV1;

// A rich-text run must lie within its text, counted in UTF-16 units as the editors count.
bool runsLieInsideText(const model::InsightRichText& richText) {
    // UTF-16 units differ from bytes: an emoji outside the basic plane takes four bytes in UTF-8
    // but counts as two here.
    const std::int64_t length = model::utf16Length(richText.text);
    for (const auto& run : richText.runs) {
        // The end is tested by subtraction, as location + length could overflow with large input.
        // The earlier tests keep the difference from going negative. In a text of 5 units,
        // location 3 with length 3 fails since 3 > 2, while location 5 with length 0 passes.
        if (run.location < 0 || run.length < 0 || run.location > length || run.length > length - run.location) {
            return false;
        }
    }
    return true;
}

// Returns the first misplaced run's card as an error path, or nothing when all fit. A document
// without cards and a card without rich text have nothing to check.
std::optional<json::JsonError> runOutsideItsText(const SharedDocument& document) {
    if (!document.insightCards) return std::nullopt;
    for (std::size_t index = 0; index < document.insightCards->size(); ++index) {
        const auto& richText = (*document.insightCards)[index].content.richText;
        if (richText && !runsLieInsideText(*richText)) {
            // The path names the card by its zero-based index but not the run, so the second card
            // gives "$.insightCards[1].content.richText.runs".
            return json::JsonError{"$.insightCards[" + std::to_string(index) + "].content.richText.runs",
                                   "a run lies outside its text"};
        }
    }
    return std::nullopt;
}

}  // namespace

// The bytes are viewed as text without a copy. The run check comes second because it needs a fully
// decoded document, so a JSON error hides a misplaced run.
Result<DedoSessionDocumentV1, json::JsonError> DedoSessionDocumentV1::decode(std::span<const std::uint8_t> bytes) {
    auto document =
        json::decodeText<SharedDocument>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!document) return document;
    if (auto problem = runOutsideItsText(*document)) return fail(std::move(*problem));
    return document;
}

}  // namespace rizi::sharing

namespace rizi::json {

using sharing::DedoSessionDocumentV1;

namespace {

using SharedDocument = DedoSessionDocumentV1;

// A point in time written as internet date-time text with whole seconds.
struct AsSharedTimestamp {
    // Writing and reading have to agree on the form: what iso8601 produces must be accepted by
    // parseISO8601 below, or an exported document could not be read back.
    static Json encode(const Date& date) { return Json(iso8601(date)); }
    static Date decode(const Json& node, DecodeContext& context) {
        const auto date = parseISO8601(Codec<std::string>::decode(node, context));
        // The next line dereferences `date`, so this call has to leave the function, not return.
        if (!date) context.fail("expected an internet date-time with whole seconds");
        return *date;
    }
};

// The quoted names are the file format and the member pointers the C++ side. A member may be
// renamed freely, but a changed key makes documents already written unreadable, or silently loses
// the value where the key is optional.
constexpr auto kSharedSessionFields =
    fields<SharedDocument::Session>(required("title", &SharedDocument::Session::title),
                                    required<AsSharedTimestamp>("recordedAt", &SharedDocument::Session::recordedAt),
                                    optional("durationSeconds", &SharedDocument::Session::durationSeconds),
                                    optional("detectedLanguage", &SharedDocument::Session::detectedLanguage));

// Each word carries its times twice, as seconds and as timestamps, and all four are required.
// Nothing here compares the two forms.
constexpr auto kSharedWordFields = fields<SharedDocument::Word>(
    required("id", &SharedDocument::Word::id), required("text", &SharedDocument::Word::text),
    required("startSeconds", &SharedDocument::Word::startSeconds),
    required("endSeconds", &SharedDocument::Word::endSeconds),
    required<AsSharedTimestamp>("startTimecode", &SharedDocument::Word::startTimecode),
    required<AsSharedTimestamp>("endTimecode", &SharedDocument::Word::endTimecode));

// Only the end may be absent, so code that uses a segment must cope with a start alone. `words` is
// required, though an empty list still satisfies it.
constexpr auto kSharedSegmentFields = fields<SharedDocument::Segment>(
    required("id", &SharedDocument::Segment::id), required("ordinal", &SharedDocument::Segment::ordinal),
    required("startSeconds", &SharedDocument::Segment::startSeconds),
    optional("endSeconds", &SharedDocument::Segment::endSeconds),
    required("speaker", &SharedDocument::Segment::speaker), required("text", &SharedDocument::Segment::text),
    required("words", &SharedDocument::Segment::words));

// The IDs are read as they stand; this table does not look them up in the transcript.
constexpr auto kSharedAnchorFields = fields<SharedDocument::Anchor>(
    required("segmentID", &SharedDocument::Anchor::segmentID), required("wordID", &SharedDocument::Anchor::wordID),
    required("wordIndex", &SharedDocument::Anchor::wordIndex),
    required("normalizedToken", &SharedDocument::Anchor::normalizedToken),
    required("timeAtCreation", &SharedDocument::Anchor::timeAtCreation));

// Both anchors are objects read through the anchor table, so an error inside one fails the marker
// and with it the document.
constexpr auto kSharedMarkerFields = fields<SharedDocument::Marker>(
    required("id", &SharedDocument::Marker::id), required("startAnchor", &SharedDocument::Marker::startAnchor),
    required("endAnchor", &SharedDocument::Marker::endAnchor),
    required("startSeconds", &SharedDocument::Marker::startSeconds),
    required("endSeconds", &SharedDocument::Marker::endSeconds),
    required<AsSharedTimestamp>("startTimecode", &SharedDocument::Marker::startTimecode),
    required<AsSharedTimestamp>("endTimecode", &SharedDocument::Marker::endTimecode),
    required("note", &SharedDocument::Marker::note), required("color", &SharedDocument::Marker::color),
    required<AsSharedTimestamp>("createdAt", &SharedDocument::Marker::createdAt),
    required<AsSharedTimestamp>("updatedAt", &SharedDocument::Marker::updatedAt));

// A range has the same four time members as a marker but no anchors, so it is tied to time alone
// and not to words.
constexpr auto kSharedTimeRangeFields = fields<SharedDocument::TimeRange>(
    required("id", &SharedDocument::TimeRange::id), required("startSeconds", &SharedDocument::TimeRange::startSeconds),
    required("endSeconds", &SharedDocument::TimeRange::endSeconds),
    required<AsSharedTimestamp>("startTimecode", &SharedDocument::TimeRange::startTimecode),
    required<AsSharedTimestamp>("endTimecode", &SharedDocument::TimeRange::endTimecode));

// The source line's key is "sourceSegmentID" here, unlike the notebook's own "sourceSegmentId".
constexpr auto kSharedDueDateFields = fields<SharedDocument::DueDate>(
    required("id", &SharedDocument::DueDate::id), required("title", &SharedDocument::DueDate::title),
    required("spokenDate", &SharedDocument::DueDate::spokenDate), optional("dueAt", &SharedDocument::DueDate::dueAt),
    optional("details", &SharedDocument::DueDate::details),
    optional("sourceSegmentID", &SharedDocument::DueDate::sourceSegmentID),
    required("isCompleted", &SharedDocument::DueDate::isCompleted));

// The source segment may be absent, so an item need not point back into the transcript.
constexpr auto kSharedActionItemFields = fields<SharedDocument::ActionItem>(
    required("id", &SharedDocument::ActionItem::id), required("title", &SharedDocument::ActionItem::title),
    optional("sourceSegmentID", &SharedDocument::ActionItem::sourceSegmentID),
    required("isCompleted", &SharedDocument::ActionItem::isCompleted));

// generatedAt is listed without AsSharedTimestamp, unlike exportedAt in the document table, so its
// form is set by the Codec of its member type. Adding the adapter here would change which texts
// are accepted.
constexpr auto kSharedAnalysisFields = fields<SharedDocument::Analysis>(
    required("schemaVersion", &SharedDocument::Analysis::schemaVersion),
    required("generatedAt", &SharedDocument::Analysis::generatedAt),
    required("model", &SharedDocument::Analysis::model),
    required("transcriptHash", &SharedDocument::Analysis::transcriptHash),
    required("state", &SharedDocument::Analysis::state), required("overview", &SharedDocument::Analysis::overview),
    required("keyPoints", &SharedDocument::Analysis::keyPoints),
    required("dueDates", &SharedDocument::Analysis::dueDates),
    required("actionItems", &SharedDocument::Analysis::actionItems));

// `analysis` and `insightCards` may be missing, which is why the run check tests for the cards
// first. Adding a further required key would make every older document fail to decode.
constexpr auto kSharedDocumentFields = fields<SharedDocument>(
    required("version", &SharedDocument::version), required("exportID", &SharedDocument::exportID),
    required<AsSharedTimestamp>("exportedAt", &SharedDocument::exportedAt),
    required("sourceAppVersion", &SharedDocument::sourceAppVersion),
    required("sourceSessionID", &SharedDocument::sourceSessionID), required("session", &SharedDocument::session),
    required("transcript", &SharedDocument::transcript), required("markers", &SharedDocument::markers),
    required("timeRanges", &SharedDocument::timeRanges), optional("analysis", &SharedDocument::analysis),
    optional("insightCards", &SharedDocument::insightCards));

}  // namespace

// One table serves both directions, so a key can't be written under one name and read under
// another. Each use defines members of a Codec specialization that must already be declared. A new
// nested type therefore needs that declaration, a table above and a line below.
#define RIZI_SHARED_DOCUMENT_TABLE(Type, table)                          \
    Json Codec<Type>::encode(const Type& value) {                        \
        return table.encode(value);                                      \
    }                                                                    \
    Type Codec<Type>::decode(const Json& node, DecodeContext& context) { \
        return table.decode(node, context);                              \
    }

// The first line, for example, defines encode and decode of Codec<SharedDocument::Session> on top
// of kSharedSessionFields. The order of these lines is free, since they only define functions
// declared earlier.
RIZI_SHARED_DOCUMENT_TABLE(SharedDocument::Session, kSharedSessionFields)
RIZI_SHARED_DOCUMENT_TABLE(SharedDocument::Word, kSharedWordFields)
RIZI_SHARED_DOCUMENT_TABLE(SharedDocument::Segment, kSharedSegmentFields)
RIZI_SHARED_DOCUMENT_TABLE(SharedDocument::Anchor, kSharedAnchorFields)
RIZI_SHARED_DOCUMENT_TABLE(SharedDocument::Marker, kSharedMarkerFields)
RIZI_SHARED_DOCUMENT_TABLE(SharedDocument::TimeRange, kSharedTimeRangeFields)
RIZI_SHARED_DOCUMENT_TABLE(SharedDocument::DueDate, kSharedDueDateFields)
RIZI_SHARED_DOCUMENT_TABLE(SharedDocument::ActionItem, kSharedActionItemFields)
RIZI_SHARED_DOCUMENT_TABLE(SharedDocument::Analysis, kSharedAnalysisFields)
RIZI_SHARED_DOCUMENT_TABLE(SharedDocument, kSharedDocumentFields)

#undef RIZI_SHARED_DOCUMENT_TABLE

}  // namespace rizi::json
