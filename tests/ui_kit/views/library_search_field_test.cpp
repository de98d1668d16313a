/*
 * Drives a search field as a user would, then checks both its state and its pixels. Key events go
 * straight to the inner field, and the signals and the clear button are expected to follow. For
 * the drawing, the widget is rendered onto white so that dark glyph strokes can be counted apart
 * from the pale fill. Positions are written out as plain numbers, so a change of height, padding
 * or glyph size must be carried over here.
 */
#include "ui_kit/views/library_search_field.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <vector>

namespace rizi::ui_kit {
namespace {

const QString kPrompt = QStringLiteral("Search the transcript");

// Sends one key press per character directly to the target, so neither focus nor an active window
// is needed. The key code is 0: the field has only the event's text to go by.
void type(QWidget& target, const QString& text) {
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(&target, &press);
    }
}

// Counts pixels darker than grey 200, both edges included because QRect's bottom() and right()
// still lie inside. The field's fill, grey 244, does not count.
int inkedPixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) count += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
    }
    return count;
}

QImage renderOnWhite(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(LibrarySearchFieldTest, TypingShowsTheClearButtonAndClearingEmptiesTheField) {
    LibrarySearchField search(kPrompt);
    search.resize(300, search.height());
    search.show();
    EXPECT_EQ(search.field().placeholderText(), kPrompt);
    EXPECT_EQ(search.field().accessibleName(), kPrompt);
    EXPECT_EQ(search.clearButton().accessibleName(), QStringLiteral("Clear search"));
    EXPECT_FALSE(search.clearButton().isVisible());

    std::vector<QString> seen;
    QObject::connect(&search, &LibrarySearchField::textChanged, [&seen](const QString& text) { seen.push_back(text); });
    type(search.field(), QStringLiteral("ca"));
    EXPECT_EQ(search.text(), QStringLiteral("ca"));
    // One signal per key press, each with the whole text so far.
    EXPECT_EQ(seen, (std::vector<QString>{"c", "ca"}));
    EXPECT_TRUE(search.clearButton().isVisible());

    search.clearButton().click();
    EXPECT_EQ(search.text(), QString());
    EXPECT_EQ(seen.back(), QString());
    EXPECT_FALSE(search.clearButton().isVisible());

    // Text set by its owner shows the button just the same.
    search.setText(QStringLiteral("anxiety"));
    EXPECT_TRUE(search.clearButton().isVisible());
}

TEST(LibrarySearchFieldTest, KeepsItsHeightAndDrawsTheRoundedFillWhateverTheFont) {
    for (const double points : {9.0, 13.0, 30.0}) {
        SCOPED_TRACE(points);
        LibrarySearchField search(kPrompt);
        QFont font = search.font();
        font.setPointSizeF(points);
        search.setFont(font);
        // Asks for a height of 100 on purpose: the field must hold to 38.
        search.resize(260, 100);
        search.show();
        QApplication::processEvents();
        EXPECT_EQ(search.height(), 38);
        EXPECT_EQ(search.sizeHint().height(), 38);

        const QImage image = renderOnWhite(search);
        // White under black at 0.045 opacity.
        EXPECT_EQ(image.pixelColor(2, 19), QColor(244, 244, 244));
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));  // outside the rounded corner
        // The magnifier sits in its 14-point box after the 12-point padding.
        EXPECT_GT(inkedPixels(image, QRect(12, 12, 14, 14)), 20);
    }
}

TEST(LibrarySearchFieldTest, DrawsTheClearButtonAtTheTrailingEndOnlyWithText) {
    LibrarySearchField search(kPrompt);
    search.resize(260, 38);
    search.show();
    // Left edge 260 - 12 - 14 = 234, which leaves 12 points of padding to the right.
    const QRect trailingGlyph(260 - 12 - 14, 12, 14, 14);
    EXPECT_EQ(inkedPixels(renderOnWhite(search), trailingGlyph), 0);
    search.setText(QStringLiteral("grief"));
    QApplication::processEvents();  // the layout places the button
    EXPECT_EQ(search.clearButton().geometry(), trailingGlyph);
    EXPECT_GT(inkedPixels(renderOnWhite(search), trailingGlyph), 60);
}

}  // namespace
}  // namespace rizi::ui_kit
