// The board's state in its three modes over a notebook in memory and its preferences: the keys,
// the recording board, the layout shown and stored on first appearance, the pill, arranging,
// and the one write path.

#include "tile_board/tile_board_state.hpp"

#include <gtest/gtest.h>

#include "model/folder.hpp"
#include "model/session_insight_kind.hpp"
#include "model/session_store_fixture.hpp"
#include "model/shared_insight_card.hpp"
#include "model/up_next_default_layout.hpp"
#include "tile_board/board_cards.hpp"
#include "tile_board/session_tile_content.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using model::TranscriptionSession;

// Builds a board for each of the three modes over the inherited `context`, `preferences` and
// `clock`. All boards in one test share these objects, so a value stored through one board is
// visible to the next, and several tests depend on that.
class TileBoardStateTest : public model::session_store_testing::SessionStoreTest {
protected:
    // The session is inactive and its raw processing state is "completed", the state in which a
    // board may be arranged. Pass nullopt as the owner for a session without an account.
    std::shared_ptr<TranscriptionSession> settledSession(const std::optional<std::string>& owner = kOwner) {
        auto session = newSession(false, 2, 0, owner);
        session->setTranscriptionProcessingStateRawValue("completed");
        return session;
    }

    // The braces fill the board's inputs in order: session, model context, preparation source,
    // editor flag. With no source and the flag false the mode is `session`.
    TileBoardState sessionBoard(const std::shared_ptr<TranscriptionSession>& session) {
        return TileBoardState({session, &context, std::nullopt, false}, preferences, clock);
    }
    // The editor works without a model context, so the second input is null, and the last flag
    // alone selects the mode.
    TileBoardState editor(const std::shared_ptr<TranscriptionSession>& session) {
        return TileBoardState({session, nullptr, std::nullopt, true}, preferences, clock);
    }
    // The same session goes in twice, as the board's own and as the source of the preparation. A
    // test can therefore change what the board allows by changing the session it passed.
    TileBoardState preparationBoard(const std::shared_ptr<TranscriptionSession>& session) {
        auto client = newClient(session->ownerUserID());
        return TileBoardState({session, &context, UpNextBoardSource{client, Uuid::random(), session}, false},
                              preferences, clock);
    }

    // The standard layout with the summary tinted red, stored as the account default.
    Layout storeRedDefault(const std::optional<std::string>& owner = kOwner) {
        auto tints = Layout::defaultHeaderTints();
        tints[std::string(Layout::summaryID)] = model::SessionHeaderTint::red;
        auto layout = Layout::standardLayout(tints);
        // The result is only expected here, because the fatal ASSERT macros of GoogleTest cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(layout.store(preferences, Layout::defaultStorageKey(owner)));
        // Returns the layout after a round trip through its stored form. Boards read that form
        // back, so a comparison with it cannot fail on something the encoding alone changes.
        return Layout::decode(*layout.encode());
    }

    // nullopt means that the key was never written, which the tests tell apart from a key that
    // holds text.
    std::optional<std::string> stored(const std::string& key) const { return preferences.stringForKey(key); }
};

