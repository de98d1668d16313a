// A client's preparation board over a notebook in memory: its tiles are the cards of the
// client's up-next record (never the source session's own cards), a stale or failed card offers
// "Retry" only while the board may generate cards, and the tiles follow the stored list.

#include "tile_board/views/up_next_board_view.hpp"
#include "tile_board/up_next_board_content.hpp"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "model/folder.hpp"
#include "model/session_store_fixture.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/markdown_text.hpp"

namespace rizi::tile_board {
namespace {

using model::InsightJobState;
using model::UpNextRecord;
using model::UpNextTemplateKind;

// Tiles carry their template's id as a string, so a test can name a tile by its kind without
// knowing where it sits on the board.
std::string upNextTileOf(UpNextTemplateKind kind) {
    return UpNextRecord::templateFor(kind).id.toString();
}

// Gathers the text of every label under the tile's content. Comparing the whole list with one
// expected sentence also proves that no second label stands beside it.
QStringList upNextTexts(const SessionTileBody& body) {
    QStringList texts;
    for (const auto* label : body.contentWidget().findChildren<QLabel*>()) texts.push_back(label->text());
    return texts;
}

// Finds a button of whatever caption, or null when the tile has none. Null is how the tests read
// "no retry offered", so the caption has to be checked separately.
QPushButton* upNextRetry(const SessionTileBody& body) {
    return body.contentWidget().findChild<QPushButton*>();
}

class UpNextBoardViewTest : public model::session_store_testing::SessionStoreTest {
protected:
    UpNextBoardViewTest() {
        // Card generation is allowed only in some session states. This puts the session in one
        // that allows it, so "Retry" can appear unless a test changes something.
        session->setTranscriptionProcessingStateRawValue("completed");
        // The session's own card of the same template must never show on the preparation board.
        auto own = model::SessionInsightCard::placeholder(UpNextRecord::templateFor(UpNextTemplateKind::homework));
        // This card is ready and shares the homework template with the record's first card. A
        // board that read the session's cards would show this text in the homework tile.
        own.state = InsightJobState::ready;
        own.content = model::InsightContent{.text = std::string("The session's own card")};
        EXPECT_TRUE(session->updateInsightEnvelope(2, {own}));

        auto cards = UpNextRecord::defaultCards();
        // The tests rely on the order of the default cards: 0 is homework, 1 is what's ahead, 2 is
        // circle back. Card 3, the client requests, is left as it was made and serves as the
        // queued one.
        cards[0].state = InsightJobState::ready;
        cards[0].content = model::InsightContent{.text = std::string("Sleep diary every **evening**")};
        cards[1].state = InsightJobState::stale;
        cards[2].state = InsightJobState::failed;
        // Only the failed card gets a sentence of its own. The stale card has none, so its note
        // has to come from its state.
        cards[2].error = "The service is busy.";
        record = UpNextRecord(Uuid::random(), session->id(), session->createdDate(), cards, false);
        // The view is given only the record's id, so the record must be in the client's list
        // before a view is built.
        EXPECT_TRUE(client->setUpNextRecords({record}));
        EXPECT_TRUE(context.save());
    }

    // A null context stands for no open notebook. The retry callback captures the fixture, so the
    // view must not outlive it.
    std::unique_ptr<UpNextBoardView> view(model::ModelContext* on) {
        auto made = std::make_unique<UpNextBoardView>(
            client, record.id, session, on, preferences, animations,
            [this](const UpNextBoardSource& source, const std::string& tileID) {
                retried.push_back({source.client, source.recordID, source.session, tileID});
            });
        made->resize(900, 600);
        made->show();
        return made;
    }

    struct Retried {
        std::shared_ptr<model::Folder> client;
        Uuid recordID;
        std::shared_ptr<model::TranscriptionSession> session;
        std::string tileID;
    };

