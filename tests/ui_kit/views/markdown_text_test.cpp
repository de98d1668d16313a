/*
 * Renders one Markdown document and checks the chain from text to parsed blocks, to laid-out rows,
 * to painted pixels. Row frames are compared with sums of the style's constants, so the constants
 * may change but not the way they add up. Further tests click on links, with the desktop's URL
 * handling redirected to a recorder, and replace the text to see which parts of the view are kept.
 * The view must be given a width before its rows and cache are looked at, which the helper below
 * does.
 */
#include "ui_kit/views/markdown_text.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>

#include <vector>

namespace rizi::ui_kit {
namespace {

constexpr int kWidth = 480;

// Gives ten rows: title, paragraph, first, nested, quoted, the item in the quote, outer, inner,
// the code block and the small heading. The tests pick rows by these indexes, so a block added in
// the middle shifts them.
constexpr const char* kDocument =
    "# Plan\n"
    "\n"
    "Keep <b>this</b> as typed.\n"
    "\n"
    "- first\n"
    "  - nested\n"
    "\n"
    "> quoted\n"
    "> - in the quote\n"
    "\n"
    "- outer\n"
    "  - inner\n"
    "    ```\n"
    "    let x = 1\n"
    "    ```\n"
    "\n"
    "#### Small\n";

// The height depends on how the text wraps, so the width is set first and the height is then asked
// for that width.
void showAtWidth(MarkdownText& view, int width) {
    view.resize(width, 1);
    view.resize(width, view.heightForWidth(width));
    view.show();
}

// Compares whole QRgb values, alpha included. The background passed in must therefore be opaque,
// as pixels of a Format_RGB32 image are read back with alpha 255.
bool hasInk(const QImage& image, const QRect& area, QRgb background) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != background) return true;
        }
    }
    return false;
}

