// The drawn board over a notebook in memory and its preferences: where the tiles land for a
// size, what each tile is called and shows, the tint on its surface, and the tile's element for
// assistive technology with its one-block resize actions.

#include "tile_board/views/session_tile_board.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>

#include "card_library/card_library.hpp"
#include "card_library/views/insight_text_editor.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/analysis_caches.hpp"
#include "model/session_insight_kind.hpp"
#include "model/session_store_fixture.hpp"
#include "tile_board/session_tile_content.hpp"
#include "tile_board/views/board_transcript_search.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/client_detail_room_values.hpp"
#include "ui_kit/views/markdown_text.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using Tile = Layout::Tile;
using model::InsightTemplate;
using model::TranscriptionSession;

// The three cards side by side, the transcript detached.
Layout threeCards() {
    // The default tints are passed in so that the cards start with a tint; the test of names and
    // tints then changes one and erases another.
    return Layout::standardLayout(Layout::defaultHeaderTints()).detachingTranscript();
}

// The base fixture supplies the store context, the preferences, the clock and the main queue. A
// test usually prepares the session, stores a layout for it and then makes the board, because the
// board takes its layout from those preferences when it is shown.
class SessionTileBoardTest : public model::session_store_testing::SessionStoreTest {
protected:
    // Not recording and completed: the kind of session whose board shows cards, with the
    // transcript as a pill, and lets its tiles be resized.
    std::shared_ptr<TranscriptionSession> settledSession() {
        auto session = newSession(false, 2);
        session->setTranscriptionProcessingStateRawValue("completed");
        return session;
    }

    // Without actions the board has no retry path, which some tests rely on. Callbacks that
    // capture a test's local variables need those declared before the board, so that they are
    // still alive when the board goes.
    std::unique_ptr<SessionTileBoard> board(const std::shared_ptr<TranscriptionSession>& session, bool preview = false,
                                            SessionTileBoard::Actions actions = {}) {
        auto made = std::make_unique<SessionTileBoard>(
            TileBoardState::Inputs{session, preview ? nullptr : &context, std::nullopt, preview}, preferences,
            animations, std::move(actions));
        made->resize(900, 600);
        made->show();  // a hidden widget hears of its size only once shown
        return made;
    }

    // Returns nothing so that the fatal assertion is allowed here. A failure leaves this helper
    // only; the test that called it carries on.
    void storeSessionLayout(const std::shared_ptr<TranscriptionSession>& session, const Layout& layout) {
        ASSERT_TRUE(layout.store(preferences, Layout::sessionStorageKey(session->id(), session->ownerUserID())));
    }

    // Every body sits one gutter in from the board at the frame the grid gives its tile.
    static void expectPlacedByGrid(SessionTileBoard& shown, const Layout& layout) {
        // The expected frames are worked out again from the board's own geometry and the given
        // layout, so the check holds for any board size.
        const auto geometry = shown.geometry();
        const auto frames = tileFrames(layout.tiles, geometry.gridWidth, geometry.gridHeight);
        // Equal counts catch a body left over from an earlier layout, which the loop over the
        // layout's tiles would not notice.
        ASSERT_EQ(shown.tileBodies().size(), layout.tiles.size());
        for (const auto& tile : layout.tiles) {
            SCOPED_TRACE(tile.id);
            const auto* body = shown.tileBody(tile.id);
            ASSERT_NE(body, nullptr);
            const auto& frame = frames.at(tile.id);
            // Widgets sit on whole pixels while the frames are fractional. A position can be off
            // by half a pixel from rounding, and a size by a whole one because both of its edges
            // are rounded. The 12 is the board's gutter.
            EXPECT_NEAR(body->x(), 12 + frame.x, 0.5);
            EXPECT_NEAR(body->y(), 12 + frame.y, 0.5);
            EXPECT_NEAR(body->width(), frame.width, 1.0);
            EXPECT_NEAR(body->height(), frame.height, 1.0);
        }
    }

    // Springs move on the test's clock, so tiles stay on their way until a test advances it and
    // runs the queue.
    ui_kit::AnimationClock animations{clock, main};
};

TEST(SessionTileBoardGeometryTest, GridAndPillSpace) {
    struct Case {
        double width, height;
        bool pill, bottomRow;
        SessionTileBoardGeometry expected;
    };
    // A gutter of 12 on each side turns 900 by 600 into 876 by 576. With the pill the grid loses
    // 44 + 12, giving 520. The pill's centre is measured within the inner area: 576 - 22 = 554. In
    // the board of height 150 the grid keeps 2 × 45 + 16 = 106, so the centre is at 106 + 12 + 22
    // = 140, although the inner area ends at 126.
    const Case cases[] = {
        {900, 600, false, false, {876, 576, 554}},
        // The pill takes the inner area's bottom 44 points; the grid ends a gutter above it.
        {900, 600, true, false, {876, 520, 554}},
        {900, 600, true, true, {876, 520, 554}},
        // Room for two rows of whole headers (2 × 45 and the 16-point gutter) but not for the pill
        // too: the grid keeps them and the pill goes down past the board's edge.
        {900, 150, true, false, {876, 106, 140}},
        // Too small: nothing negative, the pill's centre never above its own half height.
        {10, 30, true, true, {0, 0, 22}},
        {std::nan(""), 600, false, false, {0, 576, 554}},
    };
    for (const auto& c : cases) {
        const auto got = sessionTileBoardGeometry(c.width, c.height, c.pill, c.bottomRow);
        EXPECT_DOUBLE_EQ(got.gridWidth, c.expected.gridWidth) << c.width << "×" << c.height;
        EXPECT_DOUBLE_EQ(got.gridHeight, c.expected.gridHeight) << c.width << "×" << c.height;
        EXPECT_DOUBLE_EQ(got.pillCentre, c.expected.pillCentre) << c.width << "×" << c.height;
    }
}

