// The transcript pill on the drawn board and the expansion of tiles over the grid: where the
// pill stands for each kind of board, the three phases as the widgets draw them, every way back
// (Escape, the board's empty area, a click elsewhere, the named actions), the live transcript's
// following with "Resume scroll", the search's selected line, and the retention deadline.

#include "tile_board/views/transcript_pill.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "model/session_store_fixture.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/transcript_scroll_view.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using model::TranscriptionSession;

class TranscriptPillTest : public model::session_store_testing::SessionStoreTest {
protected:
    ~TranscriptPillTest() override { ui_kit::setReduceMotion(false); }

    // A finished session, its prepared lines ready.
    std::shared_ptr<TranscriptionSession> settledSession(std::size_t lines = 3) {
        auto session = newSession(false, lines);
        session->setTranscriptionProcessingStateRawValue("completed");
        const auto items = session->transcriptItems();
        session->storePreparedPresentation(items, items, session->analysisSourceStamp());
        return session;
    }

    std::unique_ptr<SessionTileBoard> board(const std::shared_ptr<TranscriptionSession>& session, bool preview = false,
                                            SessionTileBoard::Actions actions = {}, QWidget* parent = nullptr) {
        auto made = std::make_unique<SessionTileBoard>(
            TileBoardState::Inputs{session, preview ? nullptr : &context, std::nullopt, preview}, preferences,
            animations, std::move(actions), parent);
        made->resize(900, 600);
        made->show();
        return made;
    }

    // Runs the animation clock's frames for `secondsLater`.
    void runFor(double secondsLater) {
        const auto end = clock.continuousNow() + seconds(secondsLater);
        main.runUntilIdle();
        while (clock.continuousNow() < end) {
            clock.advance(ui_kit::AnimationClock::kFrameInterval);
            main.runUntilIdle();
        }
    }

    static void click(QWidget& widget, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &release);
    }
    static void click(QWidget& widget) { click(widget, widget.rect().center()); }

    ui_kit::AnimationClock animations{clock, main};
};

TEST_F(TranscriptPillTest, PillPerKindOfBoard) {
    auto session = settledSession();
    auto shown = board(session);
    auto* pill = shown->transcriptPill();
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->objectName(), QStringLiteral("session-transcript"));
    // 380 wide, centred under the grid on the pill's centre line.
    const auto g = shown->geometry();
    EXPECT_EQ(pill->geometry(), QRect(12 + (876 - 380) / 2, 12 + 554 - 22, 380, 44));
    EXPECT_DOUBLE_EQ(pill->cornerRadius(), 22);
    EXPECT_LT(12 + g.gridHeight, pill->y()) << "the grid ends above the pill";

    // A narrow board: the pill is as wide as the grid.
    shown->resize(320, 600);
    EXPECT_EQ(pill->width(), 296);

    // Recording: the transcript is the one tile over the grid, no pill.
    auto live = board(newSession(true, 2));
    EXPECT_EQ(live->transcriptPill(), nullptr);
    ASSERT_NE(live->tileBody("transcript"), nullptr);
    EXPECT_EQ(live->tileBody("transcript")->geometry(), QRect(12, 12, 876, 576));

    // The transcript deleted from the layout: no pill. The editor's sample always has one.
    auto deleted = settledSession();
    Layout layout = Layout::standardLayout(Layout::defaultHeaderTints()).detachingTranscript();
    layout.deletedTileIDs.insert("transcript");
    ASSERT_TRUE(layout.store(preferences, Layout::sessionStorageKey(deleted->id(), deleted->ownerUserID())));
    EXPECT_EQ(board(deleted)->transcriptPill(), nullptr);
    auto editor = board(session, true);
    ASSERT_NE(editor->transcriptPill(), nullptr);
    editor->expand("transcript");
    runFor(1);
    ASSERT_EQ(editor->transcriptPill()->lineLabels().size(), 1U);
    EXPECT_TRUE(editor->transcriptPill()->lineLabels()[0]->text().startsWith("Sample transcript\n\nTherapist:"));
}