// The keys treat the account differently. For "Account-1" the session, default, library and
// retention keys use "account-1", while the preparation keys keep "Account-1". Without an account
// the word is "local", except in the retention key, where it is "signed-out". Changing any of
// these spellings would leave stored preferences unread.
TEST_F(TileBoardStateTest, KeysByModeAndAccount) {
    for (const std::optional<std::string>& owner :
         {std::optional<std::string>("Account-1"), std::optional<std::string>()}) {
        auto session = settledSession(owner);
        const std::string lower = owner ? "account-1" : "local";
        const std::string asStored = owner ? "Account-1" : "local";
        const std::string retention = owner ? "account-1" : "signed-out";
        const std::string sessionKey = "com.varnel.zudovadudod.session-tiles." + lower + "." + session->id().toString();
        const std::string defaultKey = "com.varnel.zudovadudod.session-tile-defaults." + lower;

        auto board = sessionBoard(session);
        EXPECT_EQ(board.mode(), TileBoardMode::session);
        EXPECT_EQ(board.layoutStorageKey(), sessionKey);
        EXPECT_EQ(board.defaultLayoutKey(), defaultKey);

        auto settings = editor(session);
        EXPECT_EQ(settings.mode(), TileBoardMode::layoutEditor);
        // In the editor the layout key and the default key are the same, so arranging there edits
        // the account default itself.
        EXPECT_EQ(settings.layoutStorageKey(), defaultKey);
        EXPECT_EQ(settings.defaultLayoutKey(), defaultKey);

        auto preparing = preparationBoard(session);
        EXPECT_EQ(preparing.mode(), TileBoardMode::upNext);
        // The full key is compared with the one the source gives; only its prefix is spelled out,
        // as the rest belongs to this one preparation.
        EXPECT_EQ(preparing.layoutStorageKey(), preparing.inputs().upNext->layoutKey());
        EXPECT_TRUE(preparing.layoutStorageKey().starts_with("com.varnel.zudovadudod.up-next-tiles." + asStored + "."));
        EXPECT_EQ(preparing.defaultLayoutKey(), "com.varnel.zudovadudod.up-next-defaults." + asStored);

        // Retention and card library belong to the account and not to a mode, so all three boards
        // must give the same keys.
        for (const auto* any : {&board, &settings, &preparing}) {
            EXPECT_EQ(any->transcriptRetentionKey(), "com.varnel.zudovadudod.transcript-retention." + retention);
            EXPECT_EQ(any->cardLibraryKey(), "com.varnel.zudovadudod.card-library." + lower);
            EXPECT_EQ(any->coordinateSpaceName(), "session-tiles-" + session->id().toString());
        }
        // Nothing is stored yet, so the default is thirty days. This holds in the second pass too,
        // because the other owner leads to another retention key.
        EXPECT_EQ(board.defaultTranscriptRetention(), model::TranscriptRetentionPolicy::thirtyDays);
        preferences.setString(board.transcriptRetentionKey(), "oneHour");
        EXPECT_EQ(preparing.defaultTranscriptRetention(), model::TranscriptRetentionPolicy::oneHour);
        // "oneWeek" is no policy name, and an unknown name reads as thirty days instead of keeping
        // the earlier "oneHour".
        preferences.setString(board.transcriptRetentionKey(), "oneWeek");
        EXPECT_EQ(settings.defaultTranscriptRetention(), model::TranscriptRetentionPolicy::thirtyDays);
        preferences.setString(board.cardLibraryKey(), "[]");
        EXPECT_EQ(preparing.libraryData(), "[]");
    }
}

// Until a board has a layout of its own, `currentLayout` follows the account default.
// `storeInitialLayout` writes what is shown under the board's key, and from then on later defaults
// no longer reach that board.
TEST_F(TileBoardStateTest, ASettledSessionFreezesTheLayoutItFirstShows) {
    // Nothing stored at all: the built-in default, transcript detached.
    auto first = settledSession();
    auto bare = sessionBoard(first);
    EXPECT_EQ(bare.currentLayout(), Layout::defaultLayout().detachingTranscript());
    EXPECT_TRUE(bare.storeInitialLayout());
    EXPECT_EQ(Layout::decode(bare.savedLayoutData()), Layout::defaultLayout().detachingTranscript());

    // The account default, detached, and kept when the default changes later.
    const auto red = storeRedDefault();
    // This session is first shown after the red default was stored, so it starts from red, while
    // the first one keeps the built-in layout it froze.
    auto second = settledSession();
    auto board = sessionBoard(second);
    EXPECT_TRUE(board.canArrange());
    EXPECT_FALSE(board.isRecordingBoard());
    // The stored default still has its transcript undetached; a session board detaches it on
    // reading, hence the call on the expected side.
    EXPECT_EQ(board.currentLayout(), red.detachingTranscript());
    EXPECT_TRUE(board.storeInitialLayout());
    EXPECT_FALSE(board.storeInitialLayout()) << "only while nothing is stored";
    // Replaces the red default with the built-in one. The next two checks show that neither board
    // follows: one stays red, the other stays as it was frozen.
    ASSERT_TRUE(board.storeDefaultLayout(Layout::defaultLayout()));
    EXPECT_EQ(board.currentLayout(), red.detachingTranscript());
    EXPECT_EQ(bare.currentLayout(), Layout::defaultLayout().detachingTranscript());

    // Every edit goes through the one write path under the board's key.
    auto moved = board.currentLayout().placingTile({std::string(Layout::summaryID), 0, 0, 1, 1});
    ASSERT_TRUE(moved);
    ASSERT_TRUE(board.storeLayout(*moved));
    // Compares the raw text, so the key must hold exactly the encoding of the moved layout and
    // nothing merged from the earlier one.
    EXPECT_EQ(stored(board.layoutStorageKey()), *moved->encode());
    EXPECT_EQ(board.currentLayout(), *moved);
}

