// The card library over preferences in memory: the list a board sees (session cards, stored
// cards, the default list, hidden and retired cards left out), what a board can still take,
// and saving cards of both kinds.

#include "card_library/card_library.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "insights/insight_generation_coordinator.hpp"
#include "model/preferences_store.hpp"
#include "model/session_insight_kind.hpp"
#include "model/session_tile_layout.hpp"
#include "model/up_next_default_layout.hpp"
#include "support/temp_dir.hpp"
#include "tile_board/tile_board_state.hpp"
#include "vault/vault_preferences.hpp"

namespace rizi::card_library {
namespace {

using model::InsightTemplate;
using model::SessionInsightKind;

// Mixed case on purpose: the keys lower-case it. Functions that take an optional account get it as
// it is, while the key functions get the dereferenced text.
const std::optional<std::string> kAccount = "Account-7";

// Without an id the card keeps the one makeNew gave it, so two such cards stay distinct. A given
// id must be in canonical form, because the parse result is dereferenced unchecked.
InsightTemplate customCard(std::string title, std::string id = "") {
    auto made = InsightTemplate::makeNew();
    if (!id.empty()) made.id = *Uuid::parse(id);
    made.title = std::move(title);
    made.prompt = "List what the client asked for.";
    return made;
}

// Gives the JSON array text that the store holds under the library key, so tests can plant a list
// without going through saveTemplate.
std::string encoded(const std::vector<InsightTemplate>& templates) {
    return *json::encodeText(templates);
}

std::vector<std::string> titlesOf(const std::vector<InsightTemplate>& templates) {
    std::vector<std::string> titles;
    for (const auto& entry : templates) titles.push_back(entry.title);
    return titles;
}

// Follows the order of kSessionInsightKinds, in which the library lists session cards ahead of
// stored ones: clinical note, summary, action items. These are default titles, so it fits only
// accounts that have not renamed a session card.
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
    // No account and an empty account share the local key, so both see the same library.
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
    // Nothing but its id marks this card as retired; title and prompt are built like those of the
    // other cards.
    auto retired = customCard("Old sample", "CB000000-0000-0000-0000-000000000003");
    // Built as a JSON value so that one required key can be taken out of the first element while
    // the second stays readable.
    auto missingKey = json::parse(encoded({first, second}));
    ASSERT_TRUE(missingKey);
    (*missingKey)[0].erase("prompt");

    struct Case {
        const char* name;
        // For both stored and hidden, nullopt means the key is absent, which is a different case
        // from an empty list: absent cards bring the Intake default, while "[]" brings none.
        std::optional<std::string> stored;
        std::optional<std::string> hidden;
        std::vector<std::string> titles;
    };
    // Session cards come first in each expected list. Cutting the first and last character off an
    // encoded one-card list leaves a bare object, which counts as unreadable. In the hidden case,
    // Goals is dropped by its custom id and the summary by its fixed CA id, leaving clinical note,
    // action items and Sleep.
    const Case cases[] = {
        {"nothing stored gives the Intake card", std::nullopt, std::nullopt, with(sessionTitles(), {"Intake"})},
        {"unreadable text gives the default list", "not json", std::nullopt, with(sessionTitles(), {"Intake"})},
        {"one bad element drops only itself", missingKey->dump(), std::nullopt, with(sessionTitles(), {"Sleep"})},
        {"an object is no list", encoded({first}).substr(1, encoded({first}).size() - 2), std::nullopt,
         with(sessionTitles(), {"Intake"})},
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
        // Each case gets its own store, so an absent key really is absent and no earlier case's
        // list shows through.
        model::InMemoryPreferencesStore preferences;
        if (c.stored) preferences.setString(cardLibraryKey(*kAccount), *c.stored);
        if (c.hidden) preferences.setString(hiddenTemplatesKey(*kAccount), *c.hidden);
        EXPECT_EQ(titlesOf(loadTemplates(kAccount, std::nullopt, preferences)), c.titles);
    }

