// The fact editor sheet on a board of a real notebook: adding and editing facts, the automatic
// emoji and its reveal on the fake clock, the emoji well and its picker, and the saves' failures.

#include "facts_board/views/fact_editor_sheet.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "facts_board/views/client_facts_fixture.hpp"
#include "facts_board/views/fact_emoji_field.hpp"
#include "support/temp_dir.hpp"
#include "support/widget_input.hpp"
#include "ui_kit/views/card_loading_border.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::facts_board {
namespace {

using rizi::testing::click;
using rizi::testing::pressKey;
using Kind = model::ClientFactSuggestion::Kind;

class FactEditorSheetTest : public testing::ClientFactsFixture {
protected:
    FactEditorSheetTest() {
        review.facts = {dog, tea};
        review.suggestions = {suggestion(Kind::add, violin)};
        EXPECT_TRUE(client->setClientFactReview(review));
        EXPECT_TRUE(context->save().hasValue());
        ui_kit::setReduceMotion(false);
    }
    ~FactEditorSheetTest() override { ui_kit::setReduceMotion(false); }

    // The board in a window of the program's least size, where its sheets open.
    ClientFactsView& board() {
        if (!view) {
            window = std::make_unique<QWidget>();
            window->resize(800, 512);
            view = new ClientFactsView(client, animations, &analysis, window.get());
            view->setGeometry(20, 20, 420, view->heightForWidth(420));
            show(*window);
        }
        return *view;
    }
    FactEditorSheet& openAdd() {
        click(board().addButton());
        EXPECT_NE(board().factEditor(), nullptr);
        return *board().factEditor();
    }
    static void typeInto(QPlainTextEdit& field, const QString& text) {
        field.setFocus();
        field.insertPlainText(text);
    }
    // Save, and let the work it starts begin.
    void pressSave(FactEditorSheet& sheet) {
        click(sheet.saveButton());
        main.runUntilIdle();
    }
    [[nodiscard]] static QMessageBox* alertOf(const FactEditorSheet& sheet) {
        return sheet.panel().window()->findChild<QMessageBox*>(QStringLiteral("factEditorAlert"));
    }

    testing::ScriptedFactsAnalysis analysis{clock};
    std::unique_ptr<QWidget> window;
    ClientFactsView* view = nullptr;
    model::ClientFact dog = fact("🐕", "Has a dog");
    model::ClientFact tea = fact("🍵", "Drinks green tea");
    model::ClientFact violin = fact("🎻", "Plays the violin");
    model::ClientFactReview review;
};

TEST_F(FactEditorSheetTest, AddingAFactAsksForItsEmojiRevealsItAndThenSaves) {
    auto& sheet = openAdd();
    EXPECT_TRUE(sheet.isPresented());
    EXPECT_EQ(sheet.panel().accessibleName(), QStringLiteral("Add Fact"));
    EXPECT_EQ(QApplication::focusWidget(), &sheet.textField()) << "the keyboard starts in the text";
    EXPECT_EQ(sheet.emojiField().accessibleName(), QStringLiteral("Auto select emoji. Choose your own emoji"));

    // Blanks and line breaks alone cannot be saved; blanks around the text are trimmed.
    typeInto(sheet.textField(), QStringLiteral(" \n  "));
    EXPECT_FALSE(sheet.saveButton().isEnabled());
    typeInto(sheet.textField(), QStringLiteral("Walks to work "));
    ASSERT_TRUE(sheet.saveButton().isEnabled());
    click(sheet.saveButton());
    EXPECT_EQ(sheet.textField().toPlainText(), QStringLiteral("Walks to work"));
    EXPECT_TRUE(sheet.isBusy());
    EXPECT_FALSE(sheet.emojiField().isEnabled());
    EXPECT_FALSE(sheet.saveButton().isEnabled());
    EXPECT_TRUE(sheet.emojiField().border().isLoading()) << "the line runs round the well while it is asked";
    EXPECT_EQ(sheet.emojiField().toolTip(), QStringLiteral("Selecting an emoji\u2026"));
    main.runUntilIdle();
    EXPECT_EQ(analysis.asked, (std::vector<std::string>{"Walks to work"}));

    // The answer: the line finishes, the emoji pops in with sparkles, and the save follows
    // 0.38 + 0.02 + 0.6 + 0.7 seconds after it.
    const std::size_t savesBefore = store->saveCount();
    advance(analysis.answerDelay);
    advance(0.39);
    EXPECT_FALSE(sheet.emojiField().border().isLoading());
    EXPECT_EQ(sheet.fact().emoji, "🐕");
    advance(0.02);
    EXPECT_TRUE(sheet.emojiField().showsSparkles());
    advance(0.6);
    EXPECT_FALSE(sheet.emojiField().showsSparkles());
    advance(0.6);
    EXPECT_EQ(store->saveCount(), savesBefore) << "nothing saved before the emoji has been seen";
    advance(0.2);
    EXPECT_EQ(board().factEditor(), nullptr) << "a saved fact closes the sheet";
    const auto stored = storedReview();
    ASSERT_EQ(stored.facts.size(), 3u);
    EXPECT_EQ(stored.facts.back().text, "Walks to work");
    EXPECT_EQ(stored.facts.back().emoji, "🐕");
    EXPECT_NE(chipShowing(board(), "Walks to work"), nullptr);
}

TEST_F(FactEditorSheetTest, UnderReduceMotionTheEmojiFadesInAndTheSaveComesSooner) {
    ui_kit::setReduceMotion(true);
    auto& sheet = openAdd();
    typeInto(sheet.textField(), QStringLiteral("Keeps bees"));
    click(sheet.saveButton());
    main.runUntilIdle();
    const std::size_t savesBefore = store->saveCount();
    advance(analysis.answerDelay);
    EXPECT_EQ(sheet.fact().emoji, "🐕") << "shown at once, at full size";
    advance(0.02);
    EXPECT_FALSE(sheet.emojiField().showsSparkles());
    advance(1.25);
    EXPECT_EQ(store->saveCount(), savesBefore);
    advance(0.1);  // 0.02 + 0.6 + 0.7 after the answer
    EXPECT_EQ(board().factEditor(), nullptr);
    EXPECT_EQ(savedTexts(storedReview()).back(), "Keeps bees");
}

// Editing keeps the fact's place; a chosen emoji skips the service; a pending addition edits
// the proposal; a fact deleted while its editor was open is not brought back.
TEST_F(FactEditorSheetTest, EditingAChipSavesInPlaceWithoutAskingForAnEmoji) {
    auto* chip = chipShowing(board(), "Has a dog");
    ASSERT_NE(chip, nullptr);
    click(*chip);
    auto* sheet = board().factEditor();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->panel().accessibleName(), QStringLiteral("Edit Fact"));
    EXPECT_EQ(sheet->textField().toPlainText(), QStringLiteral("Has a dog"));
    sheet->textField().setPlainText(QStringLiteral("Has two dogs"));
    click(sheet->saveButton());
    main.runUntilIdle();
    EXPECT_TRUE(analysis.asked.empty()) << "the fact had its emoji";
    EXPECT_EQ(board().factEditor(), nullptr);
    EXPECT_EQ(savedTexts(storedReview()), (std::vector<std::string>{"Has two dogs", "Drinks green tea"}));

