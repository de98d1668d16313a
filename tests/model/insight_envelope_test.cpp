/*
 * Decoding, encoding and updating of stored insight cards are checked here, from raw bytes to
 * single card fields. Two JSON texts feed most of the tests: a version 2 envelope, and an older
 * analysis that the reader turns into three built-in cards. Tests that apply an analysis start
 * from those converted cards, change the matching response and compare the cards before and after.
 * The rest pin how user edits and newly generated content share a card, how content becomes plain
 * text, and which inputs the execution hash depends on.
 */
#include "model/insight_envelope.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "completion/session_analysis_request.hpp"
#include "support/bytes.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"

namespace rizi::model {
namespace {

using rizi::testing::bytes;
using rizi::testing::text;

// The parse result is dereferenced unchecked, so the argument has to be a well-formed UUID.
Uuid id(const char* text) {
    return *Uuid::parse(text);
}

// Has to stay above kEnvelope, which is built from it during static initialisation: globals in one
// source file are initialised in the order they are defined. The key order matters too, because
// the encoded envelope is compared with this text byte for byte.
const std::string kTemplate =
    R"({"id":"11111111-2222-4333-8444-555555555555","title":"Mood","prompt":"Rate it","format":"text",)"
    R"("color":"purple","runsByDefault":false})";

// Every key of a card, then a card with only the required keys.
const std::string kEnvelope =
    R"({"version":2,"cards":[{"id":"C1000000-0000-4000-8000-000000000001","templateID":"11111111-2222-4333-8444-555555555555",)"
    R"("snapshot":)" +
    kTemplate +
    R"(,"content":{"text":"Plan","items":[{"id":"17000000-0000-4000-8000-000000000001","title":"Call",)"
    R"("details":"Mum","sourceSegmentId":"S-1","dueAt":"2026-03-13","spokenDate":"Friday","isCompleted":true}],)"
    R"("legacyKeyPoints":["Sleep"],"richText":{"text":"Plan","runs":[{"location":0,"length":4,"bold":true,"underline":false}]}},)"
    R"("pendingTemplate":)" +
    kTemplate +
    R"(,"state":"failed","error":"Timed out","transcriptHash":"th","executionHash":"eh","generatedAt":"2026-03-04T15:30:00Z",)"
    R"("model":"m-1","hasUserEdits":true,"runID":"12000000-0000-4000-8000-000000000001","generationSource":"default"},)"
    R"({"id":"C1000000-0000-4000-8000-000000000002","snapshot":)" +
    kTemplate + R"(,"state":"queued","hasUserEdits":false,"runID":"12000000-0000-4000-8000-000000000002"}]})";

// An older notebook's analysis data: the analysis itself.
constexpr const char* kOldAnalysis =
    R"({"schemaVersion":1,"generatedAt":"2026-03-04T15:30:00Z","model":"m-1","transcriptHash":"T1",)"
    R"("analysis":{"summary":{"overview":"Talked about sleep.","keyPoints":["Sleep","Walks"]},)"
    R"("dueDates":[{"id":"D0000000-0000-4000-8000-000000000001","title":"Form","spokenDate":"next Friday",)"
    R"("dueAt":"2026-03-13","isCompleted":false}],)"
    R"("actionItems":[{"id":"A0000000-0000-4000-8000-000000000001","title":"Call","sourceSegmentId":"S-3","isCompleted":true}]}})";

// Reads the older JSON as a plain response, with no cards involved. Applying it to
// convertedEnvelope() is therefore a no-op until a test changes part of it.
SessionAnalysisResponse oldAnalysis() {
    return *json::decodeText<SessionAnalysisResponse>(kOldAnalysis);
}

// Sends the same JSON through the envelope reader, which yields cards in the order summary, due
// dates, action items. Tests index into the result by that order.
SessionInsightEnvelope convertedEnvelope() {
    return *decodeInsightEnvelope(bytes(kOldAnalysis));
}

InsightTemplate plainTemplate() {
    return *json::decodeText<InsightTemplate>(kTemplate);
}

// The two cards cover both extremes: one has its optional fields filled, the other leaves them
// out. Comparing text rather than decoded values also catches changed key order, changed number or
// date spelling, and absent fields written out as null.
TEST(InsightEnvelopeTest, StoredEnvelopeWritesBackByteForByte) {
    const auto envelope = decodeInsightEnvelope(bytes(kEnvelope));
    ASSERT_TRUE(envelope);
    ASSERT_EQ(envelope->cards.size(), 2U);
    EXPECT_EQ(envelope->cards[0].state, InsightJobState::failed);
    EXPECT_FALSE(envelope->cards[1].templateID);
    EXPECT_FALSE(envelope->cards[1].generationSource);
    const auto encoded = encodeInsightEnvelope(*envelope);
    ASSERT_TRUE(encoded) << encoded.error().description();
    EXPECT_EQ(text(*encoded), kEnvelope);
    // A default envelope already carries version 2, and its empty card list is written as []
    // rather than left out.
    EXPECT_EQ(text(*encodeInsightEnvelope(SessionInsightEnvelope{})), R"({"version":2,"cards":[]})");
}

TEST(InsightEnvelopeTest, UnreadableDataReadsAsNothing) {
    // Edits the second card, which holds just the required keys, so erasing one of them is the
    // sole reason for the decode to fail.
    auto without = [](std::string_view key) {
        auto node = *json::parse(kEnvelope);
        node["cards"][1].erase(std::string(key));
        return *json::dumpCompact(node);
    };
    // Changes the first match and leaves later ones alone. If the pattern is not in kEnvelope,
    // find returns npos and replace throws std::out_of_range, so a pattern that no longer fits the
    // fixture fails the test instead of silently testing unchanged data.
    auto replaced = [](const char* from, const char* to) {
        std::string changed = kEnvelope;
        changed.replace(changed.find(from), std::string_view(from).size(), to);
        return changed;
    };
    // One bad card, item or run rejects the whole envelope; nothing is dropped or filled in with a
    // default. The last row is in the older form, which is equally strict: an analysis with no
    // summary gives no cards at all.
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "{cards"},
        {"null", "null"},
        {"version 1", replaced(R"({"version":2)", R"({"version":1)")},
        {"card without runID", without("runID")},
        {"card without hasUserEdits", without("hasUserEdits")},
        {"card without snapshot", without("snapshot")},
        {"unknown state", replaced(R"("state":"queued")", R"("state":"done")")},
        {"content that is not an object", replaced(R"("content":{"text":"Plan",)", R"("content":["Plan",)")},
        {"item without isCompleted", replaced(R"(,"isCompleted":true)", "")},
        {"rich text without runs",
         replaced(R"(,"runs":[{"location":0,"length":4,"bold":true,"underline":false}])", "")},
        {"analysis without summary",
         R"({"schemaVersion":1,"generatedAt":"g","model":"m","transcriptHash":"h","analysis":{"dueDates":[],"actionItems":[]}})"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decodeInsightEnvelope(bytes(c.data))) << c.name;
    }
}