// A layout has to be encoded before anything is written. If encoding fails, both store calls
// report false and the preferences stay untouched.
TEST_F(TileBoardStateTest, ALayoutThatCannotBeWrittenLeavesTheStoredOne) {
    auto board = sessionBoard(settledSession());
    ASSERT_TRUE(board.storeInitialLayout());
    const auto before = stored(board.layoutStorageKey());
    auto broken = board.currentLayout();
    // A lone 0xFF byte is never valid UTF-8, so this label cannot be part of the encoded text.
    broken.labels[std::string(Layout::summaryID)] = "\xff";
    EXPECT_FALSE(board.storeLayout(broken));
    EXPECT_EQ(stored(board.layoutStorageKey()), before);
    EXPECT_FALSE(board.storeDefaultLayout(broken));
    // The default key was never written before, so it must still be absent and not hold an empty
    // or partial value.
    EXPECT_FALSE(stored(board.defaultLayoutKey()));
}

// A session board from recording through finishing and post-processing to settled.
TEST_F(TileBoardStateTest, TheRecordingBoardAndWhenTheBoardIsBusy) {
    // The red tint shows where the recording board gets its colours: tiles come from the recording
    // layout, header tints from the account default.
    const auto red = storeRedDefault();
    auto session = newSession(true, 2);
    auto board = sessionBoard(session);

    EXPECT_TRUE(board.isRecordingBoard());
    auto recording = Layout::recordingLayout();
    recording.headerTints = red.headerTints;
    EXPECT_EQ(board.currentLayout(), recording);
    EXPECT_TRUE(board.transcriptFillsBoard());
    EXPECT_FALSE(board.showsTranscriptPill());
    EXPECT_FALSE(board.canArrange());
    // Storing is refused while recording. Otherwise the recording layout would be frozen as the
    // session's own and would still be there once it has settled.
    EXPECT_FALSE(board.storeInitialLayout());
    EXPECT_FALSE(stored(board.layoutStorageKey()));

    // This flag lives in the board, not in the session. It ends the recording board at once, yet
    // arranging and storing stay blocked until the recording is really finished.
    board.setStoppingRecording(true);  // the session is still active
    EXPECT_FALSE(board.isRecordingBoard());
    EXPECT_EQ(board.currentLayout(), red.detachingTranscript());
    EXPECT_FALSE(board.canArrange());
    EXPECT_FALSE(board.storeInitialLayout());

    // The session must be inactive before the flag is cleared; with the flag off and the session
    // still active the board would count as recording again.
    session->setIsActive(false);
    session->setTranscriptionProcessingStateRawValue("postSession");
    board.setStoppingRecording(false);
    EXPECT_FALSE(board.isRecordingBoard());
    EXPECT_FALSE(board.canArrange()) << "post-processing";
    // Storing and arranging have different conditions: the first layout may be kept during
    // post-processing, while the user still cannot arrange it.
    EXPECT_TRUE(board.storeInitialLayout()) << "the session is neither recording nor being finished";

    session->setTranscriptionProcessingStateRawValue("completed");
    // Transcription is complete here, so only the running speaker separation keeps the board busy.
    session->setDiarizationStateRawValue("processing");
    EXPECT_FALSE(board.canArrange()) << "speakers are still being separated";
    session->setDiarizationStateRawValue("completed");
    EXPECT_TRUE(board.canArrange());
    EXPECT_FALSE(board.transcriptFillsBoard());
    // The transcript fills the board for two independent reasons: a running recording, or the
    // transcript being the expanded tile, as here.
    board.expandedID = std::string(Layout::transcriptID);
    EXPECT_TRUE(board.transcriptFillsBoard());

    // An active session in post-session processing records no more.
    auto other = newSession(true, 1);
    other->setTranscriptionProcessingStateRawValue("postSession");
    EXPECT_FALSE(sessionBoard(other).isRecordingBoard());
    other->setTranscriptionProcessingStateRawValue("somethingNew");
    EXPECT_TRUE(sessionBoard(other).isRecordingBoard()) << "an unknown state is not post-session";
}

