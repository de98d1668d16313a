#pragma once

// Markdown text shown as a column of formatted blocks: headings, paragraphs, list items at their
// depth with their markers, quotes with a bar and code blocks in a tinted box. Each block's text
// is a selectable, read-only text view built run by run (never from HTML); a link opens in the
// browser only when it is an http or https address.

#include <QFont>
#include <QRect>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/markdown.hpp"

namespace rizi::ui_kit {

// The renderer's measures, in device-independent pixels.
struct MarkdownStyle {
    static constexpr int kBlockSpacing = 10;  // between rows
    static constexpr int kPartSpacing = 8;    // between the bar, the marker and the text of a row
    static constexpr int kQuoteBarWidth = 2;
    static constexpr double kQuoteBarOpacity = 0.35;  // of the secondary text colour
    static constexpr int kMarkerMinimumWidth = 16;
    static constexpr int kMarkerFontSize = 15;
    static constexpr int kLineSpacing = 4;  // between the lines of one block
    static constexpr int kListIndent = 18;  // for each list level past the first
    static constexpr int kCodePadding = 10;
    static constexpr double kCodeCornerRadius = 6;
    static constexpr double kCodeFillOpacity = 0.045;  // of the text colour
    static constexpr int kHeadingTopPadding = 4;
    static constexpr int kCodeFontSize = 13;
    static constexpr int kHeading1FontSize = 22;
    static constexpr int kHeading2FontSize = 19;
    static constexpr int kHeading3FontSize = 17;
    static constexpr int kBodyFontSize = 15;
};

// Appends one run at `cursor`: `plain` with the run's styles (bold, italic, struck out, the
// fixed-pitch `fixedFamily` for code, an underlined anchor in `link` for a link); its line
// breaks stay inside the paragraph.
void insertMarkdownRun(QTextCursor& cursor, const markdown::MarkdownRun& run, const QTextCharFormat& plain,
                       const QColor& link, const QString& fixedFamily);

// The selectable text of one block. A class of its own so that a heading can be announced as
// a heading to assistive technology.
class MarkdownBlockView final : public QTextBrowser {
    Q_OBJECT
public:
    MarkdownBlockView(bool heading, QWidget* parent);
    [[nodiscard]] bool isHeading() const { return heading_; }

private:
    const bool heading_;
};

class MarkdownText final : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownText(std::string text = {}, QWidget* parent = nullptr);
    ~MarkdownText() override;

    // A new text for the same view: the blocks are read again only when the text differs.
    void setText(std::string text);
    [[nodiscard]] const std::string& text() const { return text_; }

    // Made when the rows are first built (on polish), then kept for the view's life.
    [[nodiscard]] const markdown::MarkdownCache* cache() const { return cache_.get(); }

    [[nodiscard]] static QFont blockFont(const markdown::MarkdownBlock& block);

    // Where one row and its parts sit, in this widget's coordinates.
    struct Row {
        std::int64_t id = 0;
        QRect frame;     // the row with its code padding (the tinted box), without the heading's top padding
        QRect textRect;  // the block's text view
        std::optional<QRect> quoteBar;
        std::optional<QRect> markerRect;
    };
    [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }
    // The text view of the row with this identity, or null.
    [[nodiscard]] MarkdownBlockView* textViewFor(std::int64_t id) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Block {
        markdown::MarkdownBlock block;
        MarkdownBlockView* view = nullptr;
    };

    void build();
    void fill(MarkdownBlockView& view, const markdown::MarkdownBlock& block) const;
    [[nodiscard]] std::vector<Row> layoutFor(int width, int* height) const;
    void placeRows();

    std::string text_;
    std::unique_ptr<markdown::MarkdownCache> cache_;
    std::vector<Block> blocks_;
    std::vector<Row> rows_;
};

}  // namespace rizi::ui_kit
