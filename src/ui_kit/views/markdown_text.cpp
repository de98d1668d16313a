/*
 * Turns Markdown text into a column of read-only text views, one for a block, with list markers,
 * quote bars and code boxes painted beside and behind them. The text stays unparsed until Qt
 * polishes the widget; from then on a new text is parsed at once and views are reused by block id.
 * One calculation, layoutFor, serves the height query, the placing of the views and, through the
 * stored rows, the painting. Rows and blocks are parallel lists, so a change to the blocks must be
 * followed by placeRows before the next paint.
 */
#include "ui_kit/views/markdown_text.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace rizi::ui_kit {
namespace {

// Headings are announced as headings; every other block keeps the text view's own interface.
QAccessibleInterface* headingAccessible(const QString&, QObject* object) {
    auto* view = qobject_cast<MarkdownBlockView*>(object);
    // Null tells Qt to go on to its other factories, so this one can be asked about objects of any
    // class.
    if (view == nullptr || !view->isHeading()) {
        return nullptr;
    }
    return new QAccessibleWidget(view, QAccessible::Heading);
}

void installHeadingAccessibility() {
    // The static local runs its initialiser once in the process, however many widgets are created.
    static const bool installed = [] {
        QAccessible::installFactory(&headingAccessible);
        return true;
    }();
    (void)installed;
}

QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont markerFont() {
    return systemFont(MarkdownStyle::kMarkerFontSize, QFont::Normal);
}

QString markerText(const markdown::MarkdownBlock& block) {
    // A later block of a list item keeps an empty column, so it lines up with the first.
    return QString::fromStdString(block.marker.value_or(" "));
}

int markerWidth(const markdown::MarkdownBlock& block) {
    // A marker wider than the minimum widens its own row's column instead of being cut off.
    return std::max(MarkdownStyle::kMarkerMinimumWidth,
                    QFontMetrics(markerFont()).horizontalAdvance(markerText(block)));
}

// The text's height when laid out at `width`, without the spacing Qt adds below the last line.
int textHeight(QTextDocument& document, int width) {
    // Measuring lays out the live document, so its width is put back afterwards: asking for a
    // height at another width must not rewrap the text on show.
    const qreal saved = document.textWidth();
    document.setTextWidth(width);
    const qreal height = document.size().height() - MarkdownStyle::kLineSpacing;
    document.setTextWidth(saved);
    return static_cast<int>(std::ceil(height));
}

void openLink(const QUrl& url) {
    // The check is given the percent-encoded address; a link that fails it does nothing when
    // clicked.
    if (markdown::isOpenableLinkAddress(url.toString(QUrl::FullyEncoded).toStdString())) {
        QDesktopServices::openUrl(url);
    }
}

}  // namespace

void insertMarkdownRun(QTextCursor& cursor, const markdown::MarkdownRun& run, const QTextCharFormat& plain,
                       const QColor& link, const QString& fixedFamily) {
    QTextCharFormat format = plain;
    // Bold (700) still stands out in a heading, where the plain runs are already DemiBold (600).
    if (run.strong) format.setFontWeight(QFont::Bold);
    if (run.emphasis) format.setFontItalic(true);
    if (run.strikethrough) format.setFontStrikeOut(true);
    if (run.code) {
        format.setFontFamilies({fixedFamily});
        format.setFontFixedPitch(true);
    }
    if (!run.link.empty()) {
        format.setAnchor(true);
        format.setAnchorHref(QString::fromStdString(run.link));
        format.setForeground(link);
        format.setFontUnderline(true);
    }
    // Line breaks stay inside the one paragraph, so line spacing is the same throughout.
    QString text = QString::fromStdString(run.text);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    cursor.insertText(text, format);
}