// Conversion has to be repeatable for everything but the run: ids come from the built-in
// templates, and model, date and transcript hash are copied from the response to each of the three
// cards.
TEST(InsightEnvelopeTest, OlderAnalysisBecomesTheThreeBuiltInCards) {
    const auto envelope = decodeInsightEnvelope(bytes(kOldAnalysis));
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->version, 2);
    ASSERT_EQ(envelope->cards.size(), 3U);
    // Listed in the order of kInsightBuiltins, since the loop uses one index for both. The hashes
    // are fixed values, so a change to the hash rule, or to the template data it takes in, shows
    // up here.
    const struct {
        const char* id;
        const char* executionHash;
    } expected[] = {
        {"CA000000-0000-0000-0000-000000000001", "a29917afae7936c80a048ab1e000f7886455e706ec248fb695feeefbe01ba660"},
        {"CA000000-0000-0000-0000-000000000002", "74718d9da09a4ff4f007455795ff072927a97209b9990e456800548545829b60"},
        {"CA000000-0000-0000-0000-000000000003", "b240c2f032cd886965736c2a6bdf83a5341402790a6c826764ece03e948d1027"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& card = envelope->cards[i];
        EXPECT_EQ(card.id.toString(), expected[i].id);
        EXPECT_EQ(card.templateID, card.id);
        EXPECT_EQ(card.snapshot, InsightTemplate::builtin(kInsightBuiltins[i]));
        EXPECT_FALSE(card.pendingTemplate);
        EXPECT_EQ(card.state, InsightJobState::ready);
        EXPECT_FALSE(card.error);
        EXPECT_EQ(card.transcriptHash, "T1");
        EXPECT_EQ(card.executionHash, expected[i].executionHash);
        EXPECT_EQ(card.generatedAt, "2026-03-04T15:30:00Z");
        EXPECT_EQ(card.model, "m-1");
        EXPECT_FALSE(card.hasUserEdits);
        // The run id has no fixed value to compare with, so it is just required to be non-nil.
        EXPECT_FALSE(card.runID.isNil());
        EXPECT_EQ(card.generationSource, "default");
    }
    // The initialisers follow the field order text, items, legacyKeyPoints, richText. The overview
    // becomes the text and the key points stay a separate list, while due dates and action items
    // fill the item list and leave the text absent. Absent is not the same as empty here, because
    // whole contents are compared.
    const InsightContent summary{"Talked about sleep.", std::nullopt, std::vector<std::string>{"Sleep", "Walks"},
                                 std::nullopt};
    const InsightContent dueDates{
        std::nullopt,
        std::vector<InsightItem>{{id("D0000000-0000-4000-8000-000000000001"), "Form", std::nullopt, std::nullopt,
                                  "2026-03-13", "next Friday", false}},
        std::nullopt, std::nullopt};
    const InsightContent actionItems{std::nullopt,
                                     std::vector<InsightItem>{{id("A0000000-0000-4000-8000-000000000001"), "Call",
                                                               std::nullopt, "S-3", std::nullopt, std::nullopt, true}},
                                     std::nullopt, std::nullopt};
    EXPECT_EQ(envelope->cards[0].content, summary);
    EXPECT_EQ(envelope->cards[1].content, dueDates);
    EXPECT_EQ(envelope->cards[2].content, actionItems);
}

