#pragma once

// A card template: the title a card shows, the prompt the language model receives, the shape of
// the answer, the card's colour and whether every session gets the card unasked. Three
// templates are built in, with identifiers that never change.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/uuid.hpp"

namespace rizi::model {

enum class InsightFormat { text, checklist, datedChecklist };
enum class InsightColor { blue, green, coral, purple };
enum class InsightBuiltin { summary, dueDates, actionItems };

inline constexpr std::array kInsightFormats = {InsightFormat::text, InsightFormat::checklist,
                                               InsightFormat::datedChecklist};
inline constexpr std::array kInsightColors = {InsightColor::blue, InsightColor::green, InsightColor::coral,
                                              InsightColor::purple};
// Also the order in which a set of built-in cards is made.
inline constexpr std::array kInsightBuiltins = {InsightBuiltin::summary, InsightBuiltin::dueDates,
                                                InsightBuiltin::actionItems};

// JSON strings; the dated checklist is "dated_checklist", the others are their case names.
[[nodiscard]] std::string_view jsonString(InsightFormat format);
[[nodiscard]] std::string_view jsonString(InsightColor color);
[[nodiscard]] std::string_view jsonString(InsightBuiltin kind);
[[nodiscard]] std::optional<InsightFormat> insightFormatFromJson(std::string_view text);
[[nodiscard]] std::optional<InsightColor> insightColorFromJson(std::string_view text);
[[nodiscard]] std::optional<InsightBuiltin> insightBuiltinFromJson(std::string_view text);

inline constexpr std::size_t kMaxTemplateTitleScalars = 80;
inline constexpr std::size_t kMaxTemplatePromptScalars = 4000;

struct InsightTemplate {
    Uuid id;
    // Set only on the built-in templates (written as "builtin"); named apart from builtin(kind).
    std::optional<InsightBuiltin> builtinKind;
    std::string title;
    std::string prompt;
    InsightFormat format = InsightFormat::text;
    InsightColor color = InsightColor::purple;
    bool runsByDefault = false;

    // What the card library starts a new template from: a fresh id, "New Insight", no prompt.
    [[nodiscard]] static InsightTemplate makeNew();
    // The built-in template of a kind, with its fixed identifier.
    [[nodiscard]] static InsightTemplate builtin(InsightBuiltin kind);
    // CA000000-0000-0000-0000-000000000001 .. 003, in kind order.
    [[nodiscard]] static Uuid builtinID(InsightBuiltin kind);
    // The pronoun rule that ends the summary and action-items prompts.
    [[nodiscard]] static std::string_view builtinPronounRule();

    // The first rule the template breaks, as the sentence shown to the clinician; nothing
    // when it may be saved, sent or queued.
    [[nodiscard]] std::optional<std::string> validationMessage() const;

    friend bool operator==(const InsightTemplate&, const InsightTemplate&) = default;
};

}  // namespace rizi::model

namespace rizi::json {

// An unknown string fails the decoding of the enclosing value.
template <>
struct Codec<model::InsightFormat> {
    static Json encode(model::InsightFormat value) { return Json(std::string(model::jsonString(value))); }
    static model::InsightFormat decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::InsightColor> {
    static Json encode(model::InsightColor value) { return Json(std::string(model::jsonString(value))); }
    static model::InsightColor decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::InsightBuiltin> {
    static Json encode(model::InsightBuiltin value) { return Json(std::string(model::jsonString(value))); }
    static model::InsightBuiltin decode(const Json& node, DecodeContext& context);
};

// "id", "builtin" (left out when absent), "title", "prompt", "format", "color", "runsByDefault".
template <>
struct Codec<model::InsightTemplate> {
    static Json encode(const model::InsightTemplate& value);
    static model::InsightTemplate decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
