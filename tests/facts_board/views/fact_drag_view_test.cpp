// Carrying a fact chip with the mouse, through the window as the desktop delivers the pointer:
// the order it is dropped in is stored, the trash deletes, Escape puts everything back; and the
// same reorder from the keyboard.

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QWindow>
#include <QtTest/QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "facts_board/views/client_facts_fixture.hpp"
#include "facts_board/views/client_facts_view.hpp"
#include "facts_board/views/fact_chip.hpp"
#include "facts_board/views/fact_drag_overlay.hpp"

namespace rizi::facts_board {
namespace {

using Effect = ui_kit::InterfaceSounds::Effect;

// These tests drive a real window with three stored facts, sending pointer and key events to its
// window handle so that Qt itself picks the receiving widget. A press and move on a chip starts a
// carry, whose state is read from the overlay's controller, while the outcome is read from the
// stored review and the recorded sounds. Stored results are checked after main has run until idle,
// and springs and the trash's exit advance only when a test moves the clock.
class FactDragViewTest : public testing::ClientFactsFixture {
protected:
    // The facts are saved before the board is built, so it starts from the stored order dog, tea,
    // violin. The window must be shown last but before any input, because a top-level widget has
    // no window handle until its native window exists.
    FactDragViewTest() {
        auto review = client->clientFactReview();
        review.facts = {fact("🐕", "Has a dog"), fact("🍵", "Drinks tea"), fact("🎻", "Plays the violin")};
        EXPECT_TRUE(client->setClientFactReview(review));
        EXPECT_TRUE(context->save().hasValue());
        window->resize(460, 560);
        board = new ClientFactsView(client, animations, nullptr, window.get());
        board->setPlayInterfaceSound([this](Effect effect) { sounds.push_back(effect); });
        // The board takes just the height its chips need at width 420, with 20 pixels on either
        // side in the 460 wide window; the trash test relies on the room left below.
        board->setGeometry(20, 20, 420, board->heightForWidth(420));
        show(*window);
    }

    QWindow* handle() const { return window->windowHandle(); }
    QPoint centreOf(const std::string& text) const {
        auto* chip = chipShowing(*board, text);
        EXPECT_NE(chip, nullptr) << text;
        // Window coordinates, as the handle's mouse events expect. The result is the chip's place
        // at this moment, so read it before a carry makes the chips shift.
        return chip == nullptr ? QPoint() : chip->mapTo(window.get(), chip->rect().center());
    }
    // Presses on a chip and carries it to `to` in a few moves, the button held.
    void carry(const std::string& text, QPoint to) {
        const QPoint from = centreOf(text);
        QTest::mousePress(handle(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 6; ++step) {
            // Multiplying before dividing makes the sixth step land exactly on the target. For a
            // distance of 100 the first step is 17 after rounding, and six such steps would
            // overshoot to 102.
            QTest::mouseMove(handle(), from + (to - from) * step / 6);
            QApplication::processEvents();
        }
    }
    // Searches the window's direct children only, and returns null when none is an overlay, so
    // tests assert on it before using the controller.
    FactDragOverlay* overlay() const {
        for (auto* child : window->children()) {
            if (auto* found = dynamic_cast<FactDragOverlay*>(child)) return found;
        }
        return nullptr;
    }

    // Owns the board too, as its Qt parent; the raw pointer below must not be deleted separately.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ClientFactsView* board = nullptr;
    std::vector<Effect> sounds;
};

TEST_F(FactDragViewTest, ADroppedChipStoresTheNewOrder) {
    const QPoint lastPlace = centreOf("Plays the violin");
    carry("Has a dog", lastPlace);
    ASSERT_NE(overlay(), nullptr);
    // This reference is read again after the drop, so the overlay has to outlive the gesture that
    // brought it up.
    auto& drag = overlay()->controller();
    ASSERT_TRUE(drag.item());
    EXPECT_EQ(drag.item()->fact.text, "Has a dog");
    EXPECT_TRUE(drag.showsTrash());
    EXPECT_TRUE(overlay()->isVisible());
    ASSERT_NE(overlay()->cover(), nullptr) << "the window's input is taken while a chip is carried";
    EXPECT_FALSE(chipShowing(*board, "Has a dog")->isVisible()) << "the carried chip leaves its place empty";
    // The others made room live; nothing is stored before the drop.
    EXPECT_EQ(savedTexts(storedReview()), (std::vector<std::string>{"Has a dog", "Drinks tea", "Plays the violin"}));
    // The reorder sound comes while the chip is still held; the drop has its own, checked after
    // the release.
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), Effect::factReorder), sounds.end());
    // The others spring to their new places: tea takes the first place, the violin follows.
    EXPECT_GT(chipShowing(*board, "Drinks tea")->x(), 20) << "not at once: it springs there";
    advance(0.6);
    const QRect first = chipShowing(*board, "Drinks tea")->geometry();
    EXPECT_LT(first.x(), chipShowing(*board, "Plays the violin")->x());
    EXPECT_LT(first.x(), 20);