// Applying an analysis updates built-in cards that are already there; it neither adds missing ones
// nor touches a card made from another template.
TEST(InsightEnvelopeTest, ApplyLeavesEnvelopesWithoutBuiltInCardsAlone) {
    SessionInsightEnvelope empty;
    SessionInsightEnvelope::applyAnalysis(oldAnalysis(), empty);
    EXPECT_EQ(empty, SessionInsightEnvelope{});

    SessionInsightEnvelope custom{2, {SessionInsightCard::placeholder(plainTemplate())}};
    const auto before = custom;
    SessionInsightEnvelope::applyAnalysis(oldAnalysis(), custom);
    EXPECT_EQ(custom, before);
}

TEST(InsightEnvelopeTest, ApplyingTheSameAnalysisAgainChangesNothing) {
    // An update would set the state to ready, as the action item test shows for a failed card. A
    // state that stays stale therefore proves that the cards were skipped, not rewritten with
    // equal values.
    auto envelope = convertedEnvelope();
    for (auto& card : envelope.cards) {
        card.state = InsightJobState::stale;  // even the state stays
    }
    const auto before = envelope;
    SessionInsightEnvelope::applyAnalysis(oldAnalysis(), envelope);
    EXPECT_EQ(envelope, before);
}

TEST(InsightEnvelopeTest, ApplyUpdatesOnlyTheCardsWhosePartChanged) {
    auto envelope = convertedEnvelope();
    auto custom = SessionInsightCard::placeholder(plainTemplate());
    // Putting a custom card in front moves the built-in ones to positions 1 to 3, so the update
    // passes only if it finds its cards by identity and not by position.
    envelope.cards.insert(envelope.cards.begin(), custom);
    const auto before = envelope;

    // The transcript hash and model belong to the whole response, but just the overview differs
    // among the parts. The other two cards must therefore keep T1 and m-1: a card takes the new
    // values only together with new content.
    auto changed = oldAnalysis();
    changed.analysis.summary.overview = "Talked about work.";
    changed.transcriptHash = "T2";
    changed.model = "m-2";
    SessionInsightEnvelope::applyAnalysis(changed, envelope);

    EXPECT_EQ(envelope.cards[0], custom);
    const auto& summary = envelope.cards[1];
    EXPECT_EQ(summary.content->text, "Talked about work.");
    EXPECT_TRUE(summary.hasUserEdits);  // it showed something else before
    EXPECT_EQ(summary.transcriptHash, "T2");
    EXPECT_EQ(summary.model, "m-2");
    // The hash has to be made again from the new transcript hash; the value stored at conversion
    // was based on T1.
    EXPECT_EQ(summary.executionHash, SessionInsightCard::makeExecutionHash(summary, "T2"));
    EXPECT_EQ(summary.id, before.cards[1].id);
    EXPECT_EQ(summary.runID, before.cards[1].runID);
    EXPECT_EQ(envelope.cards[2], before.cards[2]);
    EXPECT_EQ(envelope.cards[3], before.cards[3]);
}

