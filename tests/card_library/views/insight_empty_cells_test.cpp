// The free cells with their card picker over a real window: what the picker shows, a pick and a
// new card handed on with their cell, the picker's size, and the ways it closes, none of which
// lets a click through to what lies beneath. Then the picker alone in a window of the program's
// least size: every control whole and its texts uncut, driven by keyboard alone, and drawn with
// each tile in its tint; CTest runs these also at scale 2.

#include "card_library/views/insight_empty_cells.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "card_library/views/insight_picker_tile.hpp"
#include "card_library/views/session_component_editor.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "support/widget_input.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"

namespace rizi::card_library {
namespace {

using model::InsightTemplate;
using model::SessionHeaderTint;

InsightTemplate pickerCard(std::string title) {
    auto made = InsightTemplate::makeNew();
    made.title = std::move(title);
    made.prompt = "Prompt.";
    return made;
}

struct Picked {
    std::string title;
    std::optional<SessionHeaderTint> tint;
    int cell = -1;
};

class InsightEmptyCellsTest : public ::testing::Test {
protected:
    InsightEmptyCellsTest() {
        clock.drive(main);
        window.resize(1100, 800);
        beneath = new QPushButton(QStringLiteral("Beneath"), &window);
        beneath->setGeometry(0, 0, 120, 40);
        QObject::connect(beneath, &QAbstractButton::clicked, [this] { ++beneathClicks; });
        cells = new InsightEmptyCells(animations,
                                      {[this](const InsightTemplate& chosen, int cell) {
                                           picked.push_back({chosen.title, std::nullopt, cell});
                                       },
                                       [this](const InsightTemplate& made, SessionHeaderTint tint, int cell) {
                                           picked.push_back({made.title, tint, cell});
                                       }},
                                      &window);
        cells->setGeometry(200, 200, 600, 400);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }

    // A real click at a point of the window: it goes to whichever widget is there.
    void clickAt(QPoint at) {
        QWidget* target = window.childAt(at);
        if (target == nullptr) target = &window;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
    }

    InsightCardPicker& openPicker(std::vector<InsightTemplate> templates,
                                  std::map<std::string, SessionHeaderTint> tints = {}, bool canRun = true) {
        cells->setInputs({{{4, QRectF(200, 200, 190, 190)}}, std::move(templates), std::move(tints), canRun});
        cells->openPicker(4);
        EXPECT_NE(cells->picker(), nullptr);
        return *cells->picker();
    }

    // Time on the interface's clock, and what it set off.
    void wait(double seconds) {
        clock.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
        main.runUntilIdle();
    }
    // The pointer over a point of the layer, with no button down. Sent to the layer itself: at
    // scale 2 the window is larger than the offscreen screen, which drops pointer input beyond it.
    void hover(QPointF at) const {
        QMouseEvent move(QEvent::MouseMove, at, cells->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(cells, &move);
    }
    // The pointer off the layer, onto what lies beside it.
    void leave() const {
        QCursor::setPos(window.mapToGlobal(QPoint(5, 5)));
        QEvent left(QEvent::Leave);
        QApplication::sendEvent(cells, &left);
    }
    // A press and release at a point of the layer, sent to whatever lies there.
    void clickCell(QPoint at) const {
        QWidget* target = cells->childAt(at);
        if (target == nullptr) target = cells;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(cells, at));
    }
    // The bottom row free, as a board of 600 × 400 points with 16-point gutters gives it.
    void bottomRowFree() const {
        cells->setInputs(
            {{{3, QRectF(0, 208, 189, 192)}, {4, QRectF(205, 208, 190, 192)}, {5, QRectF(411, 208, 189, 192)}},
             {pickerCard("Goals")},
             {},
             true});
    }