    std::shared_ptr<model::Folder> client = newClient();
    std::shared_ptr<model::TranscriptionSession> session = newSession(false, 2);
    UpNextRecord record;
    std::vector<Retried> retried;
    ui_kit::AnimationClock animations{clock, main};
};

TEST_F(UpNextBoardViewTest, TilesShowTheRecordsCardsAndFollowTheStoredList) {
    auto shown = view(&context);
    auto& board = shown->board();
    EXPECT_EQ(board.state().mode(), TileBoardMode::upNext);
    const std::string homework = upNextTileOf(UpNextTemplateKind::homework);
    const std::string ahead = upNextTileOf(UpNextTemplateKind::whatsAhead);
    const std::string circle = upNextTileOf(UpNextTemplateKind::circleBack);
    const std::string requests = upNextTileOf(UpNextTemplateKind::clientRequests);
    ASSERT_EQ(board.tileBodies().size(), 4U);
    EXPECT_EQ(board.tileBody(ahead)->title(), UpNextRecord::templateFor(UpNextTemplateKind::whatsAhead).title);

    // Looked up by object name, so that no other text widget can match. The text read back is the
    // Markdown source, asterisks included.
    auto* text =
        board.tileBody(homework)->contentWidget().findChild<ui_kit::MarkdownText*>(QStringLiteral("card-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Sleep diary every **evening**");
    EXPECT_EQ(upNextRetry(*board.tileBody(homework)), nullptr);

    EXPECT_EQ(upNextTexts(*board.tileBody(ahead)), QStringList{QStringLiteral("The transcript has changed.")});
    EXPECT_EQ(upNextTexts(*board.tileBody(circle)), QStringList{QStringLiteral("The service is busy.")});
    // A failure without a sentence of its own is no change of transcript.
    for (const auto& [state, note] : {std::pair{InsightJobState::failed, "This card could not be generated."},
                                      std::pair{InsightJobState::stale, "The transcript has changed."}}) {
        auto card = record.cards[2];
        card.state = state;
        // With the error cleared the note depends on the state alone, so the same card gives one
        // sentence when failed and another when stale.
        card.error.reset();
        EXPECT_EQ(preparationCardNote(card), std::optional<std::string>(note));
    }
    ASSERT_NE(upNextRetry(*board.tileBody(ahead)), nullptr);
    auto* retry = upNextRetry(*board.tileBody(circle));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    // The click reaches the callback before it returns, so the recorded retry can be read at once.
    // The refresh further down replaces this content, and the button pointer must not be used
    // after it.
    retry->click();
    ASSERT_EQ(retried.size(), 1U);
    EXPECT_EQ(retried[0].tileID, circle);
    EXPECT_EQ(retried[0].client, client);
    EXPECT_EQ(retried[0].recordID, record.id);
    EXPECT_EQ(retried[0].session, session);

    // Queued: the tile's loading line, no text of its own.
    EXPECT_TRUE(board.tileBody(requests)->isLoading());
    EXPECT_TRUE(upNextTexts(*board.tileBody(requests)).isEmpty());

    // Generation answers the failed card: the tile shows the answer and no longer offers a retry.
    auto answered = record;
    // The copy keeps the record's id, which is how the open view finds the new version once the
    // stored list has been replaced.
    answered.cards[2].state = InsightJobState::ready;
    answered.cards[2].error.reset();
    answered.cards[2].content = model::InsightContent{.text = std::string("Return to the move")};
    ASSERT_TRUE(client->setUpNextRecords({answered}));
    shown->refresh();
    // Widgets released with deleteLater live until this event is delivered, and no event loop runs
    // here to do it. Without this line the search below could still meet the old button.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the clicked content goes now
    EXPECT_EQ(upNextRetry(*board.tileBody(circle)), nullptr);
    EXPECT_NE(board.tileBody(circle)->contentWidget().findChild<ui_kit::MarkdownText*>(), nullptr);

    // The record gone from the list: every tile is empty, the layout stays.
    ASSERT_TRUE(client->setUpNextRecords({}));
    shown->refresh();
    ASSERT_EQ(board.tileBodies().size(), 4U);
    for (const auto* body : board.tileBodies()) {
        SCOPED_TRACE(body->tile().id);
        // A missing card is neither queued nor failed, so the tile shows no note, no card text and
        // no loading line.
        EXPECT_TRUE(upNextTexts(*body).isEmpty());
        EXPECT_EQ(body->contentWidget().findChild<ui_kit::MarkdownText*>(), nullptr);
        EXPECT_FALSE(body->isLoading());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The note stays; "Retry" goes whenever the board may not generate cards now.
TEST_F(UpNextBoardViewTest, RetryOnlyWhileCardsMayBeGenerated) {
    // Each row departs from a state that allows generation in one respect only, so a missing
    // button can be put down to that one cause.
    const struct {
        const char* name;
        bool withContext;
        std::function<void(model::TranscriptionSession&)> change;
        bool offersRetry;
    } cases[] = {
        {"ready to analyse", true, [](model::TranscriptionSession&) {}, true},
        {"no notebook open", false, [](model::TranscriptionSession&) {}, false},
        {"recording", true, [](model::TranscriptionSession& s) { s.setIsActive(true); }, false},
        {"post-session processing", true,
         [](model::TranscriptionSession& s) { s.setTranscriptionProcessingStateRawValue("postSession"); }, false},
        {"transcript shredded", true,
         [this](model::TranscriptionSession& s) { s.setTranscriptShreddedAt(clock.now()); }, false},
        {"speakers still being told apart", true,
         [](model::TranscriptionSession& s) { s.setDiarizationStateRawValue("processing"); }, false},
    };
    const std::string failed = upNextTileOf(UpNextTemplateKind::circleBack);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one session, so every property a row may change is put back first.
        // Otherwise the recording row would leave the session active and the rows after it would
        // pass for the wrong reason.
        session->setIsActive(false);
        session->setTranscriptionProcessingStateRawValue("completed");
        session->setTranscriptShreddedAt(std::nullopt);
        session->setDiarizationStateRawValue("completed");
        c.change(*session);
        // The view is built after the change, so this covers what a new board reads from the
        // session, not how an open one reacts.
        auto shown = view(c.withContext ? &context : nullptr);
        const auto& body = *shown->board().tileBody(failed);
        // Checking the note in every row makes sure that an absent button does not merely mean an
        // empty tile.
        EXPECT_EQ(upNextTexts(body), QStringList{QStringLiteral("The service is busy.")});
        EXPECT_EQ(upNextRetry(body) != nullptr, c.offersRetry);
    }
}

}  // namespace
}  // namespace rizi::tile_board
