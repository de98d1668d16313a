// Editing on the board over a notebook in memory: a card's text typed in its tile, written
// into the card at once and saved once it rests (or at "Done", or when the board goes), with
// failed saves said in the editor; and a card's component sheet with what its save stores.

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cstdlib>
#include <functional>

#include "card_library/views/insight_empty_cells.hpp"
#include "card_library/views/insight_text_editor.hpp"
#include "card_library/views/session_component_editor.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/folder.hpp"
#include "model/session_insight_kind.hpp"
#include "model/session_store_fixture.hpp"
#include "model/up_next_record.hpp"
#include "tile_board/views/board_free_cells_layer.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::tile_board {
namespace {

using model::InsightJobState;
using model::InsightTemplate;
using model::SessionInsightCard;
using model::SessionInsightKind;
using model::TranscriptionSession;

// The in-memory notebook, counting the saves it takes and refusing them while told to.
class CardEditingStore final : public model::DataStore {
public:
    explicit CardEditingStore(std::shared_ptr<model::InMemoryDataStore> inner) : inner_(std::move(inner)) {}

    [[nodiscard]] const std::string& identifier() const override { return inner_->identifier(); }
    [[nodiscard]] const model::Schema& schema() const override { return inner_->schema(); }
    [[nodiscard]] Result<model::StoreFetchResult, model::StoreError> fetch(
        const model::StoreFetchRequest& request) override {
        return inner_->fetch(request);
    }
    // The refusal comes before the inner store sees the request, so a refused save leaves nothing
    // behind and isn't counted.
    [[nodiscard]] Result<model::SaveResult, model::StoreError> save(model::SaveRequest request) override {
        if (refuses) return fail(model::StoreError{model::StoreError::Kind::failed, "The disk is full."});
        auto saved = inner_->save(std::move(request));
        if (saved) ++saves;
        return saved;
    }
    [[nodiscard]] Result<std::unordered_map<model::PersistentIdentifier, model::SnapshotRef>, model::StoreError>
    cachedSnapshots(const std::vector<model::PersistentIdentifier>& identifiers) override {
        return inner_->cachedSnapshots(identifiers);
    }

    // Stays in force until a test turns it off, so the delayed save and a press of "Done" can both
    // be refused in a row.
    bool refuses = false;
    // Counts accepted saves, those of the setup included. Tests therefore note the number first
    // and compare with the difference.
    int saves = 0;

private:
    std::shared_ptr<model::InMemoryDataStore> inner_;
};

class CardEditingTest : public model::session_store_testing::SessionStoreTest {
protected:
    // A finished session whose cards may run, with `cards`, saved.
    std::shared_ptr<TranscriptionSession> settledSession(const std::vector<SessionInsightCard>& cards = {}) {
        auto session = std::make_shared<TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID(std::string(kOwner));
        session->setCreatedDate(clock.now());
        session->setIsActive(false);
        session->setTranscriptRetentionStartedAt(clock.now());
        session->setTranscriptionProcessingStateRawValue("completed");
        notebook.insert(session);
        session->applyTranscriptItems({model::session_store_testing::line("words", 0)});
        // Without cards the envelope isn't written at all, which gives tests a session whose tiles
        // have no card yet.
        if (!cards.empty()) {
            EXPECT_TRUE(session->updateInsightEnvelope(2, cards));
        }
        EXPECT_TRUE(notebook.save());
        return session;
    }

    // The board's actions, noting each regeneration asked for.
    SessionTileBoard::Actions noting() {
        SessionTileBoard::Actions actions;
        // Only notes the request, with the card's ID or nothing when the board passed no card, and
        // runs no generation. It keeps a pointer to the fixture, so a board made with it must go
        // before the fixture does.
        actions.regenerateCard = [this](const std::string& tileID, const model::InsightTemplate& edited,
                                        const std::optional<SessionInsightCard>& card) {
            regenerated.push_back({tileID, edited.title, card ? std::optional(card->id) : std::nullopt});
        };
        return actions;
    }