    ManualExecutor main;
    FakeClock clock{Date::fromReferenceSeconds(800'000'000)};
    ui_kit::AnimationClock animations{clock, main};
    QWidget window;
    QPushButton* beneath = nullptr;
    InsightEmptyCells* cells = nullptr;
    int beneathClicks = 0;
    std::vector<Picked> picked;
};

TEST_F(InsightEmptyCellsTest, PickerShowsItsNotesAndTiles) {
    const QString needsTranscript = "A completed transcript is needed to run an insight card.";
    const QString nothingLeft = "All available cards have already been added. Create a card to add another.";
    struct Case {
        bool canRun, hasTemplates;
        std::vector<QString> notes;
    };
    const Case cases[] = {{true, true, {}},
                          {false, true, {needsTranscript}},
                          {true, false, {nothingLeft}},
                          {false, false, {nothingLeft}}};
    const auto clear = pickerCard("Clear card");
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.canRun << c.hasTemplates);
        auto& picker =
            openPicker(c.hasTemplates ? std::vector{pickerCard("Goals"), clear} : std::vector<InsightTemplate>{},
                       {{insights::insightTileID(clear), SessionHeaderTint::clear}}, c.canRun);
        EXPECT_EQ(picker.notes(), c.notes);
        EXPECT_TRUE(picker.createButton().isVisible());
        EXPECT_TRUE(picker.createButton().isEnabled());
        ASSERT_EQ(picker.tiles().size(), c.hasTemplates ? 2u : 0u);
        if (c.hasTemplates) {
            // No tint recorded: purple; a tile recorded as clear stays clear.
            EXPECT_EQ(picker.tiles()[0]->tint(), SessionHeaderTint::purple);
            EXPECT_EQ(picker.tiles()[1]->tint(), SessionHeaderTint::clear);
            EXPECT_EQ(picker.tiles()[0]->accessibleName(), "Goals");
            EXPECT_EQ(picker.tiles()[0]->accessibleDescription(), "Run this card in the selected square");
            EXPECT_EQ(picker.tiles()[0]->optionsButton(), nullptr);
            // A card that cannot run takes no click.
            picker.tiles()[0]->click();
            EXPECT_EQ(picked.size(), c.canRun ? 1u : 0u);
            picked.clear();
        }
        if (cells->picker() != nullptr) picker.closeButton().click();
        EXPECT_EQ(cells->picker() == nullptr || !cells->picker()->isPresented(), true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(InsightEmptyCellsTest, PickingATileAddsIntoThatCellAndClosesThePicker) {
    const auto goals = pickerCard("Goals");
    auto& picker = openPicker({pickerCard("Sleep"), goals});
    ASSERT_TRUE(picker.isPresented());
    auto* tile = picker.tiles()[1];
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].title, "Goals");
    EXPECT_FALSE(picked[0].tint);
    EXPECT_EQ(picked[0].cell, 4);
    EXPECT_FALSE(picker.isPresented());
}

TEST_F(InsightEmptyCellsTest, OutsideClicksCloseThePickerAndReachNothingBeneath) {
    // Inside the rounded surface the picker stays; on the window behind it, it closes and the
    // button under the click is not pressed.
    {
        auto& picker = openPicker({pickerCard("Goals")});
        clickAt(picker.surface().mapTo(&window, picker.surface().rect().center()));
        EXPECT_TRUE(picker.isPresented());
        clickAt(beneath->geometry().center());
        EXPECT_FALSE(picker.isPresented());
        EXPECT_EQ(beneathClicks, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The surface's corner, outside its rounded edge, counts as outside.
    {
        auto& picker = openPicker({pickerCard("Goals")});
        clickAt(picker.surface().mapTo(&window, QPoint(1, 1)));
        EXPECT_FALSE(picker.isPresented());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Escape closes it.
    {
        auto& picker = openPicker({pickerCard("Goals")});
        QTest::keyClick(picker.tiles().front(), Qt::Key_Escape);
        EXPECT_FALSE(picker.isPresented());
    }
    EXPECT_TRUE(picked.empty());
}

TEST_F(InsightEmptyCellsTest, ANewCardReachesTheCellOnceItsEditorSaves) {
    auto& picker = openPicker({}, {}, false);
    picker.createButton().click();
    auto* editor = picker.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->labelField().text(), "New Insight");
    EXPECT_FALSE(editor->saveButton().isEnabled());  // a new card has no prompt yet
    // While the editor is up, clicks never close the picker; a cancelled editor hands on nothing.
    clickAt(beneath->geometry().center());
    EXPECT_TRUE(picker.isPresented());
    EXPECT_EQ(beneathClicks, 0);
    if (picker.editor() != nullptr) picker.editor()->cancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(picker.isPresented());
    EXPECT_TRUE(picked.empty());

    picker.createButton().click();
    editor = picker.editor();
    ASSERT_NE(editor, nullptr);
    editor->labelField().setText("  Requests ");
    editor->promptField().setPlainText("What did the client ask for?");
    editor->saveButton().click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].title, "Requests");
    EXPECT_EQ(picked[0].tint, SessionHeaderTint::purple);
    EXPECT_EQ(picked[0].cell, 4);
    EXPECT_EQ(cells->picker() == nullptr || !cells->picker()->isPresented(), true);
}

// Reduce Motion on for one test, off again whatever happens.
struct StillMotion {
    StillMotion() { ui_kit::setReduceMotion(true); }
    ~StillMotion() { ui_kit::setReduceMotion(false); }
};

TEST_F(InsightEmptyCellsTest, CellsAppearWhereThePointerLingers) {
    bottomRowFree();
    ASSERT_NE(cells->plusButton(4), nullptr);
    // At rest: 0.08 s after the pointer stops, the circle grows from where it stopped.
    hover(QPointF(300, 300));
    wait(0.05);
    EXPECT_FALSE(cells->isRevealed());
    EXPECT_EQ(cells->plusShown(4), 0.0);
    wait(0.05);
    EXPECT_TRUE(cells->isRevealed());
    EXPECT_EQ(cells->revealOrigin(), QPointF(300, 300));
    EXPECT_EQ(cells->hoveredCell(), 4);
    wait(1.0);
    EXPECT_DOUBLE_EQ(cells->revealRadius(), std::hypot(600.0, 400.0) + 40);
    EXPECT_NEAR(cells->plusShown(3), 1.0, 0.01);
    EXPECT_NEAR(cells->plusScale(4), 1.08, 0.001);  // the hovered plus swells a little

    // Leaving conceals: the circle shrinks to nothing.
    leave();
    EXPECT_FALSE(cells->isRevealed());
    wait(1.0);
    EXPECT_EQ(cells->revealRadius(), 0.0);
    EXPECT_NEAR(cells->plusShown(3), 0.0, 0.01);

    // Moving all the time: 0.35 s after the first move at the latest, from the last point.
    for (int step = 0; step <= 6; ++step) {
        hover(QPointF(20 + 10 * step, 300));
        wait(0.05);
        EXPECT_FALSE(cells->isRevealed()) << step;
    }
    hover(QPointF(100, 300));
    wait(0.02);
    EXPECT_TRUE(cells->isRevealed());
    EXPECT_EQ(cells->revealOrigin(), QPointF(100, 300));  // where it was last before the reveal
}

TEST_F(InsightEmptyCellsTest, KeyboardReachesEachPlusByItsName) {
    bottomRowFree();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    for (int cell = 3; cell <= 5; ++cell) {
        auto* plus = cells->plusButton(cell);
        ASSERT_NE(plus, nullptr);
        EXPECT_EQ(plus->accessibleName(), QStringLiteral("Add insight card in row 2, column %1").arg(cell - 2));
        EXPECT_EQ(plus->toolTip(), QStringLiteral("Add Insight Card"));
    }
    EXPECT_EQ(cells->plusButton(0), nullptr);

    // Tab goes from plus to plus; the one with the keyboard shows without any reveal.
    cells->plusButton(3)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), cells->plusButton(4));
    EXPECT_FALSE(cells->isRevealed());
    EXPECT_TRUE(cells->isCellShown(4));
    EXPECT_FALSE(cells->isCellShown(3));
    wait(1.0);
    EXPECT_NEAR(cells->plusShown(4), 1.0, 0.01);

    // Return: the bounce, then the picker for that cell, which stays shown while it is open.
    QTest::keyClick(cells->plusButton(4), Qt::Key_Return);
    EXPECT_TRUE(cells->isSelecting());
    EXPECT_EQ(cells->picker(), nullptr);
    wait(0.35);
    ASSERT_NE(cells->picker(), nullptr);
    EXPECT_EQ(cells->selectedCell(), 4);
    EXPECT_TRUE(cells->isCellShown(4));
    cells->picker()->dismiss();
    QCoreApplication::processEvents();
    EXPECT_EQ(cells->selectedCell(), std::nullopt);

    // Space works as well.
    cells->plusButton(5)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cells->plusButton(5), Qt::Key_Space);
    wait(0.35);
    EXPECT_EQ(cells->selectedCell(), 5);
}