TEST_F(SessionTileBoardTest, PlacesTilesWhereTheGridPutsThem) {
    auto session = settledSession();
    auto standard = board(session);
    // The finished session's board: the three cards, the transcript as the pill below the grid.
    auto shown = standard->state().displayedLayout();
    EXPECT_TRUE(standard->state().showsTranscriptPill());
    // 600 less two gutters of 12, the pill's 44 and the gutter above it.
    EXPECT_DOUBLE_EQ(standard->geometry().gridHeight, 520);
    expectPlacedByGrid(*standard, shown);

    auto other = settledSession();
    Layout custom = Layout::defaultLayout().detachingTranscript();
    // The summary takes two columns and both rows; the other two cards share the third column, one
    // in each row. The grid is full, with unequal widths to compare.
    custom.tiles = {{"summary", 0, 0, 2, 2}, {"clinicalNote", 2, 0, 1, 1}, {"actionItems", 2, 1, 1, 1}};
    storeSessionLayout(other, custom);
    auto customBoard = board(other);
    // The board is resized after it was shown, so the placement has to follow the new width: 700 -
    // 24 = 676.
    customBoard->resize(700, 500);
    EXPECT_DOUBLE_EQ(customBoard->geometry().gridWidth, 676);
    expectPlacedByGrid(*customBoard, customBoard->state().displayedLayout());
    EXPECT_GT(customBoard->tileBody("summary")->width(), customBoard->tileBody("clinicalNote")->width());

    // A change stored by anyone redraws the board.
    custom.tiles = {{"clinicalNote", 0, 0, 3, 1}, {"summary", 0, 1, 1, 1}};
    custom.deletedTileIDs.insert("actionItems");
    // No refresh follows: storing the layout is enough for the board to hear of the change.
    storeSessionLayout(other, custom);
    // A removed tile loses its body at once, while the tiles that stay are still moving. Their
    // places are therefore checked only after the clock has been advanced.
    EXPECT_EQ(customBoard->tileBody("actionItems"), nullptr);
    clock.advance(std::chrono::seconds(2));  // the tiles spring to their new cells
    main.runUntilIdle();
    expectPlacedByGrid(*customBoard, customBoard->state().displayedLayout());
}

TEST_F(SessionTileBoardTest, BodiesAreNamedAndTintedFromTheLayout) {
    auto session = settledSession();
    Layout layout = threeCards();
    layout.labels["summary"] = "Overview";
    layout.headerTints["summary"] = model::SessionHeaderTint::red;
    // A card without an entry among the tints is drawn clear; it does not fall back to the default
    // tint for its kind.
    layout.headerTints.erase("actionItems");
    storeSessionLayout(session, layout);
    auto shown = board(session);

    auto* summary = shown->tileBody("summary");
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(shown->tileBody("actionItems"), nullptr);
    EXPECT_EQ(summary->objectName(), QStringLiteral("session-summary"));
    EXPECT_EQ(summary->accessibleName(), QStringLiteral("Overview"));
    EXPECT_EQ(summary->tint(), model::SessionHeaderTint::red);
    EXPECT_EQ(shown->tileBody("actionItems")->tint(), model::SessionHeaderTint::clear);

    // The header band on screen is the surface painted with the tile's tint.
    const QImage drawn = summary->grab().toImage();
    // Paints the surface alone, at the size and pixel ratio of the grabbed tile, so that the same
    // pixel can be compared in both images.
    const auto surface = [&](model::SessionHeaderTint tint) {
        QImage image(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        // Set before the painter starts, because the painter takes its scale from the image. The
        // rectangle below is in logical units and would otherwise cover just part of a
        // high-density image.
        image.setDevicePixelRatio(drawn.devicePixelRatio());
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSessionTileSurface(painter, QRectF(summary->rect()), tint, kSessionTileCornerRadius,
                                shown->surfaceSetting());
        return image;
    };
    // A point in the header band, 30 pixels in from the right edge and 20 down, counted in the
    // image's own pixels.
    const QPoint inBand(drawn.width() - 30, 20);
    const QColor got = drawn.pixelColor(inBand);
    const QColor want = surface(model::SessionHeaderTint::red).pixelColor(inBand);
    const QColor plain = surface(model::SessionHeaderTint::clear).pixelColor(inBand);
    // Two steps of an 8-bit channel are allowed for rounding when the tile is composed.
    EXPECT_NEAR(got.redF(), want.redF(), 2.0 / 255);
    EXPECT_NEAR(got.greenF(), want.greenF(), 2.0 / 255);
    EXPECT_NEAR(got.blueF(), want.blueF(), 2.0 / 255);
    // Without this the comparisons above would also pass if the tint painted nothing, since both
    // images would then be equally plain.
    EXPECT_GT(std::abs(want.blueF() - plain.blueF()), 4.0 / 255);  // the band is tinted
}

TEST_F(SessionTileBoardTest, TranscriptTileListsTheLines) {
    // A recording session's board is its transcript over the whole grid, its lines live.
    auto recording = newSession(true, 3);
    auto live = board(recording);
    ASSERT_TRUE(live->state().isRecordingBoard());
    auto* transcript = live->tileBody("transcript");
    ASSERT_NE(transcript, nullptr);
    EXPECT_EQ(transcript->title(), "Transcript");
    // Lines are numbered from 0, so the third label reads words 2. The speaker's name is put
    // before the text.
    const auto lines = transcript->lineLabels();
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[2]->text(), QStringLiteral("Speaker 1: words 2"));

    // The session takes a whole list of lines and not a single addition, so the present lines are
    // copied, extended and handed back.
    auto more = recording->transcriptItems();
    more.push_back(model::session_store_testing::line("a new line", 40));
    recording->applyTranscriptItems(more);
    live->refresh();
    // The body found at the start is asked again: a refresh changes its content and leaves the
    // body itself in place.
    EXPECT_EQ(transcript->lineLabels().size(), 4U);

    recording->applyTranscriptItems({});
    live->refresh();
    EXPECT_TRUE(transcript->lineLabels().empty());
    const auto texts = transcript->contentWidget().findChildren<QLabel*>();
    // The one label left is the placeholder, which lineLabels does not count as a line.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->text(), QStringLiteral("Listening…"));
}