    std::unique_ptr<SessionTileBoard> board(const std::shared_ptr<TranscriptionSession>& session,
                                            bool preview = false) {
        // A preview board gets no context. Neither kind made here has a preparation source; tests
        // that need one build the board themselves.
        auto made = std::make_unique<SessionTileBoard>(
            TileBoardState::Inputs{session, preview ? nullptr : &notebook, std::nullopt, preview}, preferences,
            animations, noting());
        made->resize(900, 600);
        made->show();
        return made;
    }

    // A client whose preparation record, drawn from `session`, holds the standard cards; saved.
    std::pair<std::shared_ptr<model::Folder>, model::UpNextRecord> preparation(
        const std::shared_ptr<TranscriptionSession>& session) {
        auto client = std::make_shared<model::Folder>();
        client->setId(Uuid::random());
        client->setOwnerUserID(std::string(kOwner));
        notebook.insert(client);
        // The returned record is a copy that doesn't follow later changes to the client, so tests
        // can use it as the state before an edit.
        auto record =
            model::UpNextRecord(Uuid::random(), session->id(), clock.now(), model::UpNextRecord::defaultCards(), true);
        EXPECT_TRUE(client->setUpNextRecords({record}));
        EXPECT_TRUE(notebook.save());
        return {client, record};
    }

    // Gives null both for an unknown tile and for a tile with no open editor. The pointer is good
    // only as long as the tile keeps that widget, so look it up again after a change that may
    // rebuild the tile.
    static card_library::InsightTextEditor* openEditor(SessionTileBoard& shown, const std::string& tileID) {
        auto* body = shown.tileBody(tileID);
        return body == nullptr ? nullptr : body->findChild<card_library::InsightTextEditor*>();
    }

    // The card as a fresh look at the notebook finds it.
    std::optional<SessionInsightCard> storedCard(const TranscriptionSession& session, const Uuid& cardID) {
        // Reads through a separate context, so an edit that is only in the notebook's own session
        // object doesn't count as stored.
        model::ModelContext fresh(notebookContainer);
        const auto sessions = fresh.fetch<TranscriptionSession>();
        EXPECT_TRUE(sessions);
        for (const auto& found : *sessions) {
            if (found->id() != session.id()) continue;
            for (const auto& card : found->insightEnvelope().value_or(model::SessionInsightEnvelope{}).cards) {
                if (card.id == cardID) return card;
            }
        }
        return std::nullopt;
    }

    // Lets the clock run by `delay` in small steps, as the main loop would.
    void wait(std::chrono::milliseconds delay) {
        // Work already queued runs first, so that a delay it starts is measured from the present
        // time and not from a later step.
        main.runUntilIdle();
        // Goes in steps of 50 milliseconds and runs the loop after each, so 400 takes eight steps.
        // A delay started in one step can then run out in a later one, which a single jump of the
        // clock would miss. A length that isn't a multiple of 50 is rounded up.
        for (auto passed = std::chrono::milliseconds(0); passed < delay; passed += std::chrono::milliseconds(50)) {
            clock.advance(std::chrono::milliseconds(50));
            main.runUntilIdle();
        }
    }