// The board is made, then given its scheme (as the pages and the gallery do): the transcript's
// lines, on the pill and on the transcript's tile, take the new scheme's text colour.
TEST_F(TranscriptPillTest, LinesTakeTheSchemeGivenAfterTheBoardIsMade) {
    // A finished session's transcript is the pill; a recording one's is a tile over the grid.
    auto detached = settledSession();
    auto attached = newSession(true, 3);
    const QColor darkText = ui_kit::toQColor(ui_kit::primaryForeground(ui_kit::ColorScheme::dark));
    ASSERT_NE(darkText, ui_kit::toQColor(ui_kit::primaryForeground(ui_kit::ColorScheme::light)));

    auto withPill = board(detached);
    auto withTile = board(attached);
    ASSERT_NE(withPill->transcriptPill(), nullptr);
    ASSERT_NE(withTile->tileBody("transcript"), nullptr);
    for (auto* shown : {withPill.get(), withTile.get()})
        shown->setSurfaceSetting({.scheme = ui_kit::ColorScheme::dark});
    const std::vector<std::pair<const char*, std::vector<QLabel*>>> cases = {
        {"pill", withPill->transcriptPill()->lineLabels()},
        {"tile", withTile->tileBody("transcript")->lineLabels()},
    };
    for (const auto& [where, labels] : cases) {
        ASSERT_EQ(labels.size(), 3U) << where;
        for (auto* label : labels) EXPECT_EQ(label->palette().color(QPalette::WindowText), darkText) << where;
    }
}

TEST_F(TranscriptPillTest, ExpandsInPhasesAndEscapeReturns) {
    auto session = settledSession();
    int sounds = 0;
    auto shown = board(session, false, {.expandFeedback = [&] { ++sounds; }});
    auto* pill = shown->transcriptPill();
    const QRect bar = pill->geometry();
    click(*pill);
    EXPECT_EQ(sounds, 1);
    EXPECT_TRUE(shown->expansion().isTransitioning());
    click(*pill);  // a second click during the swap does nothing
    EXPECT_EQ(sounds, 1);

    runFor(0.2);  // resizing: between the bar and the grid, the cards fading
    EXPECT_EQ(shown->state().expandedID, "transcript");
    EXPECT_GT(pill->width(), bar.width());
    EXPECT_LT(pill->width(), 876);
    EXPECT_TRUE(pill->testAttribute(Qt::WA_TransparentForMouseEvents)) << "no clicks mid-swap";

    runFor(0.4);
    EXPECT_FALSE(shown->expansion().isTransitioning());
    EXPECT_EQ(pill->geometry(), QRect(12, 12, 876, static_cast<int>(shown->geometry().gridHeight)));
    EXPECT_DOUBLE_EQ(pill->cornerRadius(), 14);
    EXPECT_TRUE(pill->scrollArea().isVisible());
    EXPECT_EQ(pill->lineLabels().size(), 3U);
    for (auto* body : shown->tileBodies()) EXPECT_FALSE(body->isVisible()) << body->tile().id;

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(shown.get(), &escape);
    EXPECT_TRUE(shown->expansion().isTransitioning());
    runFor(0.6);
    EXPECT_FALSE(shown->state().expandedID);
    EXPECT_EQ(pill->geometry(), bar);
    EXPECT_FALSE(pill->scrollArea().isVisible());
    for (auto* body : shown->tileBodies()) EXPECT_TRUE(body->isVisible()) << body->tile().id;
}