// The live transcript changes several times a second: a revision updates the tile's labels in
// place, in the lines' order on screen and among the content's children (as assistive
// technology reads them), with the partial line dimmed and the search's marks where they belong.
TEST_F(SessionTileBoardTest, TranscriptRevisionsUpdateTheLineLabelsInPlace) {
    using model::session_store_testing::line;
    auto recording = newSession(true);
    std::vector<model::TranscriptItem> items = {line("words 0", 0), line("words 1", 10), line("words", 20)};
    // A partial line is one whose words may still change; it is drawn in the secondary colour
    // until it settles.
    items[2].isPartial = true;
    recording->applyTranscriptItems(items);
    auto live = board(recording);
    auto* transcript = live->tileBody("transcript");
    ASSERT_NE(transcript, nullptr);
    QWidget* host = &transcript->contentWidget();
    // Applies a new list of lines, refreshes, and checks what must hold after any revision: the
    // same content widget, one label for each line, and the same order in the layout. It returns
    // the labels so that the caller can compare their addresses with earlier ones.
    const auto revise = [&](const std::vector<model::TranscriptItem>& next) {
        recording->applyTranscriptItems(next);
        live->refresh();
        EXPECT_EQ(&transcript->contentWidget(), host) << "the content was built again";
        // Screen order (the layout's) and reading order (the children's) both follow the lines.
        const auto labels = transcript->lineLabels();
        EXPECT_EQ(labels.size(), next.size());
        // The count is checked without stopping, because a fatal assertion cannot be used where a
        // value is returned. The loop therefore runs to the shorter of the two lengths.
        for (std::size_t i = 0; i < std::min(labels.size(), next.size()); ++i) {
            // The label carries its line's id, which ties it to the line even when the text or the
            // speaker changes.
            EXPECT_EQ(labels[i]->property("lineID").toString(), QString::fromStdString(next[i].id.toString())) << i;
            EXPECT_EQ(host->layout()->itemAt(static_cast<int>(i))->widget(), labels[i]) << i;
            EXPECT_TRUE(labels[i]->isVisible()) << i;
        }
        return labels;
    };
    const QColor primary = ui_kit::toQColor(ui_kit::primaryForeground(live->surfaceSetting().scheme));
    const QColor secondary = ui_kit::toQColor(ui_kit::secondaryForeground(live->surfaceSetting().scheme));
    // Kept for their addresses: equal pointers later prove that a label was reused and not
    // replaced by one that looks the same.
    const auto before = transcript->lineLabels();
    ASSERT_EQ(before.size(), 3U);
    EXPECT_EQ(before[2]->palette().color(QPalette::WindowText), secondary);

    // The partial line settles and a new partial one follows.
    items[2].text = "words 2 settled";
    items[2].isPartial = false;
    items.push_back(line("and then", 30));
    items[3].isPartial = true;
    auto labels = revise(items);
    ASSERT_EQ(labels.size(), 4U);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(labels[i], before[i]) << i;
    EXPECT_EQ(labels[2]->text(), QStringLiteral("Speaker 1: words 2 settled"));
    // The property holds the words without the speaker's name, unlike the label's text.
    EXPECT_EQ(labels[2]->property("lineText").toString(), QStringLiteral("words 2 settled"));
    EXPECT_EQ(labels[2]->palette().color(QPalette::WindowText), primary);
    EXPECT_EQ(labels[3]->text(), QStringLiteral("Speaker 1: and then"));
    EXPECT_EQ(labels[3]->palette().color(QPalette::WindowText), secondary);
    EXPECT_EQ(labels[3]->objectName(), QStringLiteral("transcript-line"));
    EXPECT_EQ(labels[3]->property("speaker").toString(), QStringLiteral("Speaker 1"));

    // While searching, a new or changed line is marked and a kept one keeps its marks.
    live->transcriptSearch().set("then", std::nullopt);
    // The search marks the labels as soon as it is set, with no refresh: the fourth line holds the
    // word and turns to rich text.
    ASSERT_EQ(labels[3]->textFormat(), Qt::RichText);
    items[3].text = "and then then";
    items.push_back(line("then again", 40));
    labels = revise(items);
    ASSERT_EQ(labels.size(), 5U);
    for (auto* marked : {labels[3], labels[4]}) {
        EXPECT_EQ(marked->textFormat(), Qt::RichText);
        // The mark is a span around the matching word, so the label's text is now markup and no
        // longer the plain sentence.
        EXPECT_TRUE(marked->text().contains(QStringLiteral(">then</span>"))) << marked->text().toStdString();
    }
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
    // Ends the search, so that the texts compared below are plain again.
    live->transcriptSearch().set("", std::nullopt);

    // A line goes from the middle, another comes in between two kept ones, one changes its speaker.
    const auto kept = labels;
    items.erase(items.begin() + 1);
    items.insert(items.begin() + 2, line("late final", 25));
    // The line keeps its id, so its label stays and only the text changes.
    items[0].speaker = "Speaker 2";
    labels = revise(items);
    ASSERT_EQ(labels.size(), 5U);
    EXPECT_EQ(labels[0], kept[0]);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Speaker 2: words 0"));
    EXPECT_EQ(labels[1], kept[2]);
    EXPECT_EQ(labels[2]->text(), QStringLiteral("Speaker 1: late final"));
    EXPECT_EQ(labels[3], kept[3]);
    EXPECT_EQ(labels[4], kept[4]);
    // Counts the labels that still belong to the content, so one taken out of the layout but left
    // as a child would show up here as a sixth.
    EXPECT_EQ(host->findChildren<QLabel*>().size(), 5) << "the gone line's label is gone";
}

