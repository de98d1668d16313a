/*
 * Card templates are pinned down here: the three built-in ones with fixed ids, texts and colours,
 * the rules a template must pass before use, its JSON form, and the blank template a new card
 * starts from. Prompts are compared by byte count and SHA-256 rather than in full. Validation
 * gives either no message or the one for the first rule that fails, so the order of the rules is
 * tested as well.
 */
#include "model/insight_template.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/unicode.hpp"

namespace rizi::model {
namespace {

// The digests in the table are in lowercase hex, which is the form hexEncode has to return for
// them to match.
std::string sha256Hex(std::string_view text) {
    return encoding::hexEncode(crypto::sha256(text));
}

TEST(InsightTemplateTest, BuiltInTemplatesHaveFixedIdentityAndText) {
    // The ids are the same ones that the converted cards carry in the envelope tests, so they must
    // not change. Any edit to a prompt, even one space, needs a new size and digest here. The size
    // counts UTF-8 bytes, not characters.
    const struct {
        InsightBuiltin kind;
        const char* id;
        const char* title;
        InsightFormat format;
        InsightColor color;
        std::size_t promptBytes;
        const char* promptSha256;  // of the prompt texts as the product defines them
    } cases[] = {
        {InsightBuiltin::summary, "CA000000-0000-0000-0000-000000000001", "Summary \U0001F4DC", InsightFormat::text,
         InsightColor::blue, 1004, "2c7f5923eec5f46ff2e72a6f0a5f16ed35bee248d6dcfae95acda23e49396e3b"},
        {InsightBuiltin::dueDates, "CA000000-0000-0000-0000-000000000002", "Due Dates", InsightFormat::datedChecklist,
         InsightColor::coral, 294, "3a2d6f0e049921a4a79f32607848644402105703ae0cc734f58a271af35da367"},
        {InsightBuiltin::actionItems, "CA000000-0000-0000-0000-000000000003", "Action Items", InsightFormat::checklist,
         InsightColor::green, 836, "9e5e024b3258b062908d3cf92962f0bc104566f0d361d7dd8ff6c0a39d2370d5"},
    };
    for (const auto& c : cases) {
        const auto made = InsightTemplate::builtin(c.kind);
        EXPECT_EQ(made.id.toString(), c.id);
        EXPECT_EQ(InsightTemplate::builtinID(c.kind), made.id);
        EXPECT_EQ(made.builtinKind, c.kind);
        EXPECT_EQ(made.title, c.title);
        EXPECT_EQ(made.format, c.format);
        EXPECT_EQ(made.color, c.color);
        EXPECT_TRUE(made.runsByDefault);
        EXPECT_EQ(made.prompt.size(), c.promptBytes) << c.id;
        EXPECT_EQ(sha256Hex(made.prompt), c.promptSha256) << c.id;
        EXPECT_EQ(InsightTemplate::builtin(c.kind), made);  // the same on every call
        EXPECT_FALSE(made.validationMessage());
    }
    // "Summary " is 8 scalars and the emoji one more, although the emoji takes four bytes.
    EXPECT_EQ(unicode::scalarCount(InsightTemplate::builtin(InsightBuiltin::summary).title), 9U);
}

TEST(InsightTemplateTest, ValidationReportsTheFirstBrokenRule) {
    // A flag looks like one character but consists of two scalars. 41 of them make 82, over the
    // limit of 80, so the expected message shows that the limit counts scalars and not visible
    // characters.
    const std::string flag = "\U0001F1E9\U0001F1EA";  // two scalars
    std::string flags41;
    for (int i = 0; i < 41; ++i) {
        flags41 += flag;
    }
    // Two edited built-in templates mark the border: changing the format is refused, while a new
    // title, prompt and colour together are accepted.
    auto checklistSummary = InsightTemplate::builtin(InsightBuiltin::summary);
    checklistSummary.format = InsightFormat::checklist;
    auto restyledSummary = InsightTemplate::builtin(InsightBuiltin::summary);
    restyledSummary.title = "Recap";
    restyledSummary.prompt = "Recap it.";
    restyledSummary.color = InsightColor::purple;

    // Starts from makeNew(), which sets no built-in kind, so the rule about built-in formats
    // cannot interfere with the title and prompt cases.
    auto plain = [](std::string title, std::string prompt) {
        auto made = InsightTemplate::makeNew();
        made.title = std::move(title);
        made.prompt = std::move(prompt);
        return made;
    };
    // Limits are tested on both sides: 80 and 81 for the label, 4000 and 4001 for the prompt.
    // Length counts surrounding white space, so 79 letters between two spaces make 81 and fail.
    // For emptiness, white space counts as nothing. With title and prompt both empty, the title is
    // reported.
    const struct {
        InsightTemplate candidate;
        std::optional<std::string> message;
    } cases[] = {
        {plain(std::string(80, 'a'), "p"), std::nullopt},
        {plain(std::string(81, 'a'), "p"), "Use a label of 80 characters or fewer."},
        {plain(" " + std::string(79, 'a') + " ", "p"), "Use a label of 80 characters or fewer."},
        {plain(flags41, "p"), "Use a label of 80 characters or fewer."},
        {plain("  \n", "p"), "Enter a card title."},
        {plain("", ""), "Enter a card title."},
        {plain("t", " \t\n"), "Enter an analysis prompt."},
        {plain("t", std::string(4000, 'p')), std::nullopt},
        {plain("t", std::string(4001, 'p')), "Use a prompt of 4,000 characters or fewer."},
        {checklistSummary, "Built-in card formats cannot change."},
        {restyledSummary, std::nullopt},
    };
    for (const auto& c : cases) {
        // Cuts the title so that the long ones do not flood a failure message.
        EXPECT_EQ(c.candidate.validationMessage(), c.message) << c.candidate.title.substr(0, 20);
    }
}

TEST(InsightTemplateTest, JsonLeavesOutAnAbsentKindAndSpellsTheDatedChecklistWithAnUnderscore) {
    // The key order is part of the check, as the encoded text is compared with this one character
    // by character.
    constexpr const char* kPlain =
        R"({"id":"11111111-2222-4333-8444-555555555555","title":"Mood","prompt":"Rate it","format":"dated_checklist",)"
        R"("color":"purple","runsByDefault":false})";
    const auto plain = json::decodeText<InsightTemplate>(kPlain);
    ASSERT_TRUE(plain) << plain.error().description();
    EXPECT_FALSE(plain->builtinKind);
    EXPECT_EQ(plain->format, InsightFormat::datedChecklist);
    EXPECT_EQ(*json::encodeText(*plain), kPlain);

    // The prompt is long and already covered by its digest, so the comparison ends where the
    // prompt begins. What matters is that the kind is written right after the id.
    const std::string builtinStart =
        R"({"id":"CA000000-0000-0000-0000-000000000002","builtin":"dueDates","title":"Due Dates","prompt":)";
    EXPECT_EQ(
        json::encodeText(InsightTemplate::builtin(InsightBuiltin::dueDates)).value().substr(0, builtinStart.size()),
        builtinStart);

    // A null kind reads like an absent one, but an unknown kind is an error and is not treated as
    // a custom template. Formats and colours likewise accept known spellings only, and
    // datedChecklist without the underscore is not one. A missing runsByDefault gets no default.
    const struct {
        const char* json;
        bool reads;
    } cases[] = {
        {R"({"id":"11111111-2222-4333-8444-555555555555","builtin":null,"title":"t","prompt":"p","format":"text","color":"blue","runsByDefault":true})",
         true},
        {R"({"id":"11111111-2222-4333-8444-555555555555","title":"t","prompt":"p","format":"datedChecklist","color":"blue","runsByDefault":true})",
         false},
        {R"({"id":"11111111-2222-4333-8444-555555555555","builtin":"clinicalNote","title":"t","prompt":"p","format":"text","color":"blue","runsByDefault":true})",
         false},
        {R"({"id":"11111111-2222-4333-8444-555555555555","title":"t","prompt":"p","format":"text","color":"red","runsByDefault":true})",
         false},
        {R"({"id":"11111111-2222-4333-8444-555555555555","title":"t","prompt":"p","format":"text","color":"blue"})",
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::decodeText<InsightTemplate>(c.json).hasValue(), c.reads) << c.json;
    }
}

TEST(InsightTemplateTest, NewTemplateStartsBlank) {
    const auto made = InsightTemplate::makeNew();
    EXPECT_FALSE(made.id.isNil());
    // Ids are made per call, so two new templates never stand for the same card.
    EXPECT_NE(made.id, InsightTemplate::makeNew().id);
    EXPECT_EQ(made.title, "New Insight");
    EXPECT_EQ(made.prompt, "");
    EXPECT_EQ(made.format, InsightFormat::text);
    EXPECT_EQ(made.color, InsightColor::purple);
    EXPECT_FALSE(made.runsByDefault);
    // Without a kind the template counts as a custom one, which leaves its format free to change.
    EXPECT_FALSE(made.builtinKind);
}

}  // namespace
}  // namespace rizi::model