TEST_F(TranscriptPillTest, WaysBackFromACardAndTheNamedActions) {
    ui_kit::setReduceMotion(true);
    QWidget window;
    window.resize(1000, 700);
    auto* field = new QLineEdit(&window);  // stands for the page's find bar
    field->setGeometry(0, 0, 100, 30);
    auto* other = new QWidget(&window);
    other->setGeometry(0, 650, 100, 40);
    auto session = settledSession();
    auto shown = board(session, false, {}, &window);
    shown->move(0, 40);
    window.show();
    shown->setOutsideClickIgnored(field);

    // Under Reduce Motion the card is over the grid at once.
    shown->expand("summary");
    EXPECT_EQ(shown->state().expandedID, "summary");
    EXPECT_FALSE(shown->expansion().isTransitioning());
    EXPECT_EQ(shown->tileBody("summary")->geometry().size(), QSize(876, 520));
    EXPECT_FALSE(shown->transcriptPill()->isVisible());

    click(*field);
    EXPECT_EQ(shown->state().expandedID, "summary") << "the find bar keeps it";
    click(*shown->tileBody("summary"));
    EXPECT_EQ(shown->state().expandedID, "summary") << "a click inside keeps it";
    click(*other);
    EXPECT_FALSE(shown->state().expandedID) << "a click elsewhere sends it back";

    shown->expand("clinicalNote");
    click(*shown, QPoint(5, 5));  // the board's empty area
    EXPECT_FALSE(shown->state().expandedID);

    auto* element = QAccessible::queryAccessibleInterface(shown->transcriptPill());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->actionInterface()->actionNames(), QStringList{"Expand transcript"});
    element->actionInterface()->doAction("Expand transcript");
    EXPECT_EQ(shown->state().expandedID, "transcript");
    EXPECT_EQ(element->actionInterface()->actionNames(), QStringList{"Return to transcript pill"});
    element->actionInterface()->doAction("Return to transcript pill");
    EXPECT_FALSE(shown->state().expandedID);
    EXPECT_EQ(element->text(QAccessible::Value), QString());

    // While the transcript is still processed nothing expands, and the pill says why it loads.
    session->setTranscriptionProcessingStateRawValue("postSession");
    shown->refresh();
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Processing transcript"));
    shown->expand("transcript");
    EXPECT_FALSE(shown->state().expandedID);
}

TEST_F(TranscriptPillTest, FollowStopsOnAUserScrollAndResumes) {
    ui_kit::setReduceMotion(true);
    auto recording = newSession(true, 60);
    auto live = board(recording);
    auto* area = live->tileBody("transcript")->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    main.runUntilIdle();
    auto* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    auto& view = TranscriptScrollView::attach(*live, *area);
    EXPECT_FALSE(view.resumeButton().isVisible());

    // The person drags the scroller up: following stops, "Resume scroll" shows.
    Q_EMIT bar->sliderPressed();
    bar->setValue(0);
    Q_EMIT bar->sliderReleased();
    EXPECT_FALSE(live->transcriptSearch().scroll().isFollowing);
    EXPECT_TRUE(view.resumeButton().isVisible());
    EXPECT_EQ(view.resumeButton().text(), QStringLiteral("Resume scroll"));
    // A new line keeps the view where the person left it.
    auto more = recording->transcriptItems();
    more.push_back(model::session_store_testing::line("newest", 900));
    recording->applyTranscriptItems(more);
    live->refresh();
    main.runUntilIdle();
    EXPECT_EQ(bar->value(), 0);

    view.resumeButton().click();
    EXPECT_TRUE(live->transcriptSearch().scroll().isFollowing);
    EXPECT_FALSE(view.resumeButton().isVisible());
    EXPECT_EQ(bar->value(), bar->maximum());

    // A search stops following; clearing it shows the button again.
    live->transcriptSearch().set("words", std::nullopt);
    EXPECT_FALSE(live->transcriptSearch().scroll().isFollowing);
    EXPECT_FALSE(view.resumeButton().isVisible());
    live->transcriptSearch().set("", std::nullopt);
    EXPECT_TRUE(view.resumeButton().isVisible());
}