// At the size of a long session an appended line adds one label and keeps every other, and the
// view following the transcript moves to the new line.
TEST_F(SessionTileBoardTest, ALongTranscriptTakesANewLineWithoutBuildingAgain) {
    ui_kit::setReduceMotion(true);
    // Reduced motion is set for the whole process. The destructor puts it back even when a fatal
    // assertion leaves the test early, so later tests still see their animations.
    struct Restore {
        ~Restore() { ui_kit::setReduceMotion(false); }
    } restore;
    auto recording = newSession(true, 800);
    auto items = recording->transcriptItems();
    // The last line starts as partial, as it would while someone is speaking, and is then extended
    // in the same revision that appends the next one.
    items.back().isPartial = true;
    recording->applyTranscriptItems(items);
    auto live = board(recording);
    auto* transcript = live->tileBody("transcript");
    ASSERT_NE(transcript, nullptr);
    QWidget* host = &transcript->contentWidget();
    const auto before = transcript->lineLabels();
    ASSERT_EQ(before.size(), 800U);
    auto* bar = transcript->findChild<QScrollArea*>()->verticalScrollBar();
    // The view has to stand at the bottom before the change, since what is tested is a view that
    // follows the transcript.
    ASSERT_EQ(bar->value(), bar->maximum());
    // Despite its name this is the scroll range before the new line. Comparing with it shows that
    // the content really grew, so that being at the maximum again means the view moved.
    const int height = bar->maximum();

    items.back().text = "words 799 and more";
    items.push_back(model::session_store_testing::line("a new line", 8000));
    recording->applyTranscriptItems(items);
    live->refresh();
    EXPECT_EQ(&transcript->contentWidget(), host);
    const auto after = transcript->lineLabels();
    ASSERT_EQ(after.size(), 801U);
    // Compares addresses over the first 800 labels. The assertion on the size above guarantees
    // that the second list is long enough for it.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_EQ(after[799]->text(), QStringLiteral("Speaker 1: words 799 and more"));
    EXPECT_GT(bar->maximum(), height);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// The tiles are see-through: drawing a tile draws the room behind it. The board sets every
// tile's state on each revision of the transcript, and a tile whose surface did not change is not
// drawn again for it.
TEST_F(SessionTileBoardTest, ARefreshThatChangesNothingDrawsNothing) {
    // Counts its own paint events. Qt draws what lies behind a see-through child before the child
    // itself, so a redrawn tile shows up as a paint of the room. The room is declared before the
    // board, so the board is destroyed first and leaves its parent cleanly.
    struct Room final : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent* /*event*/) override { ++paints; }
    } room;
    room.resize(900, 600);
    auto recording = newSession(true, 3);
    // Made directly and not through the helper, because this board needs the room as its parent.
    // Showing the room then shows the board with it.
    SessionTileBoard live(TileBoardState::Inputs{recording, &context, std::nullopt, false}, preferences, animations, {},
                          &room);
    live.resize(900, 600);
    room.show();
    // Pending paints are delivered first and the counter is cleared after them, so the first
    // showing is not counted. The events are then processed once more, because an update asked for
    // by the refresh is painted only when the event loop runs.
    const auto drawn = [&](const auto& change) {
        QApplication::processEvents();
        room.paints = 0;
        change();
        live.refresh();
        QApplication::processEvents();
        return room.paints;
    };
    EXPECT_EQ(drawn([] {}), 0);
    // The counterpart of the zero above: it shows that the counter does notice a tile that is
    // drawn.
    EXPECT_GT(drawn([&] {
                  auto more = recording->transcriptItems();
                  more.push_back(model::session_store_testing::line("a new line", 900));
                  recording->applyTranscriptItems(more);
              }),
              0)
        << "the room is drawn where the tile changed";
}

