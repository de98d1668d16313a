// One card's text while it is edited: how stored content that arrives meanwhile merges into the
// edit, and writing the edit into a session's card or an up-next record's card in memory.

#include "card_library/editor_state.hpp"

#include <gtest/gtest.h>

#include "model/folder.hpp"
#include "model/session_insight_kind.hpp"
#include "model/session_store_fixture.hpp"
#include "model/up_next_record.hpp"

namespace rizi::card_library {
namespace {

using model::InsightContent;
using model::InsightJobState;
using model::InsightRichText;
using model::SessionInsightCard;

// Carries no runs, so comparing against it also checks that no formatting slipped in.
InsightRichText plain(std::string text) {
    return InsightRichText{std::move(text), {}};
}

// The plain text is copied before the rich text is moved; in the other order it would be read from
// a moved-from string. The content has no items, which lets a whole-content comparison catch
// leftover ones.
InsightContent storedRich(InsightRichText richText) {
    InsightContent content;
    content.text = richText.text;
    content.richText = std::move(richText);
    return content;
}

// Two calls have to give cards with different ids, since the tests below look cards up by id and
// expect a second card not to match the first.
SessionInsightCard cardWithText(const std::string& text, InsightJobState state = InsightJobState::ready) {
    auto card = SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::summary));
    card.content = storedRich(plain(text));
    card.state = state;
    return card;
}

TEST(InsightEditorStateTest, StartsFromTheCardsContent) {
    auto card = cardWithText("Alpha");
    const InsightEditorState editor(card, "summary");
    EXPECT_EQ(editor.id, card.id);
    EXPECT_EQ(editor.value, plain("Alpha"));
    // The starting text is held twice: `value` changes with typing, while `lastStored` stays as
    // the base that tells an edit from untouched text.
    EXPECT_EQ(editor.lastStored, editor.value);
    EXPECT_FALSE(editor.bold || editor.underline || editor.bullets || editor.isSaving || editor.saveError);

    card.content.reset();
    EXPECT_EQ(InsightEditorState(card, "summary").value, InsightRichText{}) << "no content: empty text";
    // Generated Markdown opens as rich text: strong emphasis becomes a bold run.
    card.content = InsightContent{};
    card.content->text = "**Key** point";
    // A run is a start and a length in the text without its markers: {0, 3} covers "Key" once the
    // asterisks are gone.
    EXPECT_EQ(InsightEditorState(card, "summary").value, (InsightRichText{"Key point", {{0, 3, true, false}}}));
}

TEST(InsightEditorStateTest, StoredContentMergesIntoTheEdit) {
    // The bold run covers "and": it starts at 6, after "Alpha ", and is 3 long.
    const InsightRichText boldTail{"Alpha and more", {{6, 3, true, false}}};
    struct Case {
        const char* name;
        std::optional<std::string> typed;  // the clinician's edit before the content arrives
        std::optional<InsightContent> stored;
        InsightRichText value;
        InsightRichText lastStored;
    };
    // The base is "Alpha" in each case. When the stored text begins with the base, only the rest
    // joins the edit, and its runs move along: the run at 6 lies 1 past the 5-character base, so
    // after the 11-character "Alpha, mine" it starts at 12. "Beta" does not continue "Alpha", so
    // the whole of it goes below the separator and nothing typed is lost.
    const Case cases[] = {
        {"nothing stored", "Alpha!", std::nullopt, plain("Alpha!"), plain("Alpha")},
        {"what was stored already", "Alpha!", storedRich(plain("Alpha")), plain("Alpha!"), plain("Alpha")},
        {"unedited takes the new text", std::nullopt, storedRich(plain("Beta")), plain("Beta"), plain("Beta")},
        {"edited keeps the edit and gains the added part with its runs", "Alpha, mine", storedRich(boldTail),
         InsightRichText{"Alpha, mine and more", {{12, 3, true, false}}}, boldTail},
        {"edited gets a different text after the separator", "Alpha, mine", storedRich(plain("Beta")),
         plain("Alpha, mine\n\n---------New generation\n\nBeta"), plain("Beta")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InsightEditorState editor(cardWithText("Alpha"), "summary");
        // With nothing typed, `value` still equals `lastStored`, and that equality is what makes
        // the card count as unedited.
        if (c.typed) editor.value = plain(*c.typed);
        editor.receiveStoredContent(c.stored);
        EXPECT_EQ(editor.value, c.value);
        // The base moves to the stored content even where the edit was kept, so the same content
        // arriving again is not merged twice.
        EXPECT_EQ(editor.lastStored, c.lastStored);
    }
}

class InsightEditorPersistTest : public model::session_store_testing::SessionStoreTest {
protected:
    // Saves before returning, so that a later `hasChanges()` reports only what the test itself
    // did. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    std::shared_ptr<model::TranscriptionSession> sessionWith(const std::vector<SessionInsightCard>& cards) {
        auto session = newSession(false, 1);
        EXPECT_TRUE(session->updateInsightEnvelope(2, cards));
        EXPECT_TRUE(context.save());
        return session;
    }

    // Returns a copy, or nothing when no card has the id. The session must already have an
    // envelope, as those from `sessionWith` do.
    static std::optional<SessionInsightCard> cardIn(const model::TranscriptionSession& session, const Uuid& id) {
        const auto envelope = session.insightEnvelope();
        for (const auto& card : envelope->cards) {
            if (card.id == id) return card;
        }
        return std::nullopt;
    }
};

