/*
 * Turns templates, cards, sessions and completion errors into flat property maps and short
 * category strings for analytics events. cardProperties starts from templateProperties of the
 * card's snapshot and then replaces what belongs to the card itself. No state is kept, so the
 * functions can be called in any order. The coordinator merges sessionProperties and
 * cardProperties into one event, where a key present in both would take the card's value.
 */
#include "insights/insight_analytics.hpp"

#include "base/unicode.hpp"
#include "model/transcription_session.hpp"

namespace rizi::insights {

namespace {

std::string_view analyticsCardType(const std::optional<model::InsightBuiltin>& kind) {
    if (!kind) return "custom";
    switch (*kind) {
        case model::InsightBuiltin::summary:
            return "summary";
        case model::InsightBuiltin::dueDates:
            return "dueDates";
        case model::InsightBuiltin::actionItems:
            return "actionItems";
    }
    // Reached only by a value outside the three enumerators. The switch has no default, so a
    // compiler can warn when a new kind lacks a case.
    return "custom";
}

std::string_view analyticsItemType(const std::optional<model::InsightBuiltin>& kind) {
    // A summary ends up as "custom" here, unlike in analyticsCardType. So does an empty kind,
    // since an empty optional never equals a value.
    if (kind == model::InsightBuiltin::dueDates) return "due_date";
    if (kind == model::InsightBuiltin::actionItems) return "action_item";
    return "custom";
}

}  // namespace

platform::AnalyticsProperties templateProperties(const model::InsightTemplate& insightTemplate) {
    return {
        {"template_id", insightTemplate.id.toString()},
        {"card_type", std::string(analyticsCardType(insightTemplate.builtinKind))},
        {"output_format", std::string(jsonString(insightTemplate.format))},
        {"color", std::string(jsonString(insightTemplate.color))},
        {"runs_by_default", insightTemplate.runsByDefault},
        {"prompt_character_count", static_cast<std::int64_t>(unicode::graphemeCount(insightTemplate.prompt))},
    };
}

platform::AnalyticsProperties cardProperties(const model::SessionInsightCard& card) {
    auto properties = templateProperties(card.snapshot);
    if (card.templateID) {
        properties["template_id"] = card.templateID->toString();
    } else {
        // templateProperties has already put in the snapshot's id, which would make a detached
        // card look attached.
        properties.erase("template_id");
    }
    properties["card_id"] = card.id.toString();
    properties["is_detached"] = !card.templateID.has_value();
    properties["card_state"] = std::string(jsonString(card.state));
    // Missing content and content without an item list both count as 0.
    const auto items = card.content && card.content->items ? card.content->items->size() : 0;
    properties["item_count"] = static_cast<std::int64_t>(items);
    properties["item_type"] = std::string(analyticsItemType(card.snapshot.builtinKind));
    return properties;
}

platform::AnalyticsProperties sessionProperties(const model::TranscriptionSession& session) {
    return {
        {"session_id", session.id().toString()},
        {"session_state", std::string(session.isActive() ? "active" : "completed")},
    };
}

std::string_view errorCategory(const completion::CompletionServiceError& error) {
    using Kind = completion::CompletionErrorKind;
    switch (error.kind) {
        case Kind::serverError:
            return "server";
        case Kind::networkError:
            return "network";
        case Kind::invalidURL:
            return "configuration";
        case Kind::invalidResponse:
            return "invalid_response";
        case Kind::decodingFailed:
            return "invalid_output";
        case Kind::liveFactsBudgetExhausted:
        case Kind::liveFactsPeriodicBudgetExhausted:
            return "live_facts_budget";
        case Kind::rateLimitExceeded:
            return "rate_limit";
        // Both leave the switch and are reported as "analysis".
        case Kind::cancelled:
        case Kind::notAuthenticated:
            break;
    }
    return "analysis";
}

}  // namespace rizi::insights