    struct Regeneration {
        std::string tileID;
        std::string title;
        std::optional<Uuid> card;
        bool operator==(const Regeneration&) const = default;
    };
    // The requests in the order they came. Tests that go through several boards clear it in
    // between.
    std::vector<Regeneration> regenerated;
    // The store, the container and the context are each built from the one before, so they must
    // stay in this order.
    std::shared_ptr<CardEditingStore> editingStore = std::make_shared<CardEditingStore>(store);
    std::shared_ptr<model::ModelContainer> notebookContainer =
        std::make_shared<model::ModelContainer>(model::appSchemaV1(), editingStore);
    model::ModelContext notebook{notebookContainer};
    ui_kit::AnimationClock animations{clock, main};
};

// Turns a placeholder into a finished card by setting its state and plain text. The rich text is
// left unset, so rich text found later comes from the editor.
SessionInsightCard summaryCard(const std::string& text) {
    auto card = SessionInsightCard::placeholder(model::defaultTemplate(SessionInsightKind::summary));
    card.state = InsightJobState::ready;
    card.content = model::InsightContent{};
    card.content->text = text;
    return card;
}

TEST_F(CardEditingTest, TypingSavesOnceAfterItRestsAndDoneSavesAtOnce) {
    const auto card = summaryCard("Alpha");
    auto session = settledSession({card});
    auto shown = board(session);
    ASSERT_TRUE(shown->tileBody("summary")->editButton().isVisibleTo(shown.get()));
    shown->cardEditing().begin("summary");
    auto* editor = openEditor(*shown, "summary");
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(shown->tileBody("summary")->editButton().isVisibleTo(shown.get())) << "one editor at a time";
    // The text stands on the card's surface in the scheme's colour.
    shown->setSurfaceSetting({.scheme = ui_kit::ColorScheme::dark});
    // Looked up again because the new surface setting may have rebuilt the tile's content.
    editor = openEditor(*shown, "summary");
    ASSERT_NE(editor, nullptr);
    // The text field paints no background of its own, otherwise it would cover the card's surface.
    EXPECT_FALSE(editor->textEdit().viewport()->autoFillBackground());
    EXPECT_EQ(editor->textEdit().palette().color(QPalette::Text),
              ui_kit::toQColor(ui_kit::primaryForeground(ui_kit::ColorScheme::dark)));
    // Writes a picture only when the variable is set. The result of the test doesn't depend on it.
    if (const char* directory = std::getenv("RIZI_RENDER_DIRECTORY"))
        shown->grab().save(QStringLiteral("%1/card-editor-dark.png").arg(directory));

    // Noted after the editor is open, so only the saves caused by typing and by "Done" are
    // counted.
    const int before = editingStore->saves;
    for (const char* typed : {" one", " two", " three"}) {
        editor->textEdit().moveCursor(QTextCursor::End);
        editor->textEdit().insertPlainText(QString::fromUtf8(typed));
        // The changes come at 0, 400 and 800 milliseconds, and by 1200 nothing is saved. The
        // further 300 below bring the rest after the last change to 700, when exactly one save has
        // run. The delay is thus longer than 400 and at most 700 milliseconds.
        wait(std::chrono::milliseconds(400));  // each change comes before the last one rests
    }
    EXPECT_EQ(editingStore->saves, before) << "typing keeps postponing the save";
    EXPECT_EQ(session->insightEnvelope()->cards[0].content->richText->text, "Alpha one two three")
        << "every change is in the card at once";
    wait(std::chrono::milliseconds(300));
    EXPECT_EQ(editingStore->saves, before + 1);
    EXPECT_EQ(storedCard(*session, card.id)->content->text, "Alpha one two three");
    EXPECT_EQ(shown->state().expandedID, std::optional<std::string>("summary")) << "the card opens over the grid";
    // Collapsing has no effect while the editor is open, even after time for an animation has
    // passed.
    shown->collapse();
    wait(std::chrono::milliseconds(600));
    EXPECT_EQ(shown->state().expandedID, std::optional<std::string>("summary")) << "only the edit's end sends it back";

    // "Done" saves without the delay; the delayed save it replaces never runs.
    editor->textEdit().insertPlainText(QStringLiteral("!"));
    shown->cardEditing().commit();
    // Must not lead to a save of its own: the count below rises by one for both presses.
    shown->cardEditing().commit();  // a second press while the first saves
    main.runUntilIdle();
    EXPECT_EQ(editingStore->saves, before + 2);
    EXPECT_FALSE(shown->cardEditing().editor()) << "the editor closes";
    EXPECT_EQ(storedCard(*session, card.id)->content->text, "Alpha one two three!");
    // Longer than the typing delay, so a delayed save that had not been dropped would raise the
    // count here.
    wait(std::chrono::milliseconds(1000));
    EXPECT_EQ(editingStore->saves, before + 2);
    // Checked only after the wait, while the editor had to be closed as soon as the loop was idle.
    EXPECT_FALSE(shown->state().expandedID) << "the board returns to the grid";
    EXPECT_TRUE(shown->tileBody("summary")->editButton().isVisibleTo(shown.get()));
}

// The pencil stands on glass, or on the opaque control colour under Reduce Transparency, which
// the free cells pass on to the card picker.
TEST_F(CardEditingTest, TheEditButtonIsSolidUnderReduceTransparency) {
    auto session = settledSession({summaryCard("Alpha")});
    auto shown = board(session);
    // The cast to a reference throws if the button is of another type, so the test stops here
    // instead of going on with a null pointer.
    auto& button = dynamic_cast<card_library::InsightEditButton&>(shown->tileBody("summary")->editButton());
    EXPECT_EQ(button.size(), QSize(36, 36));
    // The same button goes through both settings in turn, so it has to follow a change and not
    // just its first value.
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        shown->setSurfaceSetting({.scheme = ui_kit::ColorScheme::dark, .reduceTransparency = reduce});
        EXPECT_EQ(button.reduceTransparency(), reduce);
        EXPECT_EQ(shown->freeCells().layer().reduceTransparency(), reduce) << "the card picker's surface follows";
        // The picture is in device pixels, so the point (8, 18) is scaled: at a ratio of 2 it is
        // read at (16, 36). In a circle 36 wide it lies on the middle row, 10 from the centre and
        // so within the radius of 18.
        const QImage picture = button.grab().toImage();
        // Inside the circle, beside the pencil.
        const QColor fill = picture.pixelColor(static_cast<int>(8 * picture.devicePixelRatio()),
                                               static_cast<int>(18 * picture.devicePixelRatio()));
        const QColor solid = ui_kit::toQColor(ui_kit::controlBackground(ui_kit::ColorScheme::dark));
        // Checks both directions: the fill must equal the solid colour when transparency is
        // reduced and must differ from it when it isn't.
        EXPECT_EQ(fill.rgba() == solid.rgba(), reduce) << fill.name(QColor::HexArgb).toStdString();
    }
}

