#pragma once

// The shared session document, format version 1: one JSON object in which a recorded session
// travels from one account to another, as a plain ".dedo" file or inside a session bundle. The
// notebook only reads it. Reading is strict on keys and types (unknown keys are ignored); what
// a document may hold to be imported is checked afterwards (document_validation.hpp).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"
#include "model/shared_insight_card.hpp"

namespace rizi::sharing {

struct DedoSessionDocumentV1 {
    struct Session {
        std::string title;
        Date recordedAt;
        std::optional<double> durationSeconds;
        std::optional<std::string> detectedLanguage;

        friend bool operator==(const Session&, const Session&) = default;
    };

    struct Word {
        Uuid id;
        std::string text;
        double startSeconds = 0;
        double endSeconds = 0;
        Date startTimecode;
        Date endTimecode;

        friend bool operator==(const Word&, const Word&) = default;
    };

    struct Segment {
        Uuid id;
        std::int64_t ordinal = 0;
        double startSeconds = 0;
        std::optional<double> endSeconds;
        std::string speaker;
        std::string text;
        std::vector<Word> words;  // a word's position here is the index highlight anchors use

        friend bool operator==(const Segment&, const Segment&) = default;
    };

    struct Anchor {
        Uuid segmentID;
        Uuid wordID;
        std::int64_t wordIndex = 0;
        std::string normalizedToken;
        double timeAtCreation = 0;

        friend bool operator==(const Anchor&, const Anchor&) = default;
    };

    struct Marker {
        Uuid id;
        Anchor startAnchor;
        Anchor endAnchor;
        double startSeconds = 0;
        double endSeconds = 0;
        Date startTimecode;
        Date endTimecode;
        std::string note;
        std::string color;  // a highlight colour code, checked when the document is validated
        Date createdAt;
        Date updatedAt;

        friend bool operator==(const Marker&, const Marker&) = default;
    };

    struct TimeRange {
        Uuid id;
        double startSeconds = 0;
        double endSeconds = 0;
        Date startTimecode;
        Date endTimecode;

        friend bool operator==(const TimeRange&, const TimeRange&) = default;
    };

    struct DueDate {
        Uuid id;
        std::string title;
        std::string spokenDate;
        std::optional<std::string> dueAt;
        std::optional<std::string> details;
        std::optional<std::string> sourceSegmentID;
        bool isCompleted = false;

        friend bool operator==(const DueDate&, const DueDate&) = default;
    };

    struct ActionItem {
        Uuid id;
        std::string title;
        std::optional<std::string> sourceSegmentID;
        bool isCompleted = false;

        friend bool operator==(const ActionItem&, const ActionItem&) = default;
    };

    struct Analysis {
        std::int64_t schemaVersion = 0;
        std::string generatedAt;  // date text, with or without fractional seconds
        std::string model;
        std::string transcriptHash;
        std::string state;
        std::string overview;
        std::vector<std::string> keyPoints;
        std::vector<DueDate> dueDates;
        std::vector<ActionItem> actionItems;

        friend bool operator==(const Analysis&, const Analysis&) = default;
    };

    std::int64_t version = 0;
    Uuid exportID;
    Date exportedAt;
    std::string sourceAppVersion;
    Uuid sourceSessionID;
    Session session;
    std::vector<Segment> transcript;
    std::vector<Marker> markers;
    std::vector<TimeRange> timeRanges;
    std::optional<Analysis> analysis;
    std::optional<std::vector<model::SharedInsightCard>> insightCards;

    // The whole document or nothing. Timestamps are internet date-time text with whole seconds
    // and a zone designator; a card whose rich-text runs reach outside their text is refused, so
    // no editor is ever handed a range it cannot apply. Errors name paths, never values.
    [[nodiscard]] static Result<DedoSessionDocumentV1, json::JsonError> decode(std::span<const std::uint8_t> bytes);

    friend bool operator==(const DedoSessionDocumentV1&, const DedoSessionDocumentV1&) = default;
};

// Internet date-time text (full date, "T", time with seconds, zone designator), with or without
// a fraction of the second: the form of the document's date texts.
[[nodiscard]] std::optional<Date> parseDateText(std::string_view text);

}  // namespace rizi::sharing

namespace rizi::json {

// Keys are the field names; absent optional values are left out. Encoding exists for the tests'
// fixtures: the notebook never writes a shared document.
#define RIZI_SHARED_DOCUMENT_CODEC(Type)                              \
    template <>                                                       \
    struct Codec<Type> {                                              \
        static Json encode(const Type& value);                        \
        static Type decode(const Json& node, DecodeContext& context); \
    };
RIZI_SHARED_DOCUMENT_CODEC(sharing::DedoSessionDocumentV1::Session)
RIZI_SHARED_DOCUMENT_CODEC(sharing::DedoSessionDocumentV1::Word)
RIZI_SHARED_DOCUMENT_CODEC(sharing::DedoSessionDocumentV1::Segment)
RIZI_SHARED_DOCUMENT_CODEC(sharing::DedoSessionDocumentV1::Anchor)
RIZI_SHARED_DOCUMENT_CODEC(sharing::DedoSessionDocumentV1::Marker)
RIZI_SHARED_DOCUMENT_CODEC(sharing::DedoSessionDocumentV1::TimeRange)
RIZI_SHARED_DOCUMENT_CODEC(sharing::DedoSessionDocumentV1::DueDate)
RIZI_SHARED_DOCUMENT_CODEC(sharing::DedoSessionDocumentV1::ActionItem)
RIZI_SHARED_DOCUMENT_CODEC(sharing::DedoSessionDocumentV1::Analysis)
RIZI_SHARED_DOCUMENT_CODEC(sharing::DedoSessionDocumentV1)
#undef RIZI_SHARED_DOCUMENT_CODEC

}  // namespace rizi::json