TEST(InsightEnvelopeTest, ActionItemsKeepTheDetailsOfTheItemWithTheSameId) {
    auto envelope = convertedEnvelope();
    // This reference stays valid across applyAnalysis because no card is added or removed, so the
    // later checks see the updated card. The details are set by hand since the analysis brings
    // none; they can survive only by being carried over from the old item with the same id.
    auto& actions = envelope.cards[2];
    (*actions.content->items)[0].details = "Ask about the form";
    actions.state = InsightJobState::failed;
    actions.error = "Timed out";

    auto changed = oldAnalysis();
    changed.analysis.actionItems[0].title = "Call back";
    // A new id has no old item to take details from, so this one has to end up without any.
    changed.analysis.actionItems.push_back(
        model::SessionActionItem{id("A0000000-0000-4000-8000-000000000002"), "Email", std::nullopt, false});
    SessionInsightEnvelope::applyAnalysis(changed, envelope);

    // Fetched after the update, because applying may replace the content and with it the item
    // list.
    const auto& items = *actions.content->items;
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].title, "Call back");
    EXPECT_EQ(items[0].details, "Ask about the form");
    EXPECT_FALSE(items[1].details);
    EXPECT_EQ(actions.state, InsightJobState::ready);
    EXPECT_FALSE(actions.error);
    EXPECT_TRUE(actions.hasUserEdits);
}

TEST(InsightEnvelopeTest, EditedTextStaysAheadOfTheNewGeneration) {
    auto envelope = convertedEnvelope();
    auto& summary = envelope.cards[0];
    // Hand-edited content with an underline on its first two letters. The run has to come through
    // the merge unmoved, since the user's text stays at the front.
    summary.content =
        InsightContent{"My notes", std::nullopt, std::nullopt, InsightRichText{"My notes", {{0, 2, false, true}}}};
    summary.hasUserEdits = true;

    auto changed = oldAnalysis();
    // The bold markers in the overview are there to be parsed: they must vanish from the text and
    // come back as a run.
    changed.analysis.summary = {"New **plan**", {"Walk"}};
    SessionInsightEnvelope::applyAnalysis(changed, envelope);

    // The new part starts after 8 units of "My notes" and 27 units of separator, and "New " takes
    // 4 more, so the bold "plan" begins at 8 + 27 + 4 = 39. The key point is folded into the text
    // as a bullet, which is why the separate list is gone afterwards.
    const std::string expected = "My notes" + std::string(kNewGenerationSeparator) + "New plan\n\n\u2022 Walk";
    ASSERT_TRUE(summary.content);
    EXPECT_EQ(summary.content->text, expected);
    EXPECT_FALSE(summary.content->items);
    EXPECT_FALSE(summary.content->legacyKeyPoints);
    ASSERT_TRUE(summary.content->richText);
    EXPECT_EQ(summary.content->richText->text, expected);
    EXPECT_EQ(summary.content->richText->runs,
              (std::vector<InsightRichText::Run>{{0, 2, false, true}, {8 + 27 + 4, 4, true, false}}));
    EXPECT_TRUE(summary.hasUserEdits);
}