    // A pending addition opens from the keyboard and is edited as the proposal it is.
    auto* addition = chipShowing(board(), "Plays the violin");
    ASSERT_NE(addition, nullptr);
    addition->setFocus();
    pressKey(*addition, Qt::Key_Return);
    sheet = board().factEditor();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->panel().accessibleName(), QStringLiteral("Edit Fact"));
    sheet->textField().setPlainText(QStringLiteral("Plays the cello"));
    click(sheet->saveButton());
    main.runUntilIdle();
    const auto stored = storedReview();
    ASSERT_EQ(stored.suggestions.size(), 1u);
    EXPECT_EQ(stored.suggestions.front().fact.text, "Plays the cello");
    EXPECT_EQ(stored.facts.size(), 2u);

    // Deleted meanwhile: the save fails, nothing is written, and the sheet says so.
    click(*chipShowing(board(), "Drinks green tea"));
    sheet = board().factEditor();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(board().removeFact(tea.id));
    main.runUntilIdle();
    const std::size_t savesBefore = store->saveCount();
    click(sheet->saveButton());
    main.runUntilIdle();
    EXPECT_EQ(store->saveCount(), savesBefore);
    EXPECT_EQ(savedTexts(storedReview()), (std::vector<std::string>{"Has two dogs"}));
    ASSERT_NE(alertOf(*sheet), nullptr);
    EXPECT_EQ(alertOf(*sheet)->windowTitle(), QStringLiteral("Couldn\u2019t Save Fact"));
    EXPECT_EQ(sheet->errorMessage(), std::optional<std::string>(kFactNotSaved));
    EXPECT_TRUE(sheet->isPresented());
}