TEST_F(InsightEditorPersistTest, WritesTheEditIntoTheSessionsCardWithoutSaving) {
    // Writing an edit settles a failed or stale card as ready, but leaves a queued or generating
    // one in its state, because that job is still under way.
    const struct {
        InsightJobState before, after;
    } states[] = {{InsightJobState::failed, InsightJobState::ready},
                  {InsightJobState::stale, InsightJobState::ready},
                  {InsightJobState::queued, InsightJobState::queued},
                  {InsightJobState::generating, InsightJobState::generating}};
    for (const auto& s : states) {
        SCOPED_TRACE(model::jsonString(s.before));
        auto edited = cardWithText("Alpha", s.before);
        // An error is set for each state, so its removal is checked even where the state itself
        // stays.
        edited.error = "It failed.";
        auto checklist = cardWithText("Other");
        checklist.content->items = std::vector<model::InsightItem>{{Uuid::random(), "Call back"}};
        // The edited card comes second, so a write that simply took the first card would fail the
        // test. The checklist's items would show any change to its neighbour.
        auto session = sessionWith({checklist, edited});

        InsightEditorState editor(edited, "summary");
        editor.value = InsightRichText{"Alpha, edited", {{0, 5, false, true}}};
        // Without an up-next record the target is the session's own card.
        ASSERT_TRUE(editor.persist(session, std::nullopt, &context));
        EXPECT_TRUE(context.hasChanges()) << "the caller saves";
        EXPECT_EQ(editor.lastStored, editor.value);
        // Read back from the session, not from the editor, to show that the edit really arrived
        // there.
        const auto written = cardIn(*session, edited.id);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->content, storedRich(editor.value)) << "text and rich text, no items";
        EXPECT_TRUE(written->hasUserEdits);
        EXPECT_FALSE(written->error);
        EXPECT_EQ(written->state, s.after);
        EXPECT_EQ(cardIn(*session, checklist.id), checklist) << "other cards stay";
        EXPECT_EQ(session->insightEnvelope()->version, 2);
    }
}