TEST_F(SessionTileBoardTest, CardContentAndStatus) {
    auto session = settledSession();
    auto summary = model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::summary));
    summary.state = model::InsightJobState::ready;
    summary.content = model::InsightContent{.text = std::string("We spoke about **sleep**.")};
    auto note = model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::clinicalNote));
    note.state = model::InsightJobState::failed;
    // Left just as the placeholder makes it, to stand for a card that is still waiting to be
    // generated.
    auto actions =
        model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::actionItems));
    ASSERT_TRUE(session->updateInsightEnvelope(2, {summary, note, actions}));
    storeSessionLayout(session, threeCards());
    std::vector<std::string> retried;
    // The list is captured by reference and is therefore declared before the board that holds the
    // callback.
    auto shown = board(session, false, {.retryCard = [&](const std::string& id) { retried.push_back(id); }});

    auto* summaryBody = shown->tileBody("summary");
    auto* text = summaryBody->contentWidget().findChild<ui_kit::MarkdownText*>(QStringLiteral("card-text"));
    ASSERT_NE(text, nullptr);
    // The widget gives back the Markdown as written, asterisks included, not the text as it is
    // drawn.
    EXPECT_EQ(text->text(), "We spoke about **sleep**.");
    EXPECT_FALSE(summaryBody->isLoading());
    EXPECT_EQ(summaryBody->accessibleValue(), QStringLiteral("1 columns, 1 rows"));  // plural for 1 too

    auto* retry = shown->tileBody("clinicalNote")->contentWidget().findChild<QPushButton*>();
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    retry->click();
    // The callback is given the id of the tile whose button was clicked.
    EXPECT_EQ(retried, std::vector<std::string>{"clinicalNote"});

    // Queued: the loading line runs and the value says so.
    auto* actionBody = shown->tileBody("actionItems");
    ASSERT_NE(actionBody, nullptr);
    EXPECT_TRUE(actionBody->isLoading());
    EXPECT_EQ(actionBody->accessibleValue(), QStringLiteral("Loading. 1 columns, 1 rows"));

    // Without a retry path a failed card offers none; a card gone from the library says so.
    Layout layout = Layout::defaultLayout().detachingTranscript();
    // A fresh random id belongs to no card in the library, so the tile stands for a card that has
    // since been removed.
    const std::string gone = Uuid::random().toString();
    layout.tiles = {{"clinicalNote", 0, 0, 1, 1}, {gone, 1, 0, 1, 1}};
    layout.deletedTileIDs = {"summary", "actionItems"};
    storeSessionLayout(session, layout);
    auto plain = board(session);
    // The card is still in its failed state; the button is missing because this board was made
    // without a retry callback.
    EXPECT_EQ(plain->tileBody("clinicalNote")->contentWidget().findChild<QPushButton*>(), nullptr);
    const auto goneTexts = plain->tileBody(gone)->contentWidget().findChildren<QLabel*>();
    ASSERT_EQ(goneTexts.size(), 1);
    EXPECT_EQ(goneTexts[0]->text(), QStringLiteral("This card is no longer in the library."));
}

// The status line under a card, as the card's state and the session choose it.
TEST_F(SessionTileBoardTest, CardStatusLines) {
    // Lists the labels first and the buttons after them, whatever their places on screen. The
    // expected lists below are written in that order: the sentence, then the button.
    const auto statusOf = [](SessionTileBoard& shown, const std::string& id) {
        QStringList texts;
        for (auto* label : shown.tileBody(id)->contentWidget().findChildren<QLabel*>()) texts << label->text();
        for (auto* button : shown.tileBody(id)->contentWidget().findChildren<QPushButton*>()) texts << button->text();
        return texts;
    };
    const auto library = card_library::loadTemplates(std::string("account-1"), std::nullopt, preferences);
    // Picks the first card whose tile id is not one of the built-in kinds. Built-in and library
    // cards choose their status lines by different rules, so the test needs one of each.
    const auto own = std::find_if(library.begin(), library.end(), [](const auto& t) {
        return !model::sessionInsightKindFromRaw(insights::insightTileID(t));
    });
    ASSERT_NE(own, library.end()) << "the default library holds a card of its own";
    const std::string ownTile = insights::insightTileID(*own);

    auto session = settledSession();
    // The same account as the library was loaded for, so that the board finds the chosen card in
    // it.
    session->setOwnerUserID(std::string("account-1"));
    auto note = model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::clinicalNote));
    // Failed and with no error text, so the board has to build the sentence from the tile's title.
    note.state = model::InsightJobState::failed;
    auto summary = model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::summary));
    summary.state = model::InsightJobState::stale;
    summary.content = model::InsightContent{.text = std::string("Earlier words.")};
    auto actions =
        model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::actionItems));
    actions.state = model::InsightJobState::failed;
    // An error that brings its own sentence is shown as it stands, in place of the one made from
    // the title.
    actions.error = "The card service did not answer.";
    ASSERT_TRUE(session->updateInsightEnvelope(2, {note, summary, actions}));
    Layout layout = threeCards();
    // The three cards fill the top row, so this one goes to the first column of the second.
    layout.tiles.push_back({ownTile, 0, 1, 1, 1});
    storeSessionLayout(session, layout);
    auto shown = board(session, false, {.retryCard = [](const std::string&) {}});

    const QString noteTitle = QString::fromStdString(shown->tileBody("clinicalNote")->title());
    const QString summaryTitle = QString::fromStdString(shown->tileBody("summary")->title());
    EXPECT_EQ(statusOf(*shown, "clinicalNote"),
              (QStringList{noteTitle + QStringLiteral(" could not be generated."), QStringLiteral("Retry")}));
    // A stale built-in card names itself on its button, in lower case; a failed one just says
    // Retry.
    EXPECT_EQ(statusOf(*shown, "summary"), (QStringList{QStringLiteral("The transcript has changed."),
                                                        QStringLiteral("Update ") + summaryTitle.toLower()}));
    EXPECT_EQ(statusOf(*shown, "actionItems"),
              (QStringList{QStringLiteral("The card service did not answer."), QStringLiteral("Retry")}));
    // A library card not generated yet is still in the library: nothing to say while it can run.
    EXPECT_EQ(statusOf(*shown, ownTile), QStringList{});

    // Shredded: the session can no longer be analysed.
    session->setTranscriptShreddedAt(clock.now());
    // The session was changed directly and no layout was stored, so the board has to be told to
    // look again.
    shown->refresh();
    EXPECT_EQ(
        statusOf(*shown, "clinicalNote"),
        QStringList{QStringLiteral("No %1 was saved before the transcript was shredded.").arg(noteTitle.toLower())});
    EXPECT_EQ(statusOf(*shown, ownTile),
              QStringList{QStringLiteral("A completed transcript is needed to run this card.")});
}

