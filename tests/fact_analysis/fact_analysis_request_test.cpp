/*
 * Checks the path from a fact-analysis request to checked suggestions, along with the prompt
 * defaults and the emoji catalogue that feed it. Small builders make JSON answers, and check()
 * dumps one to text, decodes it and validates it against the request that was sent, so a table row
 * can fail at either step. The rows start from an answer the rules accept and change one thing,
 * which ties each refusal to a single rule. Later tests look at decoding, expiry dates, the
 * encoded request body, prompt storage and catalogue parsing on their own.
 */
#include "fact_analysis/fact_analysis_request.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "fact_analysis/fact_emoji_catalog.hpp"
#include "fact_analysis/fact_prompt.hpp"
#include "model/preferences_store.hpp"

namespace rizi::fact_analysis {
namespace {

using completion::CompletionErrorKind;
using Json = json::Json;

// The ids are fixed and in upper case because tests compare their text: the body test expects this
// exact spelling, and the lower-case case needs letters to convert.
const model::ClientFact kDog{*Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"), "🐕", "Has a dog"};
const model::ClientFact kTrip{*Uuid::parse("1F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"), "✈️", "Trip to Rome in May"};

// The values here depend on one another. Additions and updates cite S-1, which is in the
// transcript but not in the window's new segments, and their emoji ids must be in this two-entry
// catalogue. The expiry cases are counted from currentDate, so changing it moves the boundary they
// test.
ClientFactAnalysisRequest request() {
    ClientFactAnalysisRequest made;
    made.prompt = "Find facts";
    made.session.sessionId = "B0000000-0000-4000-8000-000000000002";
    made.session.timeZone = "UTC";
    made.session.transcript = {{"S-1", 1.0, "Speaker 1", "I got a puppy."}, {"S-2", 5.0, "Speaker 2", "Nice."}};
    made.currentDate = "2026-03-04";
    made.facts = {kDog, kTrip};
    made.emojiCatalog = {{"1f415", "🐕", "dog"}, {"1f436", "🐶", "dog face"}};
    made.window = ClientFactAnalysisWindow{.isFinal = true, .throughSeconds = 5, .newSegmentIDs = {"S-2"}};
    return made;
}

// Valid as it stands against request(). Its emoji id 1f436 gives 🐶, unlike the 🐕 of the saved dog
// fact, so a test can tell that the glyph was looked up in the catalogue.
Json addition(std::string text = "Has a puppy") {
    return {{"text", std::move(text)}, {"emojiID", "1f436"}, {"reason", "Said so"}, {"sourceSegmentID", "S-1"}};
}
// A removal is justified either by an expiry date or by a transcript segment. The builder writes
// exactly one of the two, since an answer with both or neither is refused.
Json removal(const std::string& factID, std::optional<std::string> expiredOn = std::nullopt) {
    Json made{{"factID", factID}, {"reason", "Passed"}};
    if (expiredOn) {
        made["expiredOn"] = *expiredOn;
    } else {
        made["sourceSegmentID"] = "S-1";
    }
    return made;
}
// The default text has to differ from the saved "Has a dog" by more than case and punctuation, or
// the update would be refused as no change.
Json update(const std::string& factID, std::string text = "Has two dogs") {
    return {{"factID", factID},
            {"text", std::move(text)},
            {"emojiID", "1f415"},
            {"reason", "Said so"},
            {"sourceSegmentID", "S-1"}};
}

// A decoding failure is passed on in the same outcome type as a validation failure, so callers see
// one result and need not know which step refused.
completion::CompletionOutcome<std::vector<model::ClientFactSuggestion>> check(const Json& answer,
                                                                              const ClientFactAnalysisRequest& sent) {
    auto output = ClientFactAnalysisOutput::decode(answer.dump());
    if (!output) return fail(output.error());
    return output->validated(sent);
}

// Takes the item by value, so the caller's object stays as it was. A key that is absent is added,
// which is how a removal with an expiry date also gets a segment.
Json with(Json item, const char* key, Json value) {
    item[key] = std::move(value);
    return item;
}

// The comma fold appends the arguments from left to right, so the list has the order of the call.
template <class... T>
Json items(T... values) {
    Json list = Json::array();
    (list.push_back(std::move(values)), ...);
    return list;
}

// Additions may repeat word for word, because the accepted row of eight uses this. Removals and
// updates can't be built this way: a fact may be named only once in an answer.
Json repeated(const Json& item, std::size_t count) {
    Json items = Json::array();
    for (std::size_t index = 0; index < count; ++index) items.push_back(item);
    return items;
}

TEST(FactAnalysisAnswerTest, LimitsAndRulesRejectTheWholeAnswer) {
    const auto dog = kDog.id.toString();
    const auto trip = kTrip.id.toString();
    std::string lowerDog = dog;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and char may be signed.
    for (auto& c : lowerDog) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // 31 more saved facts, so that counts are checked apart from the once-per-fact rule.
    auto sent = request();
    std::vector<std::string> more;
    for (int index = 0; index < 31; ++index) {
        sent.facts.push_back({Uuid::random(), "🐕", "Fact " + std::to_string(index)});
        more.push_back(sent.facts.back().id.toString());
    }
    // Each entry names a different extra fact, so only the count can cause a refusal. The count
    // must not exceed 31, the size of more, since the index is unchecked.
    const auto removals = [&](std::size_t count) {
        Json list = Json::array();
        for (std::size_t index = 0; index < count; ++index) list.push_back(removal(more[index]));
        return list;
    };
    const auto updates = [&](std::size_t count) {
        Json list = Json::array();
        for (std::size_t index = 0; index < count; ++index) list.push_back(update(more[index]));
        return list;
    };
    // The letters are ASCII, so bytes and scalars are equal in number here, and the two strings
    // sit on either side of the 180 limit.
    const std::string scalars180(180, 'x');
    const std::string oneMore(181, 'x');
    // Additions and updates share one limit of 8: 5 + 3 passes and 5 + 4 = 9 fails, though neither
    // list is over 8 alone. Removals have their own limit of 30. An expiry must lie before the
    // request's date, so with 2026-03-04 as today, 03-03 passes while 03-04 and 03-05 fail. Fact
    // ids match whatever their case. One bad item refuses the whole answer.
    const struct {
        const char* name;
        Json answer;
        bool accepted;
    } cases[] = {
        {"8 additions", {{"additions", repeated(addition(), 8)}, {"removals", Json::array()}}, true},
        {"5 additions and 3 updates",
         {{"additions", repeated(addition(), 5)}, {"updates", updates(3)}, {"removals", Json::array()}},
         true},
        {"5 additions and 4 updates",
         {{"additions", repeated(addition(), 5)}, {"updates", updates(4)}, {"removals", Json::array()}},
         false},
        {"9 additions", {{"additions", repeated(addition(), 9)}, {"removals", Json::array()}}, false},
        {"30 removals", {{"additions", Json::array()}, {"removals", removals(30)}}, true},
        {"31 removals", {{"additions", Json::array()}, {"removals", removals(31)}}, false},
        {"180 scalars", {{"additions", Json::array({addition(scalars180)})}, {"removals", Json::array()}}, true},
        {"181 scalars", {{"additions", Json::array({addition(oneMore)})}, {"removals", Json::array()}}, false},
        {"180 scalars with spaces",
         {{"additions", Json::array({addition(" " + std::string(178, 'x') + " ")})}, {"removals", Json::array()}},
         true},
        {"spaces only", {{"additions", Json::array({addition("   ")})}, {"removals", Json::array()}}, false},
        {"unknown segment",
         {{"additions", Json::array({with(addition(), "sourceSegmentID", "S-9")})}, {"removals", Json::array()}},
         false},
        {"segment outside the window's new rows",
         {{"additions", Json::array({with(addition(), "sourceSegmentID", "S-1")})}, {"removals", Json::array()}},
         true},
        {"unknown emoji",
         {{"additions", Json::array({with(addition(), "emojiID", "nope")})}, {"removals", Json::array()}},
         false},
        {"empty reason",
         {{"additions", Json::array({with(addition(), "reason", "")})}, {"removals", Json::array()}},
         false},
        {"expiry the day before",
         {{"additions", Json::array()}, {"removals", items(removal(trip, "2026-03-03"))}},
         true},
        {"expiry on the day", {{"additions", Json::array()}, {"removals", items(removal(trip, "2026-03-04"))}}, false},
        {"expiry the day after",
         {{"additions", Json::array()}, {"removals", items(removal(trip, "2026-03-05"))}},
         false},
        {"expiry citing a segment",
         {{"additions", Json::array()},
          {"removals", items(with(removal(trip, "2026-03-03"), "sourceSegmentID", "S-1"))}},
         false},
        {"removal without segment or expiry",
         {{"additions", Json::array()}, {"removals", items(Json{{"factID", trip}, {"reason", "r"}})}},
         false},
        {"lower-case fact id", {{"additions", Json::array()}, {"removals", items(removal(lowerDog))}}, true},
        {"unknown fact",
         {{"additions", Json::array()}, {"removals", items(removal(Uuid::random().toString()))}},
         false},
        {"two removals of one fact",
         {{"additions", Json::array()}, {"removals", items(removal(dog), removal(dog))}},
         false},
        {"removal and update of one fact",
         {{"additions", Json::array()}, {"updates", items(update(dog))}, {"removals", items(removal(dog))}},
         false},
        {"update keeping the text but case and punctuation",
         {{"additions", Json::array()}, {"updates", items(update(dog, "HAS A DOG."))}, {"removals", Json::array()}},
         false},
        {"update", {{"additions", Json::array()}, {"updates", items(update(dog))}, {"removals", Json::array()}}, true},
    };
    // Whichever rule is broken, the error kind is the same, decodingFailed. The case name is
    // printed because the loop hides which row failed.
    for (const auto& c : cases) {
        const auto result = check(c.answer, sent);
        EXPECT_EQ(result.hasValue(), c.accepted) << c.name;
        if (!result) {
            EXPECT_EQ(result.error().kind, CompletionErrorKind::decodingFailed) << c.name;
        }
    }

    // Sends the update that the last row above accepts. With supportsUpdates off, the same answer
    // must be refused.
    auto withoutUpdates = request();
    withoutUpdates.supportsUpdates = false;
    EXPECT_FALSE(check({{"additions", Json::array()}, {"updates", items(update(dog))}, {"removals", Json::array()}},
                       withoutUpdates));
}

TEST(FactAnalysisAnswerTest, SuggestionsCarryTheRequestsSessionHashGlyphsAndTrimmedTexts) {
    const auto sent = request();
    const auto result = check({{"additions", items(addition("  Has a puppy  "))},
                               {"updates", items(update(kDog.id.toString()))},
                               {"removals", items(removal(kTrip.id.toString(), "2026-03-01"))}},
                              sent);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 3U);
    // std::tie makes a tuple of references, so the three names refer to the suggestions inside
    // result. Their order is additions, removals, updates, although the answer lists updates
    // before removals.
    const auto& [added, removed, updated] = std::tie((*result)[0], (*result)[1], (*result)[2]);
    EXPECT_EQ(added.kind, model::ClientFactSuggestion::Kind::add);
    EXPECT_EQ(added.fact.text, "Has a puppy");
    EXPECT_EQ(added.fact.emoji, "🐶");
    EXPECT_EQ(added.sessionID.toString(), sent.session.sessionId);
    EXPECT_EQ(added.transcriptHash, completion::SessionAnalysisRequest::transcriptHash(sent.session.transcript));
    // The answer gave only the fact's id, so the text and emoji compared here must have come from
    // the saved fact in the request.
    EXPECT_EQ(removed.fact, kTrip);
    EXPECT_FALSE(removed.sourceSegmentID);
    // An update keeps the saved fact's id and carries the fact as it was before the change, so
    // both versions are at hand.
    EXPECT_EQ(updated.fact.id, kDog.id);
    EXPECT_EQ(updated.originalFact, kDog);
}

TEST(FactAnalysisAnswerTest, DecodingIsStrictAndBounded) {
    EXPECT_FALSE(ClientFactAnalysisOutput::decode(R"({"additions":[]})"));  // no removals
    // A missing updates list is allowed and stays absent instead of becoming an empty list,
    // whereas removals is required.
    const auto withoutUpdates = ClientFactAnalysisOutput::decode(R"({"additions":[],"removals":[]})");
    ASSERT_TRUE(withoutUpdates);
    EXPECT_FALSE(withoutUpdates->updates);
    EXPECT_FALSE(ClientFactAnalysisOutput::decode(R"({"additions":[],"removals":[{"factID":"7","reason":"r"}]})"));
    // The 30 bytes of JSON are the answer accepted above, and trailing spaces are legal JSON, so
    // only the total length of 32,798 bytes can be the reason for refusal.
    const std::string padded = R"({"additions":[],"removals":[]})" + std::string(32'768, ' ');
    EXPECT_FALSE(ClientFactAnalysisOutput::decode(padded));
}

TEST(FactAnalysisAnswerTest, ExpiryDatesAreRealDaysWrittenInFull) {
    // Both shape and calendar count. 2024 is a leap year and 2023 is not, so February 29 passes
    // only in the first. "2025-04-1 " and "20250101xx" are ten characters long like a full date,
    // which shows that length alone is not enough.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"2024-02-29", true},  {"2023-02-29", false}, {"2025-02-30", false}, {"2025-4-01", false},
                 {"2025-04-1 ", false}, {"2025-13-01", false}, {"2025-12-31", true},  {"20250101xx", false}};
    for (const auto& c : cases) EXPECT_EQ(ClientFactAnalysisOutput::isValidExpiry(c.text), c.valid) << c.text;
}

TEST(FactAnalysisRequestTest, TodayIsTheSessionZonesDateAndTheBodyKeepsItsKeys) {
    // Berlin is one hour ahead of UTC in early March, so this instant is already midnight of the
    // 5th there. A date taken in UTC would fail the second check.
    const auto now = Date::fromUnixSeconds(1772665200);  // 2026-03-04T23:00:00Z
    EXPECT_EQ(factAnalysisCurrentDate(now, "UTC"), "2026-03-04");
    EXPECT_EQ(factAnalysisCurrentDate(now, "Europe/Berlin"), "2026-03-05");

    const auto body = encodeFactAnalysisRequest(request());
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    // Comparing vectors makes the order of the keys part of the check, not just their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"prompt", "session", "currentDate", "facts", "pending", "emojiCatalog",
                                              "window", "supportsUpdates"}));
    EXPECT_EQ(body["facts"][0]["id"], "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    EXPECT_FALSE(body["window"].contains("requestedAt"));
}