TEST_F(CardEditingTest, FailedSavesKeepTheEditAndSaySo) {
    const auto card = summaryCard("Alpha");
    auto session = settledSession({card});
    auto shown = board(session);
    shown->cardEditing().begin("summary");
    auto* editor = openEditor(*shown, "summary");
    ASSERT_NE(editor, nullptr);
    // One editor state is kept through both failures, and the checks below require the board to
    // still hold this same one.
    auto state = shown->cardEditing().editor();

    editingStore->refuses = true;
    editor->textEdit().insertPlainText(QStringLiteral("Beta "));
    // Long enough for the delayed save to run and be refused without "Done" being pressed.
    wait(std::chrono::milliseconds(700));
    // The delayed save says "yet", the press of "Done" further down doesn't. That is how the two
    // failures can be told apart in the editor.
    EXPECT_EQ(state->saveError, "Couldn’t save yet. Your edit is still here; press Done to retry. The disk is full.");
    EXPECT_TRUE(editor->saveErrorLabel().isVisibleTo(editor));

    shown->cardEditing().commit();
    main.runUntilIdle();
    EXPECT_EQ(state->saveError, "Couldn’t save. Your edit is still here; press Done to retry. The disk is full.");
    EXPECT_EQ(shown->cardEditing().editor(), state) << "the editor stays open";
    // After a failure the saving mark must be off again and the button enabled, since the message
    // tells the user to press it once more.
    EXPECT_FALSE(state->isSaving);
    EXPECT_TRUE(editor->doneButton().isEnabled());

    editingStore->refuses = false;
    // Nothing was typed since the failure, so "Done" has to save the edit it still holds even
    // without a new change.
    shown->cardEditing().commit();
    main.runUntilIdle();
    EXPECT_FALSE(shown->cardEditing().editor());
    EXPECT_EQ(storedCard(*session, card.id)->content->text, "AlphaBeta ");
}