TEST_F(InsightEditorPersistTest, MergesStoredContentFirstAndWritesNothingUnchanged) {
    auto card = cardWithText("Alpha");
    auto session = sessionWith({card});
    InsightEditorState editor(card, "summary");
    editor.value = plain("Alpha, mine");
    // A generation replaced the stored text while the editor was open.
    auto generated = card;
    // The copy keeps the card's id, so the editor still finds its card, now with a text that
    // differs from the "Alpha" it started from.
    generated.content = storedRich(plain("Beta"));
    ASSERT_TRUE(session->updateInsightEnvelope(2, {generated}));
    ASSERT_TRUE(context.save());

    // Nobody calls `receiveStoredContent` here: `persist` itself has to notice "Beta" and merge it
    // before writing, or the generated text would be overwritten.
    ASSERT_TRUE(editor.persist(session, std::nullopt, &context));
    EXPECT_EQ(cardIn(*session, card.id)->content->richText->text, "Alpha, mine\n\n---------New generation\n\nBeta");

    // Clears the pending change of the first write; otherwise the check below could not tell
    // whether the second one wrote anything.
    ASSERT_TRUE(context.save());
    ASSERT_TRUE(editor.persist(session, std::nullopt, &context));
    EXPECT_FALSE(context.hasChanges()) << "the same text again changes nothing";
}

TEST_F(InsightEditorPersistTest, AGoneCardSessionOrContextIsNotFound) {
    auto card = cardWithText("Alpha");
    auto session = sessionWith({card});
    // A second context over the same container, to which the session does not belong.
    model::ModelContext other{container};
    InsightEditorState editor(card, "summary");
    editor.value = plain("Edited");
    InsightEditorState stranger(cardWithText("Elsewhere"), "summary");
    stranger.value = plain("Edited");

    // The error is read only after the result is known to be a failure, and another kind of error
    // does not pass.
    const auto notFound = [](const Result<void, EditorPersistError>& result) {
        return !result && result.error().kind == EditorPersistError::Kind::noSuchCard;
    };
    EXPECT_TRUE(notFound(editor.persist(session, std::nullopt, nullptr)));
    EXPECT_TRUE(notFound(editor.persist(session, std::nullopt, &other)));
    EXPECT_TRUE(notFound(stranger.persist(session, std::nullopt, &context)));
    EXPECT_TRUE(notFound(editor.persist(session, EditedUpNextRecord{newClient(), Uuid::random()}, &context)))
        << "a record the client does not hold";
    // Comes last because the removal affects every later call. It is not saved: a pending removal
    // is enough for the session to count as gone.
    context.remove(session);
    EXPECT_TRUE(notFound(editor.persist(session, std::nullopt, &context)));
    EXPECT_EQ(editor.lastStored, plain("Alpha")) << "a failed write stores nothing";
}

TEST_F(InsightEditorPersistTest, WritesIntoTheUpNextRecordsCard) {
    auto session = newSession(false, 1);
    auto client = newClient();
    model::UpNextRecord record(Uuid::random(), session->id(), clock.now(), model::UpNextRecord::defaultCards(), true);
    // Shares the session and the default cards with the edited record, so only the record's id can
    // lead the write to the right one.
    const model::UpNextRecord otherRecord(Uuid::random(), session->id(), clock.now(),
                                          model::UpNextRecord::defaultCards(), false);
    // Has to be set before the records are handed to the client, so that the stored card and the
    // editor start from the same text.
    record.cards[1].content = storedRich(plain("Homework"));
    ASSERT_TRUE(client->setUpNextRecords({otherRecord, record}));
    ASSERT_TRUE(context.save());

    InsightEditorState editor(record.cards[1], "tile");
    editor.value = plain("Homework, edited");
    const EditedUpNextRecord target{client, record.id};
    ASSERT_TRUE(editor.persist(session, target, &context));
    // Fetched after the write. The local `record` still holds the old cards and serves below as
    // the reference for the untouched one.
    const auto records = client->upNextRecords();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0], otherRecord);
    EXPECT_EQ(records[1].cards[1].content, storedRich(editor.value));
    EXPECT_TRUE(records[1].cards[1].hasUserEdits);
    EXPECT_EQ(records[1].cards[0], record.cards[0]);

    // The session still exists, so the failure shows that a given up-next target is not swapped
    // for the session's card when its client is gone.
    context.remove(client);
    const auto gone = editor.persist(session, target, &context);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, EditorPersistError::Kind::noSuchCard);
}

}  // namespace
}  // namespace rizi::card_library