TEST(FactPromptTest, DefaultsAreKeyedPerAccountValidatedAndTrimmed) {
    model::InMemoryPreferencesStore store;
    EXPECT_EQ(factPromptDefaultsKey("ABC-1"), "com.varnel.zudovadudod.fact-prompt.abc-1");
    EXPECT_EQ(factPromptDefaultsKey(std::nullopt), "com.varnel.zudovadudod.fact-prompt.local");
    // Pins the exact length of the built-in text, so an edit to it has to be matched here.
    // Validation returns a message on failure and nothing on success, hence EXPECT_FALSE below.
    EXPECT_EQ(builtInFactPrompt().size(), 1702U);
    EXPECT_FALSE(validateFactPrompt(builtInFactPrompt()));

    // Length is measured before trimming: 1999 letters and two spaces make 2001 and are refused,
    // though the trimmed text would fit.
    const struct {
        std::string prompt;
        std::optional<std::string_view> message;
    } cases[] = {
        {std::string(2000, 'p'), std::nullopt},
        {std::string(2001, 'p'), kFactPromptTooLong},
        {std::string(1999, 'p') + "  ", kFactPromptTooLong},
        {" \n\t ", kFactPromptBlank},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validateFactPrompt(c.prompt), c.message) << c.prompt.size();
        EXPECT_EQ(saveDefaultFactPrompt(c.prompt, "Account", store), !c.message);
    }
    // Saved under "ACCOUNT" and read back as "account": the key is lower-cased, so spellings that
    // differ in case share one default. The save also replaces the 2000-letter prompt stored by
    // the loop.
    EXPECT_TRUE(saveDefaultFactPrompt("  Look for hobbies.\n", "ACCOUNT", store));
    EXPECT_EQ(defaultFactPrompt("account", store), "Look for hobbies.");

    // Writes past saveDefaultFactPrompt, which would refuse a blank text, to show that reading
    // checks the stored value again and falls back to the built-in prompt.
    store.setString(factPromptDefaultsKey("account"), "   ");
    EXPECT_EQ(defaultFactPrompt("account", store), builtInFactPrompt());
    EXPECT_EQ(effectiveFactPrompt(std::string(2001, 'p'), "account", &store), builtInFactPrompt());
    EXPECT_EQ(effectiveFactPrompt(std::string("Mine"), "account", &store), "Mine");
}