// A built-in card's status line in every situation, top rule first, each tile drawn light and
// dark.
TEST_F(SessionTileBoardTest, BuiltInCardStatusesInBothSchemes) {
    using model::InsightJobState;
    const QString title = QString::fromStdString(model::defaultTitle(model::SessionInsightKind::summary));
    const QString lower = title.toLower();
    // An empty state means that the session holds no card at all. An absent error and an empty one
    // differ: without an error the board makes up a sentence from the title, while an empty error
    // is shown as an empty line. The rows also show which rule wins: shredding comes before the
    // missing card, and speakers still being worked out put a ready card back to loading without
    // hiding its words.
    const struct {
        const char* name;
        bool analysable;
        const char* speakers;
        bool shredded;
        std::optional<InsightJobState> state;
        std::optional<std::string> content;
        std::optional<std::string> error;
        bool loading;
        QStringList status;
    } cases[] = {
        {"shredded, content kept", true, "completed", true, InsightJobState::ready, "Kept words.", {}, false, {}},
        {"shredded, no card",
         true,
         "completed",
         true,
         {},
         {},
         {},
         false,
         {QStringLiteral("No %1 was saved before the transcript was shredded.").arg(lower)}},
        {"speakers still running", true, "processing", false, InsightJobState::ready, "Earlier words.", {}, true, {}},
        {"no card yet", true, "completed", false, {}, {}, {}, true, {}},
        {"nothing to analyse",
         false,
         "completed",
         false,
         {},
         {},
         {},
         false,
         {QStringLiteral("%1 will appear when this session has a completed transcript.").arg(title)}},
        {"failed without error",
         true,
         "completed",
         false,
         InsightJobState::failed,
         {},
         {},
         false,
         {title + QStringLiteral(" could not be generated."), QStringLiteral("Retry")}},
        {"failed with an empty error",
         true,
         "completed",
         false,
         InsightJobState::failed,
         {},
         "",
         false,
         {QString(), QStringLiteral("Retry")}},
        {"failed with its sentence",
         true,
         "completed",
         false,
         InsightJobState::failed,
         "Earlier words.",
         "The card service did not answer.",
         false,
         {QStringLiteral("The card service did not answer."), QStringLiteral("Retry")}},
        {"stale",
         true,
         "completed",
         false,
         InsightJobState::stale,
         "Earlier words.",
         {},
         false,
         {QStringLiteral("The transcript has changed."), QStringLiteral("Update ") + lower}},
        {"ready", true, "completed", false, InsightJobState::ready, "Fresh words.", {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = newSession(false, 2);
        session->setTranscriptionProcessingStateRawValue("completed");
        // Set apart from the transcription state: a finished transcription whose speakers are
        // still processing keeps the card loading.
        session->setDiarizationStateRawValue(c.speakers);
        if (c.state) {
            auto card =
                model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::summary));
            card.state = *c.state;
            card.error = c.error;
            if (c.content) card.content = model::InsightContent{.text = *c.content};
            ASSERT_TRUE(session->updateInsightEnvelope(2, {card}));
        }
        if (c.shredded) session->setTranscriptShreddedAt(clock.now());
        // Puts the answer no into the eligibility cache, under the stamp of the session's present
        // source. The session then counts as not analysable while its transcript stays as it is.
        if (!c.analysable)
            session->analysisEligibilityCache = model::AnalysisEligibilityCache{session->analysisSourceStamp(), false};
        // Stored for each new session before its board is made, so that the summary is sure to
        // have a tile.
        storeSessionLayout(session, threeCards());
        auto shown = board(session, false, {.retryCard = [](const std::string&) {}});
        auto* body = shown->tileBody("summary");
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->isLoading(), c.loading);
        QStringList status;
        // The card's own words are left out by their object name, so the list holds nothing but
        // the status.
        for (auto* label : body->contentWidget().findChildren<QLabel*>())
            if (label->objectName() != QStringLiteral("card-text")) status << label->text();
        for (auto* button : body->contentWidget().findChildren<QPushButton*>()) status << button->text();
        EXPECT_EQ(status, c.status);
        // The content row stands whatever the state.
        EXPECT_EQ(body->contentWidget().findChild<QWidget*>(QStringLiteral("card-text")) != nullptr,
                  c.content.has_value());

        QImage drawn[2];
        const ui_kit::ColorScheme schemes[2] = {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark};
        // The same board is switched from one scheme to the other, so this also checks that a
        // change of setting reaches a tile that already exists.
        for (int i = 0; i < 2; ++i) {
            shown->setSurfaceSetting({.scheme = schemes[i]});
            drawn[i] = body->grab().toImage();
            // The content's words in the scheme's text colour.
            if (auto* words = body->contentWidget().findChild<QWidget*>(QStringLiteral("card-text")))
                EXPECT_EQ(words->palette().color(QPalette::WindowText),
                          ui_kit::toQColor(ui_kit::primaryForeground(schemes[i])));
            if (const char* directory = std::getenv("RIZI_RENDER_DIRECTORY"))
                drawn[i].save(QStringLiteral("%1/builtin-card-%2-%3.png")
                                  .arg(directory, QString::fromLatin1(c.name).replace(' ', '-').remove(','),
                                       i == 0 ? "light" : "dark"));
        }
        ASSERT_FALSE(drawn[0].isNull());
        // A tile that ignored the scheme would give two equal images.
        EXPECT_NE(drawn[0], drawn[1]);
    }
}