// Whether it is a heading is fixed for the view's life: the accessibility interface made for it
// is kept by Qt.
MarkdownBlockView::MarkdownBlockView(bool heading, QWidget* parent) : QTextBrowser(parent), heading_(heading) {
    setFrameShape(QFrame::NoFrame);
    // The parent gives the view the full height of its wrapped text, so there is nothing to
    // scroll.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setOpenLinks(false);  // links go through the web-address check instead
    // View and viewport both stay unfilled, or they would cover the code box that the parent
    // paints behind them.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

MarkdownText::MarkdownText(std::string text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    installHeadingAccessibility();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the policy says so; without it, wrapped text would
    // be given the height of the unwrapped size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

MarkdownText::~MarkdownText() = default;

void MarkdownText::setText(std::string text) {
    text_ = std::move(text);
    // Without a cache the widget has not been polished yet, and the first build will read whatever
    // text is stored by then, so several early calls cost one parse.
    if (cache_) {
        build();
    }
}

QFont MarkdownText::blockFont(const markdown::MarkdownBlock& block) {
    // Tested before the heading level, so a code block takes the fixed font whatever else it
    // carries.
    if (block.isCode) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(MarkdownStyle::kCodeFontSize);
        font.setWeight(QFont::Normal);
        return font;
    }
    if (!block.headingLevel) {
        return systemFont(MarkdownStyle::kBodyFontSize, QFont::Normal);
    }
    switch (*block.headingLevel) {
        case 1:
            return systemFont(MarkdownStyle::kHeading1FontSize, QFont::DemiBold);
        case 2:
            return systemFont(MarkdownStyle::kHeading2FontSize, QFont::DemiBold);
        case 3:
            return systemFont(MarkdownStyle::kHeading3FontSize, QFont::DemiBold);
        // Deeper headings differ from body text by weight alone.
        default:
            return systemFont(MarkdownStyle::kBodyFontSize, QFont::DemiBold);
    }
}

// Null for an unknown id, and for any id before the first build. The view may be deleted by a
// later text that drops the block.
MarkdownBlockView* MarkdownText::textViewFor(std::int64_t id) const {
    const auto found = std::find_if(blocks_.begin(), blocks_.end(), [id](const Block& b) { return b.block.id == id; });
    return found == blocks_.end() ? nullptr : found->view;
}

bool MarkdownText::event(QEvent* event) {
    // The cache doubles as the mark that a build has happened. The size queries call
    // ensurePolished, which sends this event, so they find the blocks ready even before the widget
    // is shown.
    if (event->type() == QEvent::Polish && !cache_) {
        build();
    }
    return QWidget::event(event);
}

void MarkdownText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // Colours are written into the documents' character formats, so a new palette reaches the
        // text only by filling it again. Sizes do not change, so the rows stay where they are.
        for (const auto& entry : blocks_) {
            fill(*entry.view, entry.block);
        }
    }
    QWidget::changeEvent(event);
}

// Reads the blocks of the current text (from the cache when the text is unchanged) and gives
// each its text view. A row keeps its view while its identity stays, so a selection or focus
// inside an unchanged block survives a new text.
void MarkdownText::build() {
    if (!cache_) {
        cache_ = std::make_unique<markdown::MarkdownCache>();
    }
    const auto& parsed = cache_->blocks(text_);
    std::vector<Block> previous = std::move(blocks_);
    blocks_.clear();
    blocks_.reserve(parsed.size());
    for (const auto& block : parsed) {
        // The heading state must match as well as the id, because a view's accessible role is
        // settled when it is made: a paragraph that becomes a heading gets a new view.
        const auto reusable = std::find_if(previous.begin(), previous.end(), [&](const Block& old) {
            return old.view != nullptr && old.block.id == block.id &&
                   old.block.headingLevel.has_value() == block.headingLevel.has_value();
        });
        Block entry{block, nullptr};
        if (reusable != previous.end()) {
            // Taking the view out of the old entry marks it as claimed: no second block can reuse
            // it, and the clean-up below leaves it alone.
            entry.view = std::exchange(reusable->view, nullptr);
            if (!(reusable->block == block)) {
                fill(*entry.view, block);
            }
        } else {
            entry.view = new MarkdownBlockView(block.headingLevel.has_value(), this);
            connect(entry.view, &QTextBrowser::anchorClicked, this, &openLink);
            fill(*entry.view, block);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            entry.view->show();
        }
        blocks_.push_back(std::move(entry));
    }
    for (auto& old : previous) {
        if (old.view != nullptr) {
            old.view->hide();
            old.view->deleteLater();  // it may be the view whose link click led here
        }
    }
    // Rows are computed first, since the repaint pairs them with the new blocks by index; then the
    // surrounding layout is told that the size hint may have changed.
    placeRows();
    updateGeometry();
    update();
}

// The block's text, run by run with its inline styles; nothing is read as HTML.
void MarkdownText::fill(MarkdownBlockView& view, const markdown::MarkdownBlock& block) const {
    const QFont font = blockFont(block);
    const QString fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, this->palette().color(QPalette::WindowText));
    view.setPalette(palette);
    view.setFont(font);

    QTextDocument& document = *view.document();
    document.clear();
    // Qt's default margin would push the text off its rectangle, out of line with the marker, and
    // add to the measured height.
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    QTextBlockFormat lines;
    lines.setLineHeight(MarkdownStyle::kLineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(lines);
    QTextCharFormat plain;
    plain.setFont(font);
    plain.setForeground(this->palette().color(QPalette::WindowText));
    for (const auto& run : block.text) {
        insertMarkdownRun(cursor, run, plain, this->palette().color(QPalette::Link), fixedFamily);
    }
    // A heading's plain widget interface exposes no text, so its name carries the words to a
    // screen reader.
    view.setAccessibleName(block.headingLevel ? QString::fromStdString(block.plainText()) : QString());
}

