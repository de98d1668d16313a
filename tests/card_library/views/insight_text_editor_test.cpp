// The card text editor: rich text into a document and back (runs in UTF-16 offsets, stored runs
// beyond the text cut off), and the toggles acting on the selection.

#include "card_library/views/insight_text_editor.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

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

}  // namespace
}  // namespace rizi::card_library
