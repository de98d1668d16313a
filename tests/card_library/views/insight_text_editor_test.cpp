// The card text editor: rich text into a document and back (runs in UTF-16 offsets, stored runs
// beyond the text cut off), the toggles acting on the selection, and the keyboard, clipboard and
// a generation arriving mid-edit driven through QTest.

#include "card_library/views/insight_text_editor.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <cstdlib>

#include "model/session_insight_kind.hpp"

namespace rizi::card_library {
namespace {

using model::InsightRichText;

TEST(InsightTextEditorTest, RichTextSurvivesTheDocument) {
    const struct {
        const char* name;
        InsightRichText stored;
        InsightRichText read;
    } cases[] = {
        {"runs in place",
         {"Plan: call back\nthen rest", {{0, 4, true, false}, {6, 4, false, true}}},
         {"Plan: call back\nthen rest", {{0, 4, true, false}, {6, 4, false, true}}}},
        // "😀" is two UTF-16 units: the run after it starts at 3.
        {"past the basic plane", {"😀 ok", {{3, 2, true, true}}}, {"😀 ok", {{3, 2, true, true}}}},
        {"runs beyond the text",
         {"short", {{3, 50, true, false}, {40, 2, true, false}, {-1, 2, false, true}}},
         {"short", {{3, 2, true, false}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        loadInsightRichText(document, c.stored);
        EXPECT_EQ(insightRichTextFromDocument(document), c.read);
    }
}

// The size of the character at `position`.
double sizeAt(const QTextDocument& document, int position) {
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position + 1);  // a cursor's format is the character's before it
    return cursor.charFormat().property(QTextFormat::FontPixelSize).toInt();
}

TEST(InsightTextEditorTest, CardTypographyForReading) {
    QTextDocument document;
    loadInsightRichText(document, {"• Sleep\nwork\n• ", {{0, 7, true, false}}});
    applyInsightTypography(document);
    EXPECT_EQ(sizeAt(document, 0), 18);  // the bullet mark
    EXPECT_EQ(sizeAt(document, 2), 15);
    EXPECT_EQ(sizeAt(document, 8), 15);
    EXPECT_EQ(sizeAt(document, 13), 18);
    const double margins[] = {8, 4, 0};  // under a bullet line, another line, the last
    int i = 0;
    for (auto block = document.begin(); block != document.end(); block = block.next(), ++i) {
        EXPECT_EQ(block.blockFormat().bottomMargin(), margins[i]) << i;
        EXPECT_EQ(block.blockFormat().lineHeight(), 4) << i;
    }
    // The larger mark cuts the bold line into two runs; the text reads back the same.
    const auto read = insightRichTextFromDocument(document);
    EXPECT_EQ(read.text, "• Sleep\nwork\n• ");
    EXPECT_EQ(read.runs, (std::vector<InsightRichText::Run>{{0, 1, true, false}, {1, 6, true, false}}));
}

TEST(InsightTextEditorTest, TogglesActOnTheSelection) {
    auto card = model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::summary));
    card.content = model::InsightContent{};
    card.content->text = "one\ntwo\nthree";
    auto state = std::make_shared<InsightEditorState>(card, "summary");
    int edits = 0;
    int done = 0;
    InsightTextEditor editor(
        state, [&] { ++edits; }, [&] { ++done; });

    // The first two lines selected: bullets go on, then off again.
    auto cursor = editor.textEdit().textCursor();
    cursor.setPosition(1);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    editor.textEdit().setTextCursor(cursor);
    editor.bulletsButton().click();
    EXPECT_EQ(state->value.text, "• one\n• two\nthree");
    EXPECT_TRUE(state->bullets);
    editor.bulletsButton().click();
    EXPECT_EQ(state->value.text, "one\ntwo\nthree");

    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    editor.textEdit().setTextCursor(cursor);
    editor.boldButton().click();
    EXPECT_EQ(state->value.runs, (std::vector<InsightRichText::Run>{{4, 3, true, false}}));
    EXPECT_GE(edits, 3);

    // Stored text that arrives from outside shows without counting as an edit.
    const int before = edits;
    state->value = InsightRichText{"replaced", {}};
    state->isSaving = true;
    state->saveError = "Couldn’t save.";
    state->changed();
    EXPECT_EQ(editor.textEdit().toPlainText(), QStringLiteral("replaced"));
    EXPECT_EQ(edits, before);
    EXPECT_FALSE(editor.doneButton().isEnabled());
    state->isSaving = false;
    state->changed();
    editor.doneButton().click();
    EXPECT_EQ(done, 1);
}

class InsightTextEditorKeysTest : public ::testing::Test {
protected:
    InsightTextEditorKeysTest() {
        auto card = model::SessionInsightCard::placeholder(model::defaultTemplate(model::SessionInsightKind::summary));
        card.content = model::InsightContent{};
        card.content->text = "Draft";
        state = std::make_shared<InsightEditorState>(card, "summary");
        editor = std::make_unique<InsightTextEditor>(state, nullptr, nullptr);
        editor->show();
        text().setFocus();
        text().moveCursor(QTextCursor::End);
    }
    InsightTextView& text() const { return editor->textEdit(); }
    void select(int from, int to) const {
        auto cursor = text().textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        text().setTextCursor(cursor);
    }