TEST_F(CardEditingTest, TheBoardGoingSavesAPendingEdit) {
    const auto card = summaryCard("Alpha");
    auto session = settledSession({card});
    auto shown = board(session);
    shown->cardEditing().begin("summary");
    openEditor(*shown, "summary")->textEdit().insertPlainText(QStringLiteral("Kept "));
    // Runs only the queued work. The clock stands still, so the delayed save isn't due yet when
    // the board is destroyed.
    main.runUntilIdle();
    shown.reset();  // before the delay ran out
    // Time for work the board left behind to end, and for a leftover delay to run out without its
    // board.
    wait(std::chrono::milliseconds(1000));
    EXPECT_EQ(storedCard(*session, card.id)->content->text, "AlphaKept ");
}

TEST_F(CardEditingTest, EditingATileWithoutACardCreatesAnEmptyReadyCard) {
    auto session = settledSession();
    auto shown = board(session);
    const int before = editingStore->saves;
    // The tile has no card, so one is made and saved before the editor opens. The editor then
    // works on that card, as the matching IDs below show.
    shown->cardEditing().begin("clinicalNote");
    ASSERT_TRUE(shown->cardEditing().editor());
    EXPECT_EQ(editingStore->saves, before + 1) << "saved at once";
    const auto created = model::insightCard(*session, SessionInsightKind::clinicalNote);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->state, InsightJobState::ready);
    // The card counts as ready although it has no content, so an empty card is told by its missing
    // content and not by its state.
    EXPECT_FALSE(created->content);
    EXPECT_EQ(created->generationSource, "default");
    EXPECT_EQ(shown->cardEditing().editor()->id, created->id);
    EXPECT_TRUE(storedCard(*session, created->id));

    // A card that cannot be saved is not edited; the board's alert says why.
    auto other = settledSession();
    auto failing = board(other);
    editingStore->refuses = true;
    // The order matters here: the save is tried first, and when it is refused no editor opens and
    // the reason goes to the alert.
    failing->cardEditing().begin("summary");
    EXPECT_FALSE(failing->cardEditing().editor());
    EXPECT_EQ(failing->alert().message(), "The disk is full.");
    editingStore->refuses = false;
    // The first board's editor has been open since the start of the test. It is closed here, with
    // saves allowed again, so that no edit is left pending.
    shown->cardEditing().commit();
    main.runUntilIdle();
}

TEST_F(CardEditingTest, ComponentSheetConfirmsOnlyAValidTemplate) {
    auto session = settledSession({summaryCard("Alpha")});
    struct Case {
        bool preview;
        const char* confirm;
    };
    // The sheet of a preview board only offers to save, while that of a session's board also
    // announces the new generation.
    for (const auto& c : {Case{false, "Save Template and Regenerate"}, Case{true, "Save"}}) {
        SCOPED_TRACE(c.confirm);
        auto shown = board(session, c.preview);
        shown->componentEditing().open("summary");
        auto* sheet = shown->componentEditing().editor();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->saveButton().text(), QString::fromUtf8(c.confirm));
        EXPECT_TRUE(sheet->saveButton().isEnabled());
        // A label or prompt of nothing but white space is refused, and so is a label of 81
        // characters. The valid pair comes last, which shows that the button is enabled again
        // after being refused.
        const struct {
            QString label, prompt;
            bool enabled;
        } inputs[] = {{QStringLiteral("  "), QStringLiteral("Summarise."), false},
                      {QStringLiteral("Overview"), QStringLiteral(" \n"), false},
                      {QString(81, QLatin1Char('x')), QStringLiteral("Summarise."), false},
                      {QStringLiteral("Overview"), QStringLiteral("Summarise."), true}};
        for (const auto& input : inputs) {
            sheet->labelField().setText(input.label);
            sheet->promptField().setPlainText(input.prompt);
            EXPECT_EQ(sheet->saveButton().isEnabled(), input.enabled) << input.label.toStdString();
        }
        sheet->cancel();
        // Lets the sheet finish closing before the board goes at the end of this round.
        main.runUntilIdle();
    }
}

