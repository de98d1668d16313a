/*
 * Checks the form in which an insight card is shared: its strict JSON text and its conversion into
 * a session's own card. Decoding refuses a card with a missing or mistyped required key, and
 * encoding gives back the text that was read. sessionInsightCard then builds a separate card with
 * fresh ids, takes over the content, and uses a map of segment ids to point checklist items at the
 * imported transcript.
 */
#include "model/shared_insight_card.hpp"

#include <gtest/gtest.h>

#include <set>

namespace rizi::model {
namespace {

TEST(SharedInsightCardTest, OptionalKeysAreLeftOutAndReadBackEqual) {
    // Each text is exactly what the encoder writes, so key order and spacing count. The first card
    // has no builtin, generatedAt or model; these must be absent from the output, not written as
    // null.
    const char* cases[] = {
        R"({"id":"5A000000-0000-4000-8000-000000000001","title":"Themes","color":"coral","format":"text",)"
        R"("content":{"text":"Sleep and work."},"isStale":false})",
        R"({"id":"5A000000-0000-4000-8000-000000000001","builtin":"actionItems","title":"Action Items",)"
        R"("color":"green","format":"checklist","content":{"items":[{"id":"5A000000-0000-4000-8000-000000000002",)"
        R"("title":"Call the clinic","isCompleted":true}]},"generatedAt":"2026-03-04T15:30:00Z",)"
        R"("model":"model-a","isStale":true})",
    };
    for (const char* text : cases) {
        const auto card = json::decodeText<SharedInsightCard>(text);
        ASSERT_TRUE(card) << card.error().description();
        EXPECT_EQ(*json::encodeText(*card), text);
        EXPECT_EQ(*json::decodeText<SharedInsightCard>(*json::encodeText(*card)), *card);
    }
}

TEST(SharedInsightCardTest, AMissingOrMistypedRequiredKeyFailsTheCard) {
    // In turn: isStale is missing, teal is not a card colour, the title is a number, and a
    // checklist item has nothing but a title. The last one shows that a bad nested item fails the
    // whole card.
    const char* cases[] = {
        R"({"id":"5A000000-0000-4000-8000-000000000001","title":"T","color":"coral","format":"text","content":{}})",
        R"({"id":"5A000000-0000-4000-8000-000000000001","title":"T","color":"teal","format":"text","content":{},)"
        R"("isStale":false})",
        R"({"id":"5A000000-0000-4000-8000-000000000001","title":1,"color":"coral","format":"text","content":{},)"
        R"("isStale":false})",
        R"({"id":"5A000000-0000-4000-8000-000000000001","title":"T","color":"coral","format":"text",)"
        R"("content":{"items":[{"title":"x"}]},"isStale":false})",
    };
    for (const char* text : cases) EXPECT_FALSE(json::decodeText<SharedInsightCard>(text)) << text;
}

// The three items cover the outcomes of source mapping: an id the map knows, one it does not know,
// and none.
SharedInsightCard checklistCard(bool isStale) {
    SharedInsightCard shared;
    shared.id = Uuid::random();
    shared.builtin = model::InsightBuiltin::actionItems;
    shared.title = "Action Items";
    shared.color = model::InsightColor::green;
    shared.format = model::InsightFormat::checklist;
    // The item is filled by position, so the values must follow the field order of InsightItem:
    // source, two unset fields, then the completed flag.
    const auto item = [](std::string title, std::optional<std::string> source) {
        return model::InsightItem{Uuid::random(), std::move(title), "details", std::move(source),
                                  std::nullopt,   std::nullopt,     true};
    };
    shared.content.items = std::vector<model::InsightItem>{
        item("Upper-case source", "AB000000-0000-4000-8000-00000000000A"),
        item("Unknown source", "AB000000-0000-4000-8000-0000000000FF"),
        item("No source", std::nullopt),
    };
    shared.generatedAt = "2026-03-04T15:30:00Z";
    shared.model = "model-a";
    shared.isStale = isStale;
    return shared;
}

TEST(SharedInsightCardTest, BecomesAnEditedCardOfNoTemplateWithMappedSources) {
    const auto shared = checklistCard(true);
    // The key is the lower-case form of the first item's upper-case source, so the lookup must
    // fold case. The mapped value is taken as written.
    const std::map<std::string, std::string> segmentMap{
        {"ab000000-0000-4000-8000-00000000000a", "CD000000-0000-4000-8000-000000000001"}};
    const auto card = shared.sessionInsightCard(segmentMap, "hash-1");

    EXPECT_FALSE(card.templateID);
    EXPECT_NE(card.snapshot.id, shared.id);
    EXPECT_EQ(card.snapshot.builtinKind, model::InsightBuiltin::actionItems);
    EXPECT_EQ(card.snapshot.title, "Action Items");
    EXPECT_EQ(card.snapshot.format, model::InsightFormat::checklist);
    EXPECT_EQ(card.snapshot.color, model::InsightColor::green);
    EXPECT_EQ(card.snapshot.prompt, "");
    EXPECT_FALSE(card.snapshot.runsByDefault);
    EXPECT_FALSE(card.pendingTemplate);
    EXPECT_EQ(card.state, InsightJobState::stale) << "stale content, not a card waiting to be generated";
    EXPECT_EQ(card.generatedAt, "2026-03-04T15:30:00Z");
    EXPECT_EQ(card.model, "model-a");
    // The hash is the one the caller passed in, while executionHash stays unset.
    EXPECT_EQ(card.transcriptHash, "hash-1");
    EXPECT_FALSE(card.executionHash);
    EXPECT_TRUE(card.hasUserEdits);
    EXPECT_EQ(card.generationSource, "default");

    // Stops the test before the dereferences below if the content or its item list is absent.
    ASSERT_TRUE(card.content && card.content->items);
    const auto& items = *card.content->items;
    const auto& sharedItems = *shared.content.items;
    ASSERT_EQ(items.size(), 3U);
    // Index i pairs an item with its source, which works only because conversion keeps the order.
    // The id must be new, while title, details and completion carry over.
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].title, sharedItems[i].title);  // order kept
        EXPECT_NE(items[i].id, sharedItems[i].id);
        EXPECT_EQ(items[i].details, "details");
        EXPECT_TRUE(items[i].isCompleted);
    }
    EXPECT_EQ(items[0].sourceSegmentId, "CD000000-0000-4000-8000-000000000001");
    EXPECT_FALSE(items[1].sourceSegmentId) << "a segment outside the imported transcript is dropped";
    EXPECT_FALSE(items[2].sourceSegmentId);

    // With no map, even the first item loses its source: an id that cannot be translated is
    // dropped, not carried over.
    const auto withoutMap = shared.sessionInsightCard({}, "");
    EXPECT_FALSE((*withoutMap.content->items)[0].sourceSegmentId);
    EXPECT_EQ(withoutMap.transcriptHash, "");
}

TEST(SharedInsightCardTest, TwoImportsMakeDistinctCards) {
    auto shared = checklistCard(false);
    const auto first = shared.sessionInsightCard({}, "h");
    const auto second = shared.sessionInsightCard({}, "h");
    // A card that is not stale arrives as ready, the counterpart of the stale state checked above.
    EXPECT_EQ(first.state, InsightJobState::ready);
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.runID, second.runID);
    EXPECT_NE(first.snapshot.id, second.snapshot.id);
    // A set drops repeats, so two cards of three items reach 6 only if no id is shared between the
    // imports or within one.
    std::set<Uuid> itemIDs;
    for (const auto* card : {&first, &second}) {
        for (const auto& item : *card->content->items) itemIDs.insert(item.id);
    }
    EXPECT_EQ(itemIDs.size(), 6U);

    // Text content travels unchanged.
    shared.format = model::InsightFormat::text;
    // Replaces the content as a whole, so no checklist items stay behind. The leading spaces and
    // the final newline show that nothing is trimmed.
    shared.content = model::InsightContent{};
    shared.content.text = "  Sleep improved.\n";
    EXPECT_EQ(shared.sessionInsightCard({}, "h").content, shared.content);
}

}  // namespace
}  // namespace rizi::model