TEST_F(TranscriptPillTest, TheSelectedResultIsTintedAndCentred) {
    ui_kit::setReduceMotion(true);
    auto session = settledSession(80);
    auto shown = board(session);
    shown->expand("transcript");
    auto* pill = shown->transcriptPill();
    main.runUntilIdle();
    const auto labels = pill->lineLabels();
    ASSERT_EQ(labels.size(), 80U);
    const auto target = session->preparedPresentation()->at(60).id;
    shown->transcriptSearch().set("words 60", target);
    auto* area = &pill->scrollArea();
    const int centre = labels[60]->mapTo(area->widget(), QPoint(0, labels[60]->height() / 2)).y();
    EXPECT_NEAR(area->verticalScrollBar()->value(), centre - area->viewport()->height() / 2, 1);
    int tinted = 0;
    for (auto* label : labels) tinted += label->property("selectedResult").toBool() ? 1 : 0;
    EXPECT_EQ(tinted, 1);
    EXPECT_TRUE(labels[60]->property("selectedResult").toBool());
    // The query's occurrences are marked where they are.
    EXPECT_EQ(labels[60]->textFormat(), Qt::RichText);
    EXPECT_TRUE(labels[60]->text().contains(QStringLiteral(">words 60</span>"))) << labels[60]->text().toStdString();
    EXPECT_EQ(labels[59]->textFormat(), Qt::PlainText);
    // No search, no tint, no marks.
    shown->transcriptSearch().set(" ", target);
    EXPECT_FALSE(labels[60]->property("selectedResult").toBool());
    EXPECT_EQ(labels[60]->textFormat(), Qt::PlainText);
}

// A line's words are text, never markup, with or without marks; case and accents do not hide a match.
TEST(TranscriptLineQueryTest, MarksOccurrencesAndEscapesTheRest) {
    QLabel line;
    line.setProperty("speaker", QStringLiteral("<i>Ana</i>"));
    line.setProperty("lineText", QStringLiteral("My <b>résumé</b> & RESUME"));
    const QString mark = QStringLiteral("<span style=\"background-color:#ffff00; color:#000000\">");
    showTranscriptLineQuery(line, "resume");
    EXPECT_EQ(line.textFormat(), Qt::RichText);
    EXPECT_EQ(line.text(), QStringLiteral("&lt;i&gt;Ana&lt;/i&gt;: My &lt;b&gt;") + mark +
                               QStringLiteral("résumé</span>&lt;/b&gt; &amp; ") + mark +
                               QStringLiteral("RESUME</span>"));
    showTranscriptLineQuery(line, "");
    EXPECT_EQ(line.textFormat(), Qt::PlainText);
    EXPECT_EQ(line.text(), QStringLiteral("<i>Ana</i>: My <b>résumé</b> & RESUME"));
}

TEST_F(TranscriptPillTest, TheRetentionDeadlineSendsTheTranscriptBackAndPurges) {
    auto session = settledSession();
    session->setTranscriptRetentionPolicy(model::TranscriptRetentionPolicy::oneHour);
    ASSERT_TRUE(context.save());
    std::vector<std::string> failures;
    auto shown = board(session, false, {.retentionFailed = [&](const std::string& m) { failures.push_back(m); }});
    ui_kit::setReduceMotion(true);
    shown->expand("transcript");
    ASSERT_EQ(shown->state().expandedID, "transcript");
    ui_kit::setReduceMotion(false);
    store->failNextSaves(1, "The disk is full.");
    clock.advance(seconds(3600));
    for (int i = 0; i < 100 && failures.empty(); ++i) runFor(0.1);
    EXPECT_FALSE(shown->state().expandedID) << "back at once";
    EXPECT_FALSE(shown->expansion().isTransitioning());
    EXPECT_EQ(shown->transcriptPill(), nullptr);
    EXPECT_EQ(failures, std::vector<std::string>{"The disk is full."});
    EXPECT_EQ(shown->retention().error(), "The disk is full.");
}

}  // namespace
}  // namespace rizi::tile_board