    QTest::mouseRelease(handle(), Qt::LeftButton, {}, lastPlace);
    main.runUntilIdle();
    EXPECT_EQ(savedTexts(storedReview()), (std::vector<std::string>{"Drinks tea", "Plays the violin", "Has a dog"}));
    EXPECT_EQ(sounds.back(), Effect::factDrop);
    EXPECT_FALSE(drag.item());
    EXPECT_EQ(overlay()->cover(), nullptr);
    EXPECT_EQ(board->factEditor(), nullptr) << "a drag is no click";
    // Includes the carried chip, which was hidden during the drag and has to reappear.
    for (auto* chip : board->chips()) EXPECT_TRUE(chip->isVisible());
}

TEST_F(FactDragViewTest, AChipDroppedOnTheTrashIsDeletedAndTheTrashLeaves) {
    const QPoint start = centreOf("Drinks tea");
    QTest::mousePress(handle(), Qt::LeftButton, {}, start);
    // A move of 8 pixels each way is already enough to begin the carry; the trash's frame is asked
    // for only after that.
    QTest::mouseMove(handle(), start + QPoint(8, 8));
    ASSERT_NE(overlay(), nullptr);
    auto& drag = overlay()->controller();
    const Rect trash = drag.trash();
    // The cast drops the fraction, so a centre at 230.5 becomes 230, less than a pixel off.
    const QPoint onTrash(static_cast<int>(trash.center().x), static_cast<int>(trash.center().y));
    EXPECT_GT(trash.y, board->geometry().bottom()) << "below the card";
    QTest::mouseMove(handle(), onTrash);
    EXPECT_TRUE(drag.isTargeted());
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, onTrash);
    main.runUntilIdle();

    EXPECT_EQ(savedTexts(storedReview()), (std::vector<std::string>{"Has a dog", "Plays the violin"}));
    EXPECT_EQ(sounds.back(), Effect::factTrash);
    // The fact has already left the store here, yet the controller keeps a copy of it for the
    // trash's animation until the clock has moved on.
    ASSERT_TRUE(drag.disposal());
    EXPECT_EQ(drag.disposal()->fact.text, "Drinks tea");
    advance(0.7);
    EXPECT_FALSE(drag.disposal());
    EXPECT_FALSE(drag.showsTrash());
}

TEST_F(FactDragViewTest, EscapePutsTheOrderBackAndTheHeldMouseDoesNothingMore) {
    carry("Has a dog", centreOf("Plays the violin"));
    ASSERT_NE(overlay(), nullptr);
    // The tea started at index 1, so another chip there proves that the live order had changed
    // before Escape is pressed.
    ASSERT_NE(chipShowing(*board, "Drinks tea"), board->chips().at(1)) << "the chips made room";
    QTest::keyClick(handle(), Qt::Key_Escape);
    QApplication::processEvents();

    auto& drag = overlay()->controller();
    EXPECT_FALSE(drag.item());
    EXPECT_EQ(overlay()->cover(), nullptr);
    EXPECT_EQ(board->chips().at(0)->fact().fact.text, "Has a dog") << "the saved order is back at once";
    // The button is still down after Escape. The rest of the gesture must neither resume the carry
    // nor count as a click that opens the editor.
    QTest::mouseMove(handle(), centreOf("Drinks tea"));
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, centreOf("Drinks tea"));
    main.runUntilIdle();
    EXPECT_FALSE(drag.item());
    EXPECT_EQ(board->factEditor(), nullptr);
    EXPECT_EQ(savedTexts(storedReview()), (std::vector<std::string>{"Has a dog", "Drinks tea", "Plays the violin"}));

    // A short press and release is still a click: it opens the editor.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, centreOf("Drinks tea"));
    EXPECT_NE(board->factEditor(), nullptr);
}