TEST_F(TileBoardStateTest, AvailabilityOfTheTranscriptAndThePill) {
    auto session = settledSession();
    auto board = sessionBoard(session);
    EXPECT_TRUE(board.isTranscriptAvailable());
    EXPECT_TRUE(board.showsTranscriptPill());

    // A check date past the thirty days (a clock set back) makes availability follow it.
    board.setRetentionCheckDate(clock.now().addingSeconds(31 * 86'400.0));
    // The clock itself has not moved. The check date alone is 31 days ahead, one day past the
    // default period of thirty, and that is enough to make the transcript unavailable.
    EXPECT_FALSE(board.isTranscriptAvailable());
    // Puts the check date back so that the following checks depend on shredding alone and not on
    // the period.
    board.setRetentionCheckDate(clock.now());

    // Shredding counts at once, although the thirty days have not run out.
    session->setTranscriptShreddedAt(clock.now());
    EXPECT_FALSE(board.isTranscriptAvailable());
    EXPECT_FALSE(board.showsTranscriptPill());
    // Only the pill returns. The transcript remains shredded, and the start time merely keeps the
    // pill in place for its animation.
    board.transcriptDeletionStartedAt = clock.now();
    EXPECT_TRUE(board.showsTranscriptPill()) << "while the pill's deletion animation runs";

    // A shredded transcript ends the recording board too.
    auto live = newSession(true, 1);
    live->setTranscriptShreddedAt(clock.now());
    EXPECT_FALSE(sessionBoard(live).isRecordingBoard());

    // A layout that deleted the transcript shows no pill.
    auto unlisted = settledSession();
    auto plain = sessionBoard(unlisted);
    // The transcript still exists here; the pill is missing because the stored layout no longer
    // lists it.
    ASSERT_TRUE(plain.storeLayout(plain.currentLayout().removingTile(Layout::transcriptID)));
    EXPECT_FALSE(plain.showsTranscriptPill());
}

TEST_F(TileBoardStateTest, TheEditorChangesTheAccountDefault) {
    auto sample = settledSession();
    // The sample is shredded on purpose, to show that the pill in the editor does not depend on a
    // transcript being there.
    sample->setTranscriptShreddedAt(clock.now());
    auto settings = editor(sample);
    EXPECT_FALSE(settings.inputs().context);
    EXPECT_FALSE(settings.isRecordingBoard());
    EXPECT_TRUE(settings.showsTranscriptPill()) << "the editor shows the pill without a transcript";
    EXPECT_FALSE(settings.transcriptFillsBoard());
    EXPECT_FALSE(settings.storeInitialLayout()) << "the editor stores only what is arranged";
    EXPECT_FALSE(stored(settings.layoutStorageKey()));

    auto arranged = settings.currentLayout().removingTile(Layout::transcriptID);
    ASSERT_TRUE(settings.storeLayout(arranged));
    // The layout went to the default key, so it comes back as the account default. It is compared
    // in its decoded form, the one that boards read.
    EXPECT_EQ(settings.accountDefaultLayout(), Layout::decode(*arranged.encode()));
    EXPECT_FALSE(settings.showsTranscriptPill());

    // A later session starts from it.
    auto later = settledSession();
    EXPECT_EQ(sessionBoard(later).currentLayout(), Layout::decode(*arranged.encode()).detachingTranscript());
}

// An imported session's cards belong to no template of the account: its board is made of
// them, with their text, until it keeps a layout of its own.
TEST_F(TileBoardStateTest, AnImportedSessionShowsTheCardsItCameWith) {
    // A stored red default must lose to the cards that came with the session; the purple tints
    // checked below show that it does.
    storeRedDefault();
    auto session = settledSession();
    std::vector<model::SessionInsightCard> cards;
    // This card comes from a built-in template and gets no tile. It takes index 0, which is why
    // the tile at `index` belongs to `cards[index + 1]`.
    cards.push_back(model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::summary)));
    // Seven shared cards are one more than the grid of three columns and two rows can hold, so the
    // last one, "Shared 6", has no tile.
    for (int index = 0; index < 7; ++index) {
        model::SharedInsightCard shared;
        shared.id = Uuid::random();
        shared.title = "Shared " + std::to_string(index);
        // The first shared card claims to be the built-in summary, yet it still has to appear
        // under its own id and not as the summary tile.
        shared.builtin = index == 0 ? std::optional(model::InsightBuiltin::summary) : std::nullopt;
        shared.content.text = "Text " + std::to_string(index);
        cards.push_back(shared.sessionInsightCard({}, ""));
    }
    ASSERT_TRUE(session->updateInsightEnvelope(2, cards));
    auto board = sessionBoard(session);

    const auto layout = board.currentLayout();
    ASSERT_EQ(layout.tiles.size(), 6U) << "the grid holds six";
    EXPECT_TRUE(layout.isValid());
    EXPECT_TRUE(layout.transcriptIsDetached);
    for (std::size_t index = 0; index < layout.tiles.size(); ++index) {
        const auto& card = cards[index + 1];
        const auto& tile = layout.tiles[index];
        // Tiles fill the grid row by row: index 4 gives column 4 % 3 = 1 and row 4 / 3 = 1, and
        // that tile shows `cards[5]`.
        EXPECT_EQ(tile, (Layout::Tile{card.snapshot.id.toString(), static_cast<std::int64_t>(index % 3),
                                      static_cast<std::int64_t>(index / 3), 1, 1}));
        EXPECT_EQ(layout.headerTints.at(tile.id), model::SessionHeaderTint::purple);
        const auto shown = boardCardForTile(board, tile.id);
        ASSERT_TRUE(shown) << tile.id;
        EXPECT_EQ(shown->content->text, "Text " + std::to_string(index));
        EXPECT_EQ(sessionTileTitle(layout, tile.id, session->insightEnvelope(), {}), "Shared " + std::to_string(index));
    }
    // The built-in tiles are listed as deleted and not merely left out of the grid, so the layout
    // itself records their absence.
    for (const auto id : {Layout::clinicalNoteID, Layout::summaryID, Layout::actionItemsID})
        EXPECT_TRUE(layout.deletedTileIDs.contains(std::string(id))) << id;

    // Stored as it first shows; read back the same.
    EXPECT_TRUE(board.storeInitialLayout());
    EXPECT_EQ(Layout::decode(board.savedLayoutData()), layout);

    // A session whose cards all have their templates keeps the account default.
    auto generated = settledSession();
    // With only the template card left there is nothing imported, and the board falls back to the
    // tiles of the account default.
    ASSERT_TRUE(generated->updateInsightEnvelope(2, {cards[0]}));
    EXPECT_EQ(sessionBoard(generated).currentLayout().tiles, board.accountDefaultLayout().detachingTranscript().tiles);
}

