/*
 * Builds the three built-in card templates, turns templates and their enums to and from JSON, and
 * checks a template against the rules for use. One table for each enum pairs its values with their
 * strings, and both the plain string functions and the codecs read it, so the two directions
 * agree. builtin() joins the prompt constants into a fresh template, and validationMessage() calls
 * it again to learn which format a built-in card must keep.
 */
#include "model/insight_template.hpp"

#include "base/json_fields.hpp"
#include "base/unicode.hpp"

namespace rizi::model {
namespace {

// The built-in prompts are joined from these texts; each first text ends in one space.
constexpr std::string_view kSummaryText =
    "Summarize the session in a concise overview followed by 3–6 concrete key takeaways when "
    "supported by the transcript. Never use the client’s name or transcript speaker label. Keep the "
    "client's reports separate from the therapist's questions, examples, and suggestions. Infer "
    "roles only when the dialogue supports them; otherwise describe the topic without assigning a "
    "statement to anyone. Do not present a therapist's example as the client's experience. ";

// Unlike the summary and action-items texts, this one is a whole prompt with nothing joined after
// it, so it ends without a space.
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

// Kept apart from the prompts because two of them end with it and builtinPronounRule() hands it
// out on its own.
constexpr std::string_view kPronounParagraph =
    "Use saved clientFacts to choose pronouns: a fact identifying the client as a man/father/dad "
    "(including the standalone fact “Man”) means he/him/his; woman/mother/mom means she/her. Use "
    "pronouns naturally in prose, only where needed. Write takeaway bullets and action items as "
    "concise phrases, omitting the subject when clear; do not add he/she or “the client” to every "
    "item. Explicit pronoun facts override these cues. Facts about other people do not establish the "
    "client’s pronouns. With no clear or consistent cue, use “the client”.";

// These strings are what encoded templates contain, so changing one here makes values written with
// the old string fail to decode.
constexpr auto kFormats = enumTable<InsightFormat>({
    {InsightFormat::text, "text"},
    {InsightFormat::checklist, "checklist"},
    {InsightFormat::datedChecklist, "dated_checklist"},
});

constexpr auto kColors = enumTable<InsightColor>({
    {InsightColor::blue, "blue"},
    {InsightColor::green, "green"},
    {InsightColor::coral, "coral"},
    {InsightColor::purple, "purple"},
});

// Here the strings match the enumerators' spelling exactly, capital letters included.
constexpr auto kBuiltins = enumTable<InsightBuiltin>({
    {InsightBuiltin::summary, "summary"},
    {InsightBuiltin::dueDates, "dueDates"},
    {InsightBuiltin::actionItems, "actionItems"},
});

}  // namespace

std::string_view jsonString(InsightFormat format) {
    return kFormats.toRaw(format);
}

std::string_view jsonString(InsightColor color) {
    return kColors.toRaw(color);
}

std::string_view jsonString(InsightBuiltin kind) {
    return kBuiltins.toRaw(kind);
}

std::optional<InsightFormat> insightFormatFromJson(std::string_view text) {
    return kFormats.fromRaw(text);
}

std::optional<InsightColor> insightColorFromJson(std::string_view text) {
    return kColors.fromRaw(text);
}

std::optional<InsightBuiltin> insightBuiltinFromJson(std::string_view text) {
    return kBuiltins.fromRaw(text);
}

// The prompt stays empty, so validationMessage() answers "Enter an analysis prompt." until one is
// written; format, colour and runsByDefault keep the defaults of the struct.
InsightTemplate InsightTemplate::makeNew() {
    InsightTemplate made;
    made.id = Uuid::random();
    made.title = "New Insight";
    return made;
}

// The last byte is the enumerator's position plus one: summary is 0 and gives 01, actionItems is 2
// and gives 03. Reordering the enumerators would therefore give existing built-in cards other
// identifiers.
Uuid InsightTemplate::builtinID(InsightBuiltin kind) {
    Uuid::Bytes bytes{};
    bytes[0] = 0xCA;
    bytes[15] = static_cast<std::uint8_t>(static_cast<int>(kind) + 1);
    return Uuid(bytes);
}

// The view refers to a constant of static storage, so it stays valid for the life of the program.
std::string_view InsightTemplate::builtinPronounRule() {
    return kPronounParagraph;
}

// Each call makes an independent copy that the caller may edit. The switch has no default branch,
// so a new kind needs its own case; without one its title and prompt would stay empty.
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

// The checks run in order and the first failure is the answer, so a template with a blank title
// and a blank prompt reports only the title.
std::optional<std::string> InsightTemplate::validationMessage() const {
    if (unicode::trimmingWhitespaceAndNewlines(title).empty()) {
        return "Enter a card title.";
    }
    // The limit applies to the title as stored, outer white space included: 80 scalars pass, 81 do
    // not. Trimming above serves only the test for blankness and changes nothing in the template.
    if (unicode::scalarCount(title) > kMaxTemplateTitleScalars) {
        return "Use a label of 80 characters or fewer.";
    }
    if (unicode::trimmingWhitespaceAndNewlines(prompt).empty()) {
        return "Enter an analysis prompt.";
    }
    if (unicode::scalarCount(prompt) > kMaxTemplatePromptScalars) {
        return "Use a prompt of 4,000 characters or fewer.";
    }
    // Only the format of a built-in card is fixed; its title, prompt and colour may differ from
    // the original. A due-dates card set to checklist fails here, while a template without a kind
    // skips the comparison.
    if (builtinKind && format != builtin(*builtinKind).format) {
        return "Built-in card formats cannot change.";
    }
    return std::nullopt;
}

}  // namespace rizi::model

namespace rizi::json {

using model::InsightBuiltin;
using model::InsightColor;
using model::InsightFormat;
using model::InsightTemplate;

namespace {

// One list drives both encoding and decoding, so a key and its member stay paired in both
// directions. A new member needs an entry here to be stored at all.
constexpr auto kTemplateFields =
    fields<InsightTemplate>(required("id", &InsightTemplate::id), optional("builtin", &InsightTemplate::builtinKind),
                            required("title", &InsightTemplate::title), required("prompt", &InsightTemplate::prompt),
                            required("format", &InsightTemplate::format), required("color", &InsightTemplate::color),
                            required("runsByDefault", &InsightTemplate::runsByDefault));

}  // namespace

// The table sits in an unnamed namespace of rizi::model, which is reachable here only because both
// are in the same translation unit.
InsightFormat Codec<InsightFormat>::decode(const Json& node, DecodeContext& context) {
    return decodeEnum(model::kFormats, node, context, "unknown card format");
}

InsightColor Codec<InsightColor>::decode(const Json& node, DecodeContext& context) {
    return decodeEnum(model::kColors, node, context, "unknown card colour");
}

InsightBuiltin Codec<InsightBuiltin>::decode(const Json& node, DecodeContext& context) {
    return decodeEnum(model::kBuiltins, node, context, "unknown built-in card kind");
}

Json Codec<InsightTemplate>::encode(const InsightTemplate& value) {
    return kTemplateFields.encode(value);
}

// Decoding does not call validationMessage(), so the length limits and the fixed built-in formats
// are for the caller to check.
InsightTemplate Codec<InsightTemplate>::decode(const Json& node, DecodeContext& context) {
    return kTemplateFields.decode(node, context);
}

}  // namespace rizi::json