TEST(InsightEnvelopeTest, GeneratedItemsOnAnEditedCardArriveAsText) {
    // With user edits on the card, generated items cannot stay items, since they have to follow
    // the user's text. They are flattened to a bullet with the due date behind a dash, and the
    // item list stays absent.
    auto card = SessionInsightCard::placeholder(plainTemplate());
    card.content = InsightContent{"Mine", std::nullopt, std::nullopt, std::nullopt};
    card.hasUserEdits = true;
    InsightContent generated;
    generated.items =
        std::vector<InsightItem>{{Uuid::random(), "Call", std::nullopt, std::nullopt, "Friday", std::nullopt, false}};
    card.receiveGeneratedContent(generated);
    EXPECT_EQ(card.content->text, "Mine" + std::string(kNewGenerationSeparator) + "\u2022 Call \u2014 Friday");
    EXPECT_FALSE(card.content->items);

    // Without the edit flag the generated content replaces the old one whole, items included, even
    // though the card still holds the merged text.
    card.hasUserEdits = false;
    card.receiveGeneratedContent(generated);
    EXPECT_EQ(card.content, generated);
}

TEST(InsightEnvelopeTest, UserEditReplacesTheContentAndSettlesTheCard) {
    // The asterisks are meant literally. Unlike generated text, a user's edit is not read as
    // Markdown, so text and runs must arrive exactly as given.
    const InsightRichText edited{"Call **Mum**", {{5, 3, true, false}}};
    // A card at rest (ready, stale or failed) becomes ready through an edit. One that is queued or
    // generating keeps its state, so the edit does not hide that a run is still pending.
    const struct {
        InsightJobState before;
        InsightJobState after;
    } cases[] = {
        {InsightJobState::ready, InsightJobState::ready},           {InsightJobState::stale, InsightJobState::ready},
        {InsightJobState::failed, InsightJobState::ready},          {InsightJobState::queued, InsightJobState::queued},
        {InsightJobState::generating, InsightJobState::generating},
    };
    for (const auto& c : cases) {
        auto card = SessionInsightCard::placeholder(plainTemplate());
        card.content = InsightContent{"Old", std::vector<InsightItem>{{Uuid::random(), "Call", {}, {}, {}, {}, false}},
                                      std::vector<std::string>{"Sleep"}, std::nullopt};
        card.state = c.before;
        card.error = "Timed out";
        card.generatedAt = "2026-03-04T15:30:00Z";
        // This copy later gets the four fields an edit may change, and is then compared as a
        // whole. A field that applyUserEdit changes by mistake, such as generatedAt, makes the
        // comparison fail.
        auto untouched = card;

        card.applyUserEdit(edited);
        EXPECT_EQ(card.content, (InsightContent{edited.text, std::nullopt, std::nullopt, edited}));
        EXPECT_TRUE(card.hasUserEdits);
        EXPECT_EQ(card.state, c.after) << jsonString(c.before);
        EXPECT_FALSE(card.error);
        // Nothing else of the card changes.
        untouched.content = card.content;
        untouched.hasUserEdits = true;
        untouched.state = card.state;
        untouched.error = std::nullopt;
        EXPECT_EQ(card, untouched);
    }
}

TEST(InsightEnvelopeTest, StoredEnvelopeMatchesOnlyWithTheSameCardsAndNoOtherKeys) {
    const auto envelope = *decodeInsightEnvelope(bytes(kEnvelope));
    // A single differing state in one card is enough to break the match.
    auto otherCards = envelope.cards;
    otherCards[1].state = InsightJobState::generating;
    // The leading {"version":2,"cards": is 21 characters long, so the slice starts at the opening
    // bracket of the list. Taking 22 off the size removes those 21 and the closing brace. Changing
    // the start of kEnvelope means changing these numbers. Key order does not count for a match,
    // whereas an additional key does.
    const std::string reordered = R"({"cards":)" + kEnvelope.substr(21, kEnvelope.size() - 22) + R"(,"version":2})";
    const std::string extraKey = std::string(kEnvelope).insert(1, R"("schemaVersion":1,)");

    EXPECT_TRUE(storedEnvelopeMatches(bytes(kEnvelope), 2, envelope.cards));
    EXPECT_TRUE(storedEnvelopeMatches(bytes(reordered), 2, envelope.cards));
    EXPECT_FALSE(storedEnvelopeMatches(bytes(extraKey), 2, envelope.cards));
    EXPECT_FALSE(storedEnvelopeMatches(bytes(kEnvelope), 3, envelope.cards));
    EXPECT_FALSE(storedEnvelopeMatches(bytes(kEnvelope), 2, otherCards));
    // Data in the older form is no match, even for cards converted from that very text.
    EXPECT_FALSE(storedEnvelopeMatches(bytes(kOldAnalysis), 2, convertedEnvelope().cards));
    // Empty data is not the same as an envelope with no cards.
    EXPECT_FALSE(storedEnvelopeMatches({}, 2, {}));

    // Read plainly, any version decodes; the older form does not.
    const std::string version1 = R"({"version":1,"cards":[]})";
    EXPECT_EQ(decodeStoredEnvelopeOnly(bytes(version1)), (SessionInsightEnvelope{1, {}}));
    EXPECT_FALSE(decodeInsightEnvelope(bytes(version1)));
    EXPECT_FALSE(decodeStoredEnvelopeOnly(bytes(kOldAnalysis)));
}