TEST_F(TileBoardStateTest, APreparationBoard) {
    // An active session like this one would give a recording board in session mode.
    auto source = newSession(true, 1);  // never a recording board, whatever its session does
    auto board = preparationBoard(source);
    EXPECT_FALSE(board.isTranscriptAvailable());
    EXPECT_FALSE(board.isRecordingBoard());
    EXPECT_FALSE(board.showsTranscriptPill());
    EXPECT_FALSE(board.transcriptFillsBoard());
    EXPECT_TRUE(board.canArrange());
    EXPECT_EQ(board.currentLayout(), model::standardUpNextLayout());
    // Arranging is already allowed while the source is active, but the first layout is not stored
    // until it has ended.
    EXPECT_FALSE(board.storeInitialLayout()) << "its source session is active";

    source->setIsActive(false);
    EXPECT_TRUE(board.storeInitialLayout());
    EXPECT_EQ(model::upNextDefaultLayout(board.savedLayoutData()), model::standardUpNextLayout());
    // The preparation has a key of its own, so the layout key of its source session must remain
    // unwritten.
    EXPECT_FALSE(stored(Layout::sessionStorageKey(source->id(), source->ownerUserID())));

    // The account's preparation default is read when the board has nothing of its own.
    auto other = preparationBoard(settledSession());
    // One tile fewer than the standard layout is enough to tell the account's default from the
    // built-in fallback.
    auto narrowed = model::standardUpNextLayout().removingTile(model::standardUpNextLayout().tiles[0].id);
    ASSERT_TRUE(other.storeDefaultLayout(narrowed));
    EXPECT_EQ(stored(model::upNextDefaultsKey(kOwner)), *narrowed.encode());
    EXPECT_EQ(other.currentLayout(), narrowed);
    EXPECT_EQ(other.accountDefaultLayout(), narrowed);
    // Both boards share the account and its default, but this one stored its own layout earlier
    // and keeps it.
    EXPECT_EQ(board.currentLayout(), model::standardUpNextLayout()) << "its own layout was stored first";
}