TEST(MarkdownTextTest, RendersTheRowsInOrderWithTheirMeasures) {
    MarkdownText view(kDocument);
    showAtWidth(view, kWidth);
    const auto& blocks = view.cache()->parsed();
    const auto& rows = view.rows();
    ASSERT_EQ(rows.size(), 10U);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(rows[index].id, blocks[index].id);
        // QRect's bottom() is the last line inside the frame, hence the + 1: a frame at top 0 with
        // height 20 has bottom 19, and the spacing starts at 20. A heading's extra padding lies
        // above its frame, not in it, and applies to the first row too.
        const int above = index == 0 ? 0 : rows[index - 1].frame.bottom() + 1 + MarkdownStyle::kBlockSpacing;
        const int headingPadding = blocks[index].headingLevel ? MarkdownStyle::kHeadingTopPadding : 0;
        EXPECT_EQ(rows[index].frame.top(), above + headingPadding) << index;
        EXPECT_EQ(rows[index].frame.width(), kWidth);
    }
    EXPECT_EQ(view.height(), rows.back().frame.bottom() + 1);

    // The names are bound to the rows themselves through a tuple of references; nothing is copied.
    const auto& [title, paragraph, first, nested, quoted, quotedItem] =
        std::tie(rows[0], rows[1], rows[2], rows[3], rows[4], rows[5]);
    const auto& code = rows[8];
    EXPECT_EQ(view.textViewFor(paragraph.id)->toPlainText(), "Keep <b>this</b> as typed.");
    EXPECT_EQ(paragraph.textRect.left(), 0);

    // Markers: first level not indented, each level deeper by the list indent.
    ASSERT_TRUE(first.markerRect && nested.markerRect);
    EXPECT_EQ(first.markerRect->left(), 0);
    EXPECT_GE(first.markerRect->width(), MarkdownStyle::kMarkerMinimumWidth);
    EXPECT_EQ(first.textRect.left(), first.markerRect->right() + 1 + MarkdownStyle::kPartSpacing);
    EXPECT_EQ(nested.markerRect->left(), MarkdownStyle::kListIndent);

    // Quotes: the bar first and as tall as the row, then the marker, then the text.
    ASSERT_TRUE(quoted.quoteBar && quotedItem.quoteBar && quotedItem.markerRect);
    EXPECT_EQ(*quoted.quoteBar, QRect(0, quoted.frame.top(), MarkdownStyle::kQuoteBarWidth, quoted.frame.height()));
    EXPECT_EQ(quoted.textRect.left(), MarkdownStyle::kQuoteBarWidth + MarkdownStyle::kPartSpacing);
    EXPECT_EQ(quotedItem.markerRect->left(), MarkdownStyle::kQuoteBarWidth + MarkdownStyle::kPartSpacing);

    // A code block in a nested item: padded box over the full width, list indent kept inside.
    EXPECT_FALSE(code.markerRect == std::nullopt);
    // The code block is the second block of its list item and still has a marker rectangle, whose
    // width is counted so that the code lines up with the item's text.
    EXPECT_EQ(code.textRect.left(), MarkdownStyle::kCodePadding + MarkdownStyle::kListIndent +
                                        code.markerRect->width() + MarkdownStyle::kPartSpacing);
    EXPECT_EQ(code.textRect.top(), code.frame.top() + MarkdownStyle::kCodePadding);
    EXPECT_EQ(code.frame.height(),
              std::max(code.textRect.height(), code.markerRect->height()) + 2 * MarkdownStyle::kCodePadding);

    // Fonts, and the heading announced as a heading.
    const QFont titleFont = view.textViewFor(title.id)->document()->defaultFont();
    EXPECT_EQ(titleFont.pixelSize(), MarkdownStyle::kHeading1FontSize);
    EXPECT_EQ(titleFont.weight(), QFont::DemiBold);
    // A level-four heading has the body's size and is told apart by its weight alone.
    const QFont smallFont = view.textViewFor(rows.back().id)->document()->defaultFont();
    EXPECT_EQ(smallFont.pixelSize(), MarkdownStyle::kBodyFontSize);
    EXPECT_EQ(smallFont.weight(), QFont::DemiBold);
    EXPECT_EQ(view.textViewFor(paragraph.id)->document()->defaultFont().weight(), QFont::Normal);
    EXPECT_EQ(view.textViewFor(code.id)->document()->defaultFont().pixelSize(), MarkdownStyle::kCodeFontSize);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view.textViewFor(title.id))->role(), QAccessible::Heading);
    EXPECT_NE(QAccessible::queryAccessibleInterface(view.textViewFor(paragraph.id))->role(), QAccessible::Heading);

    // Two lines of one block are apart by the line spacing.
    MarkdownText twoLines("one  \ntwo");
    MarkdownText oneLine("one");
    showAtWidth(twoLines, kWidth);
    showAtWidth(oneLine, kWidth);
    // Two spaces before the line break make a hard break in Markdown, so both lines belong to one
    // block. The spacing is counted once, between the lines and not after the last.
    EXPECT_EQ(twoLines.height(), 2 * oneLine.height() + MarkdownStyle::kLineSpacing);

    // Painted off screen: text, markers, the bar and the tinted box all leave ink.
    const QRgb background = view.palette().color(QPalette::Window).rgb();
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(background);
    view.render(&image);
    EXPECT_TRUE(hasInk(image, title.textRect, background));
    EXPECT_TRUE(hasInk(image, *first.markerRect, background));
    EXPECT_TRUE(hasInk(image, *quoted.quoteBar, background));
    // The gap between the bar and the text must stay bare, which shows that the bar is no wider
    // than its rectangle.
    EXPECT_FALSE(hasInk(image, QRect(MarkdownStyle::kQuoteBarWidth, quoted.frame.top(), MarkdownStyle::kPartSpacing, 4),
                        background));
    // The code line is short, so this point at the far right of the box shows the bare tint. The
    // tint then serves as the background when looking for the code's ink; against the window
    // colour the box itself would count as ink.
    const QPoint insideBox(code.frame.right() - MarkdownStyle::kCodePadding, code.frame.center().y());
    EXPECT_NE(image.pixel(insideBox), background);
    EXPECT_EQ(image.pixel(code.frame.topLeft()), background);  // rounded corner
    EXPECT_TRUE(hasInk(image, code.textRect, image.pixel(insideBox)));
}