TEST_F(FactDragViewTest, AFactThatASuggestionNamesMovesButNeverReachesTheTrash) {
    auto review = client->clientFactReview();
    auto removal = suggestion(model::ClientFactSuggestion::Kind::remove, review.facts[0]);
    review.suggestions = {removal};
    EXPECT_TRUE(client->setClientFactReview(review));
    // The board was built before this suggestion existed, so it has to reread the review to know
    // that the dog is named by one.
    board->refresh();
    const QPoint start = centreOf("Has a dog");
    QTest::mousePress(handle(), Qt::LeftButton, {}, start);
    QTest::mouseMove(handle(), start + QPoint(8, 8));
    ASSERT_NE(overlay(), nullptr);
    auto& drag = overlay()->controller();
    ASSERT_TRUE(drag.item());
    EXPECT_FALSE(drag.showsTrash());
    // No trash is shown, so its would-be frame is computed from the window size and the source
    // card. The drop thus lands where a trash would have been.
    const Rect trash = trashFrame(window->width(), window->height(), drag.sourceCardFrame());
    const QPoint onTrash(static_cast<int>(trash.center().x), static_cast<int>(trash.center().y));
    QTest::mouseMove(handle(), onTrash);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, onTrash);
    main.runUntilIdle();
    EXPECT_EQ(savedTexts(storedReview()).size(), 3u);
    EXPECT_FALSE(drag.disposal());
}

TEST_F(FactDragViewTest, TheKeyboardMovesAFactAndStaysOnIt) {
    auto* tea = chipShowing(*board, "Drinks tea");
    tea->setFocus();
    QTest::keyClick(handle(), Qt::Key_Right, Qt::AltModifier);
    main.runUntilIdle();
    EXPECT_EQ(savedTexts(storedReview()), (std::vector<std::string>{"Has a dog", "Plays the violin", "Drinks tea"}));
    // Looked up again by text, so the focus check holds even if the move replaced the chip's
    // widget.
    auto* moved = chipShowing(*board, "Drinks tea");
    EXPECT_TRUE(moved->hasFocus());
    // At the end it goes no further; up moves it back.
    QTest::keyClick(handle(), Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(handle(), Qt::Key_Up, Qt::AltModifier);
    // Up takes the tea from index 2 to 1, and Left from 1 to 0.
    QTest::keyClick(handle(), Qt::Key_Left, Qt::AltModifier);
    main.runUntilIdle();
    EXPECT_EQ(savedTexts(storedReview()), (std::vector<std::string>{"Drinks tea", "Has a dog", "Plays the violin"}));
    // Four key presses give three sounds: Down at the end moves nothing and stays silent.
    EXPECT_EQ(sounds, (std::vector<Effect>{Effect::factReorder, Effect::factReorder, Effect::factReorder}));

    // The chip's menu (the keyboard's menu key) offers the directions a fact can go.
    const auto menuOf = [&](const std::string& text) {
        auto* chip = chipShowing(*board, text);
        // Sent straight to the chip with the keyboard as its reason. The menu is still open when
        // this returns, so each caller closes it.
        QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(4, 20), chip->mapToGlobal(QPoint(4, 20)));
        QApplication::sendEvent(chip, &fromKeyboard);
        auto* menu = chip->findChild<QMenu*>(QStringLiteral("factChipMenu"));
        QStringList entries;
        for (auto* action : menu->actions()) entries << action->text();
        return std::pair(menu, entries);
    };
    auto [first, firstEntries] = menuOf("Drinks tea");
    // The first fact has nowhere earlier to go, so that entry is left out rather than disabled.
    EXPECT_EQ(firstEntries, (QStringList{"Edit Fact", "Move Later", "Delete Fact"}));
    first->close();
    auto [middle, middleEntries] = menuOf("Has a dog");
    EXPECT_EQ(middleEntries, (QStringList{"Edit Fact", "Move Earlier", "Move Later", "Delete Fact"}));
    // Index 1 is Move Earlier in the four-entry menu, which takes the dog from second place to
    // first.
    middle->actions().at(1)->trigger();
    middle->close();
    main.runUntilIdle();
    EXPECT_EQ(savedTexts(storedReview()), (std::vector<std::string>{"Has a dog", "Drinks tea", "Plays the violin"}));
}

TEST(FactTrashArtTest, TheBinHoldsTheFirstEightLettersWithoutSpaces) {
    EXPECT_EQ(trashLetters(QStringLiteral("Has a dog")), (QStringList{"H", "a", "s", "a", "d", "o", "g"}));
    // Eight letters counted without the space: five from "Plays" and three from "the".
    EXPECT_EQ(trashLetters(QStringLiteral("Plays the violin")).join(QString()), QStringLiteral("Playsthe"));
    EXPECT_TRUE(trashLetters(QStringLiteral("  \n ")).isEmpty());
    // A letter is what a reader sees as one: e with a combining accent stays a single entry of two
    // code points, and the precomposed é is kept as it is.
    EXPECT_EQ(trashLetters(QStringLiteral("e\u0301t\u00e9")), (QStringList{"e\u0301", "t", "\u00e9"}));
}

}  // namespace
}  // namespace rizi::facts_board