TEST_F(InsightEmptyCellsTest, AClickAnywhereInACellBouncesThenOpensItsPicker) {
    bottomRowFree();
    // Away from the plus, in the cell's corner: the whole cell shrinks while held.
    QTest::mousePress(cells, Qt::LeftButton, {}, QPoint(10, 220));
    EXPECT_DOUBLE_EQ(cells->cellScale(3, false), 0.975);
    QTest::mouseRelease(cells, Qt::LeftButton, {}, QPoint(10, 220));
    EXPECT_TRUE(cells->isSelecting());
    EXPECT_TRUE(cells->isCellShown(3));
    wait(0.1);
    EXPECT_GT(cells->cellScale(3, false), 1.0);
    // A second click during the bounce does nothing.
    clickCell(QPoint(300, 220));
    wait(0.25);
    ASSERT_NE(cells->picker(), nullptr);
    EXPECT_EQ(cells->selectedCell(), 3);
    EXPECT_DOUBLE_EQ(cells->cellScale(3, false), 1.0);
    auto* tile = cells->picker()->tiles().front();
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].cell, 3);

    // The layer going during a bounce: no picker, no feedback left.
    QCoreApplication::processEvents();
    clickCell(QPoint(300, 300));  // the plus of cell 4
    EXPECT_TRUE(cells->isSelecting());
    cells->hide();
    wait(0.5);
    EXPECT_EQ(cells->picker(), nullptr);
    EXPECT_FALSE(cells->isSelecting());
    EXPECT_DOUBLE_EQ(cells->cellScale(4, true), 1.0);
    EXPECT_FALSE(cells->isCellShown(4));
    EXPECT_EQ(picked.size(), 1u);

    // No free cell: no plus and nothing to click.
    cells->show();
    cells->setInputs({{}, {pickerCard("Goals")}, {}, true});
    QCoreApplication::processEvents();
    for (int cell = 0; cell < 6; ++cell) EXPECT_EQ(cells->plusButton(cell), nullptr) << cell;
    clickCell(QPoint(300, 300));
    wait(0.5);
    EXPECT_EQ(cells->picker(), nullptr);
}