    // Data the caller holds wins over the store; the empty text a view falls back to is the default.
    model::InMemoryPreferencesStore preferences;
    // The store holds Goals and the caller passes Sleep. Only Sleep appears, so passed data
    // replaces the stored list and is not merged with it.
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
    // The library passed in holds two of the session cards and two custom ones. The result is
    // filtered from this list alone, so action items does not appear even when its tile is absent
    // from the board.
    const std::vector<InsightTemplate> library = {model::defaultTemplate(SessionInsightKind::clinicalNote),
                                                  model::defaultTemplate(SessionInsightKind::summary), goals, sleep};
    struct Case {
        std::vector<std::string> tiles;
        std::vector<std::string> titles;
    };
    // A session card is matched by its kind's name, such as "summary", and a custom card by its id
    // text. An unknown tile such as "transcript" matches no card and is ignored, and the cards
    // left over keep the library's order.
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
    // The template goes by reference to a card whose id stays fixed, which is what lets the later
    // edit find its stored entry instead of adding another.
    ASSERT_TRUE(saveTemplate(goals, kAccount, preferences));
    ASSERT_TRUE(saveTemplate(sleep, kAccount, preferences));
    // The first save starts from the default list.
    EXPECT_EQ(titlesOf(loadTemplates(kAccount, std::nullopt, preferences)),
              with(sessionTitles(), {"Intake", "Goals", "Sleep"}));

    // An edit replaces the card where it stands, every field kept.
    goals.title = "Treatment goals";
    // Colour and format change along with the title so that comparing the whole card below shows
    // more than a title update.
    goals.color = model::InsightColor::green;
    goals.format = model::InsightFormat::checklist;
    ASSERT_TRUE(saveTemplate(goals, kAccount, preferences));
    const auto listed = loadTemplates(kAccount, std::nullopt, preferences);
    // Three session cards fill indexes 0 to 2 and Intake is at 3, so Goals belongs at 4 and Sleep
    // at 5. The size check keeps those indexes in range, and an edit that appended instead would
    // make seven.
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[4], goals);
    EXPECT_EQ(listed[5], sleep);

    // An invalid card is refused and nothing changes.
    const auto before = preferences.stringForKey(cardLibraryKey(*kAccount));
    // A title of spaces alone counts as blank, so validation looks past surrounding whitespace.
    auto blank = customCard("   ");
    const auto refused = saveTemplate(blank, kAccount, preferences);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), CardLibraryWriteError::invalid);
    EXPECT_EQ(preferences.stringForKey(cardLibraryKey(*kAccount)), before);

    // A session card's title goes to the session prompts; the stored card list is untouched.
    auto summary = model::resolvedTemplate(SessionInsightKind::summary, kAccount, preferences);
    // The surrounding spaces are trimmed on saving. The summary is read back at index 1, its place
    // among the session cards.
    summary.title = "  Short summary ";
    ASSERT_TRUE(saveTemplate(summary, kAccount, preferences));
    EXPECT_EQ(preferences.stringForKey(cardLibraryKey(*kAccount)), before);
    EXPECT_EQ(loadTemplates(kAccount, std::nullopt, preferences)[1].title, "Short summary");
}

