#include "model/insight_template.hpp"

#include "base/unicode.hpp"

namespace rizi::insights {
namespace {

// The built-in prompts are joined from these texts; each first text ends in one space.
constexpr std::string_view kSummaryText =
    "Summarize the session in a concise overview followed by 3–6 concrete key takeaways when "
    "supported by the transcript. Never use the client’s name or transcript speaker label. Keep the "
    "client's reports separate from the therapist's questions, examples, and suggestions. Infer "
    "roles only when the dialogue supports them; otherwise describe the topic without assigning a "
    "statement to anyone. Do not present a therapist's example as the client's experience. ";

constexpr std::string_view kDueDatesText =
    "Extract deadlines clearly supported by the transcript. Refer to the client without using their "
    "name or transcript speaker labels. Resolve relative dates using the session date and time zone "
    "when certain. Preserve how an unresolved date was spoken. Prefer an empty list over inventing "
    "deadlines.";

constexpr std::string_view kActionItemsText =
    "Extract concrete follow-up action items clearly supported by the transcript. Refer to the "
    "client without using their name or transcript speaker labels. Keep titles concise and preserve "
    "source references in the structured source fields only. Prefer an empty list over inventing "
    "follow-ups. ";

constexpr std::string_view kPronounParagraph =
    "Use saved clientFacts to choose pronouns: a fact identifying the client as a man/father/dad "
    "(including the standalone fact “Man”) means he/him/his; woman/mother/mom means she/her. Use "
    "pronouns naturally in prose, only where needed. Write takeaway bullets and action items as "
    "concise phrases, omitting the subject when clear; do not add he/she or “the client” to every "
    "item. Explicit pronoun facts override these cues. Facts about other people do not establish the "
    "client’s pronouns. With no clear or consistent cue, use “the client”.";

template <class Enum, std::size_t N>
std::optional<Enum> fromJsonString(const std::array<Enum, N>& cases, std::string_view text) {
    for (Enum value : cases) {
        if (jsonString(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

template <class Enum>
Enum decodeEnum(const json::Json& node, json::DecodeContext& context, std::optional<Enum> (*fromJson)(std::string_view),
                const char* name) {
    const auto value = fromJson(json::Codec<std::string>::decode(node, context));
    if (!value) {
        context.fail(std::string("unknown ") + name);
    }
    return *value;
}

}  // namespace

std::string_view jsonString(InsightFormat format) {
    switch (format) {
        case InsightFormat::text:
            return "text";
        case InsightFormat::checklist:
            return "checklist";
        case InsightFormat::datedChecklist:
            return "dated_checklist";
    }
    RIZI_EXPECTS(false);
    return {};
}

std::string_view jsonString(InsightColor color) {
    switch (color) {
        case InsightColor::blue:
            return "blue";
        case InsightColor::green:
            return "green";
        case InsightColor::coral:
            return "coral";
        case InsightColor::purple:
            return "purple";
    }
    RIZI_EXPECTS(false);
    return {};
}

std::string_view jsonString(InsightBuiltin kind) {
    switch (kind) {
        case InsightBuiltin::summary:
            return "summary";
        case InsightBuiltin::dueDates:
            return "dueDates";
        case InsightBuiltin::actionItems:
            return "actionItems";
    }
    RIZI_EXPECTS(false);
    return {};
}

std::optional<InsightFormat> insightFormatFromJson(std::string_view text) {
    return fromJsonString(kInsightFormats, text);
}

std::optional<InsightColor> insightColorFromJson(std::string_view text) {
    return fromJsonString(kInsightColors, text);
}

std::optional<InsightBuiltin> insightBuiltinFromJson(std::string_view text) {
    return fromJsonString(kInsightBuiltins, text);
}

InsightTemplate InsightTemplate::makeNew() {
    InsightTemplate made;
    made.id = Uuid::random();
    made.title = "New Insight";
    return made;
}

Uuid InsightTemplate::builtinID(InsightBuiltin kind) {
    Uuid::Bytes bytes{};
    bytes[0] = 0xCA;
    bytes[15] = static_cast<std::uint8_t>(static_cast<int>(kind) + 1);
    return Uuid(bytes);
}

InsightTemplate InsightTemplate::builtin(InsightBuiltin kind) {
    InsightTemplate made;
    made.id = builtinID(kind);
    made.builtinKind = kind;
    made.runsByDefault = true;
    switch (kind) {
        case InsightBuiltin::summary:
            made.title = "Summary \U0001F4DC";
            made.prompt = std::string(kSummaryText) + std::string(kPronounParagraph);
            made.format = InsightFormat::text;
            made.color = InsightColor::blue;
            break;
        case InsightBuiltin::dueDates:
            made.title = "Due Dates";
            made.prompt = std::string(kDueDatesText);
            made.format = InsightFormat::datedChecklist;
            made.color = InsightColor::coral;
            break;
        case InsightBuiltin::actionItems:
            made.title = "Action Items";
            made.prompt = std::string(kActionItemsText) + std::string(kPronounParagraph);
            made.format = InsightFormat::checklist;
            made.color = InsightColor::green;
            break;
    }
    return made;
}

std::optional<std::string> InsightTemplate::validationMessage() const {
    if (unicode::trimmingWhitespaceAndNewlines(title).empty()) {
        return "Enter a card title.";
    }
    if (unicode::scalarCount(title) > kMaxTemplateTitleScalars) {
        return "Use a label of 80 characters or fewer.";
    }
    if (unicode::trimmingWhitespaceAndNewlines(prompt).empty()) {
        return "Enter an analysis prompt.";
    }
    if (unicode::scalarCount(prompt) > kMaxTemplatePromptScalars) {
        return "Use a prompt of 4,000 characters or fewer.";
    }
    if (builtinKind && format != builtin(*builtinKind).format) {
        return "Built-in card formats cannot change.";
    }
    return std::nullopt;
}

}  // namespace rizi::insights

namespace rizi::json {

using insights::InsightBuiltin;
using insights::InsightColor;
using insights::InsightFormat;
using insights::InsightTemplate;

InsightFormat Codec<InsightFormat>::decode(const Json& node, DecodeContext& context) {
    return insights::decodeEnum(node, context, &insights::insightFormatFromJson, "card format");
}

InsightColor Codec<InsightColor>::decode(const Json& node, DecodeContext& context) {
    return insights::decodeEnum(node, context, &insights::insightColorFromJson, "card colour");
}

InsightBuiltin Codec<InsightBuiltin>::decode(const Json& node, DecodeContext& context) {
    return insights::decodeEnum(node, context, &insights::insightBuiltinFromJson, "built-in card kind");
}

Json Codec<InsightTemplate>::encode(const InsightTemplate& value) {
    return ObjectWriter()
        .write("id", value.id)
        .writeIfPresent("builtin", value.builtinKind)
        .write("title", value.title)
        .write("prompt", value.prompt)
        .write("format", value.format)
        .write("color", value.color)
        .write("runsByDefault", value.runsByDefault)
        .finish();
}

InsightTemplate Codec<InsightTemplate>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    InsightTemplate value;
    value.id = reader.required<Uuid>("id");
    value.builtinKind = reader.optional<InsightBuiltin>("builtin");
    value.title = reader.required<std::string>("title");
    value.prompt = reader.required<std::string>("prompt");
    value.format = reader.required<InsightFormat>("format");
    value.color = reader.required<InsightColor>("color");
    value.runsByDefault = reader.required<bool>("runsByDefault");
    return value;
}

}  // namespace rizi::json