TEST(InsightEnvelopeTest, PlainTextOfContent) {
    // The arguments fill dueAt and spokenDate; details and the source segment are left absent
    // because no expected text depends on them.
    auto item = [](const char* title, std::optional<std::string> dueAt, std::optional<std::string> spoken) {
        return InsightItem{Uuid::random(),    title, std::nullopt, std::nullopt, std::move(dueAt),
                           std::move(spoken), false};
    };
    // Sources rank as rich text, then text with its key points, then items; a lower one is ignored
    // once a higher one is there. Key points are set apart by blank lines, items by single line
    // breaks. For an item, dueAt wins over spokenDate: "Friday" beats "soon". An empty dueAt still
    // counts as present, so item A shows neither a date nor "Monday", while B, with no dueAt,
    // shows "Monday".
    const struct {
        InsightContent content;
        const char* plain;
    } cases[] = {
        {{"Plan", std::nullopt, std::vector<std::string>{"Sleep", "Walks"}, std::nullopt},
         "Plan\n\n\u2022 Sleep\n\n\u2022 Walks"},
        {{std::nullopt,
          std::vector<InsightItem>{item("Call", "Friday", "soon"), item("Email", std::nullopt, std::nullopt)},
          std::nullopt, std::nullopt},
         "\u2022 Call \u2014 Friday\n\u2022 Email"},
        {{std::nullopt, std::vector<InsightItem>{item("A", "", "Monday"), item("B", std::nullopt, "Monday")},
          std::nullopt, std::nullopt},
         "\u2022 A\n\u2022 B \u2014 Monday"},
        {{"ignored", std::vector<InsightItem>{item("A", std::nullopt, std::nullopt)}, std::nullopt,
          InsightRichText{"Rich", {}}},
         "Rich"},
        {{"Only text", std::vector<InsightItem>{item("A", std::nullopt, std::nullopt)}, std::nullopt, std::nullopt},
         "Only text"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.content.plainText(), c.plain);
    }
}

// The hash has to stay put when just the look of a card changes, and move when the format or the
// transcript hash does.
TEST(InsightEnvelopeTest, ExecutionHashFollowsPromptAndFormatOnly) {
    auto card = SessionInsightCard::placeholder(plainTemplate());
    card.snapshot.prompt = "List them";
    card.snapshot.format = InsightFormat::checklist;
    const auto hash = SessionInsightCard::makeExecutionHash(card, "abc");
    // A fixed value, so a change that shifts all hashes alike is noticed; comparing hashes with
    // each other would miss it.
    EXPECT_EQ(hash, "69f324fac187c96b118acbe23081f499d9b95deb2866a949a591bfde6a4fda46");

    auto renamed = card;
    renamed.snapshot.title = "Other";
    renamed.snapshot.color = InsightColor::coral;
    // A pending template has a prompt of its own, yet the hash goes by the snapshot alone.
    renamed.pendingTemplate = InsightTemplate::builtin(InsightBuiltin::summary);
    EXPECT_EQ(SessionInsightCard::makeExecutionHash(renamed, "abc"), hash);

    auto dated = card;
    dated.snapshot.format = InsightFormat::datedChecklist;
    EXPECT_NE(SessionInsightCard::makeExecutionHash(dated, "abc"), hash);
    EXPECT_NE(SessionInsightCard::makeExecutionHash(card, "abd"), hash);
}