TEST_F(FactEditorSheetTest, FailuresLeaveTheSheetOpenWithWhatWasTyped) {
    // The service fails: the combined message, an empty well, and Save asks again.
    analysis.emojiAnswer = fail(std::string("Enter a fact of up to 8,000 characters, or choose an emoji manually."));
    auto& sheet = openAdd();
    typeInto(sheet.textField(), QStringLiteral("Collects stamps"));
    pressSave(sheet);
    advance(analysis.answerDelay);
    EXPECT_EQ(
        sheet.errorMessage(),
        std::optional<std::string>("Automatic emoji selection failed. Enter a fact of up to 8,000 characters, or "
                                   "choose an emoji manually. You can try Save again or choose an emoji manually."));
    EXPECT_TRUE(sheet.fact().emoji.empty());
    EXPECT_FALSE(sheet.isBusy());
    ASSERT_NE(alertOf(sheet), nullptr);
    alertOf(sheet)->button(QMessageBox::Ok)->click();
    EXPECT_EQ(sheet.errorMessage(), std::nullopt);

    // The service answers, but the notebook cannot be flushed: both messages, the emoji kept,
    // and the next Save is a plain one that stores the fact once.
    analysis.emojiAnswer = std::string("📮");
    store->failNextSaves(1);
    pressSave(sheet);
    advance(analysis.answerDelay);
    advance(1.7);
    EXPECT_EQ(analysis.asked.size(), 2u);
    EXPECT_EQ(sheet.errorMessage(), std::optional<std::string>(kFactNotSaved));
    EXPECT_EQ(board().saveError(), std::optional<std::string>("Your changes are still pending. Please retry saving."));
    EXPECT_EQ(sheet.fact().emoji, "📮");
    click(sheet.saveButton());
    main.runUntilIdle();
    EXPECT_EQ(analysis.asked.size(), 2u) << "a plain save";
    EXPECT_EQ(board().factEditor(), nullptr);
    EXPECT_EQ(savedTexts(storedReview()),
              (std::vector<std::string>{"Has a dog", "Drinks green tea", "Collects stamps"}));

    // A client that left the signed-in notebook: nothing written.
    analysis.belongs = false;
    auto& other = openAdd();
    typeInto(other.textField(), QStringLiteral("Sings"));
    other.emojiField().insertText(QStringLiteral("🎤"));
    click(other.saveButton());
    main.runUntilIdle();
    EXPECT_EQ(savedTexts(storedReview()).size(), 3u);
    EXPECT_TRUE(other.isPresented());
}

// The prompt is stored as given, an empty one included; a flush that fails says so on the board.
TEST_F(FactEditorSheetTest, ThePromptIsStoredAsGiven) {
    for (const std::string prompt : {"Note pets and hobbies.", ""}) {
        auto saving = spawn(main, board().savePrompt(prompt));
        main.runUntilIdle();
        ASSERT_TRUE(saving.hasValue());
        EXPECT_TRUE(saving.value());
        EXPECT_EQ(storedReview().prompt, std::optional<std::string>(prompt));
    }
    store->failNextSaves(1);
    auto failing = spawn(main, board().savePrompt("Anything"));
    main.runUntilIdle();
    EXPECT_FALSE(failing.value());
    EXPECT_EQ(board().saveError(), std::optional<std::string>("Your changes are still pending. Please retry saving."));
}

