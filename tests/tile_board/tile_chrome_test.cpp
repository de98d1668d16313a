// A tile's header row without drawing it, over a notebook in memory and its preferences: what
// each board and tile offers, the help texts, the copy texts, the one-block move, the retention
// choice and the pill's countdown.

#include "tile_board/tile_chrome.hpp"

#include <gtest/gtest.h>

#include "model/session_store_fixture.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using Tile = Layout::Tile;
using ItemKind = TileOptionsMenu::ItemKind;
using model::TranscriptionSession;
using model::TranscriptRetentionPolicy;

// An id in UUID form stands for a library card, in contrast to fixed names such as "summary" or
// "transcript".
constexpr auto kCardID = "0A1B2C3D-0000-4000-8000-000000000001";

// Reduces a menu to the kinds of its items in order, so the table below can state what is offered
// without repeating titles and enabled flags.
std::vector<ItemKind> itemKinds(const TileOptionsMenu& menu) {
    std::vector<ItemKind> kinds;
    for (const auto& item : menu.items) kinds.push_back(item.kind);
    return kinds;
}

TEST(TileChromeTest, AccessoryAndMenuPerBoardAndTile) {
    // The default values describe a settled session board with a model context. The variants below
    // copy or build on them and change only what their case needs, so a new default in the struct
    // shifts the meaning of every row.
    const TileChromeInputs session;  // a settled session board
    TileChromeInputs busy = session;
    busy.canArrange = false;
    TileChromeInputs preparation;
    preparation.mode = TileBoardMode::upNext;
    TileChromeInputs editor;
    editor.mode = TileBoardMode::layoutEditor;
    // The editor has no model context in practice either, and its rows must show that the picker
    // stays enabled without one.
    editor.hasModelContext = false;
    TileChromeInputs editing = session;
    editing.editingCardText = true;
    TileChromeInputs active = session;
    active.sessionIsActive = true;
    TileChromeInputs noContext = session;
    noContext.hasModelContext = false;

    using E = ItemKind;
    // An accessory written as `{}` has all four flags false, and an empty `pickerEnabled` means
    // that the menu has no picker at all, which differs from a picker that is disabled.
    // `hasTemplate` decides about the edit item for library cards, while "summary" has that item
    // without it on a session board. On a preparation board "summary" is treated as a card: it has
    // the card copy button and, without a template, can only be deleted.
    const struct {
        const char* name;
        TileChromeInputs inputs;
        std::string tileID;
        bool hasTemplate;
        TileAccessory accessory;  // built-in copy, card copy, menu, menu enabled
        std::vector<ItemKind> items;
        std::optional<bool> pickerEnabled;  // none: no retention picker
    } cases[] = {
        {"built-in card", session, "summary", false, {true, false, true, true}, {E::editComponent, E::deleteTile}, {}},
        {"library card with template",
         session,
         kCardID,
         true,
         {false, true, true, true},
         {E::editComponent, E::deleteTile},
         {}},
        {"library card without template", session, kCardID, false, {false, true, true, true}, {E::deleteTile}, {}},
        {"transcript", session, "transcript", false, {false, false, true, true}, {E::deleteTranscript}, true},
        {"busy card", busy, "summary", false, {}, {}, {}},
        {"busy library card", busy, kCardID, true, {}, {}, {}},
        {"busy transcript: only the picker", busy, "transcript", false, {false, false, true, true}, {}, true},
        {"preparation card", preparation, "summary", false, {false, true, true, true}, {E::deleteTile}, {}},
        {"preparation card with template",
         preparation,
         kCardID,
         true,
         {false, true, true, true},
         {E::editComponent, E::deleteTile},
         {}},
        {"editor built-in card",
         editor,
         "clinicalNote",
         false,
         {true, false, true, true},
         {E::editComponent, E::deleteTile},
         {}},
        {"editor transcript without context",
         editor,
         "transcript",
         false,
         {false, false, true, true},
         {E::deleteTranscript},
         true},
        {"card text in its editor",
         editing,
         "actionItems",
         false,
         {true, false, true, false},
         {E::editComponent, E::deleteTile},
         {}},
        {"session without context",
         noContext,
         "transcript",
         false,
         {false, false, true, true},
         {E::deleteTranscript},
         false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(tileAccessory(each.inputs, each.tileID), each.accessory);
        const auto menu = tileOptionsMenu(each.inputs, each.tileID, "Title", each.hasTemplate);
        EXPECT_EQ(itemKinds(menu), each.items);
        // Presence is compared first, and the value is read only when both sides have one, so a
        // missing picker is reported and an empty optional is never dereferenced.
        EXPECT_EQ(menu.retention.has_value(), each.pickerEnabled.has_value());
        if (menu.retention && each.pickerEnabled) {
            EXPECT_EQ(menu.retention->enabled, *each.pickerEnabled);
        }
        // The label is built for busy cards too, even though their accessory shows no menu.
        EXPECT_EQ(menu.accessibleLabel, "Title options");
    }

    // "Delete transcript": always in the editor; on a session board not while it is active
    // or without model context.
    const struct {
        const char* name;
        TileChromeInputs inputs;
        bool enabled;
    } deletions[] = {{"settled", session, true},
                     {"active", active, false},
                     {"no context", noContext, false},
                     {"editor", editor, true}};
    // The item stays in the menu in all four cases and is only disabled where deletion is not
    // allowed.
    for (const auto& each : deletions) {
        SCOPED_TRACE(each.name);
        const auto menu = tileOptionsMenu(each.inputs, "transcript", "Transcript", false);
        // Fatal, because the lines after it read the first item and would go out of bounds in an
        // empty menu.
        ASSERT_EQ(menu.items.size(), 1U);
        EXPECT_EQ(menu.items[0].title, "Delete transcript");
        EXPECT_TRUE(menu.items[0].destructive);
        EXPECT_EQ(menu.items[0].enabled, each.enabled);
    }
}

TEST(TileChromeTest, HelpTextsAndCursor) {
    // One set of inputs is changed step by step and earlier flags stay set, which shows the order
    // of precedence: the editor text wins over recording, recording over an expanded tile, and
    // that over the drag hint.
    TileChromeInputs inputs;
    EXPECT_EQ(tileHeaderHelpText(inputs), "Drag to move to another grid block; click to expand.");
    EXPECT_TRUE(tileHeaderShowsHandCursor(inputs));
    inputs.anyTileExpanded = true;
    EXPECT_EQ(tileHeaderHelpText(inputs), "Click outside the tile to return to the grid.");
    // Arranging is still allowed at this point, so the expanded tile alone takes the hand cursor
    // away.
    EXPECT_FALSE(tileHeaderShowsHandCursor(inputs));
    inputs.isRecordingBoard = true;
    inputs.canArrange = false;
    EXPECT_EQ(tileHeaderHelpText(inputs), "Live transcript");
    EXPECT_FALSE(tileHeaderShowsHandCursor(inputs));
    // The recording and expanded flags are still on, and the editor text has to win over both.
    inputs.mode = TileBoardMode::layoutEditor;
    EXPECT_EQ(tileHeaderHelpText(inputs), "Drag to arrange the default session layout.");

    TileChromeInputs sevenDays;
    sevenDays.currentRetention = TranscriptRetentionPolicy::sevenDays;
    const auto transcript = tileOptionsMenu(sevenDays, "transcript", "Transcript", false);
    // Only the transcript's menu explains the retention in its help text. Other tiles get their
    // title followed by "options", even with the same inputs.
    EXPECT_EQ(transcript.helpText, "Delete after: 7 days. Changes apply to this transcript and future sessions.");
    EXPECT_EQ(transcript.retention->selected, TranscriptRetentionPolicy::sevenDays);
    EXPECT_EQ(tileOptionsMenu(sevenDays, "summary", "Summary", false).helpText, "Summary options");
}

TEST(TileChromeTest, CountdownTexts) {
    // Times are rounded up, in hours below one day and in days from there on. 90 minutes are 1.5
    // hours and read as 2; 86,399 seconds stay just under a day and read as 24 hours; 86,400
    // switch to 1 day; 25 hours are a little over one day and read as 2. Zero, negative and NaN
    // inputs give no text.
    const struct {
        double seconds;
        std::optional<std::string> text;
    } cases[] = {
        {59 * 60, "Deleting in 1 hour"},
        {90 * 60, "Deleting in 2 hours"},
        {1, "Deleting in 1 hour"},
        {86'399, "Deleting in 24 hours"},
        {86'400, "Deleting in 1 day"},
        {25 * 3600, "Deleting in 2 days"},
        {30 * 86'400, "Deleting in 30 days"},
        {0, std::nullopt},
        {-5, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.seconds);
        EXPECT_EQ(retentionCountdownText(each.seconds), each.text);
    }
    // A deadline absurdly far away still reads in plain digits.
    const auto far = retentionCountdownText(1e30);
    // Must be fatal, since the text is dereferenced on the lines below.
    ASSERT_TRUE(far);
    const std::string prefix = "Deleting in ", suffix = " days";
    // Both ends are checked before the cut: the lengths are unsigned, and subtracting them from a
    // shorter text would wrap around.
    ASSERT_TRUE(far->starts_with(prefix) && far->ends_with(suffix));
    const auto digits = far->substr(prefix.size(), far->size() - prefix.size() - suffix.size());
    // 1e30 seconds divided by 86,400 is about 1.157e25 days, a number of 26 digits. That is more
    // than a 64-bit integer can hold, so the text cannot be made through one.
    EXPECT_EQ(digits.size(), 26U);
    // Rules out a sign, a decimal point or an exponent in the number.
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
}

TEST(TileChromeTest, OneBlockMoves) {
    const auto standard = Layout::standardLayout(Layout::defaultHeaderTints()).detachingTranscript();
    // clinicalNote (0,0) summary (1,0) actionItems (2,0), all 1×1; the bottom row free.
    Layout wide = standard;
    // The wide tile covers columns 1 and 2, so its right side already touches the edge although
    // its own column is not the last. The summary's row span, written as 2 - 1, is 1.
    wide.tiles = {{"clinicalNote", 1, 0, 2, 1}, {"summary", 0, 1, 1, 2 - 1}};
    ASSERT_TRUE(wide.isValid());
    Layout tall = standard;
    // This tile covers both rows, so there is no row left below it.
    tall.tiles = {{"clinicalNote", 0, 0, 1, 2}};
    ASSERT_TRUE(tall.isValid());

    // A move against an edge succeeds and returns the same tiles, while nullopt is kept for an id
    // that has no tile, such as the detached transcript. In the push case clinicalNote goes from
    // column 0 to 1 and the summary takes the freed cell at column 0. The tiles keep their order
    // in the vector, which the comparison depends on.
    const struct {
        const char* name;
        Layout layout;
        std::string id;
        int dx, dy;
        std::optional<std::vector<Tile>> expected;
    } cases[] = {
        {"left at column 0 stays", standard, "clinicalNote", -1, 0, standard.tiles},
        {"wide at column 1 stays on right", wide, "clinicalNote", 1, 0, wide.tiles},
        {"tall stays on down", tall, "clinicalNote", 0, 1, tall.tiles},
        {"down into a free cell", standard, "summary", 0, 1,
         std::vector<Tile>{{"clinicalNote", 0, 0, 1, 1}, {"summary", 1, 1, 1, 1}, {"actionItems", 2, 0, 1, 1}}},
        {"right pushes the neighbour aside", standard, "clinicalNote", 1, 0,
         std::vector<Tile>{{"clinicalNote", 1, 0, 1, 1}, {"summary", 0, 0, 1, 1}, {"actionItems", 2, 0, 1, 1}}},
        {"not on the grid", standard, "transcript", 1, 0, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto moved = movingTileOneBlock(each.layout, each.id, each.dx, each.dy);
        ASSERT_EQ(moved.has_value(), each.expected.has_value());
        // The assertion above has shown that both sides agree, so an empty result here is the
        // expected one and has nothing more to compare.
        if (!moved) continue;
        EXPECT_TRUE(moved->isValid());
        EXPECT_EQ(moved->tiles, *each.expected);
        // A move may change positions only and must not add or drop deleted tiles.
        EXPECT_EQ(moved->deletedTileIDs, each.layout.deletedTileIDs);
    }
}

// Adds boards over real sessions in memory, for the functions that read the board state or change
// the retention. The preferences and the clock are shared by all boards of a test.
class TileChromeBoardTest : public model::session_store_testing::SessionStoreTest {
protected:
    std::shared_ptr<TranscriptionSession> settledSession() {
        auto session = newSession(false, 2, 0, kOwner);
        session->setTranscriptionProcessingStateRawValue("completed");
        // Saving here leaves the context without pending changes, so a later `hasChanges` reports
        // only what the test itself did.
        EXPECT_TRUE(context.save());
        return session;
    }
    TileBoardState board(const std::shared_ptr<TranscriptionSession>& session, bool editor = false,
                         bool withContext = true) {
        // The editor gets a null context whatever `withContext` says; that flag matters only for a
        // session board.
        return TileBoardState({session, editor || !withContext ? nullptr : &context, std::nullopt, editor}, preferences,
                              clock);
    }
    std::optional<std::string> storedDefault(const TileBoardState& state) const {
        return preferences.stringForKey(state.transcriptRetentionKey());
    }
    // Takes mode, session and context from the board and passes them on separately, because the
    // function under test does not take the board itself.
    Result<RetentionChange, model::StoreError> choose(TileBoardState& state, TranscriptRetentionPolicy policy) {
        return valueOf(changeTranscriptRetention(state.mode(), state.inputs().session, state.inputs().context,
                                                 preferences, clock, policy));
    }
};

TEST_F(TileChromeBoardTest, InputsFromTheBoard) {
    auto session = settledSession();
    session->setTranscriptRetentionPolicy(TranscriptRetentionPolicy::sevenDays);
    // The account default differs from the session's own seven days, so each check below shows
    // which of the two was read.
    preferences.setString(board(session).transcriptRetentionKey(), "oneDay");

    const auto onSession = tileChromeInputs(board(session), false);
    EXPECT_TRUE(onSession.canArrange);
    EXPECT_TRUE(onSession.hasModelContext);
    // A session board reports the policy of its session and ignores the default of one day.
    EXPECT_EQ(onSession.currentRetention, TranscriptRetentionPolicy::sevenDays);

    // The editor names the account default.
    const auto inEditor = tileChromeInputs(board(session, true), true);
    EXPECT_EQ(inEditor.mode, TileBoardMode::layoutEditor);
    EXPECT_FALSE(inEditor.hasModelContext);
    EXPECT_TRUE(inEditor.editingCardText);
    EXPECT_EQ(inEditor.currentRetention, TranscriptRetentionPolicy::oneDay);

    // Being finished makes the board busy: no card chrome, the transcript keeps its picker.
    auto stopping = board(session);
    // The session itself is settled; the flag on the board alone is what makes it busy.
    stopping.setStoppingRecording(true);
    stopping.expandedID = "summary";
    const auto busy = tileChromeInputs(stopping, false);
    EXPECT_FALSE(busy.canArrange);
    EXPECT_TRUE(busy.anyTileExpanded);
    EXPECT_EQ(tileAccessory(busy, "summary"), TileAccessory{});
    // The menu has no items left, so nothing can be deleted while the recording is being finished.
    EXPECT_TRUE(tileOptionsMenu(busy, "transcript", "Transcript", false).items.empty());
}

TEST_F(TileChromeBoardTest, CopyTexts) {
    auto session = settledSession();
    // Called anew for each check, because the envelope is updated between them and one fetched at
    // the start could be out of date.
    const auto envelopeOf = [&] { return session->insightEnvelope(); };
    // The editor copies the samples, whatever the session holds.
    EXPECT_EQ(builtInCardCopyText(TileBoardMode::layoutEditor, std::nullopt, model::SessionInsightKind::actionItems),
              "\u2022 Make time for a short daily check-in.\n\u2022 Reflect on the experience at the next session.");
    // No card, or a card without content: nothing to copy.
    EXPECT_EQ(builtInCardCopyText(TileBoardMode::session, envelopeOf(), model::SessionInsightKind::summary), "");

    // A placeholder has no content yet, so the card exists but there is still nothing to copy.
    auto card = model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::summary));
    session->updateInsightEnvelope(2, {card});
    EXPECT_EQ(builtInCardCopyText(TileBoardMode::session, envelopeOf(), model::SessionInsightKind::summary), "");
    model::InsightContent content;
    // The asterisks are markup, so the text to copy is compared with `plainText()` and not with
    // this string.
    content.text = "**Calm** week.";
    card.content = content;
    session->updateInsightEnvelope(2, {card});
    const auto copied = builtInCardCopyText(TileBoardMode::session, envelopeOf(), model::SessionInsightKind::summary);
    EXPECT_EQ(copied, content.plainText());
    // Without this check the comparison above would also pass if both texts were empty.
    EXPECT_FALSE(copied.empty());
    EXPECT_EQ(cardCopyText(card), content.plainText());
    EXPECT_EQ(cardCopyText(std::nullopt), "");
}

TEST_F(TileChromeBoardTest, CountdownOnBoards) {
    auto session = settledSession();
    session->setTranscriptRetentionPolicy(TranscriptRetentionPolicy::oneDay);
    const Date now = clock.now();
    // Dereferenced directly, which relies on a settled session with a policy having a deadline.
    const Date deadline = *session->transcriptRetentionDeadline();
    auto onSession = board(session);
    // The clock has not moved since the session was made, so the whole day is still left.
    EXPECT_EQ(retentionCountdown(onSession, now), "Deleting in 1 day");
    // 59 minutes remain and are rounded up to a full hour.
    EXPECT_EQ(retentionCountdown(onSession, deadline.addingSeconds(-59 * 60)), "Deleting in 1 hour");
    EXPECT_EQ(retentionCountdown(onSession, deadline.addingSeconds(1)), std::nullopt);

    // The editor counts the whole of the account default.
    auto editor = board(session, true);
    // No default is stored yet, so thirty days apply. The session's own policy of one day plays no
    // part in the editor.
    EXPECT_EQ(retentionCountdown(editor, now), "Deleting in 30 days");
    preferences.setString(editor.transcriptRetentionKey(), "oneHour");
    EXPECT_EQ(retentionCountdown(editor, now), "Deleting in 1 hour");

    // A session whose period has not started has no deadline.
    auto active = newSession(true, 1, 0, kOwner);
    EXPECT_EQ(retentionCountdown(board(active), now), std::nullopt);
}

// The steps build on each other: the default that one choice leaves behind is what the next step
// checks against, so their order cannot be changed freely.
TEST_F(TileChromeBoardTest, RetentionChoiceStoredWhereTheBoardSays) {
    auto session = settledSession();

    // The editor changes the account default only.
    auto editor = board(session, true);
    auto stored = choose(editor, TranscriptRetentionPolicy::fourteenDays);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, RetentionChange::storedAsDefault);
    EXPECT_EQ(storedDefault(editor), "fourteenDays");
    EXPECT_EQ(session->transcriptRetentionPolicy(), TranscriptRetentionPolicy::thirtyDays);
    // Neither the session nor the context is touched by a choice in the editor.
    EXPECT_FALSE(context.hasChanges());

    // Without model context a session board changes nothing.
    auto detached = board(session, false, false);
    auto nothing = choose(detached, TranscriptRetentionPolicy::oneDay);
    ASSERT_TRUE(nothing);
    // Doing nothing is a successful result with its own value, not an error.
    EXPECT_EQ(*nothing, RetentionChange::nothing);
    // Still the value that the editor stored above, so one day was not written as the default
    // either.
    EXPECT_EQ(storedDefault(detached), "fourteenDays");
    EXPECT_EQ(session->transcriptRetentionPolicy(), TranscriptRetentionPolicy::thirtyDays);

    // The session's own board: the session is saved with the policy, then it becomes the default.
    auto onSession = board(session);
    auto applied = choose(onSession, TranscriptRetentionPolicy::sevenDays);
    ASSERT_TRUE(applied);
    EXPECT_EQ(*applied, RetentionChange::applied);
    EXPECT_EQ(session->transcriptRetentionPolicyRawValue(), "sevenDays");
    EXPECT_EQ(storedDefault(onSession), "sevenDays");
    // No changes are pending, which shows that the choice saved the session and left nothing for
    // the caller to save.
    EXPECT_FALSE(context.hasChanges());
    // The seven days have not run out, so the transcript stays.
    EXPECT_FALSE(session->transcriptShreddedAt());

    // A period that has already run out shreds the transcript at once.
    clock.advance(std::chrono::hours(2));
    // Two hours have passed and the new period is one hour, so the deadline already lies in the
    // past when the policy is applied. This choice also leaves "oneHour" as the default for the
    // last step.
    ASSERT_TRUE(choose(onSession, TranscriptRetentionPolicy::oneHour));
    EXPECT_TRUE(session->transcriptShreddedAt());
    EXPECT_TRUE(session->segments().empty());

    // A failed save is reported and leaves the default as it was.
    auto other = settledSession();
    auto otherBoard = board(other);
    // Has to come after `settledSession`, which saves the context itself and would otherwise use
    // up the one failure.
    store->failNextSaves(1, "The disk is full.");
    auto failed = choose(otherBoard, TranscriptRetentionPolicy::oneDay);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description, "The disk is full.");
    // "oneHour" is left from the previous choice. The default is written only after the session
    // was saved, so the failed choice of one day never reaches the preferences.
    EXPECT_EQ(storedDefault(otherBoard), "oneHour");
}

}  // namespace
}  // namespace rizi::tile_board