// A stored text is either read as a whole or replaced by the whole standard layout; nothing is
// repaired or kept in part.
TEST(UpNextDefaultLayoutTest, TheStoredLayoutWhenUsableElseTheStandardOne) {
    const auto& standard = model::standardUpNextLayout();
    ASSERT_EQ(standard.tiles.size(), 4U);
    EXPECT_TRUE(standard.isValid());
    // A tile lists id, column, row, column span and row span. This one starts at column 1 and
    // spans two, which takes it to the right edge of the three columns.
    EXPECT_EQ(standard.tiles[1], (Layout::Tile{"CA160000-0000-0000-0000-000000000002", 1, 0, 2, 1}));
    EXPECT_EQ(standard.headerTints.at("CA160000-0000-0000-0000-000000000001"), model::SessionHeaderTint::purple);
    EXPECT_EQ(standard.labels.at("CA160000-0000-0000-0000-000000000004"), "Client requests \U0001F5E3\uFE0F");
    EXPECT_FALSE(standard.transcriptIsDetached);
    EXPECT_TRUE(standard.deletedTileIDs.empty());

    auto moved = standard.placingTile({standard.tiles[3].id, 0, 0, 1, 1});
    ASSERT_TRUE(moved);
    EXPECT_EQ(model::upNextDefaultLayout(*moved->encode()), *moved);

    const std::string lower =
        R"({"version":4,"tiles":[{"id":"ca160000-0000-0000-0000-000000000001","column":0,)"
        R"("row":0,"columnSpan":1,"rowSpan":1}],"headerTints":{"ca160000-0000-0000-0000-000000000001":"red"}})";
    const auto read = model::upNextDefaultLayout(lower);
    // The ids were stored in lower case and are read in upper case, both in the tiles and as keys
    // of the tints. If only one side changed, the tile would lose its tint.
    ASSERT_EQ(read.tiles.size(), 1U);
    EXPECT_EQ(read.tiles[0].id, "CA160000-0000-0000-0000-000000000001");
    EXPECT_EQ(read.headerTints.at("CA160000-0000-0000-0000-000000000001"), model::SessionHeaderTint::red);

    // Each text breaks the format in its own way: empty, not JSON, version absent or different,
    // transcript as a tile, columns 2 + 2 past the third, a column at the 64-bit signed limit
    // where adding the span would overflow, one beyond that limit, a fractional column, and tints
    // given as an array.
    for (const char* unusable : {
             "",
             "not json",
             R"({"tiles":[]})",
             R"({"version":5,"tiles":[]})",
             R"({"version":4,"tiles":[{"id":"transcript","column":0,"row":0,"columnSpan":1,"rowSpan":1}]})",
             R"({"version":4,"tiles":[{"id":"a","column":2,"row":0,"columnSpan":2,"rowSpan":1}]})",
             R"({"version":4,"tiles":[{"id":"a","column":9223372036854775807,"row":0,"columnSpan":1,"rowSpan":1}]})",
             R"({"version":4,"tiles":[{"id":"a","column":18446744073709551615,"row":0,"columnSpan":1,"rowSpan":1}]})",
             R"({"version":4,"tiles":[{"id":"a","column":0.5,"row":0,"columnSpan":1,"rowSpan":1}]})",
             R"({"version":4,"tiles":[],"headerTints":[]})",
         }) {
        EXPECT_EQ(model::upNextDefaultLayout(unusable), standard) << unusable;
    }
}

}  // namespace
}  // namespace rizi::tile_board