// Saving writes out the cards that are currently shown, plus elements it cannot read, so hidden
// and retired entries are dropped from the stored text by any custom save.
TEST(CardLibraryTest, SavingRebuildsTheStoredListFromWhatIsShown) {
    model::InMemoryPreferencesStore preferences;
    const auto hidden = customCard("Hidden", "0A0A0A0A-0000-4000-8000-000000000001");
    const auto retired = customCard("Old sample", "CB000000-0000-0000-0000-000000000002");
    preferences.setString(cardLibraryKey(*kAccount), encoded({hidden, retired}));
    preferences.setString(hiddenTemplatesKey(*kAccount), R"(["0A0A0A0A-0000-4000-8000-000000000001"])");
    ASSERT_TRUE(saveTemplate(customCard("New"), kAccount, preferences));
    // Reads the raw stored list, not loadTemplates, since the loader would leave out hidden and
    // retired cards even if they were still stored. Intake is absent because a readable list was
    // there already.
    auto stored = json::decodeText<std::vector<InsightTemplate>>(*preferences.stringForKey(cardLibraryKey(*kAccount)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(titlesOf(*stored), std::vector<std::string>{"New"});

    // An element that does not read is written back where it stood, before the new card.
    preferences.setString(cardLibraryKey(*kAccount),
                          R"([{"id":"0A0A0A0A-0000-4000-8000-00000000000F"},)" + encoded({hidden}).substr(1));
    // The planted text joins two pieces: substr(1) drops the second list's opening bracket, so
    // both elements sit in one array. The hidden key must go as well, or the Hidden card would be
    // filtered out and lost on the next save.
    preferences.removeObject(hiddenTemplatesKey(*kAccount));
    ASSERT_TRUE(saveTemplate(customCard("Later"), kAccount, preferences));
    // The decoder splits the list into cards it could read and the text of those it could not. The
    // broken element has an id but no other field, and its exact text must survive.
    const auto kept = decodeStoredCardList(*preferences.stringForKey(cardLibraryKey(*kAccount)));
    ASSERT_TRUE(kept);
    EXPECT_EQ(titlesOf(kept->values), (std::vector<std::string>{"Hidden", "Later"}));
    EXPECT_EQ(kept->kept,
              (std::vector<UnreadableCard>{{R"({"id":"0A0A0A0A-0000-4000-8000-00000000000F"})", std::nullopt}}));

    // A list that is no array at all is kept aside, never replaced by the defaults unseen; a
    // second one while the first is still aside is not written over.
    preferences.setString(cardLibraryKey(*kAccount), "[{\"not\": \"a template\"");
    // The planted text has no closing brackets, so it fails as a whole and no single element can
    // be rescued. The save moves it to the unreadable key and then starts again from the default
    // Intake card.
    ASSERT_TRUE(saveTemplate(customCard("Another"), kAccount, preferences));
    EXPECT_EQ(preferences.stringForKey(unreadableCardLibraryKey(*kAccount)), "[{\"not\": \"a template\"");
    EXPECT_EQ(titlesOf(loadTemplates(kAccount, std::nullopt, preferences)),
              with(sessionTitles(), {"Intake", "Another"}));
    preferences.setString(cardLibraryKey(*kAccount), "garbled");
    // The aside key still holds the first broken text, so there is nowhere to move this one. The
    // save gives up with notWritten, and both texts must stay exactly as they were.
    const auto unreadable = saveTemplate(customCard("Third"), kAccount, preferences);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), CardLibraryWriteError::notWritten);
    EXPECT_EQ(preferences.stringForKey(cardLibraryKey(*kAccount)), "garbled");
    EXPECT_EQ(preferences.stringForKey(unreadableCardLibraryKey(*kAccount)), "[{\"not\": \"a template\"");
}

// Reads the account's default board straight from its storage key, with an absent key handed to
// the decoder as empty text.
model::SessionTileLayout storedBoard(const model::PreferencesStore& preferences) {
    return model::SessionTileLayout::decode(
        preferences.stringForKey(model::SessionTileLayout::defaultStorageKey(*kAccount)).value_or(""));
}

// Returns the stored text undecoded, so a test can check the order and spelling of the ids as well
// as which ones are there.
std::string hiddenList(const model::PreferencesStore& preferences) {
    return preferences.stringForKey(hiddenTemplatesKey(*kAccount)).value_or("");
}

TEST(CardLibraryTest, DeletingHidesTheCardAndTakesItsTileOffTheDefaultBoard) {
    model::InMemoryPreferencesStore preferences;
    // Renames the note first, so that the later checks can tell a card that was hidden from one
    // that was reset.
    auto note = model::resolvedTemplate(SessionInsightKind::clinicalNote, kAccount, preferences);
    note.title = "Progress note";
    ASSERT_TRUE(saveTemplate(note, kAccount, preferences));

    // Nothing stored: the default board is written back without the note's tile.
    ASSERT_TRUE(deleteTemplate(note.id, kAccount, preferences));
    const auto board = storedBoard(preferences);
    // The tile must be recorded as deleted as well as being gone from the list of tiles.
    EXPECT_TRUE(board.deletedTileIDs.contains("clinicalNote"));
    EXPECT_EQ(
        std::count_if(board.tiles.begin(), board.tiles.end(), [](const auto& t) { return t.id == "clinicalNote"; }), 0);
    const auto titles = titlesOf(loadTemplates(kAccount, std::nullopt, preferences));
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Progress note"), titles.end());
    // Hiding keeps the customisation.
    EXPECT_EQ(model::resolvedTemplate(SessionInsightKind::clinicalNote, kAccount, preferences).title, "Progress note");

    // A custom card leaves the stored list; the hidden list stays sorted; saving it again
    // stores it but it stays hidden. A card not on the board leaves the board as it was.
    const auto goals = customCard("Goals", "0A0A0A0A-0000-4000-8000-000000000001");
    // The stored list goes from Intake alone to Intake and Goals, then back to Intake once Goals
    // is deleted. The note was hidden earlier, yet Goals comes first in the hidden text because 0A
    // sorts before CA.
    ASSERT_TRUE(saveTemplate(goals, kAccount, preferences));
    ASSERT_TRUE(deleteTemplate(goals.id, kAccount, preferences));
    EXPECT_EQ(hiddenList(preferences),
              R"(["0A0A0A0A-0000-4000-8000-000000000001","CA000000-0000-0000-0000-000000000004"])");
    // Goals never had a tile, so deleting it must leave the board equal to the copy taken after
    // the note was removed.
    EXPECT_EQ(storedBoard(preferences), board);
    EXPECT_EQ(titlesOf(decodeStoredCardList(*preferences.stringForKey(cardLibraryKey(*kAccount)))->values),
              std::vector<std::string>{"Intake"});
    // The save succeeds although the card will not show: saving does not clear an id from the
    // hidden list. The summary, action items and Intake remain, with the note still hidden too.
    ASSERT_TRUE(saveTemplate(goals, kAccount, preferences));
    EXPECT_EQ(titlesOf(loadTemplates(kAccount, std::nullopt, preferences)),
              (std::vector<std::string>{model::defaultTitle(SessionInsightKind::summary),
                                        model::defaultTitle(SessionInsightKind::actionItems), "Intake"}));
}