// Library cards: a failure without a sentence is no change of transcript, content shows its
// runs, empty content says "None."; every status drawn in both schemes.
TEST_F(SessionTileBoardTest, LibraryCardStatusesAndRenders) {
    const std::optional<std::string> account = std::string("account-1");
    // Saves the card to the account's library before it is returned. This has to happen before the
    // board is made, since a card missing from the library gets a different message.
    const auto made = [&](const char* title) {
        auto card = model::InsightTemplate::makeNew();
        card.title = title;
        card.prompt = "List what the client asked for.";
        EXPECT_TRUE(card_library::saveTemplate(card, account, preferences));
        return card;
    };
    const auto goals = made("Goals");
    const auto risks = made("Risks");
    const auto intake = card_library::defaultStoredTemplates().front();

    auto session = settledSession();
    session->setOwnerUserID(account);
    auto failed = model::SessionInsightCard::placeholder(intake);
    // No error is set. A library card then says "This card could not be generated." where a
    // built-in one would use its title.
    failed.state = model::InsightJobState::failed;
    auto stale = model::SessionInsightCard::placeholder(goals);
    stale.state = model::InsightJobState::stale;
    // A run is a start, a length and two style flags. In this text 0 and 5 cover "Sleep", and 18
    // and 4 cover "work", with the full stop left out.
    stale.content = model::InsightContent{
        .richText = model::InsightRichText{"Sleep first, then work.", {{0, 5, true, false}, {18, 4, false, true}}}};
    auto empty = model::SessionInsightCard::placeholder(risks);
    empty.state = model::InsightJobState::ready;
    // Nothing but white space counts as empty, so the ready card shows "None." and not a blank
    // tile.
    empty.content = model::InsightContent{.text = std::string(" \n ")};
    auto note = model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::clinicalNote));
    note.state = model::InsightJobState::stale;
    note.content = model::InsightContent{.text = std::string("Client slept **better**.")};
    ASSERT_TRUE(session->updateInsightEnvelope(2, {failed, stale, empty, note}));
    Layout layout = threeCards();
    // The three library cards fill the second row, one to a column, below the three built-in ones.
    layout.tiles.push_back({insights::insightTileID(intake), 0, 1, 1, 1});
    layout.tiles.push_back({insights::insightTileID(goals), 1, 1, 1, 1});
    layout.tiles.push_back({insights::insightTileID(risks), 2, 1, 1, 1});
    storeSessionLayout(session, layout);
    auto shown = board(session, false, {.retryCard = [](const std::string&) {}});

    const auto texts = [&](const InsightTemplate& card) {
        QStringList found;
        auto& content = shown->tileBody(insights::insightTileID(card))->contentWidget();
        for (auto* label : content.findChildren<QLabel*>()) found << label->text();
        for (auto* button : content.findChildren<QPushButton*>()) found << button->text();
        return found;
    };
    EXPECT_EQ(texts(intake), (QStringList{"This card could not be generated.", "Retry"}));
    // A stale library card offers Retry, where a stale built-in card would offer to update itself
    // by name.
    EXPECT_EQ(texts(goals), (QStringList{"The transcript has changed.", "Retry"}));
    EXPECT_EQ(texts(risks), QStringList{"None."});
    auto* runs = shown->tileBody(insights::insightTileID(goals))
                     ->contentWidget()
                     .findChild<QTextEdit*>(QStringLiteral("card-text"));
    ASSERT_NE(runs, nullptr);
    EXPECT_TRUE(runs->isReadOnly());
    EXPECT_EQ(runs->toPlainText(), QStringLiteral("Sleep first, then work."));
    // Reads the runs back out of the document and compares them with the ones put in, so positions
    // and flags have to survive the way to the screen.
    EXPECT_EQ(card_library::insightRichTextFromDocument(*runs->document()), *stale.content->richText);

    // Light and dark: each drawn board differs from the other, and is kept when asked for.
    QImage drawn[2];
    const ui_kit::ColorScheme schemes[2] = {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark};
    for (int i = 0; i < 2; ++i) {
        shown->setSurfaceSetting({.scheme = schemes[i]});
        shown->refresh();
        drawn[i] = shown->grab().toImage();
        if (const char* directory = std::getenv("RIZI_RENDER_DIRECTORY"))
            drawn[i].save(QStringLiteral("%1/library-card-statuses-%2.png").arg(directory, i == 0 ? "light" : "dark"));
    }
    ASSERT_FALSE(drawn[0].isNull());
    // The cards' contents are the same in both images, so a difference can come only from the
    // scheme.
    EXPECT_NE(drawn[0], drawn[1]);
}

