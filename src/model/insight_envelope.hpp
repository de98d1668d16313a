#pragma once

// A session's insight cards and the envelope that keeps them, as JSON, in the session's
// analysis data. Older notebooks kept a bare session analysis there instead; reading turns it
// into an envelope of the three built-in cards.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"
#include "model/insight_rich_text.hpp"
#include "model/insight_template.hpp"
#include "model/session_analysis_records.hpp"

namespace rizi::model {

// The only envelope version readers accept and writers use for a session without one.
inline constexpr std::int64_t kInsightEnvelopeVersion = 2;

enum class InsightJobState { queued, generating, ready, stale, failed };

inline constexpr std::array kInsightJobStates = {InsightJobState::queued, InsightJobState::generating,
                                                 InsightJobState::ready, InsightJobState::stale,
                                                 InsightJobState::failed};

// The case name.
[[nodiscard]] std::string_view jsonString(InsightJobState state);
[[nodiscard]] std::optional<InsightJobState> insightJobStateFromJson(std::string_view text);

struct InsightItem {
    Uuid id;
    std::string title;
    std::optional<std::string> details;
    std::optional<std::string> sourceSegmentId;
    std::optional<std::string> dueAt;       // as the service returned it
    std::optional<std::string> spokenDate;  // as it was said, when not resolved
    bool isCompleted = false;

    friend bool operator==(const InsightItem&, const InsightItem&) = default;
};

struct InsightContent {
    std::optional<std::string> text;  // the Markdown text of a text card
    std::optional<std::vector<InsightItem>> items;
    std::optional<std::vector<std::string>> legacyKeyPoints;  // from a session analysis summary
    std::optional<InsightRichText> richText;                  // once edited, or merged into an edited card

    // The content as one plain string: the rich text; else the text with one "• " paragraph
    // per key point; else one "• " line per item with its date after " — ".
    [[nodiscard]] std::string plainText() const;

    friend bool operator==(const InsightContent&, const InsightContent&) = default;
};

// The content's rich text, or its plain text read as inline Markdown.
[[nodiscard]] InsightRichText richTextFromMarkdown(const InsightContent& content);

struct SessionInsightCard {
    Uuid id;
    std::optional<Uuid> templateID;
    InsightTemplate snapshot;  // the template as last queued or generated with
    std::optional<InsightContent> content;
    std::optional<InsightTemplate> pendingTemplate;  // takes the snapshot's place at the next generation
    InsightJobState state = InsightJobState::queued;
    std::optional<std::string> error;
    std::optional<std::string> transcriptHash;
    std::optional<std::string> executionHash;
    std::optional<std::string> generatedAt;
    std::optional<std::string> model;
    bool hasUserEdits = false;
    Uuid runID;
    std::optional<std::string> generationSource;

    // A new queued card for a template: fresh id and run id, generation source "default".
    [[nodiscard]] static SessionInsightCard placeholder(const InsightTemplate& from);

    // 64 lower-case hex digits: SHA-256 of transcript hash, U+001F, the snapshot's prompt,
    // U+001F and the snapshot format's JSON string.
    [[nodiscard]] static std::string makeExecutionHash(const SessionInsightCard& card, std::string_view transcriptHash);

    // New generated content: replaces the content, unless the clinician has edited it; then
    // the edited text stays ahead of kNewGenerationSeparator and the new text follows.
    void receiveGeneratedContent(InsightContent generated);

    // The clinician's edit becomes the content (its text and rich text, no items or key
    // points) and marks the card edited. A settled card (ready, stale, failed) is ready
    // afterwards; one queued or generating keeps its state. Any error is cleared.
    void applyUserEdit(const InsightRichText& edited);

    friend bool operator==(const SessionInsightCard&, const SessionInsightCard&) = default;
};

struct SessionInsightEnvelope {
    std::int64_t version = kInsightEnvelopeVersion;
    std::vector<SessionInsightCard> cards;

    // Writes a session analysis into the built-in cards (summary, due dates, action items);
    // cards of other kinds are untouched, and an envelope without cards stays as it is. A card
    // whose part of the analysis is what it already shows is left entirely alone.
    static void applyAnalysis(const model::SessionAnalysisResponse& response, SessionInsightEnvelope& envelope);

    // The analysis that the built-in cards represent; nothing when no built-in card has content.
    [[nodiscard]] static std::optional<model::SessionAnalysisResponse> legacyAnalysis(
        const SessionInsightEnvelope& envelope);

    friend bool operator==(const SessionInsightEnvelope&, const SessionInsightEnvelope&) = default;
};

// What stored analysis data stands for: an envelope of version 2; or an older session analysis
// turned into version 2 with the three built-in cards (each with its template's id as its own)
// and the analysis merged in; or nothing (other versions, empty or unreadable bytes). Reading
// never rewrites the data.
[[nodiscard]] std::optional<SessionInsightEnvelope> decodeInsightEnvelope(
    const std::vector<std::uint8_t>& analysisData);

// The stored bytes read plainly as an envelope of any version, without the older form.
[[nodiscard]] std::optional<SessionInsightEnvelope> decodeStoredEnvelopeOnly(
    const std::vector<std::uint8_t>& analysisData);

// True when the stored bytes are already this envelope: they read plainly as an envelope with
// this version and these cards, and the JSON object has no top-level key besides "version" and
// "cards". A writer skips the write then; any other key makes it rewrite the document.
[[nodiscard]] bool storedEnvelopeMatches(const std::vector<std::uint8_t>& analysisData, std::int64_t version,
                                         const std::vector<SessionInsightCard>& cards);

// Compact JSON: {"version":2,"cards":[...]}.
[[nodiscard]] Result<std::vector<std::uint8_t>, json::JsonError> encodeInsightEnvelope(
    const SessionInsightEnvelope& envelope);

}  // namespace rizi::model

namespace rizi::json {

template <>
struct Codec<model::InsightJobState> {
    static Json encode(model::InsightJobState value) { return Json(std::string(model::jsonString(value))); }
    static model::InsightJobState decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::InsightItem> {
    static Json encode(const model::InsightItem& value);
    static model::InsightItem decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::InsightContent> {
    static Json encode(const model::InsightContent& value);
    static model::InsightContent decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::SessionInsightCard> {
    static Json encode(const model::SessionInsightCard& value);
    static model::SessionInsightCard decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::SessionInsightEnvelope> {
    static Json encode(const model::SessionInsightEnvelope& value);
    static model::SessionInsightEnvelope decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
