/*
 * Checks how one transcript row draws its text: the search highlights, the finished and live
 * forms, and the read-only text view. The highlight tests build a row from an item and a query,
 * then turn the document's character formats into a string of marks that is compared as a whole.
 * The other tests give the row a width and its matching height before they measure it, because
 * wrapping decides the height.
 */
#include "sessions/views/transcript_row.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <string>

namespace rizi::sessions {
namespace {

model::TranscriptItem rowLine(std::string text) {
    model::TranscriptItem item;
    item.id = Uuid::random();
    item.speaker = "Therapist";
    item.text = std::move(text);
    return item;
}

// One character per document position: '^' where the text is on yellow in black, '.' elsewhere.
std::string highlightMap(const TranscriptRow& row) {
    const QTextDocument& document = *row.textView().document();
    std::string map;
    // QTextCursor takes only a non-const document, hence the cast; the cursor is moved and read
    // here, and the text is not edited.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    // characterCount() includes the paragraph separator that ends a document, so the last position
    // is left out: "abab aaa" counts 9 and gives 8 marks.
    for (int position = 0; position + 1 < document.characterCount(); ++position) {
        cursor.setPosition(position + 1);  // the format of the character before the cursor
        const QTextCharFormat format = cursor.charFormat();
        const bool marked =
            format.background().color() == QColor(Qt::yellow) && format.foreground().color() == QColor(Qt::black);
        map.push_back(marked ? '^' : '.');
    }
    return map;
}

TEST(TranscriptRowTest, HighlightsCoverEachOccurrenceAsWritten) {
    struct Case {
        const char* text;
        const char* query;
        const char* map;
    };
    // The maps count UTF-16 units: the emoji takes two.
    const Case cases[] = {
        {"Résumé or RESUME, resume", " resume\n", "^^^^^^....^^^^^^..^^^^^^"},
        {"\U0001F600 cafe\u0301!", "CAFÉ", "...^^^^^."},
        {"abab aaa", "ab", "^^^^...."},
        {"abab aaa", "aa", ".....^^."},
        {"a\xFF\xFEresume", "RESUME", "...^^^^^^"},  // each bad byte is one replacement character
        {"nothing to find", "   ", "..............."},
        {"nothing to find", "", "..............."},
    };
    // Queries are trimmed, matched without regard to case or accents, and do not overlap: "aa" in
    // "abab aaa" takes positions 5 and 6, and the single "a" left at 7 is no match. A combining
    // accent is marked along with its letter, so "cafe" plus the accent gives five marks.
    for (const Case& c : cases) {
        TranscriptRow row(rowLine(c.text), false, c.query);
        EXPECT_EQ(highlightMap(row), c.map) << c.text << " / " << c.query;
    }
}

TEST(TranscriptRowTest, AChangedQueryOrItemRedrawsTheHighlightsAtOnce) {
    TranscriptRow row(rowLine("We talked about sleep."), false, "");
    row.setSearchQuery("SLEEP");
    EXPECT_EQ(highlightMap(row), "................^^^^^.");
    // The query set before stays in force for the new item, so its first word is marked without
    // another setSearchQuery().
    row.setItem(rowLine("Sleep, then work."));
    EXPECT_EQ(highlightMap(row), "^^^^^............");
    EXPECT_EQ(row.textView().toPlainText(), QStringLiteral("Sleep, then work."));
}

TEST(TranscriptRowTest, LiveRowsAreLargerWithoutTheSpeaker) {
    TranscriptRow row(rowLine("A line that is long enough to wrap in a narrow row, twice or more."), false, "");
    row.resize(160, row.heightForWidth(160));
    row.show();
    EXPECT_FALSE(row.speakerLabel().isHidden());
    EXPECT_EQ(row.speakerLabel().text(), QStringLiteral("Therapist"));
    EXPECT_EQ(row.speakerLabel().font().pixelSize(), 12);
    EXPECT_EQ(row.speakerLabel().font().weight(), QFont::DemiBold);
    EXPECT_EQ(row.textView().font().pixelSize(), 15);
    EXPECT_DOUBLE_EQ(row.textView().document()->firstBlock().blockFormat().lineHeight(), 5.0);
    EXPECT_GT(row.textView().y(), row.speakerLabel().geometry().bottom());
    // Measured before setLive(), at the same width as the later call, so that the two heights
    // differ by the form alone.
    const int finishedHeight = row.heightForWidth(160);

    row.setLive(true);
    EXPECT_TRUE(row.speakerLabel().isHidden());
    EXPECT_EQ(row.textView().font().pixelSize(), 21);
    EXPECT_DOUBLE_EQ(row.textView().document()->firstBlock().blockFormat().lineHeight(), 8.0);
    // With this type the 8.0 is a distance added between lines; under another type the same number
    // would mean something else.
    EXPECT_EQ(row.textView().document()->firstBlock().blockFormat().lineHeightType(),
              int(QTextBlockFormat::LineDistanceHeight));
    EXPECT_EQ(row.textView().y(), 0);
    EXPECT_GT(row.heightForWidth(160), finishedHeight);  // larger text and wider lines outweigh the label
}

TEST(TranscriptRowTest, TheTextIsSelectableButNotEditableInBothForms) {
    for (const bool live : {false, true}) {
        TranscriptRow row(rowLine("Select me"), live, "");
        row.resize(300, row.heightForWidth(300));
        row.show();
        QTextEdit& text = row.textView();
        EXPECT_TRUE(text.textInteractionFlags() & Qt::TextSelectableByMouse);
        text.setFocus();
        text.selectAll();
        EXPECT_EQ(text.textCursor().selectedText(), QStringLiteral("Select me"));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        // The viewport does not take the key, so Qt passes it on to the text edit. All the text is
        // selected at this point, so an accepted "x" would replace it and show at once.
        QApplication::sendEvent(text.viewport(), &press);
        EXPECT_EQ(text.toPlainText(), QStringLiteral("Select me"));
    }
}

}  // namespace
}  // namespace rizi::sessions