TEST_F(SessionTileBoardTest, AccessibleActionsResizeByOneBlock) {
    auto session = settledSession();
    auto shown = board(session);
    // On screen it stored its initial layout.
    const std::string key = shown->state().layoutStorageKey();
    // Nothing was stored by the test, so a value under this key shows that the board wrote it. The
    // checks further down need it as their starting point.
    ASSERT_TRUE(preferences.stringForKey(key));

    // Qt keeps and owns this interface for as long as the widget lives, so the test uses it
    // throughout and does not delete it.
    auto* element = QAccessible::queryAccessibleInterface(shown->tileBody("clinicalNote"));
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->actionInterface(), nullptr);
    EXPECT_EQ(element->actionInterface()->actionNames(),
              (QStringList{"Make wider", "Make narrower", "Make taller", "Make shorter"}));
    EXPECT_EQ(element->text(QAccessible::Name),
              QString::fromStdString(model::defaultTitle(model::SessionInsightKind::clinicalNote)));
    // No card generated yet for an analysable session: the tile waits for it.
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Loading. 1 columns, 1 rows"));

    // Wider: the neighbour moves to another free block.
    const auto before = shown->state().currentLayout();
    element->actionInterface()->doAction("Make wider");
    const auto wider = shown->state().currentLayout();
    // The action has to give the same layout as stepping the tile by one column and no row in the
    // layout from before. This ties the action to the shared rule instead of repeating where each
    // neighbour goes.
    ASSERT_EQ(wider, *steppingTileSize(before, "clinicalNote", 1, 0));
    EXPECT_EQ(wider.tiles.front(), (Tile{"clinicalNote", 0, 0, 2, 1}));
    // The same element gives the new size, so assistive technology need not look it up again after
    // a resize.
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Loading. 2 columns, 1 rows"));

    // At an edge, or at the least size, nothing changes.
    const auto stored = preferences.stringForKey(key);
    // The tile is one row high, which is already the least.
    element->actionInterface()->doAction("Make shorter");
    // Walks the layout from after the first resize and tries just the steps that cannot work:
    // wider where column plus span reaches 3, and narrower at a span of 1. The widened note at
    // column 0 with span 2 meets neither condition and is left alone.
    for (const auto& tile : wider.tiles) {
        if (tile.column + tile.columnSpan == 3) shown->tileBody(tile.id)->triggerAction("Make wider");
        if (tile.columnSpan == 1) shown->tileBody(tile.id)->triggerAction("Make narrower");
    }
    // Compares the whole stored text, so a change to any tile would be seen.
    EXPECT_EQ(preferences.stringForKey(key), stored);

    // While a tile is expanded nothing is resized.
    shown->state().expandedID = "summary";
    // The note is one row high and could otherwise grow, so it is the expanded summary that holds
    // it back.
    element->actionInterface()->doAction("Make taller");
    EXPECT_EQ(preferences.stringForKey(key), stored);
}

TEST_F(SessionTileBoardTest, BusyBoardDoesNotResize) {
    auto recording = newSession(true, 1);
    auto shown = board(recording);
    ASSERT_FALSE(shown->state().canArrange());
    const auto before = shown->state().currentLayout();
    // The transcript covers the whole grid and would have room to shrink. The action still does
    // nothing, because a recording board may not be arranged.
    shown->tileBody("transcript")->triggerAction("Make narrower");
    EXPECT_EQ(shown->state().currentLayout(), before);
}

// The board's surfaces turn to glass in a room with a plant, whichever container says so and
// whenever it does; the floor band's centre comes from the container too.
TEST_F(SessionTileBoardTest, TheRoomItStandsInDecidesItsSurfaceAndFooter) {
    auto session = settledSession();
    storeSessionLayout(session, threeCards());
    auto shown = board(session);
    auto* summary = shown->tileBody("summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_FALSE(shown->surfaceSetting().hasPlant);
    EXPECT_EQ(shown->transcriptFooterCenterY(), std::nullopt);
    // Drawn while the board stands in no container, as the image that the glass is compared with.
    const QImage flat = summary->grab().toImage();

    QWidget room;
    QWidget page(&room);
    ui_kit::setHasClientDetailPlant(room, true);
    ui_kit::setTranscriptFooterCenterY(room, 640);
    // The plant is set on the room and the board goes into the page inside it, so the board has to
    // look past its direct parent. No refresh follows: being moved is enough for it to take over
    // the new surroundings.
    shown->setParent(&page);
    EXPECT_TRUE(shown->surfaceSetting().hasPlant);
    EXPECT_EQ(shown->transcriptFooterCenterY(), 640);
    // A caller's setting keeps the plant where the board stands.
    shown->setSurfaceSetting({.scheme = ui_kit::ColorScheme::light});
    // The setting passed in says nothing about a plant, so this value can come only from the room.
    EXPECT_TRUE(shown->surfaceSetting().hasPlant);
    EXPECT_EQ(sessionTileSurfaceStyle(shown->surfaceSetting()), SessionTileSurfaceStyle::glass);
    const QImage glass = summary->grab().toImage();
    EXPECT_NE(glass, flat);

    // Reduce Transparency where the room shows turns the glass solid, and back.
    ui_kit::setRoomReducesTransparency(room, true);
    EXPECT_EQ(sessionTileSurfaceStyle(shown->surfaceSetting()), SessionTileSurfaceStyle::flat);
    shown->setSurfaceSetting({.scheme = ui_kit::ColorScheme::light});
    // The setting passed in does not ask for less transparency, yet the room's choice stays in
    // force.
    EXPECT_TRUE(shown->surfaceSetting().reduceTransparency) << "the room's word holds over the caller's";
    ui_kit::setRoomReducesTransparency(room, false);
    EXPECT_EQ(sessionTileSurfaceStyle(shown->surfaceSetting()), SessionTileSurfaceStyle::glass);

    ui_kit::setHasClientDetailPlant(page, false);  // the nearer container wins, and is heard at once
    EXPECT_FALSE(shown->surfaceSetting().hasPlant);
    // Compared with the glass image, to show that the tile is really drawn differently and not
    // just described by another setting.
    EXPECT_NE(summary->grab().toImage(), glass);
    // The page would delete the board as its child, and the board's own pointer would delete it a
    // second time. Taking it out of the page first leaves it with one owner.
    shown->setParent(nullptr);
}

}  // namespace
}  // namespace rizi::tile_board