// The browser hand-off arrives at a QTextBrowser's setSource slot (QDesktopServices needs a slot
// by name); the recorder loads nothing.
class OpenedAddresses final : public QTextBrowser {
public:
    std::vector<QUrl> opened() const { return opened_; }
    // QTextBrowser asks for its content here from setSource, so each address handed over is noted,
    // and the answer is made up on the spot without touching disk or network.
    QVariant loadResource(int, const QUrl& url) override {
        opened_.push_back(url);
        return QStringLiteral(" ");
    }

private:
    std::vector<QUrl> opened_;
};

void clickAt(QWidget* target, QPoint point) {
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The button state describes the moment after the event, so a release reports no button
        // held. The point is in the target's own coordinates.
        QMouseEvent event(type, point, target->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}

// The middle of the first character of `word` in the block's text view.
QPoint pointOf(MarkdownBlockView& view, const QString& word) {
    // The cursor is put behind the word's first character and the point moved 3 pixels back into
    // it. In the link test "site" starts at 8, so the cursor goes to 9. The result is in viewport
    // coordinates, so clicks must go to the viewport.
    QTextCursor cursor(view.document());
    cursor.setPosition(static_cast<int>(view.toPlainText().indexOf(word)) + 1);
    return view.cursorRect(cursor).center() - QPoint(3, 0);
}

TEST(MarkdownTextTest, ClickingALinkOpensOnlyWebAddresses) {
    OpenedAddresses browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "setSource");
    // Files are routed to the recorder as well, so that a file link handed to the desktop would be
    // seen here instead of opening something.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "setSource");

    MarkdownText view("See [the site](https://example.org/help) or [the file](file:///etc/passwd) now");
    showAtWidth(view, kWidth);
    MarkdownBlockView& text = *view.textViewFor(view.rows().front().id);
    EXPECT_TRUE(text.textInteractionFlags() & Qt::TextSelectableByMouse);

    // The file link goes first, while the list is still empty; the exact comparison after the
    // second click then allows one address and no more.
    clickAt(text.viewport(), pointOf(text, QStringLiteral("file")));
    EXPECT_TRUE(browser.opened().empty());
    clickAt(text.viewport(), pointOf(text, QStringLiteral("site")));
    EXPECT_EQ(browser.opened(), std::vector<QUrl>{QUrl(QStringLiteral("https://example.org/help"))});

    // The handlers are shared by the whole process and point at a local object, so they must be
    // gone before it is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST(MarkdownTextTest, ANewTextReusesTheCacheAndTheRowsThatStay) {
    MarkdownText view("# Title\n\nFirst words");
    EXPECT_EQ(view.cache(), nullptr);  // made when the view is first built
    showAtWidth(view, kWidth);
    const markdown::MarkdownCache* cache = view.cache();
    ASSERT_NE(cache, nullptr);
    MarkdownBlockView* titleView = view.textViewFor(view.rows().front().id);

    view.setText("# Title\n\nFirst words");
    // Setting the same text again must not parse again; only the changed text below raises the
    // count to 2.
    EXPECT_EQ(cache->parseCount(), 1);
    view.setText("# Title\n\nOther words\n\nAnd more");
    EXPECT_EQ(view.cache(), cache);
    EXPECT_EQ(cache->parseCount(), 2);
    ASSERT_EQ(view.rows().size(), 3U);
    // The unchanged title keeps its very widget, compared by pointer, although the rows after it
    // were replaced.
    EXPECT_EQ(view.textViewFor(view.rows().front().id), titleView);
    EXPECT_EQ(view.textViewFor(view.rows()[1].id)->toPlainText(), "Other words");

    view.setText("");
    EXPECT_TRUE(view.rows().empty());
    EXPECT_EQ(view.heightForWidth(kWidth), 0);
}

}  // namespace
}  // namespace rizi::ui_kit