    std::shared_ptr<InsightEditorState> state;
    std::unique_ptr<InsightTextEditor> editor;
};

TEST_F(InsightTextEditorKeysTest, TypingUnderlineAndBullets) {
    // Loading the card left nothing to undo.
    EXPECT_FALSE(text().document()->isUndoAvailable());
    QTest::keyClicks(&text(), " plan");
    EXPECT_EQ(state->value.text, "Draft plan");

    // Ctrl+U over a partly underlined selection underlines all of it; again, none of it.
    select(6, 8);
    QTest::keyClick(&text(), Qt::Key_U, Qt::ControlModifier);
    select(0, 10);
    QTest::keyClick(&text(), Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(state->value.runs, (std::vector<InsightRichText::Run>{{0, 10, false, true}}));
    EXPECT_TRUE(editor->underlineButton().isChecked());
    QTest::keyClick(&text(), Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(state->value.runs.empty());
    // Ctrl+Shift+U is not the shortcut.
    QTest::keyClick(&text(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(state->value.runs.empty());
    EXPECT_EQ(state->value.text, "Draft plan");

    // A bullet line goes on with Return; Return on an empty bullet ends the list, in one undo step.
    text().moveCursor(QTextCursor::End);
    editor->bulletsButton().click();
    EXPECT_EQ(state->value.text, "• Draft plan");
    QTest::keyClick(&text(), Qt::Key_Return);
    QTest::keyClicks(&text(), "Sleep");
    QTest::keyClick(&text(), Qt::Key_Return);
    EXPECT_EQ(state->value.text, "• Draft plan\n• Sleep\n• ");
    QTest::keyClick(&text(), Qt::Key_Return);
    EXPECT_EQ(state->value.text, "• Draft plan\n• Sleep\n");
    EXPECT_FALSE(editor->bulletsButton().isChecked());
    text().undo();
    EXPECT_EQ(state->value.text, "• Draft plan\n• Sleep\n• ");
    text().redo();
    QTest::keyClicks(&text(), "After");
    QTest::keyClick(&text(), Qt::Key_Return);
    EXPECT_EQ(state->value.text, "• Draft plan\n• Sleep\nAfter\n");
}

// While edited, a bullet line keeps 8 points under it and any other line none, through Return,
// the toggle, undo and redo; undo and redo add no step of their own.
TEST_F(InsightTextEditorKeysTest, ParagraphSpacingFollowsTheBullets) {
    const auto margins = [this] {
        std::vector<double> found;
        for (auto block = text().document()->begin(); block.isValid(); block = block.next()) {
            EXPECT_EQ(block.blockFormat().lineHeight(), 4) << block.blockNumber();
            found.push_back(block.blockFormat().bottomMargin());
        }
        return found;
    };
    EXPECT_EQ(margins(), (std::vector<double>{0}));
    editor->bulletsButton().click();
    QTest::keyClick(&text(), Qt::Key_Return);
    QTest::keyClicks(&text(), "Sleep");
    QTest::keyClick(&text(), Qt::Key_Return);
    QTest::keyClick(&text(), Qt::Key_Return);
    QTest::keyClicks(&text(), "After");
    EXPECT_EQ(state->value.text, "• Draft\n• Sleep\nAfter");
    EXPECT_EQ(margins(), (std::vector<double>{8, 8, 0}));
    text().undo();
    text().undo();
    EXPECT_EQ(state->value.text, "• Draft\n• Sleep\n• ");
    EXPECT_EQ(margins(), (std::vector<double>{8, 8, 8}));
    while (text().document()->isUndoAvailable()) text().undo();
    EXPECT_EQ(state->value.text, "Draft");
    EXPECT_EQ(margins(), (std::vector<double>{0}));
    text().redo();
    EXPECT_EQ(state->value.text, "• Draft");
    EXPECT_EQ(margins(), (std::vector<double>{8}));
    EXPECT_TRUE(text().document()->isRedoAvailable());
}

TEST_F(InsightTextEditorKeysTest, BulletMarksAreLargerWithoutEnteringTheText) {
    EXPECT_EQ(editor->underlineButton().accessibleName(), QStringLiteral("Underline (Ctrl+U)"));
    EXPECT_EQ(editor->bulletsButton().accessibleName(), QStringLiteral("Bullet points"));
    editor->bulletsButton().click();
    if (const char* directory = std::getenv("RIZI_RENDER_DIRECTORY"))
        editor->grab().save(QStringLiteral("%1/card-editor-bullets.png").arg(directory));
    EXPECT_EQ(state->value.text, "• Draft");
    const auto markSize = [this](int line) {
        const auto block = text().document()->findBlockByNumber(line);
        for (const auto& range : block.layout()->formats())
            if (range.start == 0 && range.length == 1) return range.format.property(QTextFormat::FontPixelSize).toInt();
        return 0;
    };
    EXPECT_EQ(markSize(0), 18);
    EXPECT_EQ(text().document()->defaultFont().pixelSize(), 15);
    // The mark's size is drawn, not stored: no run, and one undo takes the bullet away.
    select(0, 7);
    editor->boldButton().click();
    EXPECT_EQ(state->value.runs, (std::vector<InsightRichText::Run>{{0, 7, true, false}}));
    text().undo();
    text().undo();
    EXPECT_EQ(state->value.text, "Draft");
    EXPECT_EQ(markSize(0), 0);
    // While a save runs nothing can be changed.
    state->isSaving = true;
    state->changed();
    EXPECT_TRUE(text().isReadOnly());
    EXPECT_FALSE(editor->underlineButton().isEnabled());
    QTest::keyClicks(&text(), "x");
    EXPECT_EQ(state->value.text, "Draft");
}

TEST_F(InsightTextEditorKeysTest, PastedHtmlArrivesAsPlainText) {
    select(0, 5);
    editor->boldButton().click();
    text().moveCursor(QTextCursor::End);
    editor->boldButton().click();  // the typing style is plain again
    auto* mime = new QMimeData();
    mime->setHtml(QStringLiteral("<b>Loud</b> <u>words</u><script>x</script>"));
    mime->setText(QStringLiteral(" Loud\r\nwords"));
    QApplication::clipboard()->setMimeData(mime);
    text().paste();
    EXPECT_EQ(state->value.text, "Draft Loud\nwords");
    EXPECT_EQ(state->value.runs, (std::vector<InsightRichText::Run>{{0, 5, true, false}}));

    // Nothing plain on the clipboard: nothing changes.
    auto* image = new QMimeData();
    image->setData(QStringLiteral("image/png"), QByteArray("png"));
    QApplication::clipboard()->setMimeData(image);
    text().paste();
    EXPECT_EQ(state->value.text, "Draft Loud\nwords");
}

TEST_F(InsightTextEditorKeysTest, GenerationMidEditLandsAfterTheSeparator) {
    QTest::keyClicks(&text(), " edited");
    select(2, 4);
    model::InsightContent generated;
    generated.text = "Fresh **result**";
    state->receiveStoredContent(generated);

    const auto separator = std::string(model::kNewGenerationSeparator);
    const std::string merged = "Draft edited" + separator + "Fresh result";
    EXPECT_EQ(text().toPlainText().toStdString(), merged);
    EXPECT_EQ(insightRichTextFromDocument(*text().document()), state->value);
    const auto freshAt = static_cast<std::int64_t>(model::utf16Length("Draft edited" + separator) + 6);
    EXPECT_EQ(state->value.runs, (std::vector<InsightRichText::Run>{{freshAt, 6, true, false}}));
    // The selection stays where it was.
    EXPECT_EQ(text().textCursor().selectionStart(), 2);
    EXPECT_EQ(text().textCursor().selectionEnd(), 4);

    // The whole arrival is one undo step; typing after it is another; the typing before it is
    // no longer in the history.
    QTest::keyClicks(&text(), "X");
    text().undo();
    EXPECT_EQ(text().toPlainText().toStdString(), merged);
    text().undo();
    EXPECT_EQ(state->value.text, "Draft edited");
    EXPECT_FALSE(text().document()->isUndoAvailable());
    text().undo();
    EXPECT_EQ(state->value.text, "Draft edited");
    text().redo();
    EXPECT_EQ(state->value.text, merged);

    // A generation shorter than the caret's place: the selection is cut to the new end.
    state->value = InsightRichText{"Hi", {}};
    state->lastStored = state->value;
    select(5, 20);
    editor->refresh();
    EXPECT_EQ(text().toPlainText(), QStringLiteral("Hi"));
    EXPECT_EQ(text().textCursor().selectionStart(), 2);
    EXPECT_EQ(text().textCursor().selectionEnd(), 2);
}

}  // namespace
}  // namespace rizi::card_library