TEST(CardLibraryTest, PruningPurgesRetiredSampleCardsOnce) {
    model::InMemoryPreferencesStore preferences;
    const auto retired = customCard("Old sample", "CB000000-0000-0000-0000-000000000002");
    const auto goals = customCard("Goals", "0A0A0A0A-0000-4000-8000-000000000001");

    // Nothing stored, or nothing retired: nothing written.
    int writes = 0;
    // Counts change notifications, so a prune that rewrites identical text would still be noticed
    // where comparing values would not.
    const auto counting = preferences.observeChanges([&] { ++writes; });
    pruneDefaultLayout(kAccount, preferences);
    preferences.setString(cardLibraryKey(*kAccount), encoded({goals}));
    // Planting the list is itself a change, so the counter starts again to measure the prune
    // alone.
    writes = 0;
    pruneDefaultLayout(kAccount, preferences);
    EXPECT_EQ(writes, 0);

    // Only retired cards: an empty list; a board tile of a retired card goes, once.
    preferences.setString(cardLibraryKey(*kAccount), encoded({retired}));
    // Taking the summary off makes this board differ from the default, so the later comparison
    // also shows that pruning keeps the user's other changes. addingTile gives an optional,
    // dereferenced here.
    auto board = *model::SessionTileLayout::defaultLayout().removingTile("summary").addingTile(
        "CB000000-0000-0000-0000-000000000002", 1);
    ASSERT_TRUE(board.store(preferences, model::SessionTileLayout::defaultStorageKey(*kAccount)));
    pruneDefaultLayout(kAccount, preferences);
    // The key has to stay with an empty array. Removing it would read as nothing stored, and the
    // Intake card would come back for a user who had no such card.
    EXPECT_EQ(preferences.stringForKey(cardLibraryKey(*kAccount)), "[]");
    EXPECT_EQ(titlesOf(loadTemplates(kAccount, std::nullopt, preferences)), sessionTitles());
    EXPECT_EQ(storedBoard(preferences), board.removingTile("CB000000-0000-0000-0000-000000000002"));
    writes = 0;
    // With the list empty and the tile gone, a second prune finds nothing to do and must not write
    // again.
    pruneDefaultLayout(kAccount, preferences);
    EXPECT_EQ(writes, 0);

    // An unreadable list is left as it is.
    preferences.setString(cardLibraryKey(*kAccount), "garbled");
    // Unlike saving, pruning does not move unreadable text aside; the text stays under its own
    // key.
    pruneDefaultLayout(kAccount, preferences);
    EXPECT_EQ(preferences.stringForKey(cardLibraryKey(*kAccount)), "garbled");
}