// Works out the rows from top to bottom for a given width without moving any view, and returns one
// row per block in the same order. `height`, if given, receives the total, 0 when there are no
// blocks.
std::vector<MarkdownText::Row> MarkdownText::layoutFor(int width, int* height) const {
    std::vector<Row> rows;
    rows.reserve(blocks_.size());
    const int markerHeight = QFontMetrics(markerFont()).height();
    int y = 0;
    for (const auto& entry : blocks_) {
        const auto& block = entry.block;
        if (!rows.empty()) y += MarkdownStyle::kBlockSpacing;
        if (block.headingLevel) y += MarkdownStyle::kHeadingTopPadding;
        const int padding = block.isCode ? MarkdownStyle::kCodePadding : 0;
        // Depths 0 and 1 both start at the left edge; depth 3 is indented by two steps.
        const int indent =
            static_cast<int>(std::max<std::int64_t>(block.listDepth - 1, 0)) * MarkdownStyle::kListIndent;
        const int left = padding + indent;
        const int right = width - padding;
        const int top = y + padding;

        Row row;
        row.id = block.id;
        int x = left;
        if (block.isQuote) {
            // The bar's height is unknown until marker and text are measured, so it is filled in
            // below.
            row.quoteBar = QRect(x, top, MarkdownStyle::kQuoteBarWidth, 0);
            x += MarkdownStyle::kQuoteBarWidth + MarkdownStyle::kPartSpacing;
        }
        int contentHeight = 0;
        if (block.listDepth >= 1) {
            const int column = markerWidth(block);
            row.markerRect = QRect(x, top, column, markerHeight);
            contentHeight = markerHeight;
            x += column + MarkdownStyle::kPartSpacing;
        }
        // Kept at 1 or more in a very narrow widget: a negative width would tell the document not
        // to wrap at all.
        const int textWidth = std::max(right - x, 1);
        const int text = textHeight(*entry.view->document(), textWidth);
        contentHeight = std::max(contentHeight, text);
        row.textRect = QRect(x, top, textWidth, text);
        if (row.quoteBar) row.quoteBar->setHeight(contentHeight);
        row.frame = QRect(0, y, width, contentHeight + 2 * padding);
        // QRect's bottom is the last row of pixels inside it: a frame at 0 with height 20 has
        // bottom 19, and the next starts from 20.
        y = row.frame.bottom() + 1;
        rows.push_back(row);
    }
    if (height != nullptr) *height = y;
    return rows;
}

// Before the first build there are no blocks, so this leaves no rows and moves nothing.
void MarkdownText::placeRows() {
    rows_ = layoutFor(width(), nullptr);
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        blocks_[index].view->setGeometry(rows_[index].textRect);
    }
}

int MarkdownText::heightForWidth(int width) const {
    ensurePolished();
    int height = 0;
    (void)layoutFor(width, &height);
    return height;
}

// As wide as the widest row laid out without wrapping.
QSize MarkdownText::sizeHint() const {
    ensurePolished();
    int width = 0;
    for (const auto& entry : blocks_) {
        QTextDocument& document = *entry.view->document();
        const qreal saved = document.textWidth();
        // A width of -1 turns wrapping off, so the ideal width is that of the longest line.
        document.setTextWidth(-1);
        int row = static_cast<int>(std::ceil(document.idealWidth()));
        document.setTextWidth(saved);
        const auto& block = entry.block;
        // These additions must mirror what layoutFor takes away. An ideal width of 120.3 becomes
        // 121, and after padding, indent, bar and marker column are added here and subtracted
        // there, the text gets 121 again and does not wrap.
        row += static_cast<int>(std::max<std::int64_t>(block.listDepth - 1, 0)) * MarkdownStyle::kListIndent;
        if (block.isCode) row += 2 * MarkdownStyle::kCodePadding;
        if (block.isQuote) row += MarkdownStyle::kQuoteBarWidth + MarkdownStyle::kPartSpacing;
        if (block.listDepth >= 1) row += markerWidth(block) + MarkdownStyle::kPartSpacing;
        width = std::max(width, row);
    }
    return {width, heightForWidth(width)};
}

// Lets a layout squeeze the widget below its hint; the text then wraps into more lines.
QSize MarkdownText::minimumSizeHint() const {
    return {0, 0};
}

void MarkdownText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width means new wrapping, so the rows are computed afresh; the documents' contents are
    // untouched.
    placeRows();
}

void MarkdownText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    QColor codeFill = primary;
    // Scales the colour's own alpha rather than replacing it, so a half-transparent text colour
    // gives a fill half as strong.
    codeFill.setAlphaF(static_cast<float>(primary.alphaF() * MarkdownStyle::kCodeFillOpacity));
    QColor bar = palette().color(QPalette::PlaceholderText);
    bar.setAlphaF(static_cast<float>(bar.alphaF() * MarkdownStyle::kQuoteBarOpacity));
    painter.setFont(markerFont());
    // Child views paint after their parent, so the text lands on top of what is drawn here.
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const auto& row = rows_[index];
        const auto& block = blocks_[index].block;
        if (block.isCode) {
            QPainterPath box;
            box.addRoundedRect(QRectF(row.frame), MarkdownStyle::kCodeCornerRadius, MarkdownStyle::kCodeCornerRadius);
            painter.fillPath(box, codeFill);
        }
        if (row.quoteBar) {
            painter.fillRect(*row.quoteBar, bar);
        }
        if (row.markerRect) {
            painter.setPen(primary);
            // Right alignment makes markers of different lengths, such as "9." and "10.", end at
            // the same edge when their columns are equally wide.
            painter.drawText(*row.markerRect, Qt::AlignRight | Qt::AlignTop, markerText(block));
        }
    }
}

}  // namespace rizi::ui_kit
