// The card library over preferences in memory: the list a board sees (session cards, stored
// cards, the default list, hidden and retired cards left out), what a board can still take,
// and saving cards of both kinds.

#include "card_library/card_library.hpp"

#include <gtest/gtest.h>

#include "insights/insight_generation_coordinator.hpp"
#include "model/preferences_store.hpp"
#include "model/session_insight_kind.hpp"
#include "tile_board/tile_board_state.hpp"

namespace rizi::card_library {
namespace {

using model::InsightTemplate;
using model::SessionInsightKind;

const std::optional<std::string> kAccount = "Account-7";

InsightTemplate customCard(std::string title, std::string id = "") {
    auto made = InsightTemplate::makeNew();
    if (!id.empty()) made.id = *Uuid::parse(id);
    made.title = std::move(title);
    made.prompt = "List what the client asked for.";
    return made;
}

std::string encoded(const std::vector<InsightTemplate>& templates) {
    return *json::encodeText(templates);
}

std::vector<std::string> titlesOf(const std::vector<InsightTemplate>& templates) {
    std::vector<std::string> titles;
    for (const auto& entry : templates) titles.push_back(entry.title);
    return titles;
}

std::vector<std::string> sessionTitles() {
    std::vector<std::string> titles;
    for (const auto kind : model::kSessionInsightKinds) titles.push_back(model::defaultTitle(kind));
    return titles;
}

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(CardLibraryTest, KeysCarryTheAccountLowerCased) {
    EXPECT_EQ(cardLibraryKey(std::string_view("Account-7")), "com.varnel.zudovadudod.card-library.account-7");
    EXPECT_EQ(cardLibraryKey(std::nullopt), "com.varnel.zudovadudod.card-library.local");
    EXPECT_EQ(cardLibraryKey(std::string_view()), "com.varnel.zudovadudod.card-library.local");
    EXPECT_EQ(hiddenTemplatesKey(std::string_view("Account-7")),
              "com.varnel.zudovadudod.card-library.account-7.deleted");
    // The board's own name for the key is the same text.
    EXPECT_EQ(tile_board::cardLibraryKey(std::string_view("Account-7")), cardLibraryKey(std::string_view("Account-7")));
}

TEST(CardLibraryTest, LoadTemplatesFromWhatIsStored) {
    const auto first = customCard("Goals", "0A0A0A0A-0000-4000-8000-000000000001");
    const auto second = customCard("Sleep", "0A0A0A0A-0000-4000-8000-000000000002");
    auto retired = customCard("Old sample", "CB000000-0000-0000-0000-000000000003");
    auto missingKey = json::parse(encoded({first}));
    ASSERT_TRUE(missingKey);
    (*missingKey)[0].erase("prompt");

    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::optional<std::string> hidden;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"nothing stored gives the Intake card", std::nullopt, std::nullopt, with(sessionTitles(), {"Intake"})},
        {"unreadable text gives the default list", "not json", std::nullopt, with(sessionTitles(), {"Intake"})},
        {"one bad element gives the default list", missingKey->dump(), std::nullopt, with(sessionTitles(), {"Intake"})},
        {"an empty list stays empty", "[]", std::nullopt, sessionTitles()},
        {"stored order kept, retired samples left out", encoded({first, retired, second}), std::nullopt,
         with(sessionTitles(), {"Goals", "Sleep"})},
        {"hidden cards left out, session cards too",
         encoded({first, second}),
         R"(["0A0A0A0A-0000-4000-8000-000000000001","CA000000-0000-0000-0000-000000000001"])",
         {model::defaultTitle(SessionInsightKind::clinicalNote), model::defaultTitle(SessionInsightKind::actionItems),
          "Sleep"}},
        {"an unreadable hidden list hides nothing", encoded({first}), "{", with(sessionTitles(), {"Goals"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::InMemoryPreferencesStore preferences;
        if (c.stored) preferences.setString(cardLibraryKey(*kAccount), *c.stored);
        if (c.hidden) preferences.setString(hiddenTemplatesKey(*kAccount), *c.hidden);
        EXPECT_EQ(titlesOf(loadTemplates(kAccount, std::nullopt, preferences)), c.titles);
    }

    // Data the caller holds wins over the store; the empty text a view falls back to is the default.
    model::InMemoryPreferencesStore preferences;
    preferences.setString(cardLibraryKey(*kAccount), encoded({first}));
    EXPECT_EQ(titlesOf(loadTemplates(kAccount, encoded({second}), preferences)), with(sessionTitles(), {"Sleep"}));
    EXPECT_EQ(titlesOf(loadTemplates(kAccount, "", preferences)), with(sessionTitles(), {"Intake"}));
    // Another account's list is not this one's.
    EXPECT_EQ(titlesOf(loadTemplates(std::string("other"), std::nullopt, preferences)),
              with(sessionTitles(), {"Intake"}));
}

TEST(CardLibraryTest, AvailableTemplatesAreThoseNotOnTheBoard) {
    const auto goals = customCard("Goals", "0A0A0A0A-0000-4000-8000-000000000001");
    const auto sleep = customCard("Sleep", "0A0A0A0A-0000-4000-8000-000000000002");
    const std::vector<InsightTemplate> library = {model::defaultTemplate(SessionInsightKind::clinicalNote),
                                                  model::defaultTemplate(SessionInsightKind::summary), goals, sleep};
    struct Case {
        std::vector<std::string> tiles;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {{}, titlesOf(library)},
        {{"transcript", "summary", "0A0A0A0A-0000-4000-8000-000000000001"},
         {model::defaultTitle(SessionInsightKind::clinicalNote), "Sleep"}},
        // Tile ids of custom cards are upper case: a lower-case id names no template.
        {{"0a0a0a0a-0000-4000-8000-000000000002"}, titlesOf(library)},
        {{"clinicalNote", "summary", "0A0A0A0A-0000-4000-8000-000000000001", "0A0A0A0A-0000-4000-8000-000000000002"},
         {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titlesOf(availableInsightTemplates(library, c.tiles)), c.titles) << ::testing::PrintToString(c.tiles);
    }
}

TEST(CardLibraryTest, SavedCardsComeBack) {
    model::InMemoryPreferencesStore preferences;
    auto goals = customCard("Goals");
    auto sleep = customCard("Sleep");
    ASSERT_TRUE(saveTemplate(goals, kAccount, preferences));
    ASSERT_TRUE(saveTemplate(sleep, kAccount, preferences));
    // The first save starts from the default list.
    EXPECT_EQ(titlesOf(loadTemplates(kAccount, std::nullopt, preferences)),
              with(sessionTitles(), {"Intake", "Goals", "Sleep"}));

    // An edit replaces the card where it stands, every field kept.
    goals.title = "Treatment goals";
    goals.color = model::InsightColor::green;
    goals.format = model::InsightFormat::checklist;
    ASSERT_TRUE(saveTemplate(goals, kAccount, preferences));
    const auto listed = loadTemplates(kAccount, std::nullopt, preferences);
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[4], goals);
    EXPECT_EQ(listed[5], sleep);

    // An invalid card is refused and nothing changes.
    const auto before = preferences.stringForKey(cardLibraryKey(*kAccount));
    auto blank = customCard("   ");
    const auto refused = saveTemplate(blank, kAccount, preferences);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), SaveTemplateError::invalid);
    EXPECT_EQ(preferences.stringForKey(cardLibraryKey(*kAccount)), before);