TEST_F(InsightEmptyCellsTest, UnderReduceMotionThePickerOpensAtOnce) {
    const StillMotion still;
    bottomRowFree();
    hover(QPointF(300, 300));
    wait(0.1);
    EXPECT_TRUE(cells->isRevealed());
    EXPECT_DOUBLE_EQ(cells->revealRadius(), std::hypot(600.0, 400.0) + 40);  // no circle grows
    QTest::mousePress(cells, Qt::LeftButton, {}, QPoint(10, 220));
    EXPECT_DOUBLE_EQ(cells->cellScale(3, false), 1.0);  // nothing shrinks when pressed
    QTest::mouseRelease(cells, Qt::LeftButton, {}, QPoint(10, 220));
    EXPECT_NE(cells->picker(), nullptr);
    EXPECT_EQ(cells->selectedCell(), 3);
    EXPECT_DOUBLE_EQ(cells->plusScale(4), 1.0);
}

// Drawn concealed and revealed, light and dark: the outlines and pluses show only revealed.
TEST_F(InsightEmptyCellsTest, OutlinesAndPlusesAreDrawnOnlyWhenRevealed) {
    bottomRowFree();
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        const char* name = scheme == ui_kit::ColorScheme::light ? "light" : "dark";
        SCOPED_TRACE(name);
        cells->setColorScheme(scheme);
        leave();
        wait(1.0);
        const QImage concealed = cells->grab().toImage();
        hover(QPointF(300, 300));
        wait(1.0);
        const QImage revealed = cells->grab().toImage();
        EXPECT_NE(concealed, revealed);
        // Concealed, the layer draws nothing at all.
        QImage empty(concealed.size(), concealed.format());
        empty.fill(concealed.pixel(0, 0));
        EXPECT_EQ(concealed, empty);
        if (const char* directory = std::getenv("RIZI_RENDER_DIRECTORY"))
            revealed.save(QStringLiteral("%1/free-cells-revealed-%2.png").arg(directory, name));
    }
}