// The fixture's cards carry hashes that an independent script computes from the published rule
// (non-ASCII and white space in prompts, every format, a pending template that must not count).
// The program makes the same hashes from the same rows, and its own writing of the cards reads
// back to them in the script as well.
TEST(InsightEnvelopeTest, ExecutionHashesAreTheOnesAnIndependentScriptComputes) {
    std::ifstream file(RIZI_INSIGHT_CARDS_FIXTURE, std::ios::binary);
    ASSERT_TRUE(file) << RIZI_INSIGHT_CARDS_FIXTURE;
    const auto fixture = json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
    ASSERT_TRUE(fixture) << fixture.error().description();
    std::vector<completion::SessionAnalysisRequest::TranscriptSegment> rows;
    for (const auto& row : fixture->at("rows")) {
        rows.push_back({row.at("segmentId").get<std::string>(), row.at("startSeconds").get<double>(),
                        row.at("speaker").get<std::string>(), row.at("text").get<std::string>()});
    }
    auto envelope = json::decode<SessionInsightEnvelope>(fixture->at("envelope"));
    ASSERT_TRUE(envelope) << envelope.error().description();
    ASSERT_EQ(envelope->cards.size(), 3U);

    // One hash over the rows serves all the cards, as they come from the same transcript.
    const auto transcriptHash = completion::SessionAnalysisRequest::transcriptHash(rows);
    for (auto& card : envelope->cards) {
        EXPECT_EQ(card.transcriptHash, transcriptHash) << card.id.toString();
        EXPECT_EQ(card.executionHash, SessionInsightCard::makeExecutionHash(card, transcriptHash))
            << card.id.toString();
        // Overwrites the fixture's value, so the file handed to the script carries hashes made by
        // the program even where the check above has failed.
        card.executionHash = SessionInsightCard::makeExecutionHash(card, transcriptHash);
    }
    // Has to outlive the script run, which reads the file inside it.
    rizi::testing::TempDir folder;
    const auto written = folder / "envelope.json";
    const auto encoded = encodeInsightEnvelope(*envelope);
    ASSERT_TRUE(encoded) << encoded.error().description();
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the script opens it.
    std::ofstream(written, std::ios::binary) << text(*encoded);
    // The script gets the fixture first and the program's own output second. The paths are quoted
    // so that spaces in them do not split an argument.
    const auto script = rizi::testing::runShell(
        "/usr/bin/python3 " + rizi::testing::shellQuoted(RIZI_INDEPENDENT_EXECUTION_HASH) + " " +
        rizi::testing::shellQuoted(RIZI_INSIGHT_CARDS_FIXTURE) + " " + rizi::testing::shellQuoted(written.string()));
    EXPECT_EQ(script.exitCode, 0) << script.text;
}

TEST(InsightEnvelopeTest, PlaceholderIsAFreshQueuedCard) {
    const auto from = plainTemplate();
    const auto card = SessionInsightCard::placeholder(from);
    // A second card from the same template shows that card and run ids are made anew on each call,
    // not derived from the template.
    const auto other = SessionInsightCard::placeholder(from);
    EXPECT_NE(card.id, other.id);
    EXPECT_NE(card.runID, other.runID);
    EXPECT_EQ(card.templateID, from.id);
    EXPECT_EQ(card.snapshot, from);
    EXPECT_EQ(card.state, InsightJobState::queued);
    EXPECT_EQ(card.generationSource, "default");
    EXPECT_FALSE(card.hasUserEdits);
    // Joined with || so that a single check fails as soon as one of the optional fields has a
    // value.
    EXPECT_FALSE(card.content || card.pendingTemplate || card.error || card.transcriptHash || card.executionHash ||
                 card.generatedAt || card.model);
    // Absent fields are left out, never written as null.
    const auto written = *json::encodeText(card);
    EXPECT_EQ(written.find("null"), std::string::npos);
    EXPECT_EQ(written.find("\"error\""), std::string::npos);
}

}  // namespace
}  // namespace rizi::model