    // A session card's title goes to the session prompts; the stored card list is untouched.
    auto summary = model::resolvedTemplate(SessionInsightKind::summary, kAccount, preferences);
    summary.title = "  Short summary ";
    ASSERT_TRUE(saveTemplate(summary, kAccount, preferences));
    EXPECT_EQ(preferences.stringForKey(cardLibraryKey(*kAccount)), before);
    EXPECT_EQ(loadTemplates(kAccount, std::nullopt, preferences)[1].title, "Short summary");
}

TEST(CardLibraryTest, SavingRebuildsTheStoredListFromWhatIsShown) {
    model::InMemoryPreferencesStore preferences;
    const auto hidden = customCard("Hidden", "0A0A0A0A-0000-4000-8000-000000000001");
    const auto retired = customCard("Old sample", "CB000000-0000-0000-0000-000000000002");
    preferences.setString(cardLibraryKey(*kAccount), encoded({hidden, retired}));
    preferences.setString(hiddenTemplatesKey(*kAccount), R"(["0A0A0A0A-0000-4000-8000-000000000001"])");
    ASSERT_TRUE(saveTemplate(customCard("New"), kAccount, preferences));
    auto stored = json::decodeText<std::vector<InsightTemplate>>(*preferences.stringForKey(cardLibraryKey(*kAccount)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(titlesOf(*stored), std::vector<std::string>{"New"});

    // An unreadable list is never written over: the cards it holds would be lost.
    preferences.setString(cardLibraryKey(*kAccount), "[{\"not\": \"a template\"");
    const auto unreadable = saveTemplate(customCard("Another"), kAccount, preferences);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), SaveTemplateError::notWritten);
    EXPECT_EQ(preferences.stringForKey(cardLibraryKey(*kAccount)), "[{\"not\": \"a template\"");
}

}  // namespace
}  // namespace rizi::card_library