// The circle that reveals the cells has a soft edge: an outline shows whole well inside it,
// fainter just beyond its radius, and not at all farther out.
TEST_F(InsightEmptyCellsTest, TheRevealingCircleHasABlurredEdge) {
    bottomRowFree();
    hover(QPointF(300, 300));
    wait(0.1);
    for (int step = 0; step < 100 && cells->revealRadius() < 190; ++step) wait(0.005);
    const double radius = cells->revealRadius();
    ASSERT_GE(radius, 190);
    ASSERT_LE(radius, 250);
    const QImage picture = cells->grab().toImage();
    const double ratio = picture.devicePixelRatio();
    const QPointF origin = cells->revealOrigin();
    // Along the top outline of the bottom right cell, whose straight part runs from 425 to 586.
    const double line = 208.5;
    const auto inkAt = [&](double distance) {
        const double x = origin.x() + std::sqrt(distance * distance - std::pow(origin.y() - line, 2));
        EXPECT_GT(x, 425);
        EXPECT_LT(x, 586);
        const QColor at = picture.pixelColor(static_cast<int>(x * ratio), static_cast<int>(line * ratio));
        const QColor ground = picture.pixelColor(0, 0);
        return std::abs(at.red() - ground.red()) + std::abs(at.green() - ground.green()) +
               std::abs(at.blue() - ground.blue());
    };
    const int inside = inkAt(radius - 30);
    const int edge = inkAt(radius + 6);
    EXPECT_GT(inside, 0);
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, inside);
    EXPECT_EQ(inkAt(radius + 30), 0);
}

// Under Reduce Transparency the picker's surface and tiles are solid, also when the setting
// changes while it is open.
TEST_F(InsightEmptyCellsTest, UnderReduceTransparencyThePickerSurfaceIsSolid) {
    cells->setReduceTransparency(true);
    auto& picker = openPicker({pickerCard("Goals")});
    const auto alphaAtTop = [&picker] {
        const QImage picture = picker.surface().grab().toImage();
        return picture.pixelColor(picture.width() / 2, static_cast<int>(8 * picture.devicePixelRatio())).alpha();
    };
    EXPECT_TRUE(picker.reduceTransparency());
    EXPECT_EQ(alphaAtTop(), 255);
    ASSERT_EQ(picker.tiles().size(), 1U);
    auto& tile = *picker.tiles().front();
    tile.resize(tile.sizeHint());
    const QImage drawn = tile.grab().toImage();
    EXPECT_EQ(
        drawn.pixelColor(drawn.width() / 2, drawn.height() - static_cast<int>(6 * drawn.devicePixelRatio())).alpha(),
        255);
    cells->setReduceTransparency(false);
    EXPECT_FALSE(picker.reduceTransparency());
    EXPECT_LT(alphaAtTop(), 255);
    EXPECT_FALSE(picker.tiles().front()->reduceTransparency());
}

TEST(InsightCardPickerSizeTest, FollowsTheWindowWithinItsLimits) {
    struct Case {
        std::optional<QSize> window;
        QSize size;
    };
    const Case cases[] = {{QSize(400, 300), QSize(480, 360)},
                          {QSize(2000, 1400), QSize(960, 700)},
                          {QSize(800, 600), QSize(736, 536)},
                          {std::nullopt, QSize(960, 700)}};
    for (const auto& c : cases) EXPECT_EQ(InsightCardPicker::pickerSize(c.window), c.size);
}

// The part of `widget` that shows inside `window`, clipped by every parent on the way.
using rizi::testing::shownIn;

class InsightCardPickerWindowTest : public ::testing::Test {
protected:
    InsightCardPickerWindowTest() {
        window.resize(900, 640);  // the program's least window
        window.show();
        // Under a display server without a window manager the window takes the keyboard only
        // when asked to.
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }

    InsightCardPicker& open(std::vector<InsightTemplate> templates, std::map<std::string, SessionHeaderTint> tints,
                            bool canRun = true) {
        picker.emplace(
            window, InsightCardPicker::Inputs{std::move(templates), std::move(tints), canRun},
            [this](const InsightTemplate& chosen) { selected.push_back(chosen.title); }, nullptr);
        picker->present();
        QCoreApplication::processEvents();
        return *picker;
    }