TEST_F(CardEditingTest, SavingAComponentStoresLabelColourAndAsksForRegeneration) {
    const auto card = summaryCard("Alpha");
    auto session = settledSession({card});
    auto shown = board(session);
    shown->componentEditing().open("summary");
    auto* sheet = shown->componentEditing().editor();
    ASSERT_NE(sheet, nullptr);
    // The spaces around the label are dropped before it is stored, as the layouts and the request
    // below show.
    sheet->labelField().setText(QStringLiteral("  Overview  "));
    sheet->promptField().setPlainText(QStringLiteral("Summarise the session."));
    sheet->swatches().at(5)->click();  // blue
    sheet->saveButton().click();
    main.runUntilIdle();

    // One save on a session's board reaches both its own layout and the account's default.
    for (const auto& layout : {shown->state().currentLayout(), shown->state().accountDefaultLayout()}) {
        EXPECT_EQ(layout.labels.at("summary"), "Overview");
        EXPECT_EQ(layout.headerTints.at("summary"), model::SessionHeaderTint::blue);
    }
    EXPECT_EQ(regenerated, (std::vector<Regeneration>{{"summary", "Overview", card.id}}));
    // The prompt isn't part of a layout. It is found through the template resolved from the
    // preferences for the session's owner.
    EXPECT_EQ(model::resolvedTemplate(SessionInsightKind::summary, session->ownerUserID(), preferences).prompt,
              "Summarise the session.");
    EXPECT_EQ(shown->componentEditing().editor(), nullptr);

    // On the default-layout editor only the default layout changes and nothing regenerates.
    regenerated.clear();
    auto preview = board(session, true);
    // Calls save directly, without opening the sheet, since only where the result goes matters
    // here.
    preview->componentEditing().save("clinicalNote", model::defaultTemplate(SessionInsightKind::clinicalNote),
                                     model::SessionHeaderTint::green);
    EXPECT_EQ(preview->state().accountDefaultLayout().headerTints.at("clinicalNote"), model::SessionHeaderTint::green);
    EXPECT_TRUE(regenerated.empty());
}

TEST_F(CardEditingTest, PreparationBoardComponentsGoIntoTheRecord) {
    auto session = settledSession();
    const auto [client, record] = preparation(session);
    SessionTileBoard shown(TileBoardState::Inputs{session, &notebook, UpNextBoardSource{client, record.id, session}},
                           preferences, animations, noting());

    auto edited = record.cards[0].snapshot;
    edited.title = "Homework plan";
    const auto tileID = insights::insightTileID(edited);
    // A template that no card of the record uses, to see what a save does when there is nothing in
    // the record to change.
    auto unused = InsightTemplate::makeNew();
    unused.title = "Not on this record";
    unused.prompt = "Anything.";
    shown.componentEditing().save(tileID, edited, model::SessionHeaderTint::orange);
    // Started before the loop has run the first save, so both are under way together and neither
    // may lose the other's label or colour.
    shown.componentEditing().save(insights::insightTileID(unused), unused, model::SessionHeaderTint::red);
    main.runUntilIdle();

    const auto stored = UpNextBoardSource{client, record.id, session}.record();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->cards[0].snapshot, edited);
    // The changed card gets a new run ID along with its queued state, while the card beside it
    // must stay equal in every field.
    EXPECT_NE(stored->cards[0].runID, record.cards[0].runID);
    EXPECT_EQ(stored->cards[0].state, InsightJobState::queued);
    EXPECT_FALSE(stored->generated) << "cards may run: the record is generated again";
    EXPECT_EQ(stored->cards[1], record.cards[1]);
    const auto layout = shown.state().currentLayout();
    EXPECT_EQ(layout.labels.at(tileID), "Homework plan");
    EXPECT_EQ(layout.headerTints.at(tileID), model::SessionHeaderTint::orange);
    EXPECT_EQ(layout.labels.at(insights::insightTileID(unused)), "Not on this record");
    // Both requests come without a card, even the one whose template is in the record, and in the
    // order of the saves.
    EXPECT_EQ(regenerated,
              (std::vector<Regeneration>{{tileID, "Homework plan", std::nullopt},
                                         {insights::insightTileID(unused), "Not on this record", std::nullopt}}));
    // Unlike on a session's board, nothing is written under the default layout's key.
    EXPECT_FALSE(preferences.stringForKey(shown.state().defaultLayoutKey())) << "the default stays";

    // A preparation tile opens its record's card; one without a card opens nothing.
    shown.cardEditing().begin(insights::insightTileID(unused));
    // No card is made for it, unlike on a session's board, where editing an empty tile creates
    // one.
    EXPECT_FALSE(shown.cardEditing().editor());
    shown.cardEditing().begin(tileID);
    ASSERT_TRUE(shown.cardEditing().editor());
    // The card keeps its ID through the component change, although its run ID is new.
    EXPECT_EQ(shown.cardEditing().editor()->id, record.cards[0].id);
    shown.cardEditing().commit();
    main.runUntilIdle();
}