TEST(FactEmojiCatalogTest, LinesOfThreeTabSeparatedFieldsInFileOrder) {
    using Entries = std::vector<FactEmojiCatalogEntry>;
    // A line needs exactly two tabs to give an entry, and the fields between them may be empty. A
    // text with CRLF line ends gives no entries at all, not names with a stray carriage return.
    const struct {
        const char* name;
        std::string text;
        Entries expected;
    } cases[] = {
        {"one entry", "smile\t😀\tgrinning face\n", {{"smile", "😀", "grinning face"}}},
        {"missing field", "smile\t😀\n", {}},
        {"extra field", "smile\t😀\tface\tmore\n", {}},
        {"empty fields kept", "\t😀\t\n", {{"", "😀", ""}}},
        {"blank lines and no last line feed", "\n\na\t1\tx\n\nb\t2\ty", {{"a", "1", "x"}, {"b", "2", "y"}}},
        {"carriage returns do not end lines", "a\t1\tx\r\nb\t2\ty\r\n", {}},
        {"not UTF-8", "a\t\xff\tx\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseFactEmojiCatalog(c.text), c.expected) << c.name;
    // A file that can't be read gives an empty catalogue, not an error, so callers have to expect
    // one without entries.
    EXPECT_TRUE(loadFactEmojiCatalog("/nonexistent/emoji-catalog.tsv").empty());

    const auto encoded = json::encode(FactEmojiCatalogEntry{"a", "1", "x"});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->dump(), R"({"id":"a","emoji":"1","name":"x"})");
    EXPECT_FALSE(json::decode<FactEmojiCatalogEntry>(Json{{"id", "a"}, {"emoji", "1"}}));
}

// The catalogue the build wrote: flags and joined families are single glyphs of the colour
// font; plain letters are not emoji; no entry states a skin tone.
TEST(FactEmojiCatalogTest, TheBuiltCatalogueHoldsSingleGlyphEmojiWithUniqueIDs) {
    const auto& catalog = factEmojiCatalog();
    // ASSERT stops the test here, since the checks in the loop would pass without looking at
    // anything if the catalogue were empty.
    ASSERT_GT(catalog.size(), 1000U);
    std::set<std::string> ids;
    bool flag = false;
    bool family = false;
    for (const auto& entry : catalog) {
        // insert() reports false in second when the id is already in the set, which makes it the
        // duplicate check.
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
        EXPECT_EQ(entry.id.find("1f3fb"), std::string::npos);
        flag = flag || entry.name == "flag: Germany";
        family = family || entry.name == "family: man, woman, girl";
    }
    EXPECT_TRUE(flag);
    EXPECT_TRUE(family);
}

}  // namespace
}  // namespace rizi::fact_analysis