    QWidget window;
    std::optional<InsightCardPicker> picker;
    std::vector<std::string> selected;
};

TEST_F(InsightCardPickerWindowTest, EveryControlIsWholeAndEveryTextUncutInTheLeastWindow) {
    for (const bool canRun : {true, false}) {
        SCOPED_TRACE(canRun ? "can run" : "cannot run");
        auto& shown =
            open({pickerCard("Goals"), pickerCard("Sleep and appetite over the last fortnight"), pickerCard("Risk")},
                 {}, canRun);
        const QRect surface = shownIn(shown.surface(), window);
        EXPECT_TRUE(window.rect().contains(surface));
        EXPECT_EQ(surface.size(), InsightCardPicker::pickerSize(window.size()));
        std::vector<QWidget*> controls{&shown.closeButton(), &shown.createButton(), shown.tiles().front()};
        for (auto* control : controls) {
            SCOPED_TRACE(control->accessibleName().toStdString());
            EXPECT_EQ(shownIn(*control, window), QRect(control->mapTo(&window, QPoint(0, 0)), control->size()));
            EXPECT_GE(control->width(), control->minimumSizeHint().width());
        }
        EXPECT_GE(shown.tiles().front()->width(), InsightPickerTileStyle::kMinimumWidth);
        for (auto* label : shown.surface().findChildren<QLabel*>()) {
            if (!label->isVisible()) continue;
            SCOPED_TRACE(label->text().toStdString());
            if (label->wordWrap())
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
            else
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
        }
        picker.reset();
    }
}

TEST_F(InsightCardPickerWindowTest, KeyboardAloneMovesBetweenTilesChoosesOneAndCloses) {
    auto& shown = open({pickerCard("Goals"), pickerCard("Sleep")}, {});
    // The first tile has the keyboard once the picker shows; Tab and Shift+Tab step through the
    // tiles and the buttons without leaving the picker, and Space chooses.
    ASSERT_EQ(QApplication::focusWidget(), shown.tiles()[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), shown.tiles()[1]);
    std::vector<QWidget*> visited;
    for (int step = 0; step < 6; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
        EXPECT_TRUE(shown.surface().isAncestorOf(QApplication::focusWidget()));
    }
    EXPECT_NE(std::find(visited.begin(), visited.end(), &shown.closeButton()), visited.end());
    EXPECT_NE(std::find(visited.begin(), visited.end(), &shown.createButton()), visited.end());
    shown.tiles()[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(shown.tiles()[1], Qt::Key_Space);
    EXPECT_EQ(selected, std::vector<std::string>{"Sleep"});

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(shown.isPresented());
}

TEST_F(InsightCardPickerWindowTest, TilesAreDrawnInTheirTints) {
    const auto clear = pickerCard("Clear");
    const auto green = pickerCard("Green");
    auto& shown =
        open({clear, green, pickerCard("Untinted")}, {{insights::insightTileID(clear), SessionHeaderTint::clear},
                                                      {insights::insightTileID(green), SessionHeaderTint::green}});
    const QImage picture = window.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const double ratio = picture.devicePixelRatio();
    // A point in each tile's header band, clear of its title.
    const auto bandColour = [&](const InsightPickerTile& tile) {
        const QPoint at = tile.mapTo(&window, QPoint(tile.width() - 8, 6));
        return picture.pixelColor(qRound(at.x() * ratio), qRound(at.y() * ratio));
    };
    const QColor clearBand = bandColour(*shown.tiles()[0]);
    const QColor greenBand = bandColour(*shown.tiles()[1]);
    const QColor purpleBand = bandColour(*shown.tiles()[2]);
    // Green leads in the green band, blue and red over green in the purple one; the clear band
    // has no hue of its own.
    EXPECT_GT(greenBand.green(), greenBand.red());
    EXPECT_GT(purpleBand.blue(), purpleBand.green());
    EXPECT_GT(purpleBand.red(), purpleBand.green());
    EXPECT_LT(std::abs(clearBand.red() - clearBand.blue()), 12);
    EXPECT_LT(std::abs(clearBand.green() - clearBand.blue()), 12);
}

}  // namespace
}  // namespace rizi::card_library