// What the board's parts start may end after the board went: it ends in the notebook and
// touches nothing of the board (no editor closed, no layout labelled, no card asked for).
TEST_F(CardEditingTest, WorkThatOutlivesItsBoardEndsInTheNotebookAlone) {
    const auto card = summaryCard("Alpha");
    auto session = settledSession({card});
    const auto prepared = preparation(session);
    const auto& client = prepared.first;
    const auto& record = prepared.second;
    auto edited = record.cards[0].snapshot;
    edited.title = "Homework plan";
    // What start sets off is given a board, while ended runs once that board is destroyed and so
    // may look only at the notebook and the fixture.
    struct Case {
        const char* name;
        bool preparation;
        std::function<void(SessionTileBoard&)> start;
        std::function<void()> ended;
    };
    const Case cases[] = {
        {"Done on an edit", false,
         [](SessionTileBoard& shown) {
             shown.cardEditing().begin("summary");
             openEditor(shown, "summary")->textEdit().insertPlainText(QStringLiteral("Kept "));
             shown.cardEditing().commit();
         },
         [&] { EXPECT_EQ(storedCard(*session, card.id)->content->text, "AlphaKept "); }},
        {"a changed retention period", false,
         [](SessionTileBoard& shown) { shown.retention().setPolicy(model::TranscriptRetentionPolicy::sevenDays); },
         [&] { EXPECT_EQ(session->transcriptRetentionPolicy(), model::TranscriptRetentionPolicy::sevenDays); }},
        {"a preparation card's component", true,
         [&](SessionTileBoard& shown) {
             // The same save as in the test before, where the living board also labelled its
             // layout and asked for the regeneration. Here only the record may change.
             shown.componentEditing().save(insights::insightTileID(edited), edited, model::SessionHeaderTint::orange);
         },
         [&] {
             EXPECT_EQ(UpNextBoardSource({client, record.id, session}).record()->cards[0].snapshot, edited);
             EXPECT_TRUE(regenerated.empty()) << "the board that would ask went";
         }},
        {"an open component sheet", false, [](SessionTileBoard& shown) { shown.componentEditing().open("summary"); },
         [] {}},
    };
    // The cases share one session and one client, and what an earlier case stored stays. Each
    // therefore checks a value that the others don't touch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        regenerated.clear();
        auto shown =
            c.preparation
                ? std::make_unique<SessionTileBoard>(
                      TileBoardState::Inputs{session, &notebook, UpNextBoardSource{client, record.id, session}},
                      preferences, animations, noting())
                : board(session);
        c.start(*shown);
        // The board goes before the loop has turned again, so whatever start left waiting has to
        // go on without it.
        shown.reset();
        // A full second covers the typing delay and lets the remaining work end. For the open
        // sheet, which has nothing to check afterwards, getting through this without touching the
        // board is the whole test.
        wait(std::chrono::milliseconds(1000));
        c.ended();
    }
}

}  // namespace
}  // namespace rizi::tile_board