TEST_F(FactEditorSheetTest, CancelDuringTheSelectionClosesWithoutAWord) {
    auto& sheet = openAdd();
    typeInto(sheet.textField(), QStringLiteral("Runs marathons"));
    click(sheet.saveButton());
    main.runUntilIdle();
    // A click beside the sheet does not close it while it works; Cancel does.
    EXPECT_TRUE(sheet.isBusy());
    click(sheet.cancelButton());
    EXPECT_EQ(board().factEditor(), nullptr);
    analysis.emojiAnswer = fail(std::string("The service is unavailable."));
    advance(analysis.answerDelay);
    advance(2);
    EXPECT_EQ(window->findChild<QMessageBox*>(QStringLiteral("factEditorAlert")), nullptr);
    EXPECT_EQ(savedTexts(storedReview()).size(), 2u);
    // Escape closes an idle sheet.
    auto& again = openAdd();
    pressKey(again.panel(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(board().factEditor(), nullptr);
}

// Typing into the well makes its last character the emoji; Space and Return open the picker,
// whose choice arrives the same way; a busy well takes nothing.
TEST_F(FactEditorSheetTest, TheWellTakesTheLastCharacterTypedOrPicked) {
    auto& sheet = openAdd();
    auto& well = sheet.emojiField();
    well.setFocus();
    rizi::testing::type(well, QStringLiteral("q"));
    EXPECT_EQ(sheet.fact().emoji, "q");
    EXPECT_EQ(well.accessibleName(), QStringLiteral("Choose fact emoji"));

    const struct {
        const char* inserted;
        const char* emoji;
    } inserts[] = {
        {"ab\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD"},                    // with its skin tone
        {"x\U0001F469\u200D\U0001F52C", "\U0001F469\u200D\U0001F52C"},         // a joined sequence
        {"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", "\U0001F1E9\U0001F1EA"},  // two flags: the last
        {"e\u0301", "e\u0301"},                                                // a letter and its mark
    };
    for (const auto& insert : inserts) {
        SCOPED_TRACE(insert.inserted);
        QInputMethodEvent composed;
        composed.setCommitString(QString::fromUtf8(insert.inserted));
        QApplication::sendEvent(&well, &composed);
        EXPECT_EQ(sheet.fact().emoji, insert.emoji);
    }

    pressKey(well, Qt::Key_Space, QStringLiteral(" "));
    ASSERT_NE(well.picker(), nullptr);
    EXPECT_TRUE(well.picker()->isVisible());
    EXPECT_EQ(sheet.fact().emoji, "e\u0301") << "Space opens the picker instead";
    auto& search = well.picker()->searchField();
    search.setText(QStringLiteral("viol"));
    ASSERT_EQ(well.picker()->grid().count(), 1);
    pressKey(search, Qt::Key_Return);
    EXPECT_EQ(sheet.fact().emoji, "🎻");
    EXPECT_FALSE(well.picker()->isVisible());

    // Busy, the well ignores clicks, keys and inserted text.
    typeInto(sheet.textField(), QStringLiteral("Plays in a band"));
    well.setEmoji({});
    sheet.emojiField().insertText(QString());
    click(sheet.saveButton());
    EXPECT_FALSE(well.isEnabled());
    well.insertText(QStringLiteral("z"));
    well.openPicker();
    EXPECT_FALSE(well.picker()->isVisible());
    EXPECT_NE(sheet.fact().emoji, "z");
}

TEST_F(FactEditorSheetTest, ASavedFactsContextMenuDeletesIt) {
    // Assistive technologies press a chip to open it, and delete a saved fact no suggestion names.
    const auto actionsOf = [&](const std::string& text) {
        return QAccessible::queryAccessibleInterface(chipShowing(board(), text))->actionInterface();
    };
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chipShowing(board(), "Has a dog"))->role(), QAccessible::Button);
    EXPECT_EQ(actionsOf("Has a dog")->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), QStringLiteral("Delete Fact")}));
    EXPECT_EQ(actionsOf("Plays the violin")->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actionsOf("Has a dog")->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_NE(board().factEditor(), nullptr);
    board().factEditor()->cancel();
    QApplication::processEvents();
    actionsOf("Has a dog")->doAction(QStringLiteral("Delete Fact"));
    main.runUntilIdle();
    EXPECT_EQ(savedTexts(storedReview()), (std::vector<std::string>{"Drinks green tea"}));

    auto* chip = chipShowing(board(), "Drinks green tea");
    ASSERT_NE(chip, nullptr);
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(4, 20));
    QApplication::sendEvent(chip, &fromKeyboard);
    auto* menu = chip->findChild<QMenu*>(QStringLiteral("factChipMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (auto* action : menu->actions()) entries << action->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Edit Fact"), QStringLiteral("Delete Fact")}));
    menu->actions().back()->trigger();
    main.runUntilIdle();
    EXPECT_TRUE(savedTexts(storedReview()).empty());
    menu->close();

    // A pending addition is no saved fact: its menu only edits.
    auto* addition = chipShowing(board(), "Plays the violin");
    QApplication::sendEvent(addition, &fromKeyboard);
    auto* additionMenu = addition->findChild<QMenu*>(QStringLiteral("factChipMenu"));
    ASSERT_NE(additionMenu, nullptr);
    EXPECT_EQ(additionMenu->actions().size(), 1);
    additionMenu->close();
}

// The sheet as a person sees it at the program's least window size, light and dark, while it
// works and once the emoji shows. The pictures are kept for a look by eye.
TEST_F(FactEditorSheetTest, RendersAtTheLeastWindowSizeInBothAppearances) {
    rizi::testing::TempDir folder;
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ui_kit::ColorScheme::dark ? "dark" : "light");
        board().setColorScheme(scheme);
        auto& sheet = openAdd();
        typeInto(sheet.textField(), QStringLiteral("Grew up by the sea and still swims every morning"));
        pressSave(sheet);
        advance(analysis.answerDelay);
        advance(0.45);
        QApplication::processEvents();
        QImage image(window->size() * window->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(window->devicePixelRatio());
        image.fill(ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme)));
        window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const auto file =
            folder / (std::string("fact-editor-") + (scheme == ui_kit::ColorScheme::dark ? "dark" : "light") + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
        // The whole panel lies inside the window.
        const QRect panel(sheet.panel().mapTo(window.get(), QPoint()), sheet.panel().size());
        EXPECT_TRUE(window->rect().contains(panel));
        advance(2);
        EXPECT_EQ(board().factEditor(), nullptr);
    }
    if (const char* keep = std::getenv("RIZI_KEEP_PICTURES")) {
        for (const auto* name : {"fact-editor-light.png", "fact-editor-dark.png"}) {
            std::filesystem::copy_file(folder / name, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
}

}  // namespace
}  // namespace rizi::facts_board