TEST(CardLibraryTest, ResetGivesAFreshAccountsLibrary) {
    model::InMemoryPreferencesStore preferences;
    // The setup touches each kind of state the reset has to clear: a renamed session card, a
    // custom card, a hidden stored card, a hidden session card with its tile removed, and a custom
    // fact prompt.
    auto summary = model::resolvedTemplate(SessionInsightKind::summary, kAccount, preferences);
    summary.title = "Short";
    ASSERT_TRUE(saveTemplate(summary, kAccount, preferences));
    ASSERT_TRUE(saveTemplate(customCard("Goals"), kAccount, preferences));
    // The default card can be deleted because the save just before wrote it into the stored list
    // along with Goals.
    ASSERT_TRUE(deleteTemplate(defaultStoredTemplates()[0].id, kAccount, preferences));
    ASSERT_TRUE(deleteTemplate(model::defaultTemplate(SessionInsightKind::actionItems).id, kAccount, preferences));
    preferences.setString(factPromptDefaultsKey(*kAccount), "Custom fact prompt");
    const auto upNextKey = model::upNextDefaultsKey(*kAccount);
    preferences.setString(upNextKey, "kept");

    resetToDefaults(kAccount, preferences);
    EXPECT_EQ(titlesOf(loadTemplates(kAccount, std::nullopt, preferences)), with(sessionTitles(), {"Intake"}));
    // The fact prompt and session prompt keys are removed, not rewritten with default text, so the
    // account looks as if nothing had ever been customised.
    EXPECT_EQ(preferences.stringForKey(factPromptDefaultsKey(*kAccount)), std::nullopt);
    EXPECT_EQ(preferences.stringForKey(model::promptsKey(kAccount)), std::nullopt);
    EXPECT_EQ(storedBoard(preferences), model::SessionTileLayout::defaultLayout());
    // The Up Next setting is outside the card library, so the reset must leave it alone.
    EXPECT_EQ(preferences.stringForKey(upNextKey), "kept");
}

// The library as the notebook keeps it: in its sealed preferences file, read back by another
// opening of that file.
TEST(CardLibraryOnSealedPreferencesTest, SavesDeletesAndTheResetOutliveTheFile) {
    rizi::testing::TempDir dir;
    const auto root = dir / "Notebook" / "account-7";
    // The account's folder is made before the vault is mounted on it and before any preferences
    // are opened there.
    std::filesystem::create_directories(root);
    FakeClock clock;
    // The limit is 7 times 86,400 seconds, a week after the fake clock's present. The clock is not
    // advanced in this test, so that moment is never reached.
    sealing::mountVault(root, std::make_shared<sealing::VaultAccess>("account-7", crypto::SymmetricKey::generate(),
                                                                     clock.now().addingSeconds(604'800), clock));
    store::InMemoryUserDefaults plain;
    // Makes a separate VaultPreferences on the same folder, so what it returns has to come from
    // the file and not from the writer's memory. The error text is evaluated only when opening
    // fails.
    const auto reopened = [&] {
        auto reader = std::make_unique<vault::VaultPreferences>("reader");
        const auto opened = reader->open(root, "account-7", plain);
        EXPECT_TRUE(opened) << opened.error().description();
        return reader;
    };
    {
        vault::VaultPreferences preferences("writer");
        ASSERT_TRUE(preferences.open(root, "account-7", plain));
        auto summary = model::resolvedTemplate(SessionInsightKind::summary, kAccount, preferences);
        summary.title = "Short";
        ASSERT_TRUE(saveTemplate(summary, kAccount, preferences));
        ASSERT_TRUE(saveTemplate(customCard("Goals", "0A0A0A0A-0000-4000-8000-000000000001"), kAccount, preferences));
        ASSERT_TRUE(deleteTemplate(model::defaultTemplate(SessionInsightKind::actionItems).id, kAccount, preferences));
        const auto library = titlesOf(loadTemplates(kAccount, std::nullopt, preferences));
        // The flush has to come before the reader opens: changes still held by the writer would
        // not be in the file yet.
        ASSERT_TRUE(preferences.flushBeforeExit());
        {
            // This block ends the first reader before the reset is written, so the final check
            // needs a new opening and cannot reuse what this reader loaded.
            auto reader = reopened();
            EXPECT_EQ(titlesOf(loadTemplates(kAccount, std::nullopt, *reader)), library);
            EXPECT_TRUE(accountDefaultBoard(kAccount, *reader).deletedTileIDs.contains("actionItems"));
            static_cast<void>(reader->flushBeforeExit());
        }

        resetToDefaults(kAccount, preferences);
        ASSERT_TRUE(preferences.flushBeforeExit());
    }
    // The writer has gone out of scope by now, so the reset library is read from the file alone.
    auto reader = reopened();
    EXPECT_EQ(titlesOf(loadTemplates(kAccount, std::nullopt, *reader)), with(sessionTitles(), {"Intake"}));
    EXPECT_EQ(accountDefaultBoard(kAccount, *reader), model::SessionTileLayout::defaultLayout());
    static_cast<void>(reader->flushBeforeExit());
    // The mount is set through a free function and is not owned by a local object, so the test has
    // to undo it itself, after its last read.
    sealing::unmountVault();
}

}  // namespace
}  // namespace rizi::card_library
